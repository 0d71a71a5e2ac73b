// The ctisim program itself: its command line, its help, its start-up line and its
// console on standard input and on the control port.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "sim/console.h"
#include "sim/options.h"
#include "sim_support.h"

// environ is handed to posix_spawn so the child runs with the test's own environment.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A run of the program with pipes on its standard input and output; `launcher` (a
// program and its arguments) runs it when given.
class Program {
 public:
  // The child reads in[0] as its standard input and writes out[1] as its standard output; the
  // parent keeps in[1] for Write and out[0] for reading. The launcher's words go before
  // CTISIM_PATH, so the launcher, when given, becomes the program that is spawned.
  explicit Program(std::vector<std::string> args, std::vector<std::string> launcher = {}) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child drops its copies of the parent's ends; if it kept in[1], closing in_ here would
    // never give its standard input an end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), CTISIM_PATH);
    // With launcher {"/usr/bin/prlimit", "--nofile=64:64", "--"} argv becomes prlimit
    // --nofile=64:64 -- CTISIM_PATH followed by the given arguments.
    args.insert(args.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so args[0] (CTISIM_PATH or the launcher's first word) must
    // be a path to the executable.
    EXPECT_EQ(posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends; while it held out[1], ReadAll would keep waiting on its
    // own writer instead of seeing the child's end.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // Once Wait has reaped the child, pid_ is -1, so the kill is skipped; a child still running
  // after the test gets SIGTERM and is then waited for.
  ~Program() {
    if (in_ >= 0) close(in_);
    close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
  }
  void Write(const std::string& text) {
    EXPECT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    close(in_);
    in_ = -1;
  }
  // The newline is dropped; an end of output or a five-second silence returns whatever was read so
  // far.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (ReadChar(&c) && c != '\n') line += c;
    return line;
  }
  std::string ReadAll() {
    std::string text;
    char c = 0;
    while (ReadChar(&c)) text += c;
    return text;
  }
  // The exit status; -1 when it did not end within five seconds.
  int Wait() {
    // 500 polls of 10 ms make the five seconds; a child killed by a signal also yields -1, and
    // once reaped, later calls return -1 at once.
    for (int i = 0; i < 500 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  // One byte of the program's output within five seconds; false at its end.
  bool ReadChar(char* c) { return test_Readable(out_, 5000) && read(out_, c, 1) == 1; }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// The process id in the name keeps test processes that run at the same time from sharing a file;
// each test removes it at its end.
std::string SeedFile() {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("ctisim_seed_" + std::to_string(getpid()) + ".txt"))
                               .string();
  std::ofstream(path) << simtest::kSeed;
  return path;
}

// Port 0 for each of the four listeners lets the system pick free ports, which the ready line then
// reports.
std::vector<std::string> FreePortArgs(const std::string& seed) {
  const std::string logs = (std::filesystem::temp_directory_path() / "ctisim_test_logs").string();
  return {"--seed",        seed, "--port",         "0", "--dial-port", "0",
          "--hangup-port", "0",  "--control-port", "0", "--log-dir",   logs};
}

TEST(Program, HelpNamesEveryOptionAndEveryCommand) {
  Program p({"--help"});
  const std::string help = p.ReadAll();
  EXPECT_EQ(p.Wait(), 0);
  for (const ctisim::OptionHelp& o : ctisim::OptionTable())
    EXPECT_THAT(help, HasSubstr(std::string("  ") + o.name));
  for (const ctisim::Console::Command& c : ctisim::Console::Commands())
    EXPECT_THAT(help, HasSubstr(c.usage));
  EXPECT_THAT(help, HasSubstr("agent   <id> <password> <extension> <group> <type> <queues>"));
  EXPECT_THAT(help, HasSubstr("calls-every="));
}

TEST(Program, RefusesABadCommandLine) {
  // Each of these must end with exit status 2; the last argument is printed to tell the failing
  // case.
  const std::vector<std::string> bad[] = {
      {},                                         // neither database nor seed
      {"--seed", "x", "--db", "127.0.0.1:3306"},  // both
      {"--seed", "x", "--port", "70000"},
      {"--seed", "x", "--frobnicate"},
      {"--seed", "x", "--scenario", "calls-every=soon"},
      {"--seed", "x", "--login-state", "3"},
      {"--seed", "x", "--wrapup-ms", "3s"},
      {"--seed"},
  };
  for (const auto& args : bad) {
    Program p(args);
    EXPECT_EQ(p.Wait(), 2) << (args.empty() ? "" : args.back());
  }
}

TEST(Program, TakesTheWrapUpTime) {
  // These are parsed in this process, not run; the first case expects the model's default wrap-up.
  const std::pair<std::vector<std::string>, int64_t> cases[] = {
      {{"--seed", "x"}, ctisim::ModelOptions{}.wrapUpMs},
      {{"--seed", "x", "--wrapup-ms", "4500"}, 4500},
      {{"--seed", "x", "--wrapup-ms", "0"}, 0},
  };
  for (const auto& [args, wrapUpMs] : cases) {
    ctisim::ProgramOptions options;
    std::string error;
    ASSERT_EQ(ctisim::ParseOptions(args, nullptr, &options, &error), ctisim::ParseOutcome::Run)
        << error;
    EXPECT_EQ(options.sim.model.wrapUpMs, wrapUpMs) << args.back();
  }
}

TEST(Program, StartsOnFreePortsAndTakesCommandsOnStdinAndTheControlPort) {
  const std::string seed = SeedFile();
  Program p(FreePortArgs(seed));
  const std::string ready = p.ReadLine();
  std::smatch m;
  // m[1] to m[4] are the rpc, dial, hangup and control ports, in the order the ready line gives
  // them.
  ASSERT_TRUE(std::regex_match(
      ready, m,
      std::regex(
          R"(ctisim ready: rpc=127\.0\.0\.1:(\d+) dial=(\d+) hangup=(\d+) control=(\d+) agents=3 services=2)")))
      << ready;

  p.Write("ring 0270001000 01012345678\n");
  EXPECT_EQ(p.ReadLine(), "ok call 100001 queued");
  {
    // The control connection is closed before Wait, at the end of this block.
    simtest::Control control(std::stoi(m[4]));
    EXPECT_EQ(control("calls"),
              "ok 1 call: 100001 queued ani=01012345678 dnis=0270001000 service=15881000");
    // The side sockets and the CTI service listen where the line says.
    for (int i = 1; i <= 3; ++i) {
      const int fd = test_Connect(std::stoi(m[i]));
      EXPECT_GE(fd, 0) << i;
      if (fd >= 0) close(fd);
    }
    EXPECT_EQ(control("quit"), "ok bye");
  }
  EXPECT_EQ(p.Wait(), 0);
  std::remove(seed.c_str());
}

TEST(Program, KeepsRunningWhenStandardInputEnds) {
  const std::string seed = SeedFile();
  Program p(FreePortArgs(seed));
  const std::string ready = p.ReadLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(ready, m, std::regex(R"(control=(\d+))"))) << ready;
  // The program gets end of file on standard input and must still answer on the control port.
  p.CloseInput();
  simtest::Control control(std::stoi(m[1]));
  EXPECT_THAT(control("agents"), StartsWith("ok 3 agents: AG01 ext=2001 out state=0"));
  EXPECT_EQ(control("quit"), "ok bye");
  EXPECT_EQ(p.Wait(), 0);
  std::remove(seed.c_str());
}

// Desktops connect to the CTI port until they would take every descriptor of a small
// limit: the operator keeps the console, and the side sockets still take desktops.
TEST(Program, KeepsItsConsoleAndSideSocketsWhenDesktopsFloodTheCtiPort) {
  const char* prlimit = "/usr/bin/prlimit";
  if (access(prlimit, X_OK) != 0) GTEST_SKIP() << "no " << prlimit;
  const std::string seed = SeedFile();
  // A limit of 64 open descriptors for the simulator; the 100 desktops below exceed it.
  Program p(FreePortArgs(seed), {prlimit, "--nofile=64:64", "--"});
  const std::string ready = p.ReadLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      ready, m, std::regex(R"(rpc=127\.0\.0\.1:(\d+) dial=(\d+) hangup=(\d+) control=(\d+))")))
      << ready;
  const int rpc = std::stoi(m[1]), dial = std::stoi(m[2]), hangup = std::stoi(m[3]),
            controlPort = std::stoi(m[4]);

  std::vector<int> desktops;
  for (int i = 0; i < 100; ++i) {
    const int fd = test_Connect(rpc);
    ASSERT_GE(fd, 0) << i;
    desktops.push_back(fd);
  }
  {
    simtest::Control control(controlPort);
    EXPECT_THAT(control("agents"), StartsWith("ok 3 agents: AG01 ext=2001 out state=0"));
    const int dialDesktop = test_Connect(dial);
    const int hangupDesktop = test_Connect(hangup);
    ASSERT_GE(dialDesktop, 0);
    ASSERT_GE(hangupDesktop, 0);
    // One desktop per reply shows that each side socket still accepted its desktop during the
    // flood.
    EXPECT_EQ(control("dialreq 2001 - 901012345678"), "ok sent to 1 desktop");
    EXPECT_EQ(control("hangupnote 2001"), "ok sent to 1 desktop");
    EXPECT_TRUE(test_Readable(dialDesktop, 5000));
    EXPECT_TRUE(test_Readable(hangupDesktop, 5000));
    close(dialDesktop);
    close(hangupDesktop);
    EXPECT_EQ(control("quit"), "ok bye");
  }
  // The desktops are closed before Wait, after quit has already been sent.
  for (int fd : desktops) close(fd);
  EXPECT_EQ(p.Wait(), 0);
  std::remove(seed.c_str());
}

}  // namespace
