/*
 * Supplies the process's one shared system clock, which reads local time, and seconds since the
 * epoch from a Clock passed untyped.
 */
#include "common/clock.h"

namespace agentdesk {
namespace {

class MachineClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

}  // namespace

const Clock& SystemClock() {
  static const MachineClock clock;
  return clock;
}

int64_t SessionSecondsOf(void* clock) {
  return static_cast<const Clock*>(clock)->now().toSecsSinceEpoch();
}

}  // namespace agentdesk
