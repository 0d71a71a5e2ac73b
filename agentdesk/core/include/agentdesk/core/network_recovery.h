// When to try again after the link to the CTI server dropped, for a desktop that recovers
// by itself (AUTO_RECOVER). The desk says what happened; this says when the next attempt
// is due and how many seconds are left, for the message panel's countdown.
//
// The waits between attempts grow 1, 2, 4, 8, 15 s and then stay at 30 s. A phone still in
// a call is retried every 5 s. A "network is back" report from the system brings the
// attempt forward: once the reports have been quiet for a second (a flapping link starts
// one attempt, not a storm), unless an attempt is due sooner anyway.
#pragma once

#include <QObject>

#include <memory>

#include "agentdesk/core/desk_timer.h"

namespace agentdesk {

class NetworkRecovery final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBusyPhoneSeconds = 5;
  static constexpr int kOnlineQuietMs = 1000;

  explicit NetworkRecovery(TimerFactory& timers, QObject* parent = nullptr);
  ~NetworkRecovery() override;

  // The wait before attempt number `attempt` (0 for the first): 1, 2, 4, 8, 15, then 30 s.
  static int BackOffSeconds(int attempt);

  // The link dropped: the first attempt is due after the first wait.
  void start();
  // An attempt did not bring the agent back: the next wait of the schedule.
  void attemptFailed();
  // The server refused the login because the agent's phone is still in a call.
  void phoneBusy();
  // The system reports the network online again.
  void networkOnline();
  // The agent is logged in again, or the desktop gives up: nothing more is due.
  void stop();

  bool active() const { return active_; }
  bool waitingForPhone() const { return phoneBusy_; }
  int secondsLeft() const { return secondsLeft_; }
  int attempts() const { return attempts_; }
  // The seconds waited between attempts since the drop.
  int secondsWaited() const { return secondsWaited_; }

 signals:
  // Connect and log in now (attempt number `attempt`, from 1).
  void attemptDue(int attempt);
  // Every second while waiting, and at each new wait.
  void countdown(int secondsLeft, bool phoneBusy);

 private:
  void wait(int seconds);
  void tick();
  void attemptNow();

  std::unique_ptr<DeskTimer> tick_;    // 1 s, counts the wait down
  std::unique_ptr<DeskTimer> online_;  // one-shot, the online reports' quiet second
  bool active_ = false;
  bool phoneBusy_ = false;
  int attempts_ = 0;  // attempts made since the drop
  int secondsLeft_ = 0;
  int secondsWaited_ = 0;
};

}  // namespace agentdesk
