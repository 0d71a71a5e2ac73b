// X11 hotkeys against a real X server: every test starts an Xvfb of its own on a free
// display, grabs on one connection, competes from a second one and types with XTest from
// a third.
#include "platform/x11_hotkeys.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::X11GrabResult;
using platform::X11Hotkeys;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The combination in the library's own modifier flags, as passed to grab; kCtrlAltWinBits below is
// the same combination in the server's state bits.
constexpr std::uint16_t kCtrlAltWin =
    platform::kX11HotkeyControl | platform::kX11HotkeyAlt | platform::kX11HotkeySuper;
// The server's bits for the modifiers on Xvfb's default keyboard map (Scroll_Lock is put on
// Mod3 by the test that needs it).
constexpr std::uint16_t kAltBit = XCB_MOD_MASK_1;
constexpr std::uint16_t kNumLockBit = XCB_MOD_MASK_2;
constexpr std::uint16_t kScrollLockBit = XCB_MOD_MASK_3;
constexpr std::uint16_t kSuperBit = XCB_MOD_MASK_4;
// The state bits a Ctrl+Alt+Win key event carries with no lock on.
constexpr std::uint16_t kCtrlAltWinBits = XCB_MOD_MASK_CONTROL | kAltBit | kSuperBit;

// Looks up an executable the way a shell searches PATH, falling back to "/usr/bin:/bin" when PATH
// is unset. Empty entries such as in "a::b" are skipped by the end > start check, and an empty
// string means not found.
std::string find_program(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // Using <= lets the entry after the last colon be tried; start then becomes size() + 1 and the
  // loop ends.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// An Xvfb on the first free display number, which the server writes to -displayfd once it
// accepts connections. Stopped (and waited for) on destruction.
class Xvfb {
 public:
  // Not copyable, since the destructor stops the process and a copy would stop it a second time.
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { stop(); }

  // Returns false when the pipe or fork fails or when no display number ending in a newline
  // arrives within ten seconds.
  bool start(const std::string& program) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // The write end, without close-on-exec, for the server.
    const int serverFd = ::fcntl(fds[1], F_DUPFD, 3);
    ::close(fds[1]);
    const std::string fdText = std::to_string(serverFd);
    // The server listens only locally, is not reset when its last client goes, and has one small
    // 320x240 screen at 24 bits.
    std::vector<const char*> argv{program.c_str(), "-displayfd", fdText.c_str(), "-nolisten",
                                  "tcp",           "-noreset",   "-screen",      "0",
                                  "320x240x24",    nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child's standard streams go to /dev/null; exit status 127 means execv failed.
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(serverFd);
    if (pid_ < 0) {
      ::close(fds[0]);
      return false;
    }

    std::string number;
    const auto deadline = Clock::now() + 10s;
    // Reads until a newline arrives, e.g. "1\n" becomes the display ":1".
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The extra millisecond keeps the timeout from rounding down to zero; a timeout or
      // interruption just rechecks the deadline.
      if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char buffer[32];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the server ended before it was ready
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  // Ends the server: SIGTERM, then SIGKILL when it does not end within five seconds.
  void stop() {
    // Nothing to do for a server never started or already stopped, so an explicit stop followed by
    // the destructor is harmless.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    // Checks every 10 ms whether the server has exited; after five seconds it is killed and waited
    // for.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Deleter that lets Connection close its link with xcb_disconnect.
struct Disconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// Deleter for the key symbol table made in SetUp.
struct FreeSymbols {
  void operator()(xcb_key_symbols_t* s) const { xcb_key_symbols_free(s); }
};

// A hotkey by name, keysym and library modifier flags, as kDesktopCombos lists them.
struct Combo {
  const char* name;
  xcb_keysym_t keysym;
  std::uint16_t modifiers;
};

// The desktop's hotkeys.
const Combo kDesktopCombos[] = {
    {"Ctrl+Alt+Win+Enter", XK_Return, kCtrlAltWin},
    {"Ctrl+Alt+Win+Home", XK_Home, kCtrlAltWin},
    {"Ctrl+Alt+Win+End", XK_End, kCtrlAltWin},
    {"Ctrl+Alt+Win+Space", XK_space, kCtrlAltWin},
    {"F6", XK_F6, 0},
    {"F7", XK_F7, 0},
};

// Each test gets its own Xvfb and three connections to it; SetUp skips the test when Xvfb cannot
// be found and fails it when the server has no XTEST, which is needed to fake keys.
class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string program = find_program("Xvfb");
    if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server_.start(program)) << "Xvfb did not start";
    owner_ = connect();
    other_ = connect();
    input_ = connect();
    ASSERT_TRUE(owner_ && other_ && input_);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(input_.get(), &xcb_test_id);
    ASSERT_TRUE(xtest != nullptr && xtest->present) << "the server has no XTEST";
    // The keysym table is built on the input connection and is used by keycode to turn keysyms
    // into the server's keycodes.
    symbols_.reset(xcb_key_symbols_alloc(input_.get()));
    // The root window of the first screen, which grabs and query_pointer use.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(input_.get())).data->root;
  }

  // xcb_connect gives an object even when connecting fails, so the error is checked; returning
  // nullptr destroys `c`, which disconnects it.
  Connection connect() const {
    Connection c(xcb_connect(server_.display().c_str(), nullptr));
    if (xcb_connection_has_error(c.get()) != 0) return nullptr;
    return c;
  }

  // xcb_key_symbols_get_keycode returns a malloc'd list that the caller frees; only its first
  // keycode is used, and 0 means the keysym has no key.
  xcb_keycode_t keycode(xcb_keysym_t keysym) const {
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
        xcb_key_symbols_get_keycode(symbols_.get(), keysym), &std::free);
    return codes ? codes.get()[0] : 0;
  }

  // Presses the keys in order and releases them in reverse, as a person does.
  void type(const std::vector<xcb_keysym_t>& keys) const {
    // All presses come first and the releases follow in reverse, so the modifiers are still held
    // when the last key goes down.
    for (xcb_keysym_t k : keys)
      xcb_test_fake_input(input_.get(), XCB_KEY_PRESS, keycode(k), XCB_CURRENT_TIME,
                          XCB_WINDOW_NONE, 0, 0, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
      xcb_test_fake_input(input_.get(), XCB_KEY_RELEASE, keycode(*k), XCB_CURRENT_TIME,
                          XCB_WINDOW_NONE, 0, 0, 0);
    // Fake input is buffered in the connection until flushed.
    xcb_flush(input_.get());
  }

  // Modifier keys are pressed in the order Shift, Control, Alt, Super, then the key itself.
  void typeCombo(xcb_keysym_t keysym, std::uint16_t modifiers) const {
    std::vector<xcb_keysym_t> keys;
    if ((modifiers & platform::kX11HotkeyShift) != 0) keys.push_back(XK_Shift_L);
    if ((modifiers & platform::kX11HotkeyControl) != 0) keys.push_back(XK_Control_L);
    if ((modifiers & platform::kX11HotkeyAlt) != 0) keys.push_back(XK_Alt_L);
    if ((modifiers & platform::kX11HotkeySuper) != 0) keys.push_back(XK_Super_L);
    keys.push_back(keysym);
    type(keys);
  }

  // The next key press that reaches `c`, other events skipped; nullopt after `wait`.
  static std::optional<xcb_key_press_event_t> nextKeyPress(xcb_connection_t* c,
                                                           std::chrono::milliseconds wait = 5s) {
    // Queued events are drained first; only when none is a key press does it wait on the
    // connection's fd for the time that is left.
    const auto deadline = Clock::now() + wait;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        std::optional<xcb_key_press_event_t> press;
        // The 0x80 bit marks events sent by a client, so it is masked off and those count as key
        // presses too.
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
          press = *reinterpret_cast<xcb_key_press_event_t*>(event);
        std::free(event);
        if (press) return press;
      }
      const auto left = deadline - Clock::now();
      // A broken connection ends the wait at once instead of polling a dead fd until the deadline.
      if (left <= 0s || xcb_connection_has_error(c) != 0) return std::nullopt;
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
  }

  // The keyboard's modifier and lock state as the server sees it.
  std::uint16_t keyboardState() const {
    // The low 8 bits of query_pointer's mask are the modifier and lock bits; the button bits above
    // them are dropped, and 0xffff stands for no reply.
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(input_.get(), xcb_query_pointer(input_.get(), root_), nullptr),
        &std::free);
    return reply ? static_cast<std::uint16_t>(reply->mask & 0xff) : 0xffff;
  }

  // Toggles the lock keys until exactly the locks in `wanted` are on; false when the server
  // does not get there within two seconds.
  bool setLocks(std::uint16_t wanted) const {
    // Each lock key with the modifier bit it sets; typing a lock key once toggles that bit.
    const std::pair<xcb_keysym_t, std::uint16_t> locks[] = {{XK_Caps_Lock, XCB_MOD_MASK_LOCK},
                                                            {XK_Num_Lock, kNumLockBit},
                                                            {XK_Scroll_Lock, kScrollLockBit}};
    const std::uint16_t all = XCB_MOD_MASK_LOCK | kNumLockBit | kScrollLockBit;
    const std::uint16_t state = keyboardState();
    for (const auto& [keysym, bit] : locks) {
      // Only locks whose state differs from `wanted` are typed, so each is toggled at most once.
      if (((state & bit) != 0) != ((wanted & bit) != 0)) type({keysym});
    }
    const auto deadline = Clock::now() + 2s;
    // Fake input takes effect asynchronously, so the state is polled every 5 ms until it shows the
    // wanted locks.
    while ((keyboardState() & all) != wanted) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Puts Scroll_Lock on Mod3, which Xvfb's default map leaves empty, so that it is a lock
  // modifier like NumLock is on many desktops.
  void mapScrollLockToMod3() const {
    xcb_connection_t* c = input_.get();
    // The reply holds 8 rows, one per modifier, each keycodes_per_modifier keycodes long.
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
    ASSERT_TRUE(map);
    const int per = map->keycodes_per_modifier;
    std::vector<xcb_keycode_t> codes(xcb_get_modifier_mapping_keycodes(map.get()),
                                     xcb_get_modifier_mapping_keycodes(map.get()) + 8 * per);
    constexpr int kMod3Row = 5;  // Shift, Lock, Control, Mod1, Mod2, Mod3, ...
    // The test fails rather than overwrite keys already on Mod3.
    for (int k = 0; k < per; ++k) ASSERT_EQ(codes[kMod3Row * per + k], 0) << "Mod3 is in use";
    // Scroll_Lock's keycode goes in the first slot of the Mod3 row; the other rows are written
    // back unchanged.
    codes[kMod3Row * per] = keycode(XK_Scroll_Lock);
    std::unique_ptr<xcb_set_modifier_mapping_reply_t, decltype(&std::free)> set(
        xcb_set_modifier_mapping_reply(
            c, xcb_set_modifier_mapping(c, static_cast<std::uint8_t>(per), codes.data()), nullptr),
        &std::free);
    ASSERT_TRUE(set);
    // Any status other than success, such as busy, fails the test.
    ASSERT_EQ(set->status, XCB_MAPPING_STATUS_SUCCESS);
  }

  Xvfb server_;
  Connection owner_;  // holds the hotkeys
  Connection other_;  // another program wanting the same keys
  Connection input_;  // the keyboard
  std::unique_ptr<xcb_key_symbols_t, FreeSymbols> symbols_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

// After Scroll_Lock is moved to Mod3, the masks X11Hotkeys reports must match the server's
// modifier map.
TEST_F(X11HotkeysTest, ModifierMeaningsComeFromTheServersMap) {
  mapScrollLockToMod3();
  X11Hotkeys hotkeys(owner_.get());
  ASSERT_TRUE(hotkeys.usable());
  EXPECT_EQ(hotkeys.root(), root_);
  EXPECT_EQ(hotkeys.masks().alt, kAltBit);
  EXPECT_EQ(hotkeys.masks().super, kSuperBit);
  EXPECT_EQ(hotkeys.masks().num_lock, kNumLockBit);
  EXPECT_EQ(hotkeys.masks().scroll_lock, kScrollLockBit);
}

// Each grabbed combination is typed under every lock combination and must reach the owner with
// every lock bit set.
TEST_F(X11HotkeysTest, HotkeyArrivesWhateverTheLockState) {
  mapScrollLockToMod3();
  X11Hotkeys hotkeys(owner_.get());
  ASSERT_EQ(hotkeys.grab(7, XK_Return, kCtrlAltWin), X11GrabResult::kOk);
  ASSERT_EQ(hotkeys.grab(8, XK_F6, 0), X11GrabResult::kOk);

  const struct Typed {
    int id;
    xcb_keysym_t keysym;
    std::uint16_t modifiers;
    std::uint16_t state;  // the server's bits of the modifiers
  } typed[] = {{7, XK_Return, kCtrlAltWin, kCtrlAltWinBits}, {8, XK_F6, 0, 0}};
  const struct {
    const char* name;
    std::uint16_t locks;
  } cases[] = {
      {"no lock", 0},
      {"NumLock", kNumLockBit},
      {"CapsLock", XCB_MOD_MASK_LOCK},
      {"ScrollLock", kScrollLockBit},
      {"NumLock+CapsLock", kNumLockBit | XCB_MOD_MASK_LOCK},
      {"all three", kNumLockBit | XCB_MOD_MASK_LOCK | kScrollLockBit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(setLocks(c.locks));
    for (const Typed& t : typed) {
      SCOPED_TRACE(t.id);
      typeCombo(t.keysym, t.modifiers);
      const std::optional<xcb_key_press_event_t> press = nextKeyPress(owner_.get());
      ASSERT_TRUE(press) << "the grab did not take the key";
      EXPECT_EQ(press->detail, keycode(t.keysym));
      // The event's state is the combination's bits plus the locks, proving the locks really were
      // on and the grab covered that variant.
      EXPECT_EQ(press->state & 0xff, t.state | c.locks);  // the locks really were on
      EXPECT_EQ(hotkeys.match(*press), t.id);
    }
  }
  // Leaves the keyboard with no lock on.
  ASSERT_TRUE(setLocks(0));
}

// Only exact combinations are grabbed and matched; near misses must not reach the owner's
// connection.
TEST_F(X11HotkeysTest, OtherCombinationsAreNeitherGrabbedNorMatched) {
  X11Hotkeys hotkeys(owner_.get());
  ASSERT_EQ(hotkeys.grab(1, XK_Home, kCtrlAltWin), X11GrabResult::kOk);
  ASSERT_EQ(hotkeys.grab(2, XK_F7, 0), X11GrabResult::kOk);

  // None of these may reach the owner: the first key press it sees is the F7 sent last.
  typeCombo(XK_Home, kCtrlAltWin | platform::kX11HotkeyShift);
  // Also refused: Home with Ctrl+Alt only, End with the full combination, F7 with Ctrl, and F6,
  // which this test did not grab.
  typeCombo(XK_Home, platform::kX11HotkeyControl | platform::kX11HotkeyAlt);
  typeCombo(XK_End, kCtrlAltWin);
  typeCombo(XK_F7, platform::kX11HotkeyControl);
  typeCombo(XK_F6, 0);
  typeCombo(XK_F7, 0);
  // If any earlier press had reached the owner, it would be returned here and the F7 keycode check
  // would fail.
  const std::optional<xcb_key_press_event_t> press = nextKeyPress(owner_.get());
  ASSERT_TRUE(press);
  EXPECT_EQ(press->detail, keycode(XK_F7));
  EXPECT_EQ(hotkeys.match(*press), 2);
}

// match is applied to hand-made events, so exact states can be tried without typing.
TEST_F(X11HotkeysTest, MatchIgnoresLocksAndButtonsButNoOtherModifier) {
  X11Hotkeys hotkeys(owner_.get());
  ASSERT_EQ(hotkeys.grab(1, XK_Home, kCtrlAltWin), X11GrabResult::kOk);
  ASSERT_EQ(hotkeys.grab(2, XK_F6, 0), X11GrabResult::kOk);

  const struct {
    const char* name;
    std::uint8_t type;
    xcb_keysym_t keysym;
    std::uint16_t state;
    std::optional<int> id;
  } cases[] = {
      {"Ctrl+Alt+Win+Home", XCB_KEY_PRESS, XK_Home, kCtrlAltWinBits, 1},
      {"with all locks and a button", XCB_KEY_PRESS, XK_Home,
       kCtrlAltWinBits | XCB_MOD_MASK_LOCK | kNumLockBit | XCB_KEY_BUT_MASK_BUTTON_1, 1},
      {"sent by another client", XCB_KEY_PRESS | 0x80, XK_Home, kCtrlAltWinBits, 1},
      {"with Shift too", XCB_KEY_PRESS, XK_Home, kCtrlAltWinBits | XCB_MOD_MASK_SHIFT, {}},
      {"without Win", XCB_KEY_PRESS, XK_Home, XCB_MOD_MASK_CONTROL | kAltBit, {}},
      {"another key", XCB_KEY_PRESS, XK_End, kCtrlAltWinBits, {}},
      {"F6", XCB_KEY_PRESS, XK_F6, 0, 2},
      {"F6 under NumLock", XCB_KEY_PRESS, XK_F6, kNumLockBit, 2},
      {"Ctrl+F6", XCB_KEY_PRESS, XK_F6, XCB_MOD_MASK_CONTROL, {}},
      {"F6 released", XCB_KEY_RELEASE, XK_F6, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only type, keycode, root and state are filled in; every other field stays zero.
    xcb_key_press_event_t event{};
    event.response_type = c.type;
    event.detail = keycode(c.keysym);
    event.root = root_;
    event.state = c.state;
    EXPECT_EQ(hotkeys.match(event), c.id);
  }
}

// For each desktop combination the first instance wins, the second gets kTaken and registers
// nothing, and the typed key still goes to the first.
TEST_F(X11HotkeysTest, SecondClientIsRefusedWhatTheFirstHolds) {
  X11Hotkeys first(owner_.get());
  X11Hotkeys second(other_.get());
  int id = 100;
  for (const Combo& combo : kDesktopCombos) {
    SCOPED_TRACE(combo.name);
    ++id;
    ASSERT_EQ(first.grab(id, combo.keysym, combo.modifiers), X11GrabResult::kOk);
    EXPECT_EQ(second.grab(id, combo.keysym, combo.modifiers), X11GrabResult::kTaken);
    EXPECT_FALSE(second.registered(id));
    // Still the first's: the key goes to it.
    typeCombo(combo.keysym, combo.modifiers);
    const std::optional<xcb_key_press_event_t> press = nextKeyPress(owner_.get());
    ASSERT_TRUE(press);
    EXPECT_EQ(first.match(*press), id);
  }
}

// The other client holds only the NumLock variant, so the owner's grab of the combination must
// fail as a whole and give back the variants it did get.
TEST_F(X11HotkeysTest, RefusedGrabLeavesNoVariantBehind) {
  // Another program holds only the NumLock variant; every other variant is free.
  xcb_connection_t* c = other_.get();
  const xcb_keycode_t home = keycode(XK_Home);
  xcb_generic_error_t* error =
      xcb_request_check(c, xcb_grab_key_checked(c, 0, root_, kCtrlAltWinBits | kNumLockBit, home,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  X11Hotkeys hotkeys(owner_.get());
  EXPECT_EQ(hotkeys.grab(1, XK_Home, kCtrlAltWin), X11GrabResult::kTaken);
  EXPECT_FALSE(hotkeys.registered(1));

  // The variants the owner did get were given back: a third program can take them.
  c = input_.get();
  // The no-lock, CapsLock and CapsLock+NumLock variants must all be free again for the input
  // connection to grab.
  const std::uint16_t freed[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK | kNumLockBit};
  for (std::uint16_t locks : freed) {
    SCOPED_TRACE(locks);
    error = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root_, static_cast<std::uint16_t>(kCtrlAltWinBits | locks),
                                home, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(error, nullptr);
    // xcb_request_check returns null on success, and freeing a null pointer does nothing.
    std::free(error);
  }
}

// Three ways to let go of id 4: ungrab, ungrabAll and destroying the object; after each, another
// client must be able to grab the same combination.
TEST_F(X11HotkeysTest, ReleasedHotkeyIsFreeForOthers) {
  const struct {
    const char* name;
    std::function<void(std::unique_ptr<X11Hotkeys>&)> release;
  } cases[] = {
      {"ungrab", [](auto& h) { EXPECT_TRUE(h->ungrab(4)); }},
      {"ungrabAll", [](auto& h) { h->ungrabAll(); }},
      {"destruction", [](auto& h) { h.reset(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto first = std::make_unique<X11Hotkeys>(owner_.get());
    ASSERT_EQ(first->grab(3, XK_End, kCtrlAltWin), X11GrabResult::kOk);
    ASSERT_EQ(first->grab(4, XK_space, kCtrlAltWin), X11GrabResult::kOk);
    c.release(first);
    // Only the destruction case leaves `first` empty, so the registration checks run for the other
    // two.
    if (first) {
      EXPECT_FALSE(first->registered(4));
      // A second ungrab of an id no longer held returns false.
      EXPECT_FALSE(first->ungrab(4));
    }

    X11Hotkeys second(other_.get());
    EXPECT_EQ(second.grab(4, XK_space, kCtrlAltWin), X11GrabResult::kOk);
    // Under a lock too: every variant went.
    ASSERT_TRUE(setLocks(kNumLockBit | XCB_MOD_MASK_LOCK));
    typeCombo(XK_space, kCtrlAltWin);
    const std::optional<xcb_key_press_event_t> press = nextKeyPress(other_.get());
    ASSERT_TRUE(press);
    EXPECT_EQ(second.match(*press), 4);
    ASSERT_TRUE(setLocks(0));
  }
}

// A failed grab must not disturb id 1: it stays registered and its key still reaches the owner.
TEST_F(X11HotkeysTest, RefusedRegistrationKeepsTheEarlierOnes) {
  const struct {
    const char* name;
    int id;
    xcb_keysym_t keysym;
    std::uint16_t modifiers;
    X11GrabResult result;
  } cases[] = {
      {"id in use", 1, XK_F6, 0, X11GrabResult::kIdInUse},
      {"same combination, other id", 2, XK_space, kCtrlAltWin, X11GrabResult::kTaken},
      {"no key for the keysym", 2, 0x10fffff, 0, X11GrabResult::kNoKey},  // U+FFFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    X11Hotkeys hotkeys(owner_.get());
    ASSERT_EQ(hotkeys.grab(1, XK_space, kCtrlAltWin), X11GrabResult::kOk);
    EXPECT_EQ(hotkeys.grab(c.id, c.keysym, c.modifiers), c.result);
    EXPECT_FALSE(hotkeys.registered(2));
    EXPECT_TRUE(hotkeys.registered(1));
    typeCombo(XK_space, kCtrlAltWin);
    const std::optional<xcb_key_press_event_t> press = nextKeyPress(owner_.get());
    ASSERT_TRUE(press) << "the earlier grab was lost";
    EXPECT_EQ(hotkeys.match(*press), 1);
  }
}

// Once the server is gone, a new grab reports kNoConnection, while ungrab of the id already held
// still returns true.
TEST_F(X11HotkeysTest, ServerGoneMeansNoConnection) {
  X11Hotkeys hotkeys(owner_.get());
  ASSERT_EQ(hotkeys.grab(1, XK_F6, 0), X11GrabResult::kOk);
  server_.stop();
  EXPECT_EQ(hotkeys.grab(2, XK_F7, 0), X11GrabResult::kNoConnection);
  EXPECT_FALSE(hotkeys.registered(2));
  EXPECT_TRUE(hotkeys.ungrab(1));
}

// A null connection and a failed one give an unusable object whose calls all fail without touching
// the server.
TEST(X11HotkeysWithoutDisplay, EveryGrabFailsCleanly) {
  // An invalid display name gives a connection object in an error state rather than null.
  Connection broken(xcb_connect("not a display name", nullptr));
  ASSERT_NE(xcb_connection_has_error(broken.get()), 0);
  for (xcb_connection_t* c : {static_cast<xcb_connection_t*>(nullptr), broken.get()}) {
    SCOPED_TRACE(c == nullptr ? "no connection" : "failed connection");
    X11Hotkeys hotkeys(c);
    EXPECT_FALSE(hotkeys.usable());
    EXPECT_EQ(hotkeys.grab(1, XK_Return, kCtrlAltWin), X11GrabResult::kNoConnection);
    EXPECT_FALSE(hotkeys.registered(1));
    EXPECT_FALSE(hotkeys.ungrab(1));
    xcb_key_press_event_t event{};
    event.response_type = XCB_KEY_PRESS;
    EXPECT_EQ(hotkeys.match(event), std::nullopt);
  }
}

}  // namespace
