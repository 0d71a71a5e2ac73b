// Process-wide hotkeys as X11 passive key grabs, standing in for the system's hotkey
// registration. Plain xcb: the caller owns the connection and its event loop, hands every
// key press to match() and acts on the id it returns.
//
// A hotkey is a keysym and a set of logical modifiers (Shift, Control, Alt, Super). At
// construction the server's modifier map tells which of Mod1..Mod5 carry Alt, Super,
// NumLock and ScrollLock. A grab covers every keycode that produces the keysym, each with
// every combination of the lock modifiers (CapsLock, NumLock, ScrollLock where mapped), so
// the hotkey works whatever the lock state; match() ignores the lock bits likewise.
//
// Grabs are sent as checked requests and their replies awaited, so a combination that
// another client already grabbed (the server's BadAccess) is reported by grab() itself.
// By the time a failed grab() returns, whatever part of it the server granted is released
// again. One X11Hotkeys per connection: the server cannot tell two on one connection apart.
//
// Not thread-safe: use one object from the thread that reads the connection's events.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Logical modifiers of a hotkey; a bitwise OR of these.
enum X11HotkeyModifier : std::uint16_t {
  kX11HotkeyShift = 1u << 0,
  kX11HotkeyControl = 1u << 1,
  kX11HotkeyAlt = 1u << 2,
  kX11HotkeySuper = 1u << 3,  // the Windows key
};

enum class X11GrabResult {
  kOk,
  kTaken,         // another client holds the combination (BadAccess), or this object does
  kIdInUse,       // the id is registered already
  kNoKey,         // no key of the current keyboard map produces the keysym
  kNoConnection,  // no usable connection (none given, or it failed)
  kFailed,        // the server refused the grab for another reason
};

// "ok", "taken", ...: for log lines.
std::string_view x11_grab_result_name(X11GrabResult result);

// The modifier bits of the server's modifier map that carry each meaning; 0 where none does.
struct X11ModifierMasks {
  std::uint16_t alt = 0;
  std::uint16_t super = 0;
  std::uint16_t num_lock = 0;
  std::uint16_t scroll_lock = 0;
  std::uint16_t caps_lock = XCB_MOD_MASK_LOCK;
};

class X11Hotkeys {
 public:
  // `connection` is not owned and must outlive this object; it may be null or in error,
  // in which case every grab() gives kNoConnection. Grabs go on the root window of
  // screen `screen` (the first screen when there is no such screen).
  explicit X11Hotkeys(xcb_connection_t* connection, int screen = 0);
  // Releases every grab still held (when the connection still works).
  ~X11Hotkeys();
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  // True when the connection was usable at construction.
  bool usable() const { return root_ != XCB_WINDOW_NONE; }
  xcb_window_t root() const { return root_; }
  const X11ModifierMasks& masks() const { return masks_; }

  // Grabs `keysym` with `modifiers` (X11HotkeyModifier bits) for `id`; waits for the
  // server's answer.
  X11GrabResult grab(int id, xcb_keysym_t keysym, std::uint16_t modifiers);
  // Releases the grabs of `id`; false when `id` is not registered. Like grab(), returns
  // once the server has done it, so another program may take the combination right away.
  bool ungrab(int id);
  void ungrabAll();
  bool registered(int id) const;

  // The id whose combination `event` is (lock modifiers and mouse buttons ignored);
  // nullopt for any other key press.
  std::optional<int> match(const xcb_key_press_event_t& event) const;

 private:
  struct Grab {
    int id;
    std::vector<xcb_keycode_t> keycodes;
    std::uint16_t state;  // server modifier bits, no lock bits
  };
  struct KeySymbols;

  std::uint16_t toState(std::uint16_t modifiers) const;
  std::uint16_t lockMask() const;
  std::vector<std::uint16_t> lockVariants() const;
  void release(const Grab& grab);
  void sync();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  X11ModifierMasks masks_;
  std::unique_ptr<KeySymbols> symbols_;
  std::vector<Grab> grabs_;
};

}  // namespace platform
