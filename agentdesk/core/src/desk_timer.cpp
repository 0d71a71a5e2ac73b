/*
 * Gives the desk two timer factories: one backed by QTimer for the running program, and a manual
 * one whose timers fire only when fire() names them. Manual timers register in a list shared with
 * the factory and remove themselves when destroyed, so find only returns live timers.
 */
#include "agentdesk/core/desk_timer.h"

#include <cstring>

namespace agentdesk {
namespace {

class QtDeskTimer final : public DeskTimer {
 public:
  QtDeskTimer() {
    // Each QTimer timeout is passed on through DeskTimer::fire.
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
  }
  void setInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
  int interval() const override { return timer_.interval(); }
  void start() override { timer_.start(); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<DeskTimer> QtTimerFactory::make(const char*) {
  return std::make_unique<QtDeskTimer>();
}

ManualTimerFactory::Timer::~Timer() {
  // The weak reference lets a timer outlive its factory without touching a freed list.
  if (const auto registry = registry_.lock()) std::erase(*registry, this);
}

std::unique_ptr<DeskTimer> ManualTimerFactory::make(const char* name) {
  auto timer = std::make_unique<Timer>(name, timers_);
  timers_->push_back(timer.get());
  return timer;
}

ManualTimerFactory::Timer* ManualTimerFactory::find(const char* name) const {
  // Searches newest first, so with duplicate names the most recently made timer is found.
  for (auto it = timers_->rbegin(); it != timers_->rend(); ++it) {
    if (std::strcmp((*it)->name(), name) == 0) return *it;
  }
  return nullptr;
}

bool ManualTimerFactory::fire(const char* name) {
  Timer* t = find(name);
  // An unknown name or a stopped timer fires nothing and returns false.
  if (t == nullptr || !t->isActive()) return false;
  t->trigger();
  return true;
}

}  // namespace agentdesk
