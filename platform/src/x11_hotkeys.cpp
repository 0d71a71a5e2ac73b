/*
 * Registers global key combinations on an X root window through XCB and maps key presses back to
 * caller-chosen ids. The constructor finds the root window and reads the server's modifier map to
 * learn which Mod bits carry Alt, Super, Num Lock and Scroll Lock; if either step fails, grab
 * reports kNoConnection. grab turns a keysym into every keycode producing it, and grabs each one
 * with every combination of the lock bits so that lock states don't hide the hotkey. match strips
 * those lock bits from an event's state and looks the combination up in grabs_, which ungrab,
 * ungrabAll and the destructor release.
 */
#include "platform/x11_hotkeys.h"

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace platform {

// The keyboard map as xcb-keysyms keeps it. It is fetched lazily by the library, which
// reads its reply without checking it, so it is only touched while the connection works.
struct X11Hotkeys::KeySymbols {
  // The table is owned here and freed once in the destructor, which is why copying is deleted.
  explicit KeySymbols(xcb_connection_t* connection) : table(xcb_key_symbols_alloc(connection)) {}
  ~KeySymbols() { xcb_key_symbols_free(table); }
  KeySymbols(const KeySymbols&) = delete;
  KeySymbols& operator=(const KeySymbols&) = delete;

  // Every keycode that produces `keysym` in any column, each once.
  std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const {
    std::vector<xcb_keycode_t> result;
    if (table == nullptr || keysym == XCB_NO_SYMBOL) return result;
    // The returned list ends at XCB_NO_SYMBOL and is freed below. A keycode may appear in several
    // columns, hence the duplicate check.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(table, keysym);
    if (codes == nullptr) return result;
    for (const xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
      if (std::find(result.begin(), result.end(), *code) == result.end()) result.push_back(*code);
    }
    std::free(codes);
    return result;
  }

  // Only columns 0 to 3 are checked.
  bool produces(xcb_keycode_t keycode, xcb_keysym_t keysym) const {
    for (int column = 0; column < 4; ++column) {
      if (xcb_key_symbols_get_keysym(table, keycode, column) == keysym) return true;
    }
    return false;
  }

  xcb_key_symbols_t* table;
};

namespace {

constexpr std::uint16_t kModifierBits = 0xff;  // Shift, Lock, Control, Mod1..Mod5
constexpr int kFirstModN = 3;                  // Mod1's index in the modifier map

// Returns the root of `screen`, or the first screen's root when the index is out of range
// (negative included). It returns XCB_WINDOW_NONE only when the setup lists no screens.
xcb_window_t root_of_screen(xcb_connection_t* connection, int screen) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup == nullptr) return XCB_WINDOW_NONE;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  xcb_window_t first = XCB_WINDOW_NONE;
  if (it.rem > 0) first = it.data->root;
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
    if (i == screen) return it.data->root;
  }
  return first;
}

}  // namespace

// The trailing return covers values outside the enum.
std::string_view x11_grab_result_name(X11GrabResult result) {
  switch (result) {
    case X11GrabResult::kOk:
      return "ok";
    case X11GrabResult::kTaken:
      return "taken";
    case X11GrabResult::kIdInUse:
      return "id in use";
    case X11GrabResult::kNoKey:
      return "no key";
    case X11GrabResult::kNoConnection:
      return "no connection";
    case X11GrabResult::kFailed:
      return "failed";
  }
  return "failed";
}

X11Hotkeys::X11Hotkeys(xcb_connection_t* connection, int screen) : connection_(connection) {
  if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) return;
  const xcb_window_t root = root_of_screen(connection_, screen);
  if (root == XCB_WINDOW_NONE) return;

  // The keyboard map is requested first: once the modifier map's reply is in, so is it.
  symbols_ = std::make_unique<KeySymbols>(connection_);
  // This blocks for the server's reply.
  xcb_get_modifier_mapping_reply_t* map =
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (map == nullptr || xcb_connection_has_error(connection_) != 0) {
    std::free(map);
    return;  // usable() stays false; symbols_ is never read
  }

  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
  const int perModifier = map->keycodes_per_modifier;
  // Scans Mod1 to Mod5 and sets `mask` to the first modifier bit whose keycodes produce one of
  // `keysyms`. A mask that is already nonzero is left alone. For example, Alt_L on Mod1 gives 1 <<
  // 3 = 8.
  auto find = [&](std::uint16_t& mask, std::initializer_list<xcb_keysym_t> keysyms) {
    for (int modifier = kFirstModN; modifier < 8 && mask == 0; ++modifier) {
      for (int k = 0; k < perModifier && mask == 0; ++k) {
        const xcb_keycode_t code = codes[modifier * perModifier + k];
        // Zero entries are unused slots of the modifier map.
        if (code == 0) continue;
        for (xcb_keysym_t keysym : keysyms) {
          if (symbols_->produces(code, keysym)) mask = static_cast<std::uint16_t>(1u << modifier);
        }
      }
    }
  };
  find(masks_.alt, {XK_Alt_L, XK_Alt_R});
  find(masks_.super, {XK_Super_L, XK_Super_R});
  find(masks_.num_lock, {XK_Num_Lock});
  find(masks_.scroll_lock, {XK_Scroll_Lock});
  std::free(map);
  // The usual assignment where the map does not say.
  if (masks_.alt == 0) masks_.alt = XCB_MOD_MASK_1;
  if (masks_.super == 0) masks_.super = XCB_MOD_MASK_4;
  root_ = root;
}

X11Hotkeys::~X11Hotkeys() { ungrabAll(); }

// Maps the portable kX11Hotkey* flags to X state bits, using the Alt and Super bits found by the
// constructor; any other flags are ignored.
std::uint16_t X11Hotkeys::toState(std::uint16_t modifiers) const {
  std::uint16_t state = 0;
  if ((modifiers & kX11HotkeyShift) != 0) state |= XCB_MOD_MASK_SHIFT;
  if ((modifiers & kX11HotkeyControl) != 0) state |= XCB_MOD_MASK_CONTROL;
  if ((modifiers & kX11HotkeyAlt) != 0) state |= masks_.alt;
  if ((modifiers & kX11HotkeySuper) != 0) state |= masks_.super;
  return state;
}

std::uint16_t X11Hotkeys::lockMask() const {
  return masks_.caps_lock | masks_.num_lock | masks_.scroll_lock;
}

std::vector<std::uint16_t> X11Hotkeys::lockVariants() const {
  // Every subset of the lock bits, each distinct bit once.
  std::vector<std::uint16_t> variants{0};
  // Each lock bit doubles the list, so n bits give 2^n variants. For example, lock bits 2 and 16
  // give 0, 2, 16, 18.
  for (std::uint16_t bit = 1; bit != 0 && bit <= kModifierBits; bit <<= 1) {
    if ((lockMask() & bit) == 0) continue;
    const std::size_t count = variants.size();
    for (std::size_t i = 0; i < count; ++i)
      variants.push_back(static_cast<std::uint16_t>(variants[i] | bit));
  }
  return variants;
}

// Checks the connection, the id, the keysym and this object's own grabs before sending anything.
// It then sends one checked grab per keycode and lock variant, so 2 keycodes with 4 variants make
// 8 requests.
X11GrabResult X11Hotkeys::grab(int id, xcb_keysym_t keysym, std::uint16_t modifiers) {
  if (!usable() || xcb_connection_has_error(connection_) != 0) {
    return X11GrabResult::kNoConnection;
  }
  if (registered(id)) return X11GrabResult::kIdInUse;
  // The stored state holds no lock bits, which is what match compares against.
  Grab grab{id, symbols_->keycodes(keysym), toState(modifiers)};
  if (grab.keycodes.empty()) return X11GrabResult::kNoKey;
  // The server would let this connection grab its own combination again without a word.
  for (const Grab& held : grabs_) {
    if (held.state != grab.state) continue;
    for (xcb_keycode_t code : grab.keycodes) {
      if (std::find(held.keycodes.begin(), held.keycodes.end(), code) != held.keycodes.end())
        return X11GrabResult::kTaken;
    }
  }

  // All requests are queued before any is checked, so waiting happens once rather than per
  // request.
  std::vector<xcb_void_cookie_t> cookies;
  const std::vector<std::uint16_t> variants = lockVariants();
  for (xcb_keycode_t code : grab.keycodes) {
    for (std::uint16_t locks : variants) {
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_,
                                             static_cast<std::uint16_t>(grab.state | locks), code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
  }
  X11GrabResult result = X11GrabResult::kOk;
  for (xcb_void_cookie_t cookie : cookies) {
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    if (error == nullptr) continue;
    // Only the first error decides the result: XCB_ACCESS, meaning another client holds that
    // combination, gives kTaken, and any other error gives kFailed. The remaining cookies are
    // still checked so that each error is freed.
    if (result == X11GrabResult::kOk) {
      result = error->error_code == XCB_ACCESS ? X11GrabResult::kTaken : X11GrabResult::kFailed;
    }
    std::free(error);
  }
  // A broken connection answers every check with "no error".
  if (xcb_connection_has_error(connection_) != 0) return X11GrabResult::kNoConnection;
  // On failure every variant is ungrabbed, including those that succeeded, and sync waits for the
  // server so the grab is fully undone before returning.
  if (result != X11GrabResult::kOk) {
    // Ungrabbing touches only this connection's grabs, so the variants another client
    // holds stay its own.
    release(grab);
    sync();
    return result;
  }
  grabs_.push_back(std::move(grab));
  return X11GrabResult::kOk;
}

// The ungrabs are unchecked, and the lock variants are recomputed from masks_ just as grab
// computed them.
void X11Hotkeys::release(const Grab& grab) {
  for (xcb_keycode_t code : grab.keycodes) {
    for (std::uint16_t locks : lockVariants()) {
      xcb_ungrab_key(connection_, code, root_, static_cast<std::uint16_t>(grab.state | locks));
    }
  }
}

// Blocks until the reply arrives, which means every earlier request has been processed; the reply
// itself is discarded.
void X11Hotkeys::sync() {
  // Any request with a reply will do: the server answers in order.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Returns false for an unknown id. On a broken connection the entry is dropped without sending
// anything.
bool X11Hotkeys::ungrab(int id) {
  auto it = std::find_if(grabs_.begin(), grabs_.end(), [id](const Grab& g) { return g.id == id; });
  if (it == grabs_.end()) return false;
  if (xcb_connection_has_error(connection_) == 0) {
    release(*it);
    sync();
  }
  grabs_.erase(it);
  return true;
}

// The destructor also runs this, so grabs still held are released when the object goes away.
void X11Hotkeys::ungrabAll() {
  if (!grabs_.empty() && xcb_connection_has_error(connection_) == 0) {
    for (const Grab& grab : grabs_) release(grab);
    sync();
  }
  grabs_.clear();
}

bool X11Hotkeys::registered(int id) const {
  return std::any_of(grabs_.begin(), grabs_.end(), [id](const Grab& g) { return g.id == id; });
}

std::optional<int> X11Hotkeys::match(const xcb_key_press_event_t& event) const {
  // Masking 0x80 also accepts key presses delivered through SendEvent, and every other event type
  // yields nullopt.
  if ((event.response_type & ~0x80) != XCB_KEY_PRESS) return std::nullopt;
  // Lock bits and bits above the eight modifiers are cleared, so a press with Num Lock on matches
  // as without it. The rest must equal the grab's state exactly, so extra modifiers prevent a
  // match.
  const auto state = static_cast<std::uint16_t>(event.state & kModifierBits & ~lockMask());
  for (const Grab& grab : grabs_) {
    if (grab.state == state &&
        std::find(grab.keycodes.begin(), grab.keycodes.end(), event.detail) != grab.keycodes.end())
      return grab.id;
  }
  return std::nullopt;
}

}  // namespace platform
