// The desktop's source of the local date and time. Code that files things by date or
// waits for long periods asks a Clock, so that tests can set the time instead of
// sleeping.
#pragma once

#include <QDateTime>

namespace agentdesk {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // local time
};

// The machine's clock.
const Clock& SystemClock();

}  // namespace agentdesk
