// The desktop's hotkeys with the desktop portal (a fake one on a D-Bus daemon of the
// test's own, fake_portal.h). The offscreen platform has no X server, so no X11 grab is
// ever held here: what the portal does not hold, nothing holds. The X11 grabs themselves
// are tested end to end under Xvfb.
#include "agentdesk/gui/desk_hotkeys.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "agentdesk/core/desk_log.h"
#include "fake_portal.h"

namespace {

using agentdesk::DeskHotkeys;
using agentdesk::DeskLog;
using agentdesk::HotkeyAction;
using agentdesk::HotkeyBinding;
using agentdesk::PortalShortcuts;
using testsupport::Answer;
using testsupport::Behaviour;
using testsupport::Connection;
using testsupport::PrivateBus;
using testsupport::RunningPortal;
using testsupport::WireShortcuts;
using Holder = HotkeyBinding::Holder;

constexpr int kWaitMs = 5000;

// How often `line` is in the screen log's `lines` (each carries its time first).
qsizetype Count(const QStringList& lines, const QString& line) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.endsWith(QLatin1String("] ") + line); });
}

// "id=key/holder" for each action, in the bindings' order.
QStringList Held(DeskHotkeys& hotkeys) {
  QStringList held;
  for (const HotkeyBinding& b : hotkeys.bindings().all())
    held << b.id + QLatin1Char('=') + b.key + QLatin1Char('/') + agentdesk::HolderName(b.holder);
  return held;
}

class DeskHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
    log.setScreenLogOn(true);
  }
  bool logged(const QString& line) const { return Count(log.screenLines(), line) > 0; }
  QString logText() const { return log.screenLines().join(QLatin1Char('\n')); }

  PrivateBus daemon;
  DeskLog log;
};

TEST_F(DeskHotkeysTest, FromTheLoginThePortalHoldsTheActionsItBound) {
  Behaviour behaviour;  // binds three; the user left after-call work without a key
  behaviour.triggers = {{QStringLiteral("makecall"), QStringLiteral("Ctrl+Alt+Meta+Return")},
                        {QStringLiteral("ready"), QStringLiteral("F6")},
                        {QStringLiteral("hangup"), QStringLiteral("Ctrl+Alt+Meta+Space")}};
  RunningPortal portal(daemon.address(), behaviour);
  ASSERT_TRUE(portal.started());
  Connection client(daemon.address());
  PortalShortcuts shortcuts(client.bus());
  DeskHotkeys hotkeys(log, &shortcuts);
  QSignalSpy pressed(&hotkeys, &DeskHotkeys::pressed);
  EXPECT_EQ(Count(log.screenLines(), QStringLiteral("핫키등록 실패....HK_MakeCall")), 1);

  // Nothing goes to the portal before the login.
  EXPECT_TRUE(portal->seen().session.isEmpty());
  hotkeys.sessionStarted(true, false, QStringLiteral("x11:3a00007"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return hotkeys.bindings().find(QStringLiteral("ready"))->holder == Holder::Portal; },
      kWaitMs))
      << logText().toStdString();

  // One shortcut per action under its name, described as the bar names it, with the key it
  // has under X11 as the preferred trigger: F6 for ready, as the settings chose it.
  const auto shortcut = [](const char* id, const char* description, const char* trigger) {
    return QPair<QString, QVariantMap>(
        QString::fromLatin1(id),
        {{QStringLiteral("description"), QString::fromUtf8(description)},
         {QStringLiteral("preferred_trigger"), QString::fromLatin1(trigger)}});
  };
  const WireShortcuts expected = {shortcut("makecall", "전화걸기", "CTRL+ALT+LOGO+Return"),
                                  shortcut("ready", "상담대기", "F6"),
                                  shortcut("aftercall", "업무처리", "CTRL+ALT+LOGO+End"),
                                  shortcut("hangup", "전화끊기", "CTRL+ALT+LOGO+space")};
  EXPECT_EQ(portal->seen().bindShortcuts, expected);
  EXPECT_EQ(portal->seen().bindParent, QStringLiteral("x11:3a00007"));
  EXPECT_EQ(Held(hotkeys), (QStringList{"makecall=Ctrl+Alt+Meta+Return/포털", "ready=F6/포털",
                                        "aftercall=/없음", "hangup=Ctrl+Alt+Meta+Space/포털"}));
  EXPECT_TRUE(logged(QStringLiteral(
      "포털 핫키 등록: 전화걸기=Ctrl+Alt+Meta+Return, 상담대기=F6, 전화끊기=Ctrl+Alt+Meta+Space")))
      << logText().toStdString();
  EXPECT_TRUE(logged(QStringLiteral("핫키 없음: 업무처리"))) << logText().toStdString();

  // A press at the portal is the action's; an id that is not ours is nothing.
  const QString session = portal->seen().session;
  portal->activate(session, QStringLiteral("nosuchaction"));
  portal->activate(session, QStringLiteral("hangup"));
  ASSERT_TRUE(pressed.wait(kWaitMs));
  QTest::qWait(50);
  ASSERT_EQ(pressed.count(), 1);
  EXPECT_EQ(pressed.at(0).at(0).value<HotkeyAction>(), HotkeyAction::Hangup);

  // The user gives after-call work a key and moves ready in the desktop's settings.
  portal->changeShortcuts(session,
                          {{QStringLiteral("makecall"), QStringLiteral("Ctrl+Alt+Meta+Return")},
                           {QStringLiteral("ready"), QStringLiteral("F8")},
                           {QStringLiteral("aftercall"), QStringLiteral("F9")},
                           {QStringLiteral("hangup"), QStringLiteral("Ctrl+Alt+Meta+Space")}});
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return hotkeys.bindings().find(QStringLiteral("ready"))->key == QLatin1String("F8"); },
      kWaitMs));
  EXPECT_EQ(Held(hotkeys), (QStringList{"makecall=Ctrl+Alt+Meta+Return/포털", "ready=F8/포털",
                                        "aftercall=F9/포털", "hangup=Ctrl+Alt+Meta+Space/포털"}));
  EXPECT_TRUE(
      logged(QStringLiteral("포털 핫키 변경: 전화걸기=Ctrl+Alt+Meta+Return, 상담대기=F8, "
                            "업무처리=F9, 전화끊기=Ctrl+Alt+Meta+Space")))
      << logText().toStdString();

  // The close ends the portal's session.
  hotkeys.release();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !portal->seen().closedSessions.isEmpty(); }, kWaitMs));
  EXPECT_EQ(portal->seen().closedSessions, QStringList{session});
  for (const HotkeyBinding& b : hotkeys.bindings().all())
    EXPECT_EQ(b.holder, Holder::None) << b.id.toStdString();
}

TEST_F(DeskHotkeysTest, WhenThePortalCannotHoldThemTheLogSaysSoAndNamesTheKeysNothingHolds) {
  const struct {
    const char* name;
    bool hasGlobalShortcuts;
    Answer bindShortcuts;
    bool portalClosesSession;  // after binding
    const char* line;
  } cases[] = {
      {"no GlobalShortcuts", false, Answer::kGranted, false,
       "데스크톱 포털에 전역 단축키(GlobalShortcuts)가 없습니다 - X11 핫키 사용"},
      {"binding refused", true, Answer::kRefused, false,
       "포털 핫키 등록 실패 (the portal refused the shortcuts (response 2)) - X11 핫키 사용"},
      {"session closed later", true, Answer::kGranted, true,
       "포털 핫키 등록 실패 (the portal closed the session) - X11 핫키 사용"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Behaviour behaviour;
    behaviour.hasGlobalShortcuts = c.hasGlobalShortcuts;
    behaviour.bindShortcuts = c.bindShortcuts;
    behaviour.triggers = {{QStringLiteral("ready"), QStringLiteral("F6")}};
    RunningPortal portal(daemon.address(), behaviour);
    ASSERT_TRUE(portal.started());
    Connection client(daemon.address());
    PortalShortcuts shortcuts(client.bus());
    DeskLog caseLog;
    caseLog.setScreenLogOn(true);
    DeskHotkeys hotkeys(caseLog, &shortcuts);
    hotkeys.sessionStarted(false, false, QString());
    if (c.portalClosesSession) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            return hotkeys.bindings().find(QStringLiteral("ready"))->holder == Holder::Portal;
          },
          kWaitMs));
      portal->closeSession(portal->seen().session);
    }
    const QString line = QString::fromUtf8(c.line);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(caseLog.screenLines(), line) == 1; }, kWaitMs))
        << caseLog.screenLines().join('\n').toStdString();
    // Newest first: after the portal's line, the actions that nothing holds.
    const QStringList lines = caseLog.screenLines();
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return l.endsWith(line); });
    EXPECT_EQ(Count(QStringList(lines.begin(), at),
                    QStringLiteral("핫키 없음: 전화걸기, 상담대기, 업무처리, 전화끊기")),
              1)
        << lines.join('\n').toStdString();
    // A grab that failed is not tried again.
    EXPECT_EQ(Count(lines, QStringLiteral("핫키등록 실패....HK_WaitCall")), 1);
    for (const HotkeyBinding& b : hotkeys.bindings().all())
      EXPECT_EQ(b.holder, Holder::None) << b.id.toStdString();
  }
}

}  // namespace
