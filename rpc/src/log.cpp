// liblog: composition of log lines, the log files, the log queue with its writer thread,
// the log server for viewers and the clean-up thread.
//
// Threads and what they own:
// - Writing threads compose their line without any lock (settings are atomics, the two
//   texts are copied under a short lock) and append it with their own open-append-close.
//   One write() per line on an O_APPEND descriptor keeps concurrent lines whole.
// - The writer thread (fnQueueProcessServer) is the only reader of the log queue. The
//   queue lock is held only to move one entry in or out, never during file or socket I/O.
// - The log server thread (fnLogServer) is the only one that accepts and closes viewer
//   sockets. The writer thread sends to viewers under the viewer lock (each send has a
//   1 ms time-out); a viewer whose send fails is shut down and left for the server thread
//   to close, so a descriptor never disappears under the server's poll().
// - The clean-up thread wakes every hour.
// The shared state lives in one object that is never destroyed, because these threads
// run for the life of the process and may still log while static objects are torn down.
#include "rpc/log.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

constexpr int kInitialLevelMask = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE;
constexpr int kPeriodBits = LIBLOG_OPT_PER_10_MIN | LIBLOG_OPT_PER_20_MIN | LIBLOG_OPT_PER_30_MIN;
constexpr int kServerPollMs = 60 * 1000;
constexpr size_t kSendPiece = 4096;

struct QueueEntry {
  bool written = false;  // already printed and appended by the writing thread
  int flags = 0;         // option and level bits of the line
  std::string path;      // the file the line belongs to
  std::string line;      // composed line without its line break
};

struct LogState {
  // Settings. Numbers are atomics; the texts are copied under textMutex.
  std::atomic<int> flagWord{LIBLOG_INITIAL_FLAGS};
  std::atomic<int> defaultLevel{LIBLOG_TRACE};
  std::atomic<int> levelMask{kInitialLevelMask};
  std::atomic<int> queueSize{LIBLOG_DEFAULT_QUEUE_SIZE};
  std::atomic<int> serverPort{LIBLOG_DEFAULT_SERVER_PORT};
  std::atomic<liblog_ClockFn> clock{nullptr};
  std::mutex textMutex;
  std::string directory{LIBLOG_DEFAULT_DIRECTORY};
  std::string prefix;
  std::string serverAddress{"127.0.0.1"};

  // Log queue: a ring of queueSize + 1 slots, made at the first queued line.
  // Invariant: entries [head, tail) are waiting; the ring is full when one slot is left.
  std::mutex queueMutex;
  std::condition_variable queueReady;  // the writer waits for entries
  std::condition_variable queueDone;   // liblog_Flush waits for the writer
  std::vector<QueueEntry> ring;
  size_t head = 0;
  size_t tail = 0;
  unsigned long long queued = 0;     // entries ever put
  unsigned long long processed = 0;  // entries the writer has finished
  std::once_flag writerOnce;

  // Log server: viewer places, -1 when free.
  std::mutex viewerMutex;
  int viewers[LIBLOG_MAX_VIEWERS] = {-1, -1, -1, -1, -1};
  bool viewerFailed[LIBLOG_MAX_VIEWERS] = {};
  std::atomic<int> listenPort{0};
  std::once_flag serverOnce;

  std::atomic<bool> cleanupStarted{false};
};

LogState& state() {
  static LogState* s = new LogState;  // never destroyed: see the note at the top
  return *s;
}

void systemClock(struct tm* localTime, int* milliseconds) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, localTime);
  *milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
}

void now(struct tm* localTime, int* milliseconds) {
  liblog_ClockFn fn = state().clock.load();
  (fn ? fn : systemClock)(localTime, milliseconds);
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
    case LIBLOG_ERROR: return "ERROR";
    case LIBLOG_INFO: return "INFO";
    case LIBLOG_TRACE: return "TRACE";
    case LIBLOG_DEBUG: return "DEBUG";
    default: return "";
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

std::string composeFixed(int flags, int level, const struct tm& t, int ms, const char* format,
                         ...) __attribute__((format(printf, 5, 6)));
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

void fnLogCleanup();

void startCleanupOnce(int flags) {
  if (flags & LIBLOG_OPT_NO_CLEANUP) return;
  if (state().cleanupStarted.exchange(true)) return;
  try {
    std::thread(fnLogCleanup).detach();
  } catch (const std::system_error&) {
    state().cleanupStarted = false;
  }
}

// File line: the line with carriage return and line feed, as one write.
std::string fileLine(const std::string& line) { return line + "\r\n"; }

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

// Puts one entry on the log queue; false when the queue is full.
bool enqueue(bool written, int flags, const std::string& path, const std::string& line) {
  LogState& s = state();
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
  std::call_once(s.writerOnce, [] { std::thread(fnQueueProcessServer).detach(); });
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
void writeLine(const char* directory, int flags, int level, const char* format, va_list args) {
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
      appendOnce(path,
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

// Lines of the library's own threads: written by the calling thread at once and never
// handed to the log server, so they cannot loop back into the queue.
void writeOwnLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void writeOwnLine(int level, const char* format, ...) {
  int flags = state().flagWord.load() & ~(LIBLOG_OPT_SERVER | LIBLOG_OPT_ASYNC);
  va_list args;
  va_start(args, format);
  writeLine(nullptr, flags, level, format, args);
  va_end(args);
}

// ---- log server ------------------------------------------------------------------------

int openListener(const std::string& address, int port) {
  int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) return -1;
  int on = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1 ||
      bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    writeOwnLine(LIBLOG_ERROR, " liblog::fnLogServer bind() fail ! service=%d, protocol=TCP", port);
    close(ls);
    return -1;
  }
  if (listen(ls, SOMAXCONN) != 0) {
    writeOwnLine(LIBLOG_ERROR, " liblog::fnLogServer listen() fail ! service=%d, protocol=TCP", port);
    close(ls);
    return -1;
  }
  return ls;
}

void acceptViewer(int ls, int port) {
  LogState& s = state();
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int c = accept4(ls, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (c < 0) {
    writeOwnLine(LIBLOG_ERROR, "liblog::fnLogServer -> Accept Error : service port=%d - ErrorCode = %d",
                 port, errno);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return;
  }
  int on = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  timeval oneMs{0, 1000};
  setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &oneMs, sizeof oneMs);
  bool placed = false;
  {
    std::lock_guard<std::mutex> lock(s.viewerMutex);
    for (int i = 0; i < LIBLOG_MAX_VIEWERS && !placed; ++i) {
      if (s.viewers[i] < 0) {
        s.viewers[i] = c;
        s.viewerFailed[i] = false;
        placed = true;
      }
    }
  }
  if (!placed) {
    close(c);
    return;
  }
  char ip[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
  writeOwnLine(LIBLOG_TRACE, "Logging Client Accept From : [%s] port : [%d]", ip, ntohs(peer.sin_port));
}

void closeViewer(int place, int fd) {
  LogState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.viewerMutex);
    if (s.viewers[place] != fd) return;
    s.viewers[place] = -1;
    s.viewerFailed[place] = false;
  }
  close(fd);
  writeOwnLine(LIBLOG_ERROR, "Logging Client Disconnect : [%d]", place);
}

void fnLogServer() {
  LogState& s = state();
  int port = s.serverPort.load();
  std::string address;
  {
    std::lock_guard<std::mutex> lock(s.textMutex);
    address = s.serverAddress;
  }
  int ls = openListener(address, port);
  if (ls < 0) return;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(ls, reinterpret_cast<sockaddr*>(&bound), &len);
  s.listenPort = ntohs(bound.sin_port);

  for (;;) {
    pollfd fds[1 + LIBLOG_MAX_VIEWERS];
    int places[1 + LIBLOG_MAX_VIEWERS];
    nfds_t n = 0;
    fds[n++] = {ls, POLLIN, 0};
    {
      std::lock_guard<std::mutex> lock(s.viewerMutex);
      for (int i = 0; i < LIBLOG_MAX_VIEWERS; ++i) {
        if (s.viewers[i] < 0) continue;
        places[n] = i;
        fds[n++] = {s.viewers[i], POLLIN | POLLPRI, 0};
      }
    }
    int r = poll(fds, n, kServerPollMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      writeOwnLine(LIBLOG_ERROR, "liblog::fnLogServer -> select() Error : service port=%d - ErrorCode = %d",
                   port, errno);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      continue;
    }
    // Viewers first: a freed place is then available to a connection accepted now.
    for (nfds_t i = 1; i < n; ++i) {
      if (fds[i].revents != 0) closeViewer(places[i], fds[i].fd);
    }
    if (fds[0].revents & POLLIN) acceptViewer(ls, port);
  }
}

bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, std::min(size, kSendPiece), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void sendToViewers(const std::string& line) {
  LogState& s = state();
  std::call_once(s.serverOnce, [] { std::thread(fnLogServer).detach(); });
  std::string data = fileLine(line);
  std::lock_guard<std::mutex> lock(s.viewerMutex);
  for (int i = 0; i < LIBLOG_MAX_VIEWERS; ++i) {
    if (s.viewers[i] < 0 || s.viewerFailed[i]) continue;
    if (!sendAll(s.viewers[i], data.data(), data.size())) {
      // The server thread sees the shut-down socket, closes it and frees the place.
      shutdown(s.viewers[i], SHUT_RDWR);
      s.viewerFailed[i] = true;
    }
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
    if (!entry.written) {
      if (entry.flags & LIBLOG_OPT_STDOUT) printLine(entry.line);
      if (entry.flags & LIBLOG_OPT_FILE) file.append(entry.path, entry.line, entry.flags);
    }
    if (entry.flags & LIBLOG_OPT_SERVER) sendToViewers(entry.line);
    {
      std::lock_guard<std::mutex> lock(s.queueMutex);
      ++s.processed;
    }
    s.queueDone.notify_all();
  }
}

// ---- clean-up thread -------------------------------------------------------------------

// Days kept by the flag word; 0 when no keep bit is set. When several are set the longest
// wins, so no file goes that any of them would keep.
int keptDays(int flags) {
  static constexpr struct {
    int bit;
    int days;
  } kKeep[] = {{LIBLOG_OPT_KEEP_186_DAYS, 186}, {LIBLOG_OPT_KEEP_93_DAYS, 93},
               {LIBLOG_OPT_KEEP_31_DAYS, 31},   {LIBLOG_OPT_KEEP_7_DAYS, 7},
               {LIBLOG_OPT_KEEP_3_DAYS, 3},     {LIBLOG_OPT_KEEP_1_DAY, 1}};
  for (const auto& k : kKeep) {
    if (flags & k.bit) return k.days;
  }
  return 0;
}

// Log files are "*.Log"; the name is compared without case, as the file system of the
// system's first home did.
bool isLogFile(const char* name) {
  size_t len = strlen(name);
  return len > 4 && strcasecmp(name + len - 4, ".Log") == 0;
}

void fnLogCleanup() {
  for (;;) {
    liblog_RunCleanup();
    std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

}  // namespace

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

void liblog_SetDirectory(const char* directory) {
  std::string dir(directory ? directory : "");
  if (dir.size() > static_cast<size_t>(LIBLOG_MAX_PATH)) dir.resize(LIBLOG_MAX_PATH);
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.directory = dir;
}

void liblog_SetFilePrefix(const char* prefix) {
  std::string text(prefix ? prefix : "");
  if (text.size() > static_cast<size_t>(LIBLOG_MAX_PATH)) text.resize(LIBLOG_MAX_PATH);
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.prefix = text;
}

void liblog_SetLevel(int level) {
  int mask;
  switch (level) {
    case LIBLOG_ERROR: mask = LIBLOG_ERROR; break;
    case LIBLOG_INFO: mask = LIBLOG_ERROR | LIBLOG_INFO; break;
    case LIBLOG_TRACE: mask = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE; break;
    case LIBLOG_DEBUG: mask = LIBLOG_LEVEL_BITS; break;
    default: return;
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
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.textMutex);
  s.serverAddress = address ? address : "127.0.0.1";
}

void liblog_GetDefaults(std::string* directory, int* serverPort, int* queueSize) {
  if (directory) *directory = LIBLOG_DEFAULT_DIRECTORY;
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
    snprintf(name, sizeof name, "%s/%s.%04d%02d%02d_%02d%02d.Log", dir, pre, year, month,
             t.tm_mday, t.tm_hour, t.tm_min / step * step);
  } else {
    snprintf(name, sizeof name, "%s/%s.%04d%02d%02d_%02d.Log", dir, pre, year, month, t.tm_mday,
             t.tm_hour);
  }
  return name;
}

void liblog_Flush() {
  LogState& s = state();
  std::unique_lock<std::mutex> lock(s.queueMutex);
  unsigned long long target = s.queued;
  s.queueDone.wait(lock, [&] { return s.processed >= target; });
}

int liblog_GetServerListenPort() { return state().listenPort.load(); }

int liblog_GetViewerCount() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.viewerMutex);
  return static_cast<int>(std::count_if(std::begin(s.viewers), std::end(s.viewers),
                                        [](int fd) { return fd >= 0; }));
}

int liblog_RunCleanup() {
  int days = keptDays(state().flagWord.load());
  if (days == 0) return 0;
  struct tm cutoffTm {};
  int ms = 0;
  now(&cutoffTm, &ms);
  cutoffTm.tm_mday -= days;  // the same local time, `days` calendar days earlier
  cutoffTm.tm_isdst = -1;
  time_t cutoff = mktime(&cutoffTm);

  std::string dir = currentTexts().directory;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int deleted = 0;
  while (dirent* e = readdir(d)) {
    if (!isLogFile(e->d_name)) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime < cutoff && unlink(path.c_str()) == 0) ++deleted;
  }
  closedir(d);
  return deleted;
}

void liblog_Assert(const char* file, int line, const char* expression) {
  liblog_WriteFlags(LIBLOG_ERROR, "ASSERT-DEBUGGING: FILE=[%s], LINE=[%d], EXP=[%s]", file, line,
                    expression);
}
