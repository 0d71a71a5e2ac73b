#include "agentdesk/data/ui_handoff.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace agentdesk {

// The work and the answer travel under State::lock, never inside Qt's event queue: the
// queued call only says "look at the list", so the hand-over is ordered by a mutex that
// every thread checker sees.
struct UiHandOff::Job {
  enum Phase { Pending, Running, Done, Dropped };
  std::function<bool()> work;
  Phase phase = Pending;  // under State::lock
  bool answer = false;
};

struct UiHandOff::State {
  mutable std::mutex lock;
  std::condition_variable changed;  // a job ended, or stopping began
  std::deque<std::shared_ptr<Job>> jobs;
  bool drainQueued = false;
  bool stopping = false;
};

UiHandOff::UiHandOff(QObject* parent) : QObject(parent), state_(std::make_shared<State>()) {}

UiHandOff::~UiHandOff() { stop(); }

void UiHandOff::stop() {
  {
    std::lock_guard hold(state_->lock);
    state_->stopping = true;
    for (const auto& job : state_->jobs) job->phase = Job::Dropped;
    state_->jobs.clear();
  }
  state_->changed.notify_all();
}

bool UiHandOff::stopped() const {
  std::lock_guard hold(state_->lock);
  return state_->stopping;
}

void UiHandOff::queue(const std::shared_ptr<Job>& job) {
  // Under the lock: the list and the flag that a drain is on its way change together.
  if (!state_->drainQueued) {
    state_->drainQueued = true;
    QMetaObject::invokeMethod(this, &UiHandOff::drain, Qt::QueuedConnection);
  }
  state_->jobs.push_back(job);
}

std::optional<bool> UiHandOff::call(std::function<bool()> work) {
  if (QThread::currentThread() == thread()) {
    if (stopped()) return std::nullopt;
    return work();
  }
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  // Held here: once stopping has ended the wait, the hand-off itself may be gone.
  const std::shared_ptr<State> state = state_;
  std::unique_lock hold(state->lock);
  if (state->stopping) return std::nullopt;
  queue(job);
  state->changed.wait(hold, [&] { return job->phase == Job::Done || state->stopping; });
  if (job->phase == Job::Done) return job->answer;
  return std::nullopt;
}

void UiHandOff::post(std::function<void()> work) {
  auto job = std::make_shared<Job>();
  job->work = [work = std::move(work)] {
    work();
    return true;
  };
  std::lock_guard hold(state_->lock);
  if (!state_->stopping) queue(job);
}

void UiHandOff::drain() {
  // Work may stop and destroy this hand-off's owner (the agent closes the program from a
  // box it opened): after the first job nothing here touches `this`, only the state.
  const std::shared_ptr<State> state = state_;
  std::deque<std::shared_ptr<Job>> jobs;
  {
    std::lock_guard hold(state->lock);
    jobs.swap(state->jobs);
    state->drainQueued = false;
  }
  // Work may open a nested event loop; what is handed meanwhile gets a drain of its own.
  for (const auto& job : jobs) {
    {
      std::lock_guard hold(state->lock);
      if (job->phase == Job::Dropped || state->stopping) continue;
      job->phase = Job::Running;
    }
    const bool answer = job->work();
    {
      std::lock_guard hold(state->lock);
      job->answer = answer;
      job->phase = Job::Done;
    }
    state->changed.notify_all();
  }
}

}  // namespace agentdesk
