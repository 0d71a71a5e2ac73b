// liblog: the clean-up of old log files. A thread, started by the first line appended to a
// file unless LIBLOG_OPT_NO_CLEANUP is set, runs one pass at once and then every hour;
// liblog_RunCleanup runs a pass on demand.
//
// A pass uses fixed buffers only, so the thread cannot fail for lack of memory.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "log_internal.h"
#include "rpc/log.h"

namespace liblog_internal {

namespace {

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

void startCleanupOnce(int flags) {
  if (flags & LIBLOG_OPT_NO_CLEANUP) return;
  if (state().cleanupStarted.exchange(true)) return;
  try {
    std::thread(fnLogCleanup).detach();
  } catch (const std::system_error&) {
    state().cleanupStarted = false;
  }
}

}  // namespace liblog_internal

int liblog_RunCleanup() {
  using liblog_internal::isLogFile;
  using liblog_internal::keptDays;
  using liblog_internal::state;
  int days = keptDays(state().flagWord.load());
  if (days == 0) return 0;
  struct tm cutoffTm {};
  int ms = 0;
  liblog_internal::now(&cutoffTm, &ms);
  cutoffTm.tm_mday -= days;  // the same local time, `days` calendar days earlier
  cutoffTm.tm_isdst = -1;
  time_t cutoff = mktime(&cutoffTm);

  char dir[LIBLOG_MAX_PATH + 1];
  {
    std::lock_guard<std::mutex> lock(state().textMutex);
    snprintf(dir, sizeof dir, "%s", state().directory.c_str());
  }
  DIR* d = opendir(dir);
  if (!d) return 0;
  int deleted = 0;
  while (dirent* e = readdir(d)) {
    if (!isLogFile(e->d_name)) continue;
    char path[sizeof dir + sizeof e->d_name + 1];
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime < cutoff && unlink(path) == 0) ++deleted;
  }
  closedir(d);
  return deleted;
}
