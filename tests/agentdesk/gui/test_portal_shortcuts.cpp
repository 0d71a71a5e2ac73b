// The portal's global shortcuts client against a fake portal on a D-Bus daemon of the
// test's own (fake_portal.h).
#include "agentdesk/gui/portal_shortcuts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "fake_portal.h"

namespace {

using agentdesk::PortalShortcuts;
using agentdesk::PortalTrigger;
using Bound = PortalShortcuts::Bound;
using BoundList = QList<Bound>;
using testsupport::Answer;
using testsupport::Behaviour;
using testsupport::Connection;
using testsupport::PrivateBus;
using testsupport::RunningPortal;
using testsupport::Seen;
using testsupport::WireShortcuts;

// Upper bound on each wait for a signal over the test's private bus.
constexpr int kWaitMs = 5000;

// Delivers the messages the portal sent before: available() waits for the portal's answer,
// which the bus passes on after them; their slots run from the events processed here.
void RoundTrip(PortalShortcuts& client) {
  // The result is ignored; the call only serves as a blocking round trip to the portal.
  client.available();
  QCoreApplication::processEvents();
}

// The portal puts these tokens into request and session object paths, and a D-Bus object path
// element may only contain ASCII letters, digits and underscores.
bool IsPathElement(const QVariant& token) {
  // Static, so the pattern is compiled once for all calls.
  static const QRegularExpression element(QStringLiteral("^[A-Za-z0-9_]+$"));
  return element.match(token.toString()).hasMatch();
}

// Each case gives a Qt key and modifiers and the trigger text expected. Modifiers come in a fixed
// order, whatever order the flags are given in ("CTRL+SHIFT+a" from Shift|Ctrl). Keys take xkb
// keysym names: lowercase letters even with Shift, "space", "Page_Down", "BackSpace", "KP_Enter"
// with the keypad modifier. A comma, or a modifier key alone, gives an empty string.
TEST(PortalShortcuts, TriggerTextNamesModifiersAndKeyAsXkbDoes) {
  constexpr Qt::KeyboardModifiers kCtrlAltWin =
      Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* expected;
  } cases[] = {
      {Qt::Key_Return, kCtrlAltWin, "CTRL+ALT+LOGO+Return"},
      {Qt::Key_Home, kCtrlAltWin, "CTRL+ALT+LOGO+Home"},
      {Qt::Key_End, kCtrlAltWin, "CTRL+ALT+LOGO+End"},
      {Qt::Key_Space, kCtrlAltWin, "CTRL+ALT+LOGO+space"},
      {Qt::Key_F6, Qt::NoModifier, "F6"},
      {Qt::Key_F7, Qt::NoModifier, "F7"},
      {Qt::Key_F35, Qt::NoModifier, "F35"},
      {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier, "CTRL+SHIFT+a"},
      {Qt::Key_Z, Qt::MetaModifier, "LOGO+z"},
      {Qt::Key_0, Qt::AltModifier, "ALT+0"},
      {Qt::Key_9, Qt::NoModifier, "9"},
      {Qt::Key_Enter, Qt::KeypadModifier, "KP_Enter"},
      {Qt::Key_PageDown, Qt::NoModifier, "Page_Down"},
      {Qt::Key_Backspace, Qt::ControlModifier, "CTRL+BackSpace"},
      {Qt::Key_Comma, Qt::ControlModifier, ""},
      {Qt::Key_Control, Qt::ControlModifier, ""},
  };
  for (const auto& c : cases) {
    // On failure, the key is printed in hex.
    EXPECT_EQ(PortalTrigger(c.key, c.mods), QString::fromLatin1(c.expected))
        << "key 0x" << std::hex << c.key;
  }
}

TEST(PortalShortcuts, AvailableOnlyWithThePortalsGlobalShortcuts) {
  PrivateBus daemon;
  ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
  const struct {
    const char* name;
    std::optional<bool> globalShortcuts;  // no portal on the bus when empty
    bool expected;
  } cases[] = {
      {"portal with global shortcuts", true, true},
      {"portal without global shortcuts", false, false},
      {"no portal", std::nullopt, false},
  };
  // The portal pointer lives only for one pass, so each case starts with no portal on the bus. In
  // the last case none is started.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RunningPortal> portal;
    if (c.globalShortcuts) {
      Behaviour behaviour;
      behaviour.hasGlobalShortcuts = *c.globalShortcuts;
      portal = std::make_unique<RunningPortal>(daemon.address(), behaviour);
      ASSERT_TRUE(portal->started());
    }
    Connection client(daemon.address());
    PortalShortcuts shortcuts(client.bus());
    EXPECT_EQ(shortcuts.available(), c.expected);
  }
}

TEST(PortalShortcuts, BindsInASessionAndFollowsTheSessionsSignals) {
  PrivateBus daemon;
  ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
  // The portal binds two of the three; the user left "work" without a trigger.
  Behaviour behaviour;
  // Triggers the fake portal reports as bound. "work" has none, so it is missing from the bound
  // list even though it is sent.
  behaviour.triggers = {{QStringLiteral("make-call"), QStringLiteral("Ctrl+Alt+Meta+Return")},
                        {QStringLiteral("wait"), QStringLiteral("F6")}};
  RunningPortal portal(daemon.address(), behaviour);
  ASSERT_TRUE(portal.started());
  Connection client(daemon.address());
  PortalShortcuts shortcuts(client.bus());
  QSignalSpy bound(&shortcuts, &PortalShortcuts::bound);
  QSignalSpy failed(&shortcuts, &PortalShortcuts::failed);
  QSignalSpy activated(&shortcuts, &PortalShortcuts::activated);
  QSignalSpy changed(&shortcuts, &PortalShortcuts::shortcutsChanged);
  shortcuts.setAppId(QStringLiteral("io.github.agentdesk.AgentDesk"));

  shortcuts.bind({{QStringLiteral("make-call"), QStringLiteral("Make a call"),
                   QStringLiteral("CTRL+ALT+LOGO+Return")},
                  {QStringLiteral("wait"), QStringLiteral("Ready for calls"),
                   QStringLiteral("CTRL+ALT+LOGO+Home")},
                  {QStringLiteral("work"), QStringLiteral("After-call work"), QString()}},
                 QStringLiteral("x11:2a0001c"));
  // If bound never comes, the first reason failed carried is printed.
  ASSERT_TRUE(bound.wait(kWaitMs)) << failed.value(0).value(0).toString().toStdString();

  const Seen seen = portal->seen();
  // The application id is registered before any other call.
  EXPECT_EQ(seen.registeredAppId, QStringLiteral("io.github.agentdesk.AgentDesk"));
  // Register comes before CreateSession, and binding uses the session CreateSession returned.
  EXPECT_EQ(seen.calls, (QStringList{"Registry.Register", "GlobalShortcuts.CreateSession",
                                     "GlobalShortcuts.BindShortcuts"}));
  EXPECT_TRUE(IsPathElement(seen.createOptions.value(QStringLiteral("handle_token"))));
  EXPECT_TRUE(IsPathElement(seen.createOptions.value(QStringLiteral("session_handle_token"))));
  ASSERT_FALSE(seen.session.isEmpty());
  EXPECT_EQ(seen.bindSession, seen.session);
  // The preferred trigger is left off the wire for a shortcut with an empty trigger, as "work"
  // shows.
  const WireShortcuts expectedWire = {
      {QStringLiteral("make-call"),
       {{QStringLiteral("description"), QStringLiteral("Make a call")},
        {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+LOGO+Return")}}},
      {QStringLiteral("wait"),
       {{QStringLiteral("description"), QStringLiteral("Ready for calls")},
        {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+LOGO+Home")}}},
      {QStringLiteral("work"),
       {{QStringLiteral("description"), QStringLiteral("After-call work")}}},
  };
  EXPECT_EQ(seen.bindShortcuts, expectedWire);
  EXPECT_EQ(seen.bindParent, QStringLiteral("x11:2a0001c"));
  // bound carries the triggers the portal chose, not the preferred ones sent.
  const BoundList expectedBound = {
      {QStringLiteral("make-call"), QStringLiteral("Ctrl+Alt+Meta+Return")},
      {QStringLiteral("wait"), QStringLiteral("F6")}};
  ASSERT_EQ(bound.count(), 1);
  EXPECT_EQ(bound.at(0).at(0).value<BoundList>(), expectedBound);
  EXPECT_EQ(shortcuts.boundShortcuts(), expectedBound);

  // Only a press in our session counts: not another session's, not a release.
  const QString other = seen.session + QStringLiteral("_other");
  // Three activations: a press in another session, a release in ours, and a press of make-call in
  // ours. Only the last one may count.
  portal->activate(other, QStringLiteral("wait"));
  portal->activate(seen.session, QStringLiteral("wait"), "Deactivated");
  portal->activate(seen.session, QStringLiteral("make-call"));
  ASSERT_TRUE(activated.wait(kWaitMs));
  // Ensures every message sent so far has been handled, so the count of 1 shows the first two were
  // ignored and not merely late.
  RoundTrip(shortcuts);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toString(), QStringLiteral("make-call"));

  // The user changes a trigger in the desktop's settings; another session's change is not ours.
  portal->changeShortcuts(other, {{QStringLiteral("make-call"), QStringLiteral("F9")}});
  portal->changeShortcuts(seen.session, {{QStringLiteral("make-call"), QStringLiteral("F8")},
                                         {QStringLiteral("wait"), QStringLiteral("F6")}});
  ASSERT_TRUE(changed.wait(kWaitMs));
  RoundTrip(shortcuts);
  const BoundList changedBound = {{QStringLiteral("make-call"), QStringLiteral("F8")},
                                  {QStringLiteral("wait"), QStringLiteral("F6")}};
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<BoundList>(), changedBound);
  EXPECT_EQ(shortcuts.boundShortcuts(), changedBound);

  // Closing releases the session; its presses are no longer reported.
  shortcuts.close();
  // The bound list is emptied at once. The portal sees the session close later, so the test polls
  // for it.
  EXPECT_TRUE(shortcuts.boundShortcuts().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !portal->seen().closedSessions.isEmpty(); }, kWaitMs));
  portal->activate(seen.session, QStringLiteral("wait"));
  RoundTrip(shortcuts);
  EXPECT_EQ(portal->seen().closedSessions, QStringList{seen.session});
  // Closing a bound session closes no request, and a press arriving afterwards is not reported.
  EXPECT_TRUE(portal->seen().closedRequests.isEmpty());
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(failed.count(), 0);
}

TEST(PortalShortcuts, AFailedStepIsReportedOnceAndLeavesNothingOpen) {
  PrivateBus daemon;
  ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
  // A short answer time-out makes the silent cases fail fast.
  constexpr std::chrono::milliseconds kAnswerTimeout{300};
  const struct {
    const char* name;
    Answer createSession;
    Answer bindShortcuts;
    bool portalClosesSession;  // after binding
    const char* why;
    // A silent answer makes the client close the request still outstanding. A failed binding also
    // closes the session it had opened; a session the portal closed itself is not closed again.
    bool requestClosed;  // the last request the portal handed out
    bool sessionClosed;  // by the client
  } cases[] = {
      {"session refused", Answer::kRefused, Answer::kGranted, false,
       "the portal refused the session (response 2)", false, false},
      {"session call fails", Answer::kError, Answer::kGranted, false,
       "CreateSession failed: the back end failed", false, false},
      {"session not answered", Answer::kSilent, Answer::kGranted, false,
       "the portal did not answer CreateSession", true, false},
      {"binding cancelled by the user", Answer::kGranted, Answer::kCancelled, false,
       "the portal refused the shortcuts (response 1)", false, true},
      {"binding refused", Answer::kGranted, Answer::kRefused, false,
       "the portal refused the shortcuts (response 2)", false, true},
      {"binding not answered", Answer::kGranted, Answer::kSilent, false,
       "the portal did not answer BindShortcuts", true, true},
      {"session closed by the portal", Answer::kGranted, Answer::kGranted, true,
       "the portal closed the session", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Behaviour behaviour;
    behaviour.createSession = c.createSession;
    behaviour.bindShortcuts = c.bindShortcuts;
    behaviour.triggers = {{QStringLiteral("wait"), QStringLiteral("F6")}};
    RunningPortal portal(daemon.address(), behaviour);
    ASSERT_TRUE(portal.started());
    Connection client(daemon.address());
    PortalShortcuts shortcuts(client.bus());
    shortcuts.setAnswerTimeout(kAnswerTimeout);
    QSignalSpy bound(&shortcuts, &PortalShortcuts::bound);
    QSignalSpy failed(&shortcuts, &PortalShortcuts::failed);
    shortcuts.bind({{QStringLiteral("wait"), QStringLiteral("Ready for calls"),
                     QStringLiteral("CTRL+ALT+LOGO+Home")}});
    // Only in this case does binding succeed first, and then the portal ends the session.
    if (c.portalClosesSession) {
      ASSERT_TRUE(bound.wait(kWaitMs));
      portal->closeSession(portal->seen().session);
    }
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromLatin1(c.why));
    EXPECT_TRUE(shortcuts.boundShortcuts().isEmpty());
    // Longer than the answer time-out: a step left waiting would report again.
    QTest::qWait(static_cast<int>(kAnswerTimeout.count()) + 100);
    RoundTrip(shortcuts);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(bound.count(), c.portalClosesSession ? 1 : 0);
    const Seen seen = portal->seen();
    // Compares against the path of the last request the portal handed out, or against none.
    EXPECT_EQ(seen.closedRequests, c.requestClosed
                                       ? QStringList{seen.requests.value(seen.requests.size() - 1)}
                                       : QStringList());
    EXPECT_EQ(seen.closedSessions, c.sessionClosed ? QStringList{seen.session} : QStringList());
  }
}

TEST(PortalShortcuts, TheApplicationIdIsRegisteredOnceAndAPortalWithoutTheRegistryStillBinds) {
  PrivateBus daemon;
  ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
  // The client sends Register once even to a portal without the registry; in that case no
  // application id is recorded. Binding succeeds either way.
  for (const bool hasRegistry : {true, false}) {
    SCOPED_TRACE(hasRegistry ? "with the registry" : "without the registry");
    Behaviour behaviour;
    behaviour.hasRegistry = hasRegistry;
    behaviour.triggers = {{QStringLiteral("wait"), QStringLiteral("F6")}};
    RunningPortal portal(daemon.address(), behaviour);
    ASSERT_TRUE(portal.started());
    Connection client(daemon.address());
    PortalShortcuts shortcuts(client.bus());
    shortcuts.setAppId(QStringLiteral("io.github.agentdesk.AgentDesk"));
    QSignalSpy bound(&shortcuts, &PortalShortcuts::bound);
    const QList<PortalShortcuts::Shortcut> wait = {
        {QStringLiteral("wait"), QStringLiteral("Ready for calls"), QStringLiteral("F6")}};
    shortcuts.bind(wait);
    ASSERT_TRUE(bound.wait(kWaitMs));
    // bound.wait waits for a new emission, so this checks that the second bind completes too.
    shortcuts.bind(wait);  // binding again: a new session, no second registration
    ASSERT_TRUE(bound.wait(kWaitMs));
    EXPECT_EQ(portal->seen().calls.count(QStringLiteral("Registry.Register")), 1);
    EXPECT_EQ(portal->seen().registeredAppId,
              hasRegistry ? QStringLiteral("io.github.agentdesk.AgentDesk") : QString());
  }
}

}  // namespace
