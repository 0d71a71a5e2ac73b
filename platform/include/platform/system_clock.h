// Setting the machine's clock (the login sets it from the database server's time).
#pragma once

#include <chrono>

namespace platform {

enum class ClockSetResult {
  Set,           // the clock now shows the given time
  NotPermitted,  // the user may not set the clock; it is left as it was
  Failed,        // any other error
};

ClockSetResult clock_set(std::chrono::system_clock::time_point when);

}  // namespace platform
