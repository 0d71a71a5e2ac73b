// The control's log: daily files PXL.YYYYMMDD.Log under $XDG_STATE_HOME/Ondrel/rpcctl/LOG
// (or ~/.local/state), ERROR and INFO lines only, timestamps to the second.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "control_support.h"
#include "rpc/errors.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable (or removes it for nullptr) for the life of the object.
class EnvVar {
 public:
  // Copies the old value into a std::string before setenv runs, because setenv may invalidate the
  // pointer that getenv returned; had_ separates an unset variable from one set to an empty value.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the value from before construction, or removes the variable if there was none.
  // Objects are destroyed in reverse order, so each case's XDG_STATE_HOME is restored before HOME.
  ~EnvVar() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Uses local time, like the daily file name the control writes. "PXL." plus eight digits plus
// ".Log" is 16 characters, which fits the 32-byte buffer with its NUL.
std::string todaysFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[32];
  std::strftime(name, sizeof name, "PXL.%Y%m%d.Log", &local);
  return name;
}

// Reads the whole file as raw bytes, with no newline translation; a file that cannot be opened
// yields an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(ControlLog, DailyFileInTheStateFolderWithErrorAndInfoOnly) {
  // mkdtemp rewrites the XXXXXX in place, so afterwards pattern holds the name of the folder it
  // created.
  char pattern[] = "/tmp/rpcctl_log_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  struct Case {
    const char* what;
    std::optional<std::string> stateHome;  // nullopt: unset
    fs::path folder;
  } cases[] = {
      {"XDG_STATE_HOME set", (root / "state").string(), root / "state/Ondrel/rpcctl/LOG"},
      {"XDG_STATE_HOME unset", std::nullopt, root / "home/.local/state/Ondrel/rpcctl/LOG"},
      {"XDG_STATE_HOME relative", "relative/state", root / "home/.local/state/Ondrel/rpcctl/LOG"},
  };
  // HOME points into the temporary folder, so the fallback under ~/.local/state never touches the
  // real home. The third case shows that a relative XDG_STATE_HOME is ignored in the same way as
  // an unset one.
  const std::string home = (root / "home").string();
  const EnvVar homeVar("HOME", home.c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EnvVar stateVar("XDG_STATE_HOME", c.stateHome ? c.stateHome->c_str() : nullptr);
    RawServer peer([](int fd) {
      char byte;
      test_ReadExact(fd, &byte, 1, 2000);  // holds the connection until the client closes
    });
    {
      rpcctl::Control control;
      ASSERT_EQ(control.SetScript(ctltest::kScript), 1);
      control.SetmServerIP("127.0.0.1");
      control.SetmServerPort(peer.port());
      ASSERT_EQ(control.RemoteConnect(), 1);  // writes a TRACE line from the connect callback
      EXPECT_EQ(control.CallMethod("NoSuchMethod"), RPC_ERR_NO_METHOD);  // writes an ERROR line
    }
    const fs::path file = c.folder / todaysFileName();
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string text = readFile(file);
    // Checks for a slash-separated date, a time to the second, the ERROR level, and the method
    // name in brackets.
    EXPECT_TRUE(std::regex_search(
        text,
        std::regex(
            R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ERROR libRPC_CallMethod::.*METHOD=\[NoSuchMethod\])")))
        << text;
    EXPECT_EQ(text.find("Callback_NewSocketHandler"), std::string::npos) << "TRACE is not written";
  }
  fs::remove_all(root);
}
