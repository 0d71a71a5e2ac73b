/*
 * Tests the day log writer, whose lines end up in home/log/yyyy_MM_dd.log with a
 * "[Lnn][hh:mm:ss.zzz] " tag and a CRLF ending. WriteLogFile and WriteLogLines hand lines in, and
 * FlushLog is called before any file is read so that every line handed in is there. LogFileTest
 * gives each test its own temporary home with a log folder, and installs a FakeClock through
 * SetLogClock. The helpers strip the tag and group "<writer> <n>" lines by writer. That lets tests
 * with many threads or child processes check that each writer's lines are complete and in order,
 * whatever the interleaving.
 */
#include "common/log_file.h"
#include "common/process_helpers.h"

#include "fake_clock.h"
#include "recording_launcher.h"
#include "temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using agentdesk::WriteLogFile;
// Lines "<writer> <n>" of a log, by writer: the numbers in the order they are in the file.
using ByWriter = std::map<std::string, std::vector<int>>;

// sizeof on a string literal counts the closing NUL, so subtracting 1 gives the tag's 20
// characters: 5 for "[L00]", 14 for the time in brackets and 1 for the space. This holds only for
// two-digit levels, and every line parsed here uses level 0.
constexpr qsizetype kTagSize = sizeof("[L00][hh:mm:ss.zzz] ") - 1;

// Any line without a second word gives an empty value from QList::value, so it lands under writer
// "" with number 0 and makes the comparison fail rather than crash.
ByWriter LinesByWriter(const QByteArray& log) {
  ByWriter lines;
  for (const QByteArray& line : log.split('\n')) {
    // Splitting on '\n' leaves an empty piece after the final line break, so that piece is
    // skipped.
    if (line.isEmpty()) continue;
    // Splitting was on '\n', so each line still ends in '\r', which trimmed() removes. For
    // example, "[L00][10:00:00.000] t3 42\r" becomes "t3 42", which is recorded as writer "t3" and
    // number 42.
    const QList<QByteArray> words = line.mid(kTagSize).trimmed().split(' ');
    lines[words.value(0).toStdString()].push_back(words.value(1).toInt());
  }
  return lines;
}

// Each writer's lines numbered from 0.
ByWriter Numbered(const std::map<std::string, int>& counts) {
  // For example, {"a": 2, "b": 1} gives a:[0,1], b:[0]. Equality with LinesByWriter then means
  // each line appears exactly once and in the order it was written.
  ByWriter lines;
  for (const auto& [writer, count] : counts)
    for (int i = 0; i < count; ++i) lines[writer].push_back(i);
  return lines;
}

void SetHome(const TempDir& home) {
  agentdesk::SetProgramHome(QString::fromStdString(home.path().string()));
}

// A day's log of a home, once every line handed in is written.
QByteArray LogOf(const TempDir& home, const char* day) {
  agentdesk::FlushLog();
  QFile file(QString::fromStdString((home / "log" / (std::string(day) + ".log")).string()));
  // An absent file yields the text "<missing>", so a comparison fails visibly instead of matching
  // an expected empty log.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log folder is made here because the writer does not create it, as the removed-folder
    // test shows.
    std::filesystem::create_directory(home / "log");
    SetHome(home);
    // The fixture's own clock is installed, so every tag and file name comes from clock.set().
    agentdesk::SetLogClock(&clock);
  }
  // The hook is cleared before the fixture and its FakeClock are destroyed, so no later write
  // reads a dead clock.
  void TearDown() override { agentdesk::SetLogClock(nullptr); }

  QByteArray logOf(const char* day) { return LogOf(home, day); }

  TempDir home;
  FakeClock clock;
};

// The file of a line is the one of the home and the day it was handed in with, even when
// the writer gets to it after the home changed.
TEST_F(LogFileTest, EachLineGoesToTheFileOfItsDayAndItsHome) {
  TempDir moved;
  std::filesystem::create_directory(moved / "log");
  const struct {
    const TempDir* home;
    QDateTime time;
    const char* message;
  } lines[] = {
      {&home, {QDate(2014, 3, 6), QTime(23, 59, 59, 999)}, "마지막 콜"},
      {&home, {QDate(2014, 3, 7), QTime(0, 0)}, "first of the day"},
      {&home, {QDate(2014, 3, 7), QTime(9, 15, 2, 347)}, ">>>>>Login 성공<<<<<<"},
      {&moved, {QDate(2014, 3, 7), QTime(9, 15, 2, 348)}, "in the new home"},
  };
  for (const auto& line : lines) {
    // The home is switched before each write, so the last line must reach the second home while
    // earlier lines stay in the first.
    SetHome(*line.home);
    clock.set(line.time);
    WriteLogFile(0, QString::fromUtf8(line.message));
  }

  // One millisecond apart: 23:59:59.999 on the 6th goes to the 6th's file, and 00:00 on the 7th
  // starts the 7th's file.
  EXPECT_EQ(LogOf(home, "2014_03_06"), QByteArray("[L00][23:59:59.999] 마지막 콜\r\n"));
  EXPECT_EQ(LogOf(home, "2014_03_07"), QByteArray("[L00][00:00:00.000] first of the day\r\n"
                                                  "[L00][09:15:02.347] >>>>>Login 성공<<<<<<\r\n"));
  EXPECT_EQ(LogOf(moved, "2014_03_07"), QByteArray("[L00][09:15:02.348] in the new home\r\n"));
}

TEST_F(LogFileTest, LinesOfManyThreadsAreAllWrittenEachThreadsInItsOrder) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0)));
  constexpr int kThreads = 8;
  // Each loop step writes i alone and then i+1 and i+2 as one batch. That is 200 steps per thread,
  // giving 600 lines, 400 of them in pairs.
  constexpr int kLines = 600;  // two in three of them in pairs
  std::vector<std::thread> writers;
  writers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      // The trailing space in the name makes each message "t3 42", which LinesByWriter splits into
      // writer and number.
      const QString name = QStringLiteral("t%1 ").arg(t);
      for (int i = 0; i < kLines; i += 3) {
        WriteLogFile(0, name + QString::number(i));
        agentdesk::WriteLogLines(0, {name + QString::number(i + 1), name + QString::number(i + 2)});
      }
    });
  }
  // All threads are joined before the log is read, so every line has been handed in.
  for (std::thread& writer : writers) writer.join();

  std::map<std::string, int> counts;
  // Each thread expects 0..599 in order; interleaving between threads is not checked.
  for (int t = 0; t < kThreads; ++t) counts[QStringLiteral("t%1").arg(t).toStdString()] = kLines;
  EXPECT_EQ(LinesByWriter(logOf("2014_03_07")), Numbered(counts));
}

TEST_F(LogFileTest, MessageWithALineBreakContinuesWithoutATag) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0, 0, 5)));
  // The embedded CRLF is written as it is, with no tag on the continuation, and one CRLF is
  // appended at the end.
  WriteLogFile(0, QStringLiteral("OnRing\r\nstrANI=01012345678"));
  EXPECT_EQ(logOf("2014_03_07"),
            QByteArray("[L00][10:00:00.005] OnRing\r\nstrANI=01012345678\r\n"));
}

TEST_F(LogFileTest, LinesWrittenTogetherShareOneTimeTagInTheirOrder) {
  // A clock that moves on by a millisecond at every reading.
  struct Ticking final : agentdesk::Clock {
    mutable int readings = 0;
    QDateTime now() const override {
      // readings is mutable because now() is const. The first reading gives 10:00:00.000 and the
      // second 10:00:00.001.
      return QDateTime(QDate(2014, 3, 7), QTime(10, 0)).addMSecs(readings++);
    }
  } ticking;
  agentdesk::SetLogClock(&ticking);
  agentdesk::WriteLogLines(0, {QStringLiteral("READ Data: #9000"), QStringLiteral("PING ....")});
  agentdesk::WriteLogLines(0, {});
  // SEND gets .001, so the two-line batch took one reading and the empty batch took none;
  // otherwise SEND would show .002 or later.
  WriteLogFile(0, QStringLiteral("SEND Data: #9000"));
  EXPECT_EQ(logOf("2014_03_07"), QByteArray("[L00][10:00:00.000] READ Data: #9000\r\n"
                                            "[L00][10:00:00.000] PING ....\r\n"
                                            "[L00][10:00:00.001] SEND Data: #9000\r\n"));
}

// The system clock's time is worked out once a second; the tag and the day must still be
// those of the moment the line was handed in.
TEST_F(LogFileTest, TheSystemClockDatesALineByTheLocalTimeItWasHandedIn) {
  // From here the real system clock is used.
  agentdesk::SetLogClock(nullptr);
  const QString format = QStringLiteral("[hh:mm:ss.zzz]");
  const QDateTime before = QDateTime::currentDateTime();
  WriteLogFile(0, QStringLiteral("now"));
  const QString tag = agentdesk::LogTimeTag(agentdesk::SystemClock());
  const QDateTime after = QDateTime::currentDateTime();
  // The file name is taken from before.date(), so the check is meaningless if the day changed
  // during the write.
  if (before.date() != after.date()) GTEST_SKIP() << "midnight passed meanwhile";

  const QByteArray log = LogOf(home, before.date().toString(u"yyyy_MM_dd").toLatin1().constData());
  ASSERT_TRUE(log.startsWith("[L00][") && log.endsWith("] now\r\n")) << log.toStdString();
  // log.mid(5, 14) is the "[hh:mm:ss.zzz]" part after "[L00]". Both it and LogTimeTag are compared
  // as strings, which works because the fields are fixed-width and zero-padded within one day.
  for (const QString& taken : {QString::fromLatin1(log.mid(5, 14)), tag}) {
    EXPECT_LE(before.toString(format), taken) << taken.toStdString();
    EXPECT_LE(taken, after.toString(format)) << taken.toStdString();
  }
}

TEST(LogLine, LevelTagHasAtLeastTwoDigits) {
  const QTime t(7, 8, 9, 10);
  const struct {
    int level;
    QTime time;
    const char* line;
  } cases[] = {
      {0, t, "[L00][07:08:09.010] m"},
      {7, t, "[L07][07:08:09.010] m"},
      {42, t, "[L42][07:08:09.010] m"},
      {123, t, "[L123][07:08:09.010] m"},
      {-1, t, "[L-01][07:08:09.010] m"},
      {0, QTime(), "[L00][] m"},
      {0, QTime(23, 59, 59, 999), "[L00][23:59:59.999] m"},
  };
  // Levels under 10 are zero-padded to two digits, wider ones are kept, and -1 becomes "-01". An
  // invalid QTime leaves the brackets empty.
  for (const auto& c : cases)
    EXPECT_EQ(agentdesk::FormatLogLine(c.level, c.time, QStringLiteral("m")), c.line);
}

// The day's file removed under the writer is started again; the log folder removed, the
// lines are lost and the folder is not made again.
TEST_F(LogFileTest, ARemovedLogIsStartedAgainAndAMissingFolderLosesTheLines) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0)));
  WriteLogFile(0, QStringLiteral("before"));
  ASSERT_EQ(logOf("2014_03_07"), QByteArray("[L00][10:00:00.000] before\r\n"));
  // After the file is removed, the next write recreates it holding only the new line.
  std::filesystem::remove(home / "log" / "2014_03_07.log");
  WriteLogFile(0, QStringLiteral("after"));
  EXPECT_EQ(logOf("2014_03_07"), QByteArray("[L00][10:00:00.000] after\r\n"));

  std::filesystem::remove_all(home / "log");
  WriteLogFile(0, QStringLiteral("lost"));
  // FlushLog makes sure the write of "lost" has been attempted before the check that the folder
  // was not recreated.
  agentdesk::FlushLog();
  EXPECT_FALSE(std::filesystem::exists(home / "log"));
}

TEST_F(LogFileTest, ADaysLogOpensInTheViewerOnlyWhenTheDayHasOne) {
  clock.set(QDateTime(QDate(2014, 3, 7), QTime(10, 0)));
  WriteLogFile(0, QStringLiteral("a line"));
  RecordingLauncher launcher;
  // The launcher is installed only for the two calls and cleared before it goes out of scope.
  agentdesk::SetLauncher(&launcher);
  const bool opened = agentdesk::OpenDayLog(QDate(2014, 3, 7));
  // The 8th has no file, so this returns false and the launcher gets no path.
  const bool openedMissing = agentdesk::OpenDayLog(QDate(2014, 3, 8));
  agentdesk::SetLauncher(nullptr);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(openedMissing);
  EXPECT_EQ(launcher.opened,
            QStringList{QString::fromStdString((home / "log/2014_03_07.log").string())});
}

// A program that ends right after its last lines, by each way the programs end (see
// log_child.cpp), leaves every line in its log.
TEST(LogFileAtExit, EveryLineHandedInIsInTheFileWhenTheProcessEnds) {
  // Each case runs the LOG_CHILD program with the home, the line count and the way to end. The
  // writer map lists the lines expected from that way, each numbered from 0.
  constexpr int kLines = 300;
  const struct {
    const char* how;
    std::map<std::string, int> writers;
  } cases[] = {
      {"quit", {{"main", kLines}, {"quit", 1}}},
      {"exit", {{"main", kLines}}},
      {"fork", {{"main", kLines}, {"child", kLines}, {"waited", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TempDir home;
    std::filesystem::create_directory(home / "log");
    QProcess child;
    // The child's output goes straight to the test's output, so its failures are visible.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(LOG_CHILD), {QString::fromStdString(home.path().string()),
                                            QString::number(kLines), QString::fromLatin1(c.how)});
    // The test gives the child 30 seconds; a hang fails the case instead of blocking the suite.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // Dated by the system clock: every day's file.
    QByteArray log;
    const QDir logs(QString::fromStdString((home / "log").string()));
    // Every day's file is read in name order, which is date order for yyyy_MM_dd. A run crossing
    // midnight still yields each writer's lines in sequence.
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
      QFile file(logs.filePath(name));
      if (file.open(QIODevice::ReadOnly)) log += file.readAll();
    }
    EXPECT_EQ(LinesByWriter(log), Numbered(c.writers));
  }
}

}  // namespace
