// The portal's global shortcuts client against a fake portal on a D-Bus daemon of the
// test's own (never the session's bus). The fake owns org.freedesktop.portal.Desktop on a
// connection of its own and serves /org/freedesktop/portal/desktop and the request and
// session objects below it from a thread of its own, as the real portal is another
// process: the client's available() blocks the test's thread for the answer. It checks
// the argument signatures as the real portal does, answers requests with Response on the
// path made of the caller's name and token, and records what it was asked.
#include "agentdesk/gui/portal_shortcuts.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using agentdesk::PortalShortcuts;
using agentdesk::PortalTrigger;
using Bound = PortalShortcuts::Bound;
using BoundList = QList<Bound>;
using WireShortcuts = QList<QPair<QString, QVariantMap>>;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

constexpr int kWaitMs = 5000;

// A dbus-daemon with a configuration of its own: one socket in a temporary folder,
// everything allowed, no services to start on demand (so no real portal can appear).
class PrivateBus {
 public:
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || !dir_.isValid()) return;
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(dir_.path())
                   .toUtf8());
    file.close();
    daemon_.start(daemon, {QStringLiteral("--config-file=") + config,
                           QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    while (daemon_.waitForReadyRead(kWaitMs)) {
      if (daemon_.canReadLine()) {
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        break;
      }
    }
  }
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(kWaitMs);
  }

  // Empty when the daemon did not start.
  const QString& address() const { return address_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

// A named connection to the private bus, dropped from Qt's list at the end.
class Connection {
 public:
  explicit Connection(const QString& address)
      : name_(QStringLiteral("test-%1").arg(++count_)),
        bus_(QDBusConnection::connectToBus(address, name_)) {}
  ~Connection() { QDBusConnection::disconnectFromBus(name_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QDBusConnection& bus() const { return bus_; }

 private:
  static inline int count_ = 0;
  QString name_;
  QDBusConnection bus_;
};

// A request's outcome as the fake portal gives it.
enum class Answer {
  kGranted,    // Response 0
  kCancelled,  // Response 1: the user cancelled
  kRefused,    // Response 2: ended in another way
  kSilent,     // the call returns a request, no Response follows
  kError,      // the call itself fails
};

uint ResponseCode(Answer answer) {
  return answer == Answer::kCancelled ? 1U : answer == Answer::kRefused ? 2U : 0U;
}

// The fake portal's settings; fixed before it starts.
struct Behaviour {
  bool hasGlobalShortcuts = true;
  Answer createSession = Answer::kGranted;
  Answer bindShortcuts = Answer::kGranted;
  // The shortcuts BindShortcuts binds, by id, with the trigger it reports; others stay unbound.
  QMap<QString, QString> triggers;
};

// What the fake portal was asked.
struct Seen {
  QVariantMap createOptions;
  QString session;  // the session it created
  QString bindSession;
  WireShortcuts bindShortcuts;
  QString bindParent;
  QStringList requests;  // the request paths it handed out
  QStringList closedRequests;
  QStringList closedSessions;
};

QString SenderElement(const QString& uniqueName) {
  return uniqueName.mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

class FakePortal final : public QDBusVirtualObject {
 public:
  FakePortal(QDBusConnection bus, Behaviour behaviour)
      : bus_(std::move(bus)), behaviour_(std::move(behaviour)) {}

  QString introspect(const QString&) const override { return QString(); }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList args = message.arguments();
    if (interface == QLatin1String("org.freedesktop.DBus.Properties") &&
        member == QLatin1String("Get")) {
      if (behaviour_.hasGlobalShortcuts && message.path() == kDesktopPath &&
          args.value(0).toString() == kShortcuts && args.value(1).toString() == "version") {
        bus.send(message.createReply(QVariant::fromValue(QDBusVariant(2U))));
      } else {
        bus.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                     QStringLiteral("no such interface")));
      }
      return true;
    }
    if (interface == kShortcuts && member == QLatin1String("CreateSession")) {
      if (!signatureIs(message, "a{sv}", bus)) return true;
      const auto options = qdbus_cast<QVariantMap>(args.at(0));
      QVariantMap results;
      if (behaviour_.createSession == Answer::kGranted) {
        results.insert(QStringLiteral("session_handle"),
                       QStringLiteral("%1/session/%2/%3")
                           .arg(kDesktopPath, SenderElement(message.service()),
                                options.value(QStringLiteral("session_handle_token")).toString()));
      }
      {
        QMutexLocker lock(&mutex_);
        seen_.createOptions = options;
        seen_.session = results.value(QStringLiteral("session_handle")).toString();
      }
      answer(message, bus, options, behaviour_.createSession, results);
      return true;
    }
    if (interface == kShortcuts && member == QLatin1String("BindShortcuts")) {
      if (!signatureIs(message, "oa(sa{sv})sa{sv}", bus)) return true;
      const auto shortcuts = qdbus_cast<WireShortcuts>(args.at(1));
      WireShortcuts boundShortcuts;
      for (const auto& [id, info] : shortcuts) {
        if (!behaviour_.triggers.contains(id)) continue;
        boundShortcuts.append(
            {id,
             {{QStringLiteral("description"), info.value(QStringLiteral("description"))},
              {QStringLiteral("trigger_description"), behaviour_.triggers.value(id)}}});
      }
      {
        QMutexLocker lock(&mutex_);
        seen_.bindSession = args.at(0).value<QDBusObjectPath>().path();
        seen_.bindShortcuts = shortcuts;
        seen_.bindParent = args.at(2).toString();
      }
      answer(message, bus, qdbus_cast<QVariantMap>(args.at(3)), behaviour_.bindShortcuts,
             {{QStringLiteral("shortcuts"), QVariant::fromValue(boundShortcuts)}});
      return true;
    }
    if (member == QLatin1String("Close") &&
        (interface == QLatin1String("org.freedesktop.portal.Request") ||
         interface == QLatin1String("org.freedesktop.portal.Session"))) {
      {
        QMutexLocker lock(&mutex_);
        (interface.endsWith(QLatin1String("Request")) ? seen_.closedRequests : seen_.closedSessions)
            .append(message.path());
      }
      bus.send(message.createReply());
      return true;
    }
    return false;
  }

  Seen seen() const {
    QMutexLocker lock(&mutex_);
    return seen_;
  }

  // The portal's signals, sent from the test's thread.
  void activate(const QString& session, const QString& id, const char* name = "Activated") {
    QDBusMessage signal = QDBusMessage::createSignal(kDesktopPath, kShortcuts, QLatin1String(name));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
           << QVariantMap();
    bus_.send(signal);
  }
  void changeShortcuts(const QString& session, const QMap<QString, QString>& triggers) {
    WireShortcuts shortcuts;
    for (auto it = triggers.begin(); it != triggers.end(); ++it) {
      shortcuts.append({it.key(), {{QStringLiteral("trigger_description"), it.value()}}});
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kDesktopPath, kShortcuts, QStringLiteral("ShortcutsChanged"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
    bus_.send(signal);
  }
  void closeSession(const QString& session) {
    QDBusMessage signal = QDBusMessage::createSignal(
        session, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"));
    signal << QVariantMap();
    bus_.send(signal);
  }

 private:
  // A call with other argument types is refused, as the real portal's bindings do.
  static bool signatureIs(const QDBusMessage& message, const char* signature,
                          const QDBusConnection& bus) {
    if (message.signature() == QLatin1String(signature)) return true;
    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                      QStringLiteral("signature ") + message.signature()));
    return false;
  }

  void answer(const QDBusMessage& call, const QDBusConnection& bus, const QVariantMap& options,
              Answer answer, const QVariantMap& results) {
    if (answer == Answer::kError) {
      bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                     QStringLiteral("the back end failed")));
      return;
    }
    const QString request = QStringLiteral("%1/request/%2/%3")
                                .arg(kDesktopPath, SenderElement(call.service()),
                                     options.value(QStringLiteral("handle_token")).toString());
    {
      QMutexLocker lock(&mutex_);
      seen_.requests.append(request);
    }
    bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    if (answer == Answer::kSilent) return;
    QDBusMessage response = QDBusMessage::createTargetedSignal(
        call.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    response << ResponseCode(answer) << (answer == Answer::kGranted ? results : QVariantMap());
    bus.send(response);
  }

  QDBusConnection bus_;
  const Behaviour behaviour_;
  mutable QMutex mutex_;
  Seen seen_;
};

// The fake portal on its own connection and thread, owning the portal's name.
class RunningPortal {
 public:
  RunningPortal(const QString& address, Behaviour behaviour) : connection_(address) {
    qDBusRegisterMetaType<QPair<QString, QVariantMap>>();
    qDBusRegisterMetaType<WireShortcuts>();
    portal_ = new FakePortal(connection_.bus(), std::move(behaviour));
    QDBusConnection bus = connection_.bus();
    // Registered here, as the registration gives the object a child; moved with it after.
    started_ = bus.registerVirtualObject(kDesktopPath, portal_, QDBusConnection::SubPath) &&
               bus.registerService(kPortal);
    portal_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, portal_, &QObject::deleteLater);
    thread_.start();
  }
  ~RunningPortal() {
    QDBusConnection bus = connection_.bus();
    bus.unregisterService(kPortal);
    bus.unregisterObject(kDesktopPath, QDBusConnection::UnregisterTree);
    thread_.quit();
    thread_.wait();
  }

  bool started() const { return started_; }
  FakePortal* operator->() { return portal_; }

 private:
  Connection connection_;
  QThread thread_;
  FakePortal* portal_ = nullptr;
  bool started_ = false;
};

// Delivers the messages the portal sent before: available() waits for the portal's answer,
// which the bus passes on after them; their slots run from the events processed here.
void RoundTrip(PortalShortcuts& client) {
  client.available();
  QCoreApplication::processEvents();
}

bool IsPathElement(const QVariant& token) {
  static const QRegularExpression element(QStringLiteral("^[A-Za-z0-9_]+$"));
  return element.match(token.toString()).hasMatch();
}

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

  shortcuts.bind({{QStringLiteral("make-call"), QStringLiteral("Make a call"),
                   QStringLiteral("CTRL+ALT+LOGO+Return")},
                  {QStringLiteral("wait"), QStringLiteral("Ready for calls"),
                   QStringLiteral("CTRL+ALT+LOGO+Home")},
                  {QStringLiteral("work"), QStringLiteral("After-call work"), QString()}},
                 QStringLiteral("x11:2a0001c"));
  ASSERT_TRUE(bound.wait(kWaitMs)) << failed.value(0).value(0).toString().toStdString();

  const Seen seen = portal->seen();
  EXPECT_TRUE(IsPathElement(seen.createOptions.value(QStringLiteral("handle_token"))));
  EXPECT_TRUE(IsPathElement(seen.createOptions.value(QStringLiteral("session_handle_token"))));
  ASSERT_FALSE(seen.session.isEmpty());
  EXPECT_EQ(seen.bindSession, seen.session);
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
  const BoundList expectedBound = {
      {QStringLiteral("make-call"), QStringLiteral("Ctrl+Alt+Meta+Return")},
      {QStringLiteral("wait"), QStringLiteral("F6")}};
  ASSERT_EQ(bound.count(), 1);
  EXPECT_EQ(bound.at(0).at(0).value<BoundList>(), expectedBound);
  EXPECT_EQ(shortcuts.boundShortcuts(), expectedBound);

  // Only a press in our session counts: not another session's, not a release.
  const QString other = seen.session + QStringLiteral("_other");
  portal->activate(other, QStringLiteral("wait"));
  portal->activate(seen.session, QStringLiteral("wait"), "Deactivated");
  portal->activate(seen.session, QStringLiteral("make-call"));
  ASSERT_TRUE(activated.wait(kWaitMs));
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
  EXPECT_TRUE(shortcuts.boundShortcuts().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !portal->seen().closedSessions.isEmpty(); }, kWaitMs));
  portal->activate(seen.session, QStringLiteral("wait"));
  RoundTrip(shortcuts);
  EXPECT_EQ(portal->seen().closedSessions, QStringList{seen.session});
  EXPECT_TRUE(portal->seen().closedRequests.isEmpty());
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(failed.count(), 0);
}

TEST(PortalShortcuts, AFailedStepIsReportedOnceAndLeavesNothingOpen) {
  PrivateBus daemon;
  ASSERT_FALSE(daemon.address().isEmpty()) << "dbus-daemon did not start";
  constexpr std::chrono::milliseconds kAnswerTimeout{300};
  const struct {
    const char* name;
    Answer createSession;
    Answer bindShortcuts;
    bool portalClosesSession;  // after binding
    const char* why;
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
    EXPECT_EQ(seen.closedRequests, c.requestClosed
                                       ? QStringList{seen.requests.value(seen.requests.size() - 1)}
                                       : QStringList());
    EXPECT_EQ(seen.closedSessions, c.sessionClosed ? QStringList{seen.session} : QStringList());
  }
}

}  // namespace
