// Process-wide hotkeys of the desktop: X11 key grabs (platform/x11_hotkeys.h) on Qt's own
// X connection, under X11 as under XWayland. Without an X11 display (the offscreen
// platform, a native Wayland session, no QGuiApplication) every registration fails and
// nothing else happens.
//
// registerHotkey() waits for the X server's answer, so false means the hotkey is not held:
// another program holds the combination, the key is not on the keyboard map, the id is
// registered already, or there is no X11 display. The caller logs and goes on.
//
// The object installs itself as the application's native event filter. A registered
// combination pressed anywhere on the display (under any NumLock, CapsLock or ScrollLock
// state) is taken out of Qt's key handling and reported by activated(), emitted from the
// event loop afterwards, as a posted message would be. Create, use and destroy it on the
// GUI thread, while the QGuiApplication exists: its grabs are released on destruction.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

namespace platform {
class X11Hotkeys;
}

namespace agentdesk {

class GlobalHotkeys final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit GlobalHotkeys(QObject* parent = nullptr);
  ~GlobalHotkeys() override;

  // True when there is an X11 display to grab keys on.
  bool available() const;

  // Grabs `key` with `mods` (Shift, Control, Alt; Meta is the Windows/Super key; other
  // flags are ignored) for `id`. Qt::Key_Return is the main Enter key, Qt::Key_Enter the
  // one on the keypad. False when the hotkey is not held (see above).
  bool registerHotkey(int id, Qt::Key key, Qt::KeyboardModifiers mods);
  // Releases the hotkey of `id`; nothing happens for an id that is not registered.
  void unregisterHotkey(int id);
  void unregisterAll();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void activated(int id);

 private:
  std::unique_ptr<platform::X11Hotkeys> hotkeys_;
};

}  // namespace agentdesk
