// How worker threads hand work to the user-interface thread: queued in a list of our
// own and run there in order, while a caller may wait for the answer. Stopping ends
// every wait at once and drops the work not yet begun, so that a thread being stopped
// never waits on a user-interface thread that is itself waiting for that thread to end.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace agentdesk {

class UiHandOff final : public QObject {
  Q_OBJECT

 public:
  // Runs the work on the thread it is created on.
  explicit UiHandOff(QObject* parent = nullptr);
  ~UiHandOff() override;  // stops

  // Any thread. Runs `work` on the owning thread and returns its answer (directly when
  // called there). nullopt when stopped before the work finished: work not yet begun
  // never runs, work already running goes on, so it must hold what it needs by value.
  std::optional<bool> call(std::function<bool()> work);
  // Any thread. Runs `work` on the owning thread later, after what was handed before.
  void post(std::function<void()> work);
  // Any thread. Ends every wait and drops what has not begun; later work is dropped.
  void stop();
  bool stopped() const;

 private:
  struct Job;
  struct State;
  void queue(const std::shared_ptr<Job>& job);
  void drain();  // the owning thread

  std::shared_ptr<State> state_;
};

}  // namespace agentdesk
