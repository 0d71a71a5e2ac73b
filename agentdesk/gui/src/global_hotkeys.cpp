/*
 * Grabs system-wide key combinations on X11 and reports them as activated(id). The constructor
 * finds Qt's XCB connection and screen. It keeps a platform::X11Hotkeys only when that object
 * reports itself usable, and only then installs itself as a native event filter; otherwise every
 * register call returns false. registerHotkey translates a Qt key and its modifiers into an X
 * keysym and modifier mask before grabbing, and nativeEventFilter matches incoming key presses
 * against the grabs to find their id.
 */
#include "agentdesk/gui/global_hotkeys.h"

#include "platform/x11_hotkeys.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace agentdesk {
namespace {

// The keysym of a Qt key; XCB_NO_SYMBOL for keys without one here.
xcb_keysym_t keysym_of(Qt::Key key) {
  // Both F-key ranges run in order: Qt::Key_F5 gives XK_F1 + 4, which is XK_F5.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return XK_F1 + (key - Qt::Key_F1);
  // Printable Latin-1: Qt names a letter by its capital, X by its small letter.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return XK_a + (key - Qt::Key_A);
  // For the rest of printable ASCII, Qt key codes and X keysyms are both the character's code, so
  // '1' maps to itself; letters are handled first because their Qt codes are the capitals.
  if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return static_cast<xcb_keysym_t>(key);
  switch (key) {
    case Qt::Key_Return:
      return XK_Return;
    case Qt::Key_Enter:
      return XK_KP_Enter;
    case Qt::Key_Escape:
      return XK_Escape;
    case Qt::Key_Tab:
      return XK_Tab;
    case Qt::Key_Backspace:
      return XK_BackSpace;
    case Qt::Key_Insert:
      return XK_Insert;
    case Qt::Key_Delete:
      return XK_Delete;
    case Qt::Key_Pause:
      return XK_Pause;
    case Qt::Key_Print:
      return XK_Print;
    case Qt::Key_Home:
      return XK_Home;
    case Qt::Key_End:
      return XK_End;
    case Qt::Key_Left:
      return XK_Left;
    case Qt::Key_Up:
      return XK_Up;
    case Qt::Key_Right:
      return XK_Right;
    case Qt::Key_Down:
      return XK_Down;
    case Qt::Key_PageUp:
      return XK_Prior;
    case Qt::Key_PageDown:
      return XK_Next;
    default:
      return XCB_NO_SYMBOL;
  }
}

// Only these four modifiers map; any other flag, such as the keypad one, is dropped.
std::uint16_t modifiers_of(Qt::KeyboardModifiers mods) {
  std::uint16_t result = 0;
  if (mods.testFlag(Qt::ShiftModifier)) result |= platform::kX11HotkeyShift;
  if (mods.testFlag(Qt::ControlModifier)) result |= platform::kX11HotkeyControl;
  if (mods.testFlag(Qt::AltModifier)) result |= platform::kX11HotkeyAlt;
  if (mods.testFlag(Qt::MetaModifier)) result |= platform::kX11HotkeySuper;
  return result;
}

// Qt's X connection; null on any other platform.
xcb_connection_t* qt_x11_connection() {
  // This is null when the application is not a QGuiApplication, and the native interface is null
  // when Qt does not run on X11.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The screen that $DISPLAY names, which is the one Qt connected to.
int display_screen() {
  char* host = nullptr;
  int display = 0;
  int screen = 0;
  // Given a null name, xcb_parse_display reads $DISPLAY; if parsing fails, screen 0 is used, and
  // otherwise the host string it allocated is freed.
  if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) return 0;
  std::free(host);
  return screen;
}

}  // namespace

GlobalHotkeys::GlobalHotkeys(QObject* parent) : QObject(parent) {
  xcb_connection_t* connection = qt_x11_connection();
  if (connection == nullptr) return;
  hotkeys_ = std::make_unique<platform::X11Hotkeys>(connection, display_screen());
  // The object is reset so that available() and every other method see no hotkeys.
  if (!hotkeys_->usable()) {
    hotkeys_.reset();
    return;
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotkeys::~GlobalHotkeys() = default;  // ~X11Hotkeys ungrabs; the filter removes itself

bool GlobalHotkeys::available() const { return hotkeys_ != nullptr; }

bool GlobalHotkeys::registerHotkey(int id, Qt::Key key, Qt::KeyboardModifiers mods) {
  if (!hotkeys_) return false;
  const xcb_keysym_t keysym = keysym_of(key);
  if (keysym == XCB_NO_SYMBOL) return false;
  // Any grab result other than kOk reports failure.
  return hotkeys_->grab(id, keysym, modifiers_of(mods)) == platform::X11GrabResult::kOk;
}

void GlobalHotkeys::unregisterHotkey(int id) {
  if (hotkeys_) hotkeys_->ungrab(id);
}

void GlobalHotkeys::unregisterAll() {
  if (hotkeys_) hotkeys_->ungrabAll();
}

bool GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!hotkeys_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit of response_type marks an event sent by another client; it is masked off so such
  // key presses are matched too.
  if ((event->response_type & ~0x80) != XCB_KEY_PRESS) return false;
  const std::optional<int> id =
      hotkeys_->match(*reinterpret_cast<const xcb_key_press_event_t*>(event));
  if (!id) return false;
  // Not from inside Qt's event processing: a slot may well open a modal window.
  QMetaObject::invokeMethod(
      this, [this, hotkey = *id] { emit activated(hotkey); }, Qt::QueuedConnection);
  // Returning true keeps the matched key press out of Qt's own handling.
  return true;
}

}  // namespace agentdesk
