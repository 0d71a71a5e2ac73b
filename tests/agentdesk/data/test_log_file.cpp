#include "common/log_file.h"
#include "common/process_helpers.h"

#include "fake_clock.h"
#include "recording_launcher.h"
#include "temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using agentdesk::WriteLogFile;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(home / "log");
    agentdesk::SetProgramHome(QString::fromStdString(home.path().string()));
    agentdesk::SetLogClock(&clock);
  }
  void TearDown() override { agentdesk::SetLogClock(nullptr); }

  QByteArray logOf(const char* day) {
    QFile file(QString::fromStdString((home / "log" / (std::string(day) + ".log")).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  TempDir home;
  FakeClock clock;
};

TEST_F(LogFileTest, LinesAroundMidnightGoToTwoDailyFiles) {
  clock.set(QDateTime(QDate(2014, 3, 6), QTime(23, 59, 59, 999)));
  WriteLogFile(0, QStringLiteral("마지막 콜"));
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(0, 0, 0, 0)));
  WriteLogFile(0, QStringLiteral("first of the day"));
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(9, 15, 2, 347)));
  WriteLogFile(0, QStringLiteral(">>>>>Login 성공<<<<<<"));

  EXPECT_EQ(logOf("2014_03_06"), QByteArray("[L00][23:59:59.999] 마지막 콜\r\n"));
  EXPECT_EQ(logOf("2014_03_07"), QByteArray("[L00][00:00:00.000] first of the day\r\n"
                                            "[L00][09:15:02.347] >>>>>Login 성공<<<<<<\r\n"));
}

TEST_F(LogFileTest, MessageWithALineBreakContinuesWithoutATag) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0, 0, 5)));
  WriteLogFile(0, QStringLiteral("OnRing\r\nstrANI=01012345678"));
  EXPECT_EQ(logOf("2014_03_07"),
            QByteArray("[L00][10:00:00.005] OnRing\r\nstrANI=01012345678\r\n"));
}

TEST_F(LogFileTest, LinesWrittenTogetherShareOneTimeTagInTheirOrder) {
  // A clock that moves on by a millisecond at every reading.
  struct Ticking final : agentdesk::Clock {
    mutable int readings = 0;
    QDateTime now() const override {
      return QDateTime(QDate(2014, 3, 7), QTime(10, 0)).addMSecs(readings++);
    }
  } ticking;
  agentdesk::SetLogClock(&ticking);
  agentdesk::WriteLogLines(0, {QStringLiteral("READ Data: #9000"), QStringLiteral("PING ....")});
  agentdesk::WriteLogLines(0, {});
  WriteLogFile(0, QStringLiteral("SEND Data: #9000"));
  EXPECT_EQ(logOf("2014_03_07"), QByteArray("[L00][10:00:00.000] READ Data: #9000\r\n"
                                            "[L00][10:00:00.000] PING ....\r\n"
                                            "[L00][10:00:00.001] SEND Data: #9000\r\n"));
}

TEST(LogLine, LevelTagHasAtLeastTwoDigits) {
  const QTime t(7, 8, 9, 10);
  const struct {
    int level;
    const char* line;
  } cases[] = {
      {0, "[L00][07:08:09.010] m"},
      {7, "[L07][07:08:09.010] m"},
      {42, "[L42][07:08:09.010] m"},
      {123, "[L123][07:08:09.010] m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(agentdesk::FormatLogLine(c.level, t, QStringLiteral("m")), c.line);
}

TEST_F(LogFileTest, MissingLogFolderLosesTheLineSilently) {
  std::filesystem::remove(home / "log");
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0)));
  WriteLogFile(0, QStringLiteral("lost"));
  EXPECT_FALSE(std::filesystem::exists(home / "log"));
}

TEST_F(LogFileTest, ADaysLogOpensInTheViewerOnlyWhenTheDayHasOne) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0)));
  WriteLogFile(0, QStringLiteral("a line"));
  RecordingLauncher launcher;
  agentdesk::SetLauncher(&launcher);
  const bool opened = agentdesk::OpenDayLog(QDate(2014, 3, 7));
  const bool openedMissing = agentdesk::OpenDayLog(QDate(2014, 3, 8));
  agentdesk::SetLauncher(nullptr);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(openedMissing);
  EXPECT_EQ(launcher.opened,
            QStringList{QString::fromStdString((home / "log/2014_03_07.log").string())});
}

}  // namespace
