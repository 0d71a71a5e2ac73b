// liblog: composition of log lines, the log files, the log queue with its writer thread,
// and the settings. The log server lives in log_server.cpp, the clean-up of old files in
// log_cleanup.cpp; the state they share is declared in log_internal.h.
//
// Threads and what they own:
// - Writing threads compose their line without any lock (settings are atomics, the two
//   texts are copied under a short lock) and append it with their own open-append-close.
//   One write() per line on an O_APPEND descriptor keeps concurrent lines whole.
// - The writer thread (fnQueueProcessServer) is the only reader of the log queue. The
//   queue lock is held only to move one entry in or out, never during file or socket I/O.
// - The log server thread and the clean-up thread: see their sources.
// The shared state lives in one object that is never destroyed, because these threads
// run for the life of the process and may still log while static objects are torn down.
//
// Running out of memory (or of threads) never throws out of this library: the line being
// written is lost, a setting being changed keeps its old value, and the writer thread goes
// on with the next entry.
#include "rpc/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "log_internal.h"

namespace liblog_internal {

LogState& state() {
  // Placed in static storage rather than allocated, so the first call cannot fail; never
  // destroyed (see the note at the top).
  alignas(LogState) static unsigned char storage[sizeof(LogState)];
  static LogState* s = new (storage) LogState;
  return *s;
}

}  // namespace liblog_internal

namespace {

using liblog_internal::fileLine;
using liblog_internal::LogState;
using liblog_internal::now;
using liblog_internal::QueueEntry;
using liblog_internal::sendToViewers;
using liblog_internal::startCleanupOnce;
using liblog_internal::state;

constexpr int kPeriodBits = LIBLOG_OPT_PER_10_MIN | LIBLOG_OPT_PER_20_MIN | LIBLOG_OPT_PER_30_MIN;

void systemClock(struct tm* localTime, int* milliseconds) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, localTime);
  *milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

// The first level bit that is set, in the order ERROR, INFO, TRACE, DEBUG; 0 when none.
int levelOf(int bits) {
  for (int level : {LIBLOG_ERROR, LIBLOG_INFO, LIBLOG_TRACE, LIBLOG_DEBUG}) {
    if (bits & level) return level;
  }
  return 0;
}

const char* levelText(int level) {
  switch (level) {
    case LIBLOG_ERROR:
      return "ERROR";
    case LIBLOG_INFO:
      return "INFO";
    case LIBLOG_TRACE:
      return "TRACE";
    case LIBLOG_DEBUG:
      return "DEBUG";
    default:
      return "";
  }
}

// Prefix and message, cut to LIBLOG_MAX_LINE characters, without a line break.
std::string composeLine(int flags, int level, const struct tm& t, int ms, const char* format,
                        va_list args) {
  char buf[LIBLOG_MAX_LINE + 1];
  const char* text = (flags & LIBLOG_OPT_NO_LEVEL_TEXT) ? "" : levelText(level);
  int n;
  if (flags & LIBLOG_OPT_TIME_SEC) {
    n = snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d %5.5s ", t.tm_year + 1900,
                 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, text);
  } else if (flags & LIBLOG_OPT_TIME_MSEC) {
    n = snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d %5.5s ", t.tm_year + 1900,
                 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms, text);
  } else {
    n = snprintf(buf, sizeof buf, "%5.5s ", text);
  }
  n = std::clamp(n, 0, LIBLOG_MAX_LINE);
  int m = vsnprintf(buf + n, sizeof buf - static_cast<size_t>(n), format, args);
  int length = n + std::clamp(m, 0, LIBLOG_MAX_LINE - n);
  return std::string(buf, static_cast<size_t>(length));
}

std::string composeFixed(int flags, int level, const struct tm& t, int ms, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
std::string composeFixed(int flags, int level, const struct tm& t, int ms, const char* format,
                         ...) {
  va_list args;
  va_start(args, format);
  std::string line = composeLine(flags, level, t, ms, format, args);
  va_end(args);
  return line;
}

// Creates every missing directory of `dir`, one path component at a time.
void makeDirectories(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return;
    }
  }
}

// Opens the file for appending, creating it (owner read and write) and, when that fails,
// the missing directories of its path. -1 when it still cannot be opened.
int openForAppend(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  int fd = open(path.c_str(), kFlags, 0600);
  if (fd >= 0) return fd;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return -1;
  makeDirectories(path.substr(0, slash));
  return open(path.c_str(), kFlags, 0600);
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The writing thread's own append: open, append, close. A failure loses the line.
void appendOnce(const std::string& path, const std::string& line, int flags) {
  int fd = openForAppend(path);
  if (fd < 0) return;
  std::string data = fileLine(line);
  writeAll(fd, data.data(), data.size());
  close(fd);
  startCleanupOnce(flags);
}

void printLine(const std::string& line) {
  std::string data = line + "\n";
  fwrite(data.data(), 1, data.size(), stdout);
  fflush(stdout);
}

void fnQueueProcessServer();

// Puts one entry on the log queue; false when the queue is full or the writer thread
// cannot be started (a later line tries again).
bool enqueue(bool written, int flags, const std::string& path, const std::string& line) {
  LogState& s = state();
  // The writer starts before the first entry goes in, so that no entry waits for a writer
  // that could not be started.
  try {
    std::call_once(s.writerOnce, [] { std::thread(fnQueueProcessServer).detach(); });
  } catch (const std::system_error&) {
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(s.queueMutex);
    if (s.ring.empty()) s.ring.resize(static_cast<size_t>(std::max(1, s.queueSize.load())) + 1);
    size_t next = (s.tail + 1) % s.ring.size();
    if (next == s.head) return false;
    QueueEntry& e = s.ring[s.tail];
    e.written = written;
    e.flags = flags;
    e.path.assign(path);
    e.line.assign(line);
    s.tail = next;
    ++s.queued;
  }
  s.queueReady.notify_one();
  return true;
}

struct Texts {
  std::string directory;
  std::string prefix;
};

Texts currentTexts() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  return {s.directory, s.prefix};
}

// Writes one line with the line's effective option bits and its level.
void composeAndWrite(const char* directory, int flags, int level, const char* format,
                     va_list args) {
  LogState& s = state();
  if ((level & s.levelMask.load()) == 0) return;
  struct tm t {};
  int ms = 0;
  now(&t, &ms);
  std::string line = composeLine(flags, level, t, ms, format, args);
  Texts texts = currentTexts();
  const char* dir = directory ? directory : texts.directory.c_str();
  std::string path = liblog_FileName(dir, texts.prefix.c_str(), flags, t);

  if (flags & LIBLOG_OPT_ASYNC) {
    if (!enqueue(false, flags, path, line)) {
      appendOnce(
          path,
          composeFixed(flags, LIBLOG_ERROR, t, ms, "%s",
                       "liblog::Queue buffer overflow !!! Queue buffer size must be increased."),
          flags);
    }
    return;
  }
  if (flags & LIBLOG_OPT_STDOUT) printLine(line);
  if (flags & LIBLOG_OPT_SERVER) enqueue(true, flags, path, line);
  if (flags & LIBLOG_OPT_FILE) appendOnce(path, line, flags);
}

// Logging must not fail its caller: without the memory for it, the line is lost.
void writeLine(const char* directory, int flags, int level, const char* format, va_list args) {
  try {
    composeAndWrite(directory, flags, level, format, args);
  } catch (const std::bad_alloc&) {
  }
}

// ---- writer thread ---------------------------------------------------------------------

// The file the writer keeps open between lines; reopened only when the name changes.
struct WriterFile {
  int fd = -1;
  std::string path;

  void append(const std::string& target, const std::string& line, int flags) {
    if (fd >= 0 && target != path) closeFile();
    if (fd < 0) {
      fd = openForAppend(target);
      if (fd < 0) return;
      path = target;
    }
    std::string data = fileLine(line);
    writeAll(fd, data.data(), data.size());
    if (flags & LIBLOG_OPT_CLOSE_EACH) closeFile();
    startCleanupOnce(flags);
  }

  void closeFile() {
    if (fd >= 0) close(fd);
    fd = -1;
    path.clear();
  }
};

// Waits for the oldest entry and takes it into `out`, swapping buffers so that slots keep
// their capacity for the next lines.
void takeOldest(QueueEntry& out) {
  LogState& s = state();
  std::unique_lock<std::mutex> lock(s.queueMutex);
  s.queueReady.wait(lock, [&] { return s.head != s.tail; });
  std::swap(out, s.ring[s.head]);
  s.head = (s.head + 1) % s.ring.size();
}

void fnQueueProcessServer() {
  LogState& s = state();
  WriterFile file;
  QueueEntry entry;
  for (;;) {
    takeOldest(entry);
    // An entry that cannot be finished (no memory, or no thread for the log server) is
    // lost; the writer must go on, and count it, or liblog_Flush would wait for ever.
    try {
      if (!entry.written) {
        if (entry.flags & LIBLOG_OPT_STDOUT) printLine(entry.line);
        if (entry.flags & LIBLOG_OPT_FILE) file.append(entry.path, entry.line, entry.flags);
      }
      if (entry.flags & LIBLOG_OPT_SERVER) sendToViewers(entry.line);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      ++s.processed;
    }
    s.queueDone.notify_all();
  }
}

}  // namespace

namespace liblog_internal {

void now(struct tm* localTime, int* milliseconds) {
  liblog_ClockFn fn = state().clock.load();
  (fn ? fn : systemClock)(localTime, milliseconds);
}

std::string fileLine(const std::string& line) { return line + "\r\n"; }

void writeOwnLine(int level, const char* format, ...) {
  int flags = state().flagWord.load() & ~(LIBLOG_OPT_SERVER | LIBLOG_OPT_ASYNC);
  va_list args;
  va_start(args, format);
  writeLine(nullptr, flags, level, format, args);
  va_end(args);
}

}  // namespace liblog_internal

// ---- public interface ------------------------------------------------------------------

void liblog_WriteV(const char* directory, int flags, const char* format, va_list args) {
  LogState& s = state();
  int level = levelOf(flags);
  if (level == 0) level = s.defaultLevel.load();
  int effective = s.flagWord.load() | (flags & ~LIBLOG_LEVEL_BITS);
  writeLine(directory, effective, level, format, args);
}

void liblog_Write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  liblog_WriteV(nullptr, 0, format, args);
  va_end(args);
}

void liblog_WriteFlags(int flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  liblog_WriteV(nullptr, flags, format, args);
  va_end(args);
}

void liblog_WriteDir(const char* directory, int flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  liblog_WriteV(directory, flags, format, args);
  va_end(args);
}

// The text settings are built outside the lock and swapped in (no allocation under the
// lock); without the memory for the new text the old one stays.
void liblog_SetDirectory(const char* directory) {
  std::string dir;
  try {
    dir = directory ? directory : "";
  } catch (const std::bad_alloc&) {
    return;
  }
  if (dir.size() > static_cast<size_t>(LIBLOG_MAX_PATH)) dir.resize(LIBLOG_MAX_PATH);
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.directory.swap(dir);
}

void liblog_SetFilePrefix(const char* prefix) {
  std::string text;
  try {
    text = prefix ? prefix : "";
  } catch (const std::bad_alloc&) {
    return;
  }
  if (text.size() > static_cast<size_t>(LIBLOG_MAX_PATH)) text.resize(LIBLOG_MAX_PATH);
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.prefix.swap(text);
}

void liblog_SetLevel(int level) {
  int mask;
  switch (level) {
    case LIBLOG_ERROR:
      mask = LIBLOG_ERROR;
      break;
    case LIBLOG_INFO:
      mask = LIBLOG_ERROR | LIBLOG_INFO;
      break;
    case LIBLOG_TRACE:
      mask = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE;
      break;
    case LIBLOG_DEBUG:
      mask = LIBLOG_LEVEL_BITS;
      break;
    default:
      return;
  }
  state().levelMask = mask;
}

void liblog_SetFlags(int flags) {
  LogState& s = state();
  int level = levelOf(flags);
  if (level != 0) s.defaultLevel = level;
  s.flagWord = flags & ~LIBLOG_LEVEL_BITS;
}

void liblog_SetQueueSize(int entries) {
  if (entries > 0) state().queueSize = entries;
}

void liblog_SetServerPort(int port) { state().serverPort = port; }

int liblog_GetServerPort() { return state().serverPort.load(); }

void liblog_SetServerAddress(const char* address) {
  std::string text;
  try {
    text = address ? address : "127.0.0.1";
  } catch (const std::bad_alloc&) {
    return;
  }
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.serverAddress.swap(text);
}

void liblog_GetDefaults(std::string* directory, int* serverPort, int* queueSize) {
  if (directory) *directory = LIBLOG_DEFAULT_DIRECTORY;  // short enough never to allocate
  if (serverPort) *serverPort = LIBLOG_DEFAULT_SERVER_PORT;
  if (queueSize) *queueSize = LIBLOG_DEFAULT_QUEUE_SIZE;
}

int liblog_GetFlags() { return state().flagWord.load(); }
int liblog_GetLevelMask() { return state().levelMask.load(); }
int liblog_GetDefaultLevel() { return state().defaultLevel.load(); }

void liblog_SetClock(liblog_ClockFn clock) { state().clock = clock; }

std::string liblog_FileName(const char* directory, const char* prefix, int flags,
                            const struct tm& t) {
  char name[2 * LIBLOG_MAX_PATH + 64];
  const char* dir = directory ? directory : "";
  const char* pre = prefix ? prefix : "";
  int year = t.tm_year + 1900;
  int month = t.tm_mon + 1;
  if (flags & LIBLOG_OPT_PER_DAY) {
    snprintf(name, sizeof name, "%s/%s.%04d%02d%02d.Log", dir, pre, year, month, t.tm_mday);
  } else if (flags & kPeriodBits) {
    int step = (flags & LIBLOG_OPT_PER_10_MIN) ? 10 : (flags & LIBLOG_OPT_PER_20_MIN) ? 20 : 30;
    snprintf(name, sizeof name, "%s/%s.%04d%02d%02d_%02d%02d.Log", dir, pre, year, month, t.tm_mday,
             t.tm_hour, t.tm_min / step * step);
  } else {
    snprintf(name, sizeof name, "%s/%s.%04d%02d%02d_%02d.Log", dir, pre, year, month, t.tm_mday,
             t.tm_hour);
  }
  try {
    return name;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

void liblog_Flush() {
  LogState& s = state();
  std::unique_lock<std::mutex> lock(s.queueMutex);
  unsigned long long target = s.queued;
  s.queueDone.wait(lock, [&] { return s.processed >= target; });
}

void liblog_Assert(const char* file, int line, const char* expression) {
  liblog_WriteFlags(LIBLOG_ERROR, "ASSERT-DEBUGGING: FILE=[%s], LINE=[%d], EXP=[%s]", file, line,
                    expression);
}
