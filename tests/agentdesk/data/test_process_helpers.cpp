/*
 * Tests RunExeFile, fnIsExeFile and prTerminateExeFile against real child processes, and checks
 * how RunExeFile resolves the program path. The fixture copies the test child program into a
 * temporary folder and points PLATFORM_CHILD_OUT at that folder's "out" file, where each start
 * appends one line. Because starts show up asynchronously, the tests poll that file and the
 * process state through eventually. The last test installs a RecordingLauncher with SetLauncher,
 * so RunExeFile records the resolved "path|params" line instead of starting anything.
 */
#include "common/process_helpers.h"

#include "recording_launcher.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace agentdesk;

// Polls every 20 ms for up to 3 s. The final check after the deadline still counts a condition
// that became true during the last sleep.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// A program of the installation ("locview<pid>") in a folder of its own; every start
// appends "start|args" to the folder's "out" file.
class RunExeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding the pid keeps test processes that run at the same time from finding or terminating
    // each other's copy, because the helpers look programs up by name.
    program = QStringLiteral("locview%1").arg(::getpid());
    std::filesystem::copy_file(PLATFORM_TEST_CHILD, dir / program.toStdString());
    ::setenv("PLATFORM_CHILD_OUT", (dir / "out").c_str(), 1);
  }
  void TearDown() override {
    // Terminates the copy and waits for it to be gone, so no started program outlives its test.
    prTerminateExeFile(program);
    eventually([&] { return !fnIsExeFile(program); });
  }

  QString folder() const { return QString::fromStdString(dir.path().string()); }
  // Returns one entry per start, or an empty list while the "out" file does not exist yet, meaning
  // nothing has started.
  QStringList starts() const {
    QFile file(folder() + QStringLiteral("/out"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  TempDir dir;
  QString program;
};

TEST_F(RunExeFileTest, ModeOneStartsWithoutParametersUnlessTheProgramRuns) {
  // The copy on disk is lower-case and has no extension. The test therefore relies on RunExeFile
  // and fnIsExeFile matching the name regardless of case and the ".EXE" suffix.
  const QString exe = program.toUpper() + QStringLiteral(".EXE");
  const QString params = QStringLiteral("x=127.0276&y=37.4979&dlevel=12");

  // In ONE mode, a program that is not yet running is started without the parameters, so the child
  // records just "start".
  RunExeFile(folder(), exe, params, QStringLiteral("ONE"));
  ASSERT_TRUE(eventually([&] { return starts().size() == 1; }));
  EXPECT_EQ(starts().at(0), QStringLiteral("start"));
  ASSERT_TRUE(eventually([&] { return fnIsExeFile(exe); }));

  RunExeFile(folder(), exe, params,
             QStringLiteral("ONE"));  // runs already: started again, with parameters
  ASSERT_TRUE(eventually([&] { return starts().size() == 2; }));
  EXPECT_EQ(starts().at(1), QStringLiteral("start|") + params);

  prTerminateExeFile(exe);
  EXPECT_TRUE(eventually([&] { return !fnIsExeFile(program); }));
}

TEST_F(RunExeFileTest, OtherModesAlwaysPassTheParameters) {
  // In MULTI mode the parameters go along even on the first start.
  RunExeFile(folder(), program + QStringLiteral(".exe"), QStringLiteral("PM62_Agent"),
             QStringLiteral("MULTI"));
  ASSERT_TRUE(eventually([&] { return starts().size() == 1; }));
  EXPECT_EQ(starts().at(0), QStringLiteral("start|PM62_Agent"));
}

TEST_F(RunExeFileTest, EmptyNameStartsNothing) {
  RunExeFile(folder(), QString(), QStringLiteral("x"), QStringLiteral("MULTI"));
  // There is nothing to poll for when no start should happen, so a fixed wait gives a wrongly
  // started child time to write.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(starts().isEmpty());
}

TEST(RunExeFilePath, RelativeFoldersCountFromTheProgramFolder) {
  RecordingLauncher launcher;
  // Reset before the checks so that later tests get the default launcher back.
  SetLauncher(&launcher);
  RunExeFile(QStringLiteral("..\\Manager\\"), QStringLiteral("chanwatch.exe"), QString(),
             QStringLiteral("ONE"));
  RunExeFile(QStringLiteral("/opt/agentdesk"), QStringLiteral("faqview.exe"),
             QStringLiteral("PM62_Agent"), QStringLiteral("MULTI"));
  SetLauncher(nullptr);
  // The relative, backslashed folder is resolved against ProgramFolder and ".." is collapsed,
  // while the absolute folder is kept as is. In both cases ".exe" is dropped, and empty parameters
  // still leave the trailing "|".
  const QString manager =
      QDir::cleanPath(ProgramFolder() + QStringLiteral("/../Manager/chanwatch"));
  EXPECT_EQ(launcher.started, (QStringList{manager + QLatin1Char('|'),
                                           QStringLiteral("/opt/agentdesk/faqview|PM62_Agent")}));
}

}  // namespace
