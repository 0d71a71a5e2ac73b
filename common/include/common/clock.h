// The desktop's source of the local date and time. Code that files things by date or
// waits for long periods asks a Clock, so that tests can set the time instead of
// sleeping.
#pragma once

#include <QDateTime>

#include <cstdint>

namespace agentdesk {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // local time
};

// The machine's clock.
const Clock& SystemClock();

// The one adapter from the desktop's clock to the RPC control's session clock (seconds
// since 1970, the signature of rpcctl::SessionClock): pass it with a const Clock* as its
// context, so heartbeats, reconnects and call time-outs follow the desktop's time.
int64_t SessionSecondsOf(void* clock);

}  // namespace agentdesk
