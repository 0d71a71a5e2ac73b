/*
 * Exercises liblog through its public calls, with the time of every line fixed by a fake clock
 * given to liblog_SetClock. Each LogTest gets a fresh temporary folder and finds the day file by
 * the name liblog_FileName gives, so a test can compare the file's exact bytes after liblog_Flush.
 * Settings are process-wide and last past a test, so the tests either set all flags they rely on
 * or put the defaults back. FailingNew makes the calling thread's allocations fail, which drives
 * the library's out-of-memory paths.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "failing_new.h"
#include "rpc/log.h"

namespace {

// The time the fake clock hands out; setNow changes it between writes.
struct tm g_now {};
int g_ms = 0;

// Copies the globals on each reading, so every line carries the time the test set.
void fakeClock(struct tm* localTime, int* milliseconds) {
  *localTime = g_now;
  *milliseconds = g_ms;
}

// With tm_isdst -1, mktime chooses daylight saving itself. The round trip through localtime_r then
// normalizes the fields and fills weekday and year-day, as a real local clock reading would.
struct tm makeTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  time_t seconds = mktime(&t);
  localtime_r(&seconds, &t);
  return t;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Polls every 10 ms for about two seconds, then checks once more. It is used for state that other
// threads change, such as the log server's port and viewer count.
bool waitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Daily files with no automatic cleanup. The cleanup tests add a keep bit and call
// liblog_RunCleanup themselves.
constexpr int kDaily = LIBLOG_OPT_FILE | LIBLOG_OPT_PER_DAY | LIBLOG_OPT_NO_CLEANUP;

// Each test gets its own folder, the fake clock at 2009-11-23 10:47:05.123, daily files
// with prefix "PXL", and the TRACE mask.
class LogTest : public ::testing::Test {
 protected:
  // setNow runs before liblog_SetClock, so the very first reading already gives the fixed time.
  void SetUp() override {
    char pattern[] = "/tmp/liblog_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setNow(makeTime(2009, 11, 23, 10, 47, 5), 123);
    liblog_SetClock(&fakeClock);
    liblog_SetDirectory(dir_.c_str());
    liblog_SetFilePrefix("PXL");
    liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_TIME_SEC);
    liblog_SetLevel(LIBLOG_TRACE);
  }
  // Pending lines are flushed before the folder goes. The error_code form of remove_all does not
  // throw if the folder is already gone.
  void TearDown() override {
    liblog_Flush();
    liblog_SetClock(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  static void setNow(const struct tm& t, int ms) {
    g_now = t;
    g_ms = ms;
  }
  // Uses the library's own naming rule with the per-day bit. An empty dir means the test's folder.
  std::string dailyFile(const struct tm& t, const std::string& dir = "") const {
    return liblog_FileName((dir.empty() ? dir_ : dir).c_str(), "PXL", LIBLOG_OPT_PER_DAY, t);
  }
  // Flushing first lets asynchronous lines reach the file before it is read.
  std::string today() const {
    liblog_Flush();
    return readFile(dailyFile(g_now));
  }

  std::string dir_;
};

// Minutes are rounded down to the period: 10:47 becomes 1040 per 10 or 20 minutes and 1030 per 30,
// and 10:39 becomes 1020 per 20. With no period bit the name is hourly, with a two-digit hour such
// as 03.
TEST(LogFileName, FollowsThePeriodBits) {
  struct Case {
    int flags;
    struct tm time;
    const char* expected;
  } cases[] = {
      {LIBLOG_OPT_PER_DAY, makeTime(2009, 11, 23, 10, 47, 0), "/x/L/PXL.20091123.Log"},
      {0, makeTime(2009, 11, 23, 10, 47, 0), "/x/L/PXL.20091123_10.Log"},
      {0, makeTime(2009, 1, 5, 3, 7, 0), "/x/L/PXL.20090105_03.Log"},
      {LIBLOG_OPT_PER_10_MIN, makeTime(2009, 11, 23, 10, 47, 0), "/x/L/PXL.20091123_1040.Log"},
      {LIBLOG_OPT_PER_10_MIN, makeTime(2009, 11, 23, 10, 9, 59), "/x/L/PXL.20091123_1000.Log"},
      {LIBLOG_OPT_PER_20_MIN, makeTime(2009, 11, 23, 10, 47, 0), "/x/L/PXL.20091123_1040.Log"},
      {LIBLOG_OPT_PER_20_MIN, makeTime(2009, 11, 23, 10, 39, 0), "/x/L/PXL.20091123_1020.Log"},
      {LIBLOG_OPT_PER_30_MIN, makeTime(2009, 11, 23, 10, 47, 0), "/x/L/PXL.20091123_1030.Log"},
      {LIBLOG_OPT_PER_30_MIN, makeTime(2009, 11, 23, 23, 29, 0), "/x/L/PXL.20091123_2300.Log"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(liblog_FileName("/x/L", "PXL", c.flags, c.time), c.expected) << "flags " << c.flags;
  }
}

TEST(LogSettings, SetLevelAndSetFlags) {
  liblog_SetLevel(LIBLOG_INFO);
  // Setting a level also keeps the more severe levels: INFO gives ERROR|INFO.
  EXPECT_EQ(liblog_GetLevelMask(), LIBLOG_ERROR | LIBLOG_INFO);
  // 0x3 names no single level, so the call leaves the mask unchanged.
  liblog_SetLevel(0x3);  // not a level: the mask stays
  EXPECT_EQ(liblog_GetLevelMask(), LIBLOG_ERROR | LIBLOG_INFO);
  liblog_SetLevel(LIBLOG_DEBUG);
  // DEBUG, the most verbose level, sets every level bit.
  EXPECT_EQ(liblog_GetLevelMask(), LIBLOG_LEVEL_BITS);

  // SetFlags splits its word: the level bit becomes the default level, and the remaining bits are
  // the options.
  liblog_SetFlags(LIBLOG_INFO | LIBLOG_OPT_FILE | LIBLOG_OPT_PER_DAY);
  EXPECT_EQ(liblog_GetDefaultLevel(), LIBLOG_INFO);
  EXPECT_EQ(liblog_GetFlags(), LIBLOG_OPT_FILE | LIBLOG_OPT_PER_DAY);
  // This is not a fixture test, so the global settings are put back for the tests that follow.
  liblog_SetFlags(LIBLOG_INITIAL_FLAGS | LIBLOG_TRACE);
  liblog_SetLevel(LIBLOG_TRACE);

  std::string directory;
  int port = 0;
  int queue = 0;
  liblog_GetDefaults(&directory, &port, &queue);
  EXPECT_EQ(directory, "./Log");
  EXPECT_EQ(port, 39300);
  EXPECT_EQ(queue, 128);
}

TEST_F(LogTest, LevelMaskFiltersLines) {
  struct Case {
    int mask;
    int lineFlags;  // 0: the default level, TRACE
    bool written;
  } cases[] = {
      {LIBLOG_INFO, 0, false},
      {LIBLOG_INFO, LIBLOG_INFO, true},
      {LIBLOG_INFO, LIBLOG_ERROR, true},
      {LIBLOG_ERROR, LIBLOG_INFO, false},
      {LIBLOG_TRACE, 0, true},
      {LIBLOG_TRACE, LIBLOG_DEBUG, false},
      {LIBLOG_DEBUG, LIBLOG_DEBUG, true},
      // ERROR wins over the other level bits of the same line.
      {LIBLOG_ERROR, LIBLOG_ERROR | LIBLOG_TRACE, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    liblog_SetLevel(c.mask);
    std::string marker = "case-" + std::to_string(n++) + ".";
    // Every case appends to the same day file, so each one writes a unique marker.
    liblog_WriteFlags(c.lineFlags, "%s", marker.c_str());
    EXPECT_EQ(today().find(marker) != std::string::npos, c.written) << marker;
  }
}

// Seconds give "date time", and milliseconds add ".123" from g_ms. "INFO" is padded to five
// characters like the other level names. NO_LEVEL_TEXT leaves 7 blanks: one separator, five for
// the level and one more. Every line ends with \r\n.
TEST_F(LogTest, LineCompositionFollowsTheTimeAndLevelBits) {
  liblog_SetLevel(LIBLOG_DEBUG);
  struct Case {
    int flags;
    const char* expected;
  } cases[] = {
      {LIBLOG_ERROR | LIBLOG_OPT_TIME_SEC, "2009/11/23 10:47:05 ERROR hello 7\r\n"},
      {LIBLOG_INFO | LIBLOG_OPT_TIME_MSEC, "2009/11/23 10:47:05.123  INFO hello 7\r\n"},
      {LIBLOG_TRACE, "TRACE hello 7\r\n"},
      {LIBLOG_DEBUG | LIBLOG_OPT_TIME_SEC | LIBLOG_OPT_NO_LEVEL_TEXT,
       "2009/11/23 10:47:05       hello 7\r\n"},
  };
  for (const Case& c : cases) {
    liblog_SetFlags(LIBLOG_TRACE | kDaily);  // no time bits in the word: the line's bits decide
    // The file is removed first so that today() holds only this case's line.
    std::filesystem::remove(dailyFile(g_now));
    liblog_WriteFlags(c.flags, "hello %d", 7);
    EXPECT_EQ(today(), c.expected);
  }
}

// A line holds at most 4093 characters before its \r\n. A 4066-character message makes 26 + 4066 =
// 4092 and fits; 4067 makes exactly 4093. Anything longer is cut to 4093, yet the \r\n is still
// appended.
TEST_F(LogTest, LongLinesAreCutButKeepTheirLineBreak) {
  // "2009/11/23 10:47:05 TRACE " is 26 characters; the line holds 4093.
  constexpr size_t kPrefix = 26;
  struct Case {
    size_t messageLength;
    size_t lineLength;
  } cases[] = {{4066, 4092}, {4067, 4093}, {4068, 4093}, {10000, 4093}};
  for (const Case& c : cases) {
    std::filesystem::remove(dailyFile(g_now));
    std::string message(c.messageLength, 'x');
    liblog_Write("%s", message.c_str());
    std::string text = today();
    ASSERT_EQ(text.size(), c.lineLength + 2) << c.messageLength;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.substr(kPrefix, c.lineLength - kPrefix),
              std::string(c.lineLength - kPrefix, 'x'));
  }
}

// Console lines end with a bare \n, and there is no time because the flags carry no time bit.
TEST_F(LogTest, StdoutGetsTheLineWithALineFeed) {
  liblog_SetFlags(LIBLOG_TRACE | LIBLOG_OPT_STDOUT | LIBLOG_OPT_NO_CLEANUP);
  testing::internal::CaptureStdout();
  liblog_Write("to the console %s", "한글");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TRACE to the console 한글\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));  // no file bit, no file
}

TEST_F(LogTest, MissingDirectoriesAreCreatedAndFilesAreOwnerOnly) {
  std::string deep = dir_ + "/a/b/c";
  liblog_SetDirectory((deep + "/").c_str());  // the trailing '/' is dropped
  liblog_Write("first line");
  std::string path = dailyFile(g_now, deep);
  EXPECT_NE(readFile(path).find("first line\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared: the owner may read and write, and nobody else has any
  // access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string other = dir_ + "/elsewhere";
  // WriteDir writes one line into another folder and creates that folder as well.
  liblog_WriteDir(other.c_str(), LIBLOG_ERROR, "into %s", "another folder");
  EXPECT_NE(readFile(dailyFile(g_now, other)).find("ERROR into another folder\r\n"),
            std::string::npos);
}

TEST_F(LogTest, LinesAcrossMidnightGoToTwoFiles) {
  // Synchronous, and asynchronous with the writer keeping the file open between lines.
  for (int mode : {0, LIBLOG_OPT_ASYNC}) {
    liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_TIME_MSEC | mode);
    std::string tag = mode ? "async" : "sync";
    struct tm before = makeTime(2009, 11, 23, 23, 59, 59);
    struct tm after = makeTime(2009, 11, 24, 0, 0, 0);
    // The file name comes from each line's own time. In async mode the writer must switch files at
    // the date change rather than keep writing to the file it holds open.
    setNow(before, 999);
    liblog_Write("%s before", tag.c_str());
    setNow(after, 0);
    liblog_Write("%s after", tag.c_str());
    liblog_Flush();
    std::string first = readFile(dailyFile(before));
    std::string second = readFile(dailyFile(after));
    EXPECT_NE(first.find("2009/11/23 23:59:59.999 TRACE " + tag + " before\r\n"), std::string::npos)
        << tag;
    EXPECT_EQ(first.find(tag + " after"), std::string::npos) << tag;
    EXPECT_NE(second.find("2009/11/24 00:00:00.000 TRACE " + tag + " after\r\n"), std::string::npos)
        << tag;
  }
}

// No time bits are set, so the file must equal the 100 lines exactly, in the order they were
// written.
TEST_F(LogTest, AsyncLinesReachTheFileInOrder) {
  liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_ASYNC);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    liblog_Write("line %03d", i);
    char line[32];
    snprintf(line, sizeof line, "TRACE line %03d\r\n", i);
    expected += line;
  }
  EXPECT_EQ(today(), expected);
}

// Four threads each write 200 lines of over 300 bytes. Every line must start with the level text
// and end with the 300 'z' and \r (getline drops the \n). A total of 800 lines means no line was
// lost, split or merged.
TEST_F(LogTest, ConcurrentWritersKeepLinesWhole) {
  liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_CLOSE_EACH);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        liblog_Write("writer %d line %d %s", t, i, std::string(300, 'z').c_str());
    });
  }
  for (auto& w : writers) w.join();
  std::istringstream lines(today());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.rfind("TRACE writer ", 0), 0u) << line.substr(0, 40);
    ASSERT_EQ(line.substr(line.size() - 301), std::string(300, 'z') + "\r");
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogTest, AssertionLineIsWrittenAtError) {
  liblog_SetLevel(LIBLOG_ERROR);
  auto checked = [](const void* psIFSession) -> int {
    LIBRPC_CHECK_ARG(psIFSession != NULL, -10001);
    return 1;
  };
  // Three lines up is the LIBRPC_CHECK_ARG line, so moving lines inside the lambda breaks this
  // count. The assertion line is written at ERROR, which passes the ERROR-only mask.
  int expectedLine = __LINE__ - 3;
  EXPECT_EQ(checked(nullptr), -10001);
  EXPECT_EQ(checked(this), 1);
  EXPECT_NE(today().find("ERROR ASSERT-DEBUGGING: FILE=[libRPC], LINE=[" +
                         std::to_string(expectedLine) + "], EXP=[psIFSession != NULL]\r\n"),
            std::string::npos);
}

// A file counts as old by its modification time. A keep bit deletes files older than that many
// days, and with no keep bit even a 400-day-old file stays.
TEST_F(LogTest, CleanupDeletesLogFilesOlderThanTheKeptDays) {
  struct Case {
    int keepBit;
    double ageDays;
    bool deleted;
  } cases[] = {
      {LIBLOG_OPT_KEEP_1_DAY, 1.1, true},      {LIBLOG_OPT_KEEP_1_DAY, 0.9, false},
      {LIBLOG_OPT_KEEP_3_DAYS, 3.1, true},     {LIBLOG_OPT_KEEP_3_DAYS, 2.9, false},
      {LIBLOG_OPT_KEEP_7_DAYS, 7.1, true},     {LIBLOG_OPT_KEEP_31_DAYS, 30.9, false},
      {LIBLOG_OPT_KEEP_93_DAYS, 93.1, true},   {LIBLOG_OPT_KEEP_186_DAYS, 185.9, false},
      {LIBLOG_OPT_KEEP_186_DAYS, 186.1, true}, {0, 400, false},
  };
  time_t now = mktime(&g_now);
  auto makeFile = [&](const std::string& name, double ageDays) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "old";
    timespec times[2];
    // Ages are measured from the fake clock's 2009 time. A 0.9-day file is expected to stay, so
    // the cleanup must judge age by the library's clock, not by the real date.
    times[0].tv_sec = times[1].tv_sec = now - static_cast<time_t>(ageDays * 86400);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  };
  for (const Case& c : cases) {
    liblog_SetFlags(LIBLOG_TRACE | kDaily | c.keepBit);
    std::string log = makeFile("PXL.20090101.Log", c.ageDays);
    // Only files named like log files are candidates: notes.txt survives at 1000 days.
    std::string other = makeFile("notes.txt", 1000);
    // The return value is the number of files deleted.
    EXPECT_EQ(liblog_RunCleanup(), c.deleted ? 1 : 0) << c.keepBit << " " << c.ageDays;
    EXPECT_EQ(std::filesystem::exists(log), !c.deleted) << c.keepBit << " " << c.ageDays;
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(log);
  }
}

// Logging runs inside every layer, error paths included: short of memory it gives up what
// it cannot do and never throws into its caller.
TEST_F(LogTest, RunningOutOfMemoryNeverThrows) {
  liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_TIME_SEC | LIBLOG_OPT_KEEP_1_DAY);
  const std::string oldLog = dir_ + "/PXL.20090101.Log";
  std::ofstream(oldLog) << "old";
  timespec times[2];
  // Two days old, so KEEP_1_DAY deletes it even while allocations are refused.
  times[0].tv_sec = times[1].tv_sec = mktime(&g_now) - 2 * 86400;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, oldLog.c_str(), times, 0), 0);

  // The strings are too long for a short string's inline storage, so copying them needs the heap.
  const std::string elsewhere = dir_ + "/a-folder-whose-name-needs-memory";
  std::string name = "unchanged";
  int deleted = -1;
  struct Case {
    const char* name;
    std::function<void()> call;
    bool allocates;  // the call needs memory, so the failure path is taken
  } cases[] = {
      {"liblog_Write", [] { liblog_Write("lost: %s", "a line longer than a short string"); }, true},
      {"liblog_SetDirectory", [&] { liblog_SetDirectory(elsewhere.c_str()); }, true},
      {"liblog_SetFilePrefix", [] { liblog_SetFilePrefix("a-prefix-longer-than-short"); }, true},
      {"liblog_SetServerAddress", [] { liblog_SetServerAddress("an-address-longer-than-short"); },
       true},
      {"liblog_FileName",
       [&] { name = liblog_FileName(dir_.c_str(), "PXL", LIBLOG_OPT_PER_DAY, g_now); }, true},
      {"liblog_RunCleanup", [&] { deleted = liblog_RunCleanup(); }, false},
  };
  for (const Case& c : cases) {
    int refused = -1;
    // FailingNew lives only inside the block, so only the call itself is refused memory. Refused()
    // is read before the destructor ends the failing.
    EXPECT_NO_THROW({
      FailingNew failing;
      c.call();
      refused = FailingNew::Refused();
    }) << c.name;
    // Cleanup is expected to run without asking for memory at all.
    EXPECT_EQ(refused > 0, c.allocates) << c.name << " was refused " << refused << " allocations";
  }
  // With no memory, FileName gives an empty name rather than throwing.
  EXPECT_EQ(name, "");
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(std::filesystem::exists(oldLog));

  // The refused setters left the old folder and prefix in place, and the refused line never
  // reached the file.
  liblog_Write("kept");  // the lost line is not there, the folder and the prefix are the old ones
  EXPECT_EQ(today(), "2009/11/23 10:47:05 TRACE kept\r\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// The log server is process-wide and runs for the life of the process once started, so
// one test drives it through its whole story.
TEST_F(LogTest, LogServerStreamsLinesToAtMostFiveViewers) {
  // Port 0 lets the system choose the port.
  liblog_SetServerPort(0);  // let the system choose; the server binds 127.0.0.1
  liblog_SetFlags(LIBLOG_TRACE | kDaily | LIBLOG_OPT_SERVER);
  liblog_Write("starts the server");
  liblog_Flush();  // sent (to nobody) before the first viewer connects
  // The listening port becomes known only once the server has bound, so the test waits for it.
  ASSERT_TRUE(waitFor([] { return liblog_GetServerListenPort() > 0; }));
  const int port = liblog_GetServerListenPort();

  auto connectViewer = [port] {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The two-second receive time-out makes a missing line fail the test instead of hanging it.
    timeval twoSeconds{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &twoSeconds, sizeof twoSeconds);
    return s;
  };
  // Reads one byte at a time up to \r\n, giving up after 5000 bytes or on a time-out.
  auto readLine = [](int s) {
    std::string line;
    char c;
    while (line.size() < 5000 && recv(s, &c, 1, 0) == 1) {
      line += c;
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) break;
    }
    return line;
  };

  std::vector<int> viewers;
  for (int i = 0; i < LIBLOG_MAX_VIEWERS; ++i) {
    viewers.push_back(connectViewer());
    // Connect returns before the server accepts, so each count is awaited.
    ASSERT_TRUE(waitFor([&] { return liblog_GetViewerCount() == i + 1; }));
  }
  // The server's own accept lines went to the file, not back to the viewers.
  EXPECT_NE(today().find("TRACE Logging Client Accept From : [127.0.0.1] port : ["),
            std::string::npos);
  liblog_Write("to every viewer %d", 5);
  for (int v : viewers) EXPECT_EQ(readLine(v), "TRACE to every viewer 5\r\n");

  // One viewer beyond LIBLOG_MAX_VIEWERS: recv returning 0 shows that the server closed it.
  int sixth = connectViewer();
  char c;
  EXPECT_EQ(recv(sixth, &c, 1, 0), 0);  // accepted and closed at once
  close(sixth);
  EXPECT_EQ(liblog_GetViewerCount(), LIBLOG_MAX_VIEWERS);

  close(viewers[0]);
  EXPECT_TRUE(waitFor([] { return liblog_GetViewerCount() == LIBLOG_MAX_VIEWERS - 1; }));
  // The first viewer, index 0, is logged at ERROR when it leaves.
  EXPECT_NE(today().find("ERROR Logging Client Disconnect : [0]"), std::string::npos);
  for (size_t i = 1; i < viewers.size(); ++i) close(viewers[i]);
  EXPECT_TRUE(waitFor([] { return liblog_GetViewerCount() == 0; }));
}

}  // namespace
