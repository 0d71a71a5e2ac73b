// The desktop's hotkeys through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts
// of org.freedesktop.portal.Desktop), for sessions where no program may grab keys on the
// display: native Wayland sessions of KDE Plasma and of GNOME 48 and later.
//
// The portal keeps the shortcuts in a session of ours. bind() creates the session and
// hands the portal the shortcuts with their descriptions and the triggers we would like;
// the desktop (often after asking the user in a dialog of its own) answers with the ones
// it bound and the trigger it gave each, which may differ from ours or be empty. Each step
// is a portal request: the call returns the path of a Request object, and the answer comes
// later as that object's Response signal (0 granted, 1 cancelled by the user, 2 refused in
// another way). The path is predictable from our unique name and the token we pass, so we
// listen on it before the call and cannot miss an early answer.
//
// Results: bound() once the portal bound the shortcuts; failed() when a step is refused,
// its call fails, its answer does not come within the answer time-out, or the portal
// closes the session later. After failed() nothing is held; bind() may start again.
// activated() reports a press of a bound shortcut of our session, shortcutsChanged() the
// triggers the user changed afterwards in the desktop's settings.
//
// A session binds shortcuts only once: bind() on a bound object closes the session first.
// close() (and the destructor) closes the session, which releases the shortcuts. Create,
// use and destroy the object on one thread with an event loop (normally the GUI thread).
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>

class QDBusMessage;

namespace agentdesk {

// The trigger text the portal takes as a preferred trigger: modifiers CTRL, ALT, SHIFT and
// LOGO (Meta, the Windows key) in that order, then the xkbcommon name of the key, joined
// by '+': "CTRL+ALT+LOGO+Return", "F6", "SHIFT+a". Qt::Key_Return is the main Enter key,
// Qt::Key_Enter the one on the keypad; other modifier flags are ignored. Empty for a key
// without a name here (punctuation, modifier keys): such a shortcut is bound without a
// preferred trigger and the user chooses one.
QString PortalTrigger(Qt::Key key, Qt::KeyboardModifiers mods);

class PortalShortcuts final : public QObject {
  Q_OBJECT

 public:
  struct Shortcut {
    QString id;  // stable across runs: the desktop keeps the user's triggers under it
    QString description;
    QString preferredTrigger;  // PortalTrigger() text; empty for none
  };
  // A shortcut as the portal bound it.
  struct Bound {
    QString id;
    QString trigger;  // the portal's text for the user, e.g. "Ctrl+Alt+Meta+Home"; may be empty
    friend bool operator==(const Bound&, const Bound&) = default;
  };

  static constexpr std::chrono::milliseconds kDefaultAnswerTimeout{std::chrono::minutes(2)};

  explicit PortalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                           QObject* parent = nullptr);
  ~PortalShortcuts() override;

  // True when the bus has the portal's GlobalShortcuts: its version property answers.
  // Blocks for the answer (at most a few seconds, while the bus starts the portal).
  bool available();

  // How long a step may wait for the portal's answer; binding includes the user's dialog.
  void setAnswerTimeout(std::chrono::milliseconds timeout);
  // The application id the portal should know us by: the base name of our desktop file.
  // A program the desktop did not start from that file is known to the portal only by
  // what it says itself, so the first bind() registers the id with the portal's host
  // registry (xdg-desktop-portal 1.19 and later) before anything else. Without the
  // registry, or when it refuses, binding goes on and the portal names us as it can.
  void setAppId(const QString& appId);

  // Creates a session and binds `shortcuts` to it; bound() or failed() follows from the
  // event loop. `parentWindow` names the window the portal's dialog belongs to
  // ("x11:<hex id>", "wayland:<handle>"); empty for none.
  void bind(const QList<Shortcut>& shortcuts, const QString& parentWindow = QString());
  // Ends a pending step and closes the session; nothing is reported afterwards.
  void close();

  // The shortcuts the portal bound, with its latest triggers; empty without a session.
  QList<Bound> boundShortcuts() const;

 signals:
  void bound(const QList<agentdesk::PortalShortcuts::Bound>& shortcuts);
  void failed(const QString& why);
  void activated(const QString& id);
  void shortcutsChanged(const QList<agentdesk::PortalShortcuts::Bound>& shortcuts);

 private slots:
  void onResponse(const QDBusMessage& message);
  void onActivated(const QDBusMessage& message);
  void onShortcutsChanged(const QDBusMessage& message);
  void onSessionClosed(const QDBusMessage& message);

 private:
  enum class Step { kIdle, kRegistering, kCreatingSession, kBinding, kBound };

  void createSession();
  // Calls `method` of GlobalShortcuts as a portal request: `args`, then the options with
  // a fresh handle token; listens for its Response first.
  void request(Step step, const QString& method, QVariantList args, QVariantMap options);
  void listenForResponse(const QString& requestPath);
  void stopListening();
  void onSessionCreated(uint response, const QVariantMap& results);
  void onShortcutsBound(uint response, const QVariantMap& results);
  void fail(const QString& why);

  QDBusConnection bus_;
  QTimer answerTimer_;
  Step step_ = Step::kIdle;
  QString method_;   // the pending request's method, for the failure text
  QString request_;  // the pending request's path; empty when none
  QString session_;  // our session's path, once the portal created it
  QList<Shortcut> shortcuts_;
  QString parentWindow_;
  QList<Bound> bound_;
  QString appId_;
  bool registered_ = false;  // the registry takes an id once per connection
};

}  // namespace agentdesk
