// agentreg run as a real program against a store in a temporary folder.
#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Result of one agentreg run: status is its exit code, or -1 when it did not exit normally; out is
// everything read from the pipe.
struct ToolRun {
  int status;
  std::string out;
};

class AgentRegTest : public ::testing::Test {
 protected:
  // Each test gets an empty store in its own temporary folder; agentreg finds it through
  // AGENTDESK_REGISTRY, inherited through the shell that popen starts.
  void SetUp() override { ::setenv("AGENTDESK_REGISTRY", (dir / "registry").c_str(), 1); }

  // Runs agentreg with the arguments (each single-quoted for the shell); `out` holds its
  // standard output, followed by its error output when `withErrors`.
  ToolRun agentreg(const std::vector<std::string>& args, bool withErrors = false) {
    std::string command = AGENTREG_PROGRAM;
    for (const std::string& a : args) {
      command += " '";
      // A quote cannot appear inside single quotes, so it becomes '\'' (close, escaped quote,
      // reopen): it's is passed as 'it'\''s' and arrives as one unchanged argument, as do the
      // spaces and backslashes of keys.
      for (char c : a) command += (c == '\'') ? std::string("'\\''") : std::string(1, c);
      command += "'";
    }
    command += withErrors ? " 2>&1" : " 2>/dev/null";
    ToolRun run{0, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.out += buffer.data();
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  TempDir dir;
  const std::string root = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent";
  const std::string server = root + "\\ServerInfo";
};

TEST_F(AgentRegTest, InstallationValuesAreWrittenAndReadAsTheDesktopReadsThem) {
  EXPECT_EQ(agentreg({"set", root, "Version", "2.06"}).status, 0);
  EXPECT_EQ(agentreg({"set", root, "Com_NAME", "오르반타 콜센터"}).status, 0);
  EXPECT_EQ(agentreg({"set", server, "DB_SERVER_SERVICE_PORT", "53308"}).status, 0);
  EXPECT_EQ(agentreg({"setint", root, "Probe", "-7"}).status, 0);

  // Value names match without regard to case: version reads Version.
  EXPECT_EQ(agentreg({"get", root, "version"}).out, "2.06\n");
  EXPECT_EQ(agentreg({"get", root, "Com_NAME"}).out, "오르반타 콜센터\n");
  EXPECT_EQ(agentreg({"getint", root, "Probe"}).out, "-7\n");
  // What the desktop's helpers give for the wrong type and for missing values.
  EXPECT_EQ(agentreg({"get", root, "Probe"}).out, "Error\n");
  // A text read as an integer gives 0; a missing value and a key without a backslash both print
  // only an empty line.
  EXPECT_EQ(agentreg({"getint", root, "Version"}).out, "0\n");
  EXPECT_EQ(agentreg({"get", root, "Missing"}).out, "\n");
  EXPECT_EQ(agentreg({"get", "NoBackslash", "Version"}).out, "\n");

  // list prints values in the order they were first set, texts quoted and integers as dword: with
  // a signed decimal.
  EXPECT_EQ(agentreg({"list", root}).out,
            "\"Version\"=\"2.06\"\n\"Com_NAME\"=\"오르반타 콜센터\"\n\"Probe\"=dword:-7\n");
  EXPECT_EQ(agentreg({"delete", root, "probe"}).status, 0);
  // The first delete, spelled in other case, removes Probe; the second finds nothing and exits 1.
  EXPECT_EQ(agentreg({"delete", root, "probe"}).status, 1);
}

TEST_F(AgentRegTest, MistakesAreReported) {
  // Exit 2 marks a misused command: a non-numeric integer, 99999999999 beyond the 32-bit range, a
  // key without a backslash, an unknown command. A key that does not exist exits 1 instead.
  EXPECT_EQ(agentreg({"setint", root, "AutoUpdate", "Y"}).status, 2);
  EXPECT_EQ(agentreg({"setint", root, "X", "99999999999"}).status, 2);
  EXPECT_EQ(agentreg({"set", "NoBackslash", "X", "1"}).status, 2);
  EXPECT_EQ(agentreg({"frobnicate", root}).status, 2);
  EXPECT_EQ(agentreg({"list", root + "\\Nowhere"}).status, 1);
}

TEST_F(AgentRegTest, StoreInAFolderOthersMayEnterIsRefusedWithTheReason) {
  const std::filesystem::path open = dir / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ::setenv("AGENTDESK_REGISTRY", (open / "registry").c_str(), 1);
  const std::vector<std::vector<std::string>> commands = {{"set", root, "Version", "2.06"},
                                                          {"setint", root, "Probe", "1"},
                                                          {"get", root, "Version"},
                                                          {"getint", root, "Probe"},
                                                          {"list", root},
                                                          {"delete", root, "Version"}};
  for (const auto& command : commands) {
    const ToolRun run = agentreg(command, true);
    // Every command, reading as well as writing, exits 1 and names the folder's mode; the check
    // below shows no store file was created.
    EXPECT_EQ(run.status, 1) << command[0];
    EXPECT_NE(run.out.find("has mode 755"), std::string::npos) << command[0] << ": " << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(open / "registry"));
}

}  // namespace
