// liblog's shared state and the helpers its sources share: log.cpp (lines, files, the queue
// and its writer thread, settings), log_server.cpp (the log server for viewers) and
// log_cleanup.cpp (the clean-up of old log files). Not part of the library's interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "rpc/log.h"

namespace liblog_internal {

inline constexpr int kInitialLevelMask = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE;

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
  std::string directory{LIBLOG_DEFAULT_DIRECTORY};  // at most LIBLOG_MAX_PATH characters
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

// The one state of the process, made at the first call and never destroyed.
LogState& state();

// The current local time and milliseconds from the clock in use.
void now(struct tm* localTime, int* milliseconds);

// File line: the line with carriage return and line feed, as one write.
std::string fileLine(const std::string& line);

// Lines of the library's own threads: written by the calling thread at once and never
// handed to the log server, so they cannot loop back into the queue.
void writeOwnLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// log_server.cpp: starts the log server at the first call, then sends the line to every
// viewer. Called by the writer thread only.
void sendToViewers(const std::string& line);

// log_cleanup.cpp: starts the hourly clean-up thread once, unless `flags` forbid it.
void startCleanupOnce(int flags);

}  // namespace liblog_internal
