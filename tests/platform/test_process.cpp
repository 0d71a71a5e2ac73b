/*
 * Tests launching, finding and ending processes against a real child: each test copies the test
 * child program under a name holding its pid, starts it with program_start, finds it with
 * process_is_running and process_find, and ends it with process_terminate. The child appends its
 * arguments to the file named by PLATFORM_CHILD_OUT, which the tests poll with eventually and
 * fileText. Name matching goes through process_image_name, tested on its own.
 */
#include "platform/launch.h"
#include "platform/process.h"

#include "temp_dir.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

// Polls for up to three seconds.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline, so a condition that turns true during the final sleep still
  // counts.
  return condition();
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child program installed in a temporary folder under a name of its own.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the name keeps test programs running in parallel from finding or ending each
    // other's children.
    name = "agentupdate" + std::to_string(::getpid());
    program = dir / name;
    std::filesystem::copy_file(PLATFORM_TEST_CHILD, program);
    ::setenv("PLATFORM_CHILD_OUT", (dir / "out").c_str(), 1);
  }
  void TearDown() override {
    platform::process_terminate(name);
    eventually([&] { return !platform::process_is_running(name); });
  }

  TempDir dir;
  std::string name;
  std::filesystem::path program;
};

// Names are lowercased and stripped of any folder, with either separator, and of a final .exe; a
// name that is nothing but .exe stays as it is.
TEST(ProcessNames, SystemNamesMapToExecutables) {
  EXPECT_EQ(platform::process_image_name("agentupdate.exe"), "agentupdate");
  EXPECT_EQ(platform::process_image_name("AGENTUPDATE.EXE"), "agentupdate");
  EXPECT_EQ(platform::process_image_name("..\\Manager\\ChanWatch.exe"), "chanwatch");
  EXPECT_EQ(platform::process_image_name("/opt/agentdesk/locview"), "locview");
  EXPECT_EQ(platform::process_image_name(".exe"), ".exe");
}

TEST_F(ProcessTest, StartedProgramIsFoundByItsSystemNameAndEnded) {
  EXPECT_FALSE(platform::process_is_running(name + ".exe"));
  // The & signs and the space reach the child unchanged, as two separate arguments, as the joined
  // line shows.
  ASSERT_TRUE(platform::program_start(program, {"x=37.5&y=127.0&dlevel=12", "two words"}));
  ASSERT_TRUE(eventually([&] {
    return fileText(dir / "out") == "start|x=37.5&y=127.0&dlevel=12|two words\n";
  })) << fileText(dir / "out");

  std::string upper = name + ".EXE";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(platform::process_is_running(upper));
  EXPECT_EQ(platform::process_find(name).size(), 1u);

  // process_terminate returns how many processes it ended.
  EXPECT_EQ(platform::process_terminate(upper), 1);
  EXPECT_TRUE(eventually([&] { return !platform::process_is_running(name); }));
}

TEST_F(ProcessTest, StartingAMissingProgramFails) {
  EXPECT_FALSE(platform::program_start(dir / "no_such_program", {}));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST_F(ProcessTest, AnotherUsersProcessIsLeftRunning) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  ::chmod(dir.path().c_str(), 0755);
  ::unsetenv("PLATFORM_CHILD_OUT");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, since after setuid the child could no longer change it; 126 and
    // 127 tell the two failures apart.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_TRUE(eventually([&] { return platform::process_is_running(name); }));
  // Ending by name returns 0 and leaves the other user's process running; the SIGKILL and
  // WIFSIGNALED check below confirm it was still alive.
  EXPECT_EQ(platform::process_terminate(name), 0);
  EXPECT_TRUE(platform::process_is_running(name));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(DocumentOpen, HandsTheDocumentToXdgOpen) {
  TempDir dir;
  // A stand-in xdg-open first on PATH records what it was asked to open.
  const auto script = dir / "xdg-open";
  // printf '%s' writes the argument without a newline, so the comparison below is exact.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir / "opened").string()
                        << "\"\n";
  ::chmod(script.c_str(), 0755);
  const std::string path = std::string(dir.path().c_str()) + ":" + ::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);

  ASSERT_TRUE(platform::document_open("/home/agent/log/2014_03_07.log"));
  EXPECT_TRUE(
      eventually([&] { return fileText(dir / "opened") == "/home/agent/log/2014_03_07.log"; }));
}

}  // namespace
