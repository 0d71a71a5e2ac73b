/*
 * Checks that platform::clock_set, called without the right to set the clock, reports NotPermitted
 * and leaves the system clock where it was.
 */
#include "platform/system_clock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs clock_set as a user without the right to set the clock and returns its result.
platform::ClockSetResult setClockWithoutPermission(std::chrono::system_clock::time_point when) {
  // A non-root caller already lacks the right; under root a child drops to gid and uid 65534,
  // calls clock_set and hands its result back through the exit status.
  if (::getuid() != 0) return platform::clock_set(when);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(static_cast<int>(platform::clock_set(when)));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return static_cast<platform::ClockSetResult>(WEXITSTATUS(status));
}

TEST(SystemClock, WithoutPermissionTheClockIsLeftAsItWas) {
  using namespace std::chrono;
  const auto yearAgo = system_clock::now() - hours(24 * 365);
  EXPECT_EQ(setClockWithoutPermission(yearAgo), platform::ClockSetResult::NotPermitted);
  // The clock must still be more than 364 days past the target, so it was not set back by a year.
  EXPECT_GT(system_clock::now(), yearAgo + hours(24 * 364));
}

}  // namespace
