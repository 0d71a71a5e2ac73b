/*
 * Binds global keyboard shortcuts through the desktop portal's GlobalShortcuts interface over
 * D-Bus and relays their activations. A bind() call runs a chain of steps: an optional one-time
 * Register with the host registry, then a CreateSession request, then a BindShortcuts request on
 * the new session, and finally the bound() signal. Each request listens for the portal's Response
 * on its request path before the call is sent. A single-shot timer fails the step if no answer
 * arrives. step_, request_ and session_ hold the progress, and each reply handler checks them, so
 * a late or foreign answer is dropped. close() abandons whatever is pending, and fail() closes
 * first and then emits failed().
 */
#include "agentdesk/gui/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPair>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariant>

namespace agentdesk {
namespace {

// Bus name and object path of the desktop portal, plus the portal interfaces used below. Request
// and Session objects live on their own paths under the desktop path.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kDesktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// The host-side registry through which a non-sandboxed program tells the portal its application
// id.
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// How long available() waits for the version property; the bus may have to start the portal.
constexpr int kVersionTimeoutMs = 5000;

// A shortcut on the wire: its id and a vardict, in arrays of signature a(sa{sv}).
using WireShortcut = QPair<QString, QVariantMap>;
using WireShortcuts = QList<WireShortcut>;

// A token for a request or session path: a valid object path element that is ours alone.
QString NewToken() {
  // generate64() gives a decimal number, so the token holds only letters, digits and underscores,
  // all of which an object path element allows.
  return QStringLiteral("agentdesk_%1").arg(QRandomGenerator::global()->generate64());
}

// Our unique name as the portal puts it into paths: ":1.42" becomes "1_42".
QString SenderElement(const QDBusConnection& bus) {
  // On a bus that is not connected, baseService() is empty, and so is this element.
  return bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

// The portal reports the session handle as a string; accept an object path as well.
QString PathText(const QVariant& value) {
  // A QDBusObjectPath does not convert through toString(), so that case is unwrapped on its own.
  if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
    return value.value<QDBusObjectPath>().path();
  }
  return value.toString();
}

// Turns the portal's a(sa{sv}) shortcut list into id and trigger-description pairs. An absent
// value gives an empty list, and an entry without trigger_description gets an empty description.
QList<PortalShortcuts::Bound> ToBound(const QVariant& wire) {
  QList<PortalShortcuts::Bound> result;
  if (!wire.isValid()) return result;
  // The demarshalling uses the metatypes that the constructor registers.
  for (const WireShortcut& shortcut : qdbus_cast<WireShortcuts>(wire)) {
    result.append(
        {shortcut.first, shortcut.second.value(QStringLiteral("trigger_description")).toString()});
  }
  return result;
}

// Maps a Qt key to the key name used in portal trigger strings. Unsupported keys give an empty
// string.
QString KeyName(Qt::Key key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
    // Qt's F-key codes are consecutive. For example, Key_F5 gives 5 - 1 + 1 = 5, so the result is
    // "F5".
    return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
  }
  // xkbcommon names a letter by its small letter, as X does.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(u'a' + (key - Qt::Key_A));
  // Qt's digit keys are the ASCII codes of the digits, so Key_7 gives '0' + 7, which is "7".
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return QChar(u'0' + (key - Qt::Key_0));
  switch (key) {
    case Qt::Key_Space:
      return QStringLiteral("space");
    case Qt::Key_Return:
      return QStringLiteral("Return");
    case Qt::Key_Enter:
      // The keypad Enter key has its own name, separate from Return.
      return QStringLiteral("KP_Enter");
    case Qt::Key_Escape:
      return QStringLiteral("Escape");
    case Qt::Key_Tab:
      return QStringLiteral("Tab");
    case Qt::Key_Backspace:
      return QStringLiteral("BackSpace");
    case Qt::Key_Insert:
      return QStringLiteral("Insert");
    case Qt::Key_Delete:
      return QStringLiteral("Delete");
    case Qt::Key_Pause:
      return QStringLiteral("Pause");
    case Qt::Key_Print:
      return QStringLiteral("Print");
    case Qt::Key_Home:
      return QStringLiteral("Home");
    case Qt::Key_End:
      return QStringLiteral("End");
    case Qt::Key_Left:
      return QStringLiteral("Left");
    case Qt::Key_Up:
      return QStringLiteral("Up");
    case Qt::Key_Right:
      return QStringLiteral("Right");
    case Qt::Key_Down:
      return QStringLiteral("Down");
    case Qt::Key_PageUp:
      return QStringLiteral("Page_Up");
    case Qt::Key_PageDown:
      return QStringLiteral("Page_Down");
    default:
      return QString();
  }
}

}  // namespace

// Builds a portal trigger string with the modifiers in a fixed order (CTRL, ALT, SHIFT, LOGO),
// then the key, all joined by '+'. For example, Ctrl+Shift+F5 gives "CTRL+SHIFT+F5". Other
// modifiers are dropped. A key that KeyName cannot name gives an empty string, whatever the
// modifiers.
QString PortalTrigger(Qt::Key key, Qt::KeyboardModifiers mods) {
  const QString name = KeyName(key);
  if (name.isEmpty()) return QString();
  QStringList names;
  if (mods.testFlag(Qt::ControlModifier)) names << QStringLiteral("CTRL");
  if (mods.testFlag(Qt::AltModifier)) names << QStringLiteral("ALT");
  if (mods.testFlag(Qt::ShiftModifier)) names << QStringLiteral("SHIFT");
  if (mods.testFlag(Qt::MetaModifier)) names << QStringLiteral("LOGO");
  names << name;
  return names.join(QLatin1Char('+'));
}

PortalShortcuts::PortalShortcuts(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
  // The array's marshaller writes each element with the element's own.
  qDBusRegisterMetaType<WireShortcut>();
  qDBusRegisterMetaType<WireShortcuts>();
  // The timer is single-shot, and request() restarts it for each step, so it measures one portal
  // answer at a time.
  answerTimer_.setSingleShot(true);
  answerTimer_.setInterval(kDefaultAnswerTimeout);
  // method_ names the step that is pending when the timer runs out.
  connect(&answerTimer_, &QTimer::timeout, this,
          [this] { fail(QStringLiteral("the portal did not answer %1").arg(method_)); });
  // Both signals carry the session they belong to; the slots keep those of ours.
  bus_.connect(kPortal, kDesktopPath, kShortcutsInterface, QStringLiteral("Activated"), this,
               SLOT(onActivated(QDBusMessage)));
  // These matches stay for the object's whole life, across sessions. The slots compare the session
  // handle and step_ with the current ones.
  bus_.connect(kPortal, kDesktopPath, kShortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
               SLOT(onShortcutsChanged(QDBusMessage)));
}

// close() runs first, so the portal still gets its Close calls before the signal matches are
// removed.
PortalShortcuts::~PortalShortcuts() {
  close();
  bus_.disconnect(kPortal, kDesktopPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
  bus_.disconnect(kPortal, kDesktopPath, kShortcutsInterface, QStringLiteral("ShortcutsChanged"),
                  this, SLOT(onShortcutsChanged(QDBusMessage)));
}

// Blocks the calling thread for up to kVersionTimeoutMs. An error reply (no portal, or a portal
// without this interface) or a version that is not a positive uint counts as unavailable.
bool PortalShortcuts::available() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kPortal, kDesktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kShortcutsInterface << QStringLiteral("version");
  const QDBusMessage reply = bus_.call(get, QDBus::Block, kVersionTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get answers with a variant inside a variant, so the inner value is unwrapped before
  // its type is checked.
  const QVariant version = reply.arguments().constFirst().value<QDBusVariant>().variant();
  return version.metaType() == QMetaType::fromType<uint>() && version.toUInt() > 0;
}

// A running timer keeps its old interval until request() starts it again.
void PortalShortcuts::setAnswerTimeout(std::chrono::milliseconds timeout) {
  answerTimer_.setInterval(timeout);
}

// Only read by bind(). An id set after the first registration, or left empty, sends no Register.
void PortalShortcuts::setAppId(const QString& appId) { appId_ = appId; }

// Each bind starts over: any pending step or session is closed, and the shortcuts are kept for
// onSessionCreated.
void PortalShortcuts::bind(const QList<Shortcut>& shortcuts, const QString& parentWindow) {
  close();
  shortcuts_ = shortcuts;
  parentWindow_ = parentWindow;
  // Register is sent at most once per object. If bind() is called again while Register is still
  // pending, registered_ is already set, so the session is created at once. The old watcher then
  // finds step_ at kCreatingSession and does nothing.
  if (appId_.isEmpty() || registered_) {
    createSession();
    return;
  }
  // The registration must come before any other portal call; its answer does not matter.
  registered_ = true;
  step_ = Step::kRegistering;
  QDBusMessage registration = QDBusMessage::createMethodCall(
      kPortal, kDesktopPath, kRegistryInterface, QStringLiteral("Register"));
  registration << appId_ << QVariantMap();
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(registration), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
    watcher->deleteLater();
    // Register's reply is not inspected; an error still goes on to the session.
    if (step_ == Step::kRegistering) createSession();  // else closed meanwhile
  });
}

// The session_handle_token sets the last element of the session's object path.
void PortalShortcuts::createSession() {
  request(Step::kCreatingSession, QStringLiteral("CreateSession"), {},
          {{QStringLiteral("session_handle_token"), NewToken()}});
}

// Works at any step, the idle one included. Close calls are sent without waiting for their
// replies.
void PortalShortcuts::close() {
  answerTimer_.stop();
  if (!request_.isEmpty()) {
    // Ends the pending step; a session the portal creates for it afterwards is closed by
    // the portal itself.
    bus_.send(QDBusMessage::createMethodCall(kPortal, request_, kRequestInterface,
                                             QStringLiteral("Close")));
    // The Response match is only removed after Close has been sent.
    stopListening();
  }
  if (!session_.isEmpty()) {
    bus_.disconnect(kPortal, session_, kSessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QDBusMessage)));
    bus_.send(QDBusMessage::createMethodCall(kPortal, session_, kSessionInterface,
                                             QStringLiteral("Close")));
    // Cleared, so a second close() sends nothing to this session again.
    session_.clear();
  }
  step_ = Step::kIdle;
  // shortcuts_ and parentWindow_ are kept; only the result of the binding is dropped.
  bound_.clear();
}

QList<PortalShortcuts::Bound> PortalShortcuts::boundShortcuts() const { return bound_; }

// Common path of both portal requests. The options vardict gets a fresh handle_token and is
// appended as the last argument. The predicted request path, for example
// /org/freedesktop/portal/desktop/request/1_42/agentdesk_7, is subscribed before the call is sent,
// so a Response that beats the method reply is not lost.
void PortalShortcuts::request(Step step, const QString& method, QVariantList args,
                              QVariantMap options) {
  const QString token = NewToken();
  options.insert(QStringLiteral("handle_token"), token);
  args << options;
  step_ = step;
  method_ = method;
  listenForResponse(
      QStringLiteral("%1/request/%2/%3").arg(kDesktopPath, SenderElement(bus_), token));
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortal, kDesktopPath, kShortcutsInterface, method);
  call.setArguments(args);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // The watcher keeps the request path from when the call was sent. If close(), a later request or
  // an earlier Response has changed request_, the reply is ignored.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected = request_] {
    watcher->deleteLater();
    if (request_ != expected) return;  // closed, or answered already
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
      stopListening();  // the call made no request to close
      fail(QStringLiteral("%1 failed: %2").arg(method_, reply.error().message()));
      return;
    }
    // Portals before 0.9 chose the request path themselves.
    const QString handle = reply.value().path();
    // A different returned handle moves the Response subscription to it; listenForResponse drops
    // the predicted one.
    if (handle != request_) listenForResponse(handle);
  });
  // The timer runs until the Response arrives, not just until the method reply.
  answerTimer_.start();
}

// Only one Response subscription exists at a time; any earlier one is removed first.
void PortalShortcuts::listenForResponse(const QString& requestPath) {
  stopListening();
  request_ = requestPath;
  bus_.connect(kPortal, request_, kRequestInterface, QStringLiteral("Response"), this,
               SLOT(onResponse(QDBusMessage)));
}

void PortalShortcuts::stopListening() {
  if (request_.isEmpty()) return;
  bus_.disconnect(kPortal, request_, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
  request_.clear();
}

void PortalShortcuts::onResponse(const QDBusMessage& message) {
  // Responses for other requests of this connection arrive here too, so they are filtered by path.
  if (request_.isEmpty() || message.path() != request_) return;
  answerTimer_.stop();
  stopListening();
  const QVariantList args = message.arguments();
  // Response carries a uint code and an a{sv} of results. Any other shape fails the step.
  if (args.size() != 2) {
    fail(QStringLiteral("the portal's answer to %1 is malformed").arg(method_));
    return;
  }
  // A code of 0 is success; any other code is treated as a refusal by the two handlers below.
  const uint response = args.at(0).toUInt();
  const auto results = qdbus_cast<QVariantMap>(args.at(1));
  // Only the two request steps expect a Response; any other step ignores it.
  if (step_ == Step::kCreatingSession) {
    onSessionCreated(response, results);
  } else if (step_ == Step::kBinding) {
    onShortcutsBound(response, results);
  }
}

void PortalShortcuts::onSessionCreated(uint response, const QVariantMap& results) {
  if (response != 0) {
    fail(QStringLiteral("the portal refused the session (response %1)").arg(response));
    return;
  }
  // A session handle that is missing or empty fails the step without subscribing to anything.
  session_ = PathText(results.value(QStringLiteral("session_handle")));
  if (session_.isEmpty()) {
    fail(QStringLiteral("the portal created a session without a handle"));
    return;
  }
  // The Closed subscription starts before binding, so a session the portal closes during
  // BindShortcuts also ends in fail().
  bus_.connect(kPortal, session_, kSessionInterface, QStringLiteral("Closed"), this,
               SLOT(onSessionClosed(QDBusMessage)));
  WireShortcuts wire;
  for (const Shortcut& shortcut : shortcuts_) {
    QVariantMap info{{QStringLiteral("description"), shortcut.description}};
    // preferred_trigger is left out when it is empty, for example when PortalTrigger could not
    // name the key.
    if (!shortcut.preferredTrigger.isEmpty()) {
      info.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
    }
    wire.append({shortcut.id, info});
  }
  // BindShortcuts takes the session path, the a(sa{sv}) list and the parent window identifier. Its
  // options only get the handle_token that request() adds.
  request(
      Step::kBinding, QStringLiteral("BindShortcuts"),
      {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(wire), parentWindow_},
      {});
}

void PortalShortcuts::onShortcutsBound(uint response, const QVariantMap& results) {
  if (response != 0) {
    // A session binds once; one whose binding was refused is of no further use.
    fail(QStringLiteral("the portal refused the shortcuts (response %1)").arg(response));
    return;
  }
  step_ = Step::kBound;
  // A result without a "shortcuts" entry still counts as bound, with an empty list.
  bound_ = ToBound(results.value(QStringLiteral("shortcuts")));
  emit bound(bound_);
}

void PortalShortcuts::onActivated(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  // Activated carries the session handle and the shortcut id first. Activations before binding
  // completes, or with too few arguments, are dropped.
  if (step_ != Step::kBound || args.size() < 2) return;
  if (args.at(0).value<QDBusObjectPath>().path() != session_) return;
  emit activated(args.at(1).toString());
}

// ShortcutsChanged must carry exactly the session handle and the new shortcut list.
void PortalShortcuts::onShortcutsChanged(const QDBusMessage& message) {
  const QVariantList args = message.arguments();
  if (step_ != Step::kBound || args.size() != 2) return;
  if (args.at(0).value<QDBusObjectPath>().path() != session_) return;
  bound_ = ToBound(args.at(1));
  emit shortcutsChanged(bound_);
}

// session_ is cleared before fail(), so the close() inside fail() does not send Close to a session
// that is already gone.
void PortalShortcuts::onSessionClosed(const QDBusMessage& message) {
  if (session_.isEmpty() || message.path() != session_) return;
  bus_.disconnect(kPortal, session_, kSessionInterface, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QDBusMessage)));
  session_.clear();  // closed already: close() does not ask again
  fail(QStringLiteral("the portal closed the session"));
}

// close() runs before failed() is emitted, so a slot that calls bind() again starts from the idle
// state and is not undone afterwards.
void PortalShortcuts::fail(const QString& why) {
  close();
  emit failed(why);
}

}  // namespace agentdesk
