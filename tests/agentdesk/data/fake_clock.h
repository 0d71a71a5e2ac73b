// A clock the test sets.
#pragma once

#include "common/clock.h"

class FakeClock final : public agentdesk::Clock {
 public:
  QDateTime now() const override { return now_; }
  void set(const QDateTime& now) { now_ = now; }

 private:
  QDateTime now_;
};
