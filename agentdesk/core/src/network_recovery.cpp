/*
 * Times reconnection attempts after a network loss. start begins a countdown; a one-second tick
 * emits countdown each second and attemptDue when it reaches zero, and the owner answers with
 * attemptFailed or phoneBusy to begin the next wait. networkOnline can bring the attempt forward
 * after a quiet period, stop halts both timers, and the other calls do nothing while inactive.
 */
#include "agentdesk/core/network_recovery.h"

#include <array>

namespace agentdesk {

NetworkRecovery::NetworkRecovery(TimerFactory& timers, QObject* parent)
    : QObject(parent), tick_(timers.make("timerRecover")), online_(timers.make("timerOnline")) {
  tick_->setInterval(1000);
  tick_->onTimeout([this] { tick(); });
  online_->setInterval(kOnlineQuietMs);
  online_->onTimeout([this] {
    online_->stop();
    // An attempt due within the quiet second anyway, or a phone still in a call, keeps
    // its own time.
    if (active_ && !phoneBusy_ && secondsLeft_ > 1) attemptNow();
  });
}

NetworkRecovery::~NetworkRecovery() = default;

int NetworkRecovery::BackOffSeconds(int attempt) {
  // Waits grow 1, 2, 4, 8, 15 seconds for attempts 0 to 4, then stay at 30; a negative attempt
  // gets 1.
  constexpr std::array<int, 5> kFirst = {1, 2, 4, 8, 15};
  if (attempt < 0) return kFirst.front();
  return attempt < static_cast<int>(kFirst.size()) ? kFirst[static_cast<size_t>(attempt)] : 30;
}

void NetworkRecovery::start() {
  active_ = true;
  phoneBusy_ = false;
  attempts_ = 0;
  secondsWaited_ = 0;
  wait(BackOffSeconds(0));
}

void NetworkRecovery::attemptFailed() {
  if (!active_) return;
  phoneBusy_ = false;
  // attempts_ already counts the failed attempt, so after the first attempt the next wait is
  // BackOffSeconds(1), 2 seconds.
  wait(BackOffSeconds(attempts_));
}

void NetworkRecovery::phoneBusy() {
  if (!active_) return;
  phoneBusy_ = true;
  // A busy phone waits the fixed kBusyPhoneSeconds and does not advance the back-off.
  wait(kBusyPhoneSeconds);
}

void NetworkRecovery::networkOnline() {
  if (!active_) return;
  online_->start();  // restarted by every report: the attempt waits for a quiet second
}

void NetworkRecovery::stop() {
  active_ = false;
  phoneBusy_ = false;
  secondsLeft_ = 0;
  tick_->stop();
  online_->stop();
}

void NetworkRecovery::wait(int seconds) {
  secondsLeft_ = seconds;
  tick_->start();
  emit countdown(secondsLeft_, phoneBusy_);
}

void NetworkRecovery::tick() {
  if (!active_) return;
  ++secondsWaited_;
  // secondsWaited_ counts every tick of the whole recovery, and secondsLeft_ reaching 0 triggers
  // the attempt: a 2-second wait emits countdown(1), then attempts.
  if (--secondsLeft_ > 0) {
    emit countdown(secondsLeft_, phoneBusy_);
    return;
  }
  attemptNow();
}

void NetworkRecovery::attemptNow() {
  // Zeroing secondsLeft_ makes the online timer's check skip an attempt already made.
  tick_->stop();
  secondsLeft_ = 0;
  ++attempts_;
  emit attemptDue(attempts_);
}

}  // namespace agentdesk
