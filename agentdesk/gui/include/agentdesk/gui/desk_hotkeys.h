// The desktop's global hotkeys, and what holds each of them.
//
// Four actions have hotkeys: make a call (Ctrl+Alt+Win+Enter), ready (Ctrl+Alt+Win+Home,
// and F6 when the settings choose it), after-call work (Ctrl+Alt+Win+End, and F7) and hang
// up (Ctrl+Alt+Win+Space). From the start they are X11 key grabs, held under X11 and
// XWayland and nowhere else.
//
// In a Wayland session the desktop portal's GlobalShortcuts (when the session has it) holds
// them from the login on: one shortcut per action, under the action's name, described as the
// bar names it, with its key as the preferred trigger (F6 or F7 when chosen). The desktop
// may bind other keys or leave a shortcut without one; the user changes them in the
// desktop's own settings. An action the portal bound gives up its X11 grabs: under XWayland
// a grab only sees keys while one of our windows has the focus, and a key held twice would
// act twice. When the portal refuses, or closes the session later, the X11 grabs come back.
//
// bindings() always says which key each action has and what holds it; the log says when
// neither holds an action's key. release() (the bar's close) lets everything go.
#pragma once

#include <QObject>
#include <QString>

#include "agentdesk/gui/hotkey_bindings.h"
#include "agentdesk/gui/portal_shortcuts.h"

namespace agentdesk {

class DeskLog;
class GlobalHotkeys;

enum class HotkeyAction { MakeCall, Ready, AfterCall, Hangup };

class DeskHotkeys final : public QObject {
  Q_OBJECT

 public:
  // Grabs the Ctrl+Alt+Win keys at once. `portal`, when given, is used from the login on;
  // it must outlive this object (or be its child).
  DeskHotkeys(DeskLog& log, PortalShortcuts* portal, QObject* parent = nullptr);
  ~DeskHotkeys() override;

  HotkeyBindings& bindings() { return *bindings_; }

  // The login: grabs F6 and F7 when chosen, then binds the shortcuts at the portal.
  // `parentWindow` names the bar for the portal's dialog ("x11:<hex id>"; empty for none).
  void sessionStarted(bool f6, bool f7, const QString& parentWindow);
  // Releases every key: the X11 grabs and the portal's session.
  void release();

 signals:
  void pressed(agentdesk::HotkeyAction action);

 private:
  // Holds each X11 grab that is wanted (the F-keys only when chosen) and whose action the
  // portal does not hold, releases the others, and updates the bindings. A grab that
  // failed is logged once and not tried again.
  void sync();
  // The binding of the action at `index` (HotkeyBindings' order) from what holds it now.
  void refresh(int index);
  // The portal's binding of the action at `index`; null when the portal does not hold it.
  const PortalShortcuts::Bound* portalBinding(int index) const;
  void bindAtPortal(const QString& parentWindow);
  void onPortalBound(const QList<PortalShortcuts::Bound>& shortcuts);
  void onPortalChanged(const QList<PortalShortcuts::Bound>& shortcuts);
  void onPortalFailed(const QString& why);
  void onPortalActivated(const QString& id);
  // "핫키 없음: 전화끊기, …" when an action's key is held by nothing.
  void logUnheld();

  DeskLog& log_;
  PortalShortcuts* portal_;
  GlobalHotkeys* x11_;
  HotkeyBindings* bindings_;
  bool f6_ = false;
  bool f7_ = false;
  unsigned x11Held_ = 0;    // the grabs held, one bit per grab
  unsigned x11Failed_ = 0;  // the grabs that failed
  QList<PortalShortcuts::Bound> portalHeld_;
};

}  // namespace agentdesk
