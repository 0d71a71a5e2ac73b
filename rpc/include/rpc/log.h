// liblog: the process-wide text log of the RPC library and of the client control.
//
// Lines are timestamped and levelled, appended to files whose name changes by day,
// hour or part of an hour, optionally echoed to standard output, and optionally passed
// through an in-memory queue to a writer thread and a small TCP log server that streams
// every line to up to five connected viewers. All settings are process-wide and may be
// changed from any thread; writing never blocks for long.
//
// No function here throws. Short of memory (or of a thread for the queue's writer), a line
// is lost rather than written, a text setting keeps its old value and liblog_FileName
// gives an empty name.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

// Level bits: a line has exactly one; the first set bit wins in this order.
inline constexpr int LIBLOG_ERROR = 0x8;
inline constexpr int LIBLOG_INFO = 0x10;
inline constexpr int LIBLOG_TRACE = 0x20;
inline constexpr int LIBLOG_DEBUG = 0x40000;
inline constexpr int LIBLOG_LEVEL_BITS = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE | LIBLOG_DEBUG;

// Option bits of the flag word (a call may add bits for one line).
inline constexpr int LIBLOG_OPT_STDOUT = 0x1;       // also print to standard output
inline constexpr int LIBLOG_OPT_FILE = 0x2;         // append to the log file
inline constexpr int LIBLOG_OPT_SERVER = 0x4;       // hand to the log server
inline constexpr int LIBLOG_OPT_KEEP_1_DAY = 0x40;  // clean-up keeps 1 day
inline constexpr int LIBLOG_OPT_KEEP_3_DAYS = 0x80;
inline constexpr int LIBLOG_OPT_KEEP_7_DAYS = 0x100;
inline constexpr int LIBLOG_OPT_KEEP_31_DAYS = 0x200;
inline constexpr int LIBLOG_OPT_KEEP_93_DAYS = 0x400;
inline constexpr int LIBLOG_OPT_KEEP_186_DAYS = 0x800;
inline constexpr int LIBLOG_OPT_NO_CLEANUP = 0x1000;  // never start the clean-up thread
inline constexpr int LIBLOG_OPT_PER_10_MIN = 0x2000;
inline constexpr int LIBLOG_OPT_PER_20_MIN = 0x4000;
inline constexpr int LIBLOG_OPT_PER_30_MIN = 0x8000;
inline constexpr int LIBLOG_OPT_PER_DAY = 0x20000;  // none of the period bits: per hour
inline constexpr int LIBLOG_OPT_NO_LEVEL_TEXT = 0x80000;
inline constexpr int LIBLOG_OPT_TIME_SEC = 0x200000;
inline constexpr int LIBLOG_OPT_TIME_MSEC = 0x400000;
inline constexpr int LIBLOG_OPT_CLOSE_EACH = 0x1000000;  // open, append and close per line
inline constexpr int LIBLOG_OPT_ASYNC = 0x2000000;       // lines go through the writer thread

inline constexpr int LIBLOG_INITIAL_FLAGS = 0x01211002;
inline constexpr int LIBLOG_MAX_LINE = 4093;  // prefix and message together
inline constexpr int LIBLOG_MAX_PATH = 260;
inline constexpr const char* LIBLOG_DEFAULT_DIRECTORY = "./Log";
inline constexpr int LIBLOG_DEFAULT_SERVER_PORT = 39300;
inline constexpr int LIBLOG_DEFAULT_QUEUE_SIZE = 128;
inline constexpr int LIBLOG_MAX_VIEWERS = 5;

// Writing. `flags` may carry level bits (replacing the default level) and option bits
// (added to the flag word for this line only).
void liblog_Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void liblog_WriteFlags(int flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
void liblog_WriteDir(const char* directory, int flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void liblog_WriteV(const char* directory, int flags, const char* format, va_list args);

// Settings.
void liblog_SetDirectory(const char* directory);  // a trailing '/' is removed
void liblog_SetFilePrefix(const char* prefix);
void liblog_SetLevel(int level);  // ERROR, INFO, TRACE or DEBUG sets the mask
// Splits `flags`: its first level bit becomes the default level (a value without level
// bits keeps the default level as it is), its other bits become the flag word.
void liblog_SetFlags(int flags);
void liblog_SetQueueSize(int entries);  // before the first queued line
void liblog_SetServerPort(int port);
int liblog_GetServerPort();
// The log server binds this address ("127.0.0.1" unless changed; "0.0.0.0" widens it).
void liblog_SetServerAddress(const char* address);
void liblog_GetDefaults(std::string* directory, int* serverPort, int* queueSize);

// The current settings, for callers that report them and for tests.
int liblog_GetFlags();
int liblog_GetLevelMask();
int liblog_GetDefaultLevel();

// Tests and hosts that need a different time source replace the clock; nullptr restores
// the system clock. The function fills the local calendar time and the milliseconds.
using liblog_ClockFn = void (*)(struct tm* localTime, int* milliseconds);
void liblog_SetClock(liblog_ClockFn clock);

// The file name a line written at `localTime` with `flags` goes to.
std::string liblog_FileName(const char* directory, const char* prefix, int flags,
                            const struct tm& localTime);

// Waits until the writer thread has taken every queued line (for orderly shutdown and tests).
void liblog_Flush();

// The log server as it runs: the port it listens on (0 until it listens; useful when the
// port setting is 0 and the system chose one) and the number of connected viewers.
int liblog_GetServerListenPort();
int liblog_GetViewerCount();

// Runs one clean-up pass now over the log directory, as the hourly clean-up thread does:
// when a keep bit is set, deletes every "*.Log" file last written before the clock's
// current time moved back by the kept days. Returns the number of files deleted.
int liblog_RunCleanup();

// Argument checks of the library: writes the assertion line at level ERROR.
void liblog_Assert(const char* file, int line, const char* expression);

// Checks an argument; on failure writes the assertion line and returns `result` from the
// calling function. A bad argument is a programming error of the caller, but the host
// process (the agent's desktop) keeps running.
#define LIBRPC_CHECK_ARG(expr, result)          \
  do {                                          \
    if (!(expr)) {                              \
      liblog_Assert("libRPC", __LINE__, #expr); \
      return result;                            \
    }                                           \
  } while (0)
