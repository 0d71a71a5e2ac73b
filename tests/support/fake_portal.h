// A fake of the XDG desktop portal's GlobalShortcuts on a D-Bus daemon of the test's own
// (never the session's bus). The fake owns org.freedesktop.portal.Desktop on a connection
// of its own and serves /org/freedesktop/portal/desktop and the request and session
// objects below it from a thread of its own, as the real portal is another process: a
// client's blocking calls get their answers meanwhile. It checks the argument signatures
// as the real portal does, answers requests with Response on the path made of the caller's
// name and token, and records what it was asked.
#pragma once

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
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

namespace testsupport {

using WireShortcuts = QList<QPair<QString, QVariantMap>>;

inline const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

constexpr int kBusWaitMs = 5000;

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
    while (daemon_.waitForReadyRead(kBusWaitMs)) {
      if (daemon_.canReadLine()) {
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        break;
      }
    }
  }
  ~PrivateBus() {
    daemon_.terminate();
    daemon_.waitForFinished(kBusWaitMs);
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

inline uint ResponseCode(Answer answer) {
  return answer == Answer::kCancelled ? 1U : answer == Answer::kRefused ? 2U : 0U;
}

// The fake portal's settings; fixed before it starts.
struct Behaviour {
  bool hasGlobalShortcuts = true;
  bool hasRegistry = true;  // org.freedesktop.host.portal.Registry
  Answer createSession = Answer::kGranted;
  Answer bindShortcuts = Answer::kGranted;
  // The shortcuts BindShortcuts binds, by id, with the trigger it reports; others stay unbound.
  QMap<QString, QString> triggers;
};

// What the fake portal was asked.
struct Seen {
  QStringList calls;        // "Interface.Method" of each method call, in order
  QString registeredAppId;  // what Register was given
  QVariantMap createOptions;
  QString session;  // the session it created
  QString bindSession;
  WireShortcuts bindShortcuts;
  QString bindParent;
  QStringList requests;  // the request paths it handed out
  QStringList closedRequests;
  QStringList closedSessions;
};

inline QString SenderElement(const QString& uniqueName) {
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
    {
      QMutexLocker lock(&mutex_);
      seen_.calls.append(interface.section(QLatin1Char('.'), -1) + QLatin1Char('.') + member);
    }
    if (interface == QLatin1String("org.freedesktop.host.portal.Registry") &&
        member == QLatin1String("Register") && behaviour_.hasRegistry) {
      if (!signatureIs(message, "sa{sv}", bus)) return true;
      {
        QMutexLocker lock(&mutex_);
        if (!seen_.registeredAppId.isEmpty()) {
          bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                                            QStringLiteral("registered already")));
          return true;
        }
        seen_.registeredAppId = args.at(0).toString();
      }
      bus.send(message.createReply());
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
    // What the real portal lacks is answered as a missing method.
    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                      QStringLiteral("no such method")));
    return true;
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

}  // namespace testsupport
