/*
 * Sets the system real-time clock to the given time point and reports Set, NotPermitted when
 * clock_settime fails with EPERM, or Failed for any other error.
 */
#include "platform/system_clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

ClockSetResult clock_set(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since = when.time_since_epoch();
  auto secs = duration_cast<seconds>(since);
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(secs.count());
  ts.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(since - secs).count());
  if (::clock_settime(CLOCK_REALTIME, &ts) == 0) return ClockSetResult::Set;
  return errno == EPERM ? ClockSetResult::NotPermitted : ClockSetResult::Failed;
}

}  // namespace platform
