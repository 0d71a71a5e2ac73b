// The desktop's timers behind an interface, so that tests fire them by hand: a 5 s
// auto-wait, a 2 s reconnect or a 180 s time-out is tested without waiting.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace agentdesk {

// A timer of the user-interface thread. Repeating unless the handler stops it (the
// one-shot timers of the desktop stop themselves first, as their handlers say).
class DeskTimer {
 public:
  virtual ~DeskTimer() = default;
  virtual void setInterval(int milliseconds) = 0;
  virtual int interval() const = 0;
  virtual void start() = 0;  // (re)starts with the current interval
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  void start(int milliseconds) {
    setInterval(milliseconds);
    start();
  }
  void onTimeout(std::function<void()> handler) { handler_ = std::move(handler); }

 protected:
  void fire() {
    if (handler_) handler_();
  }

 private:
  std::function<void()> handler_;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<DeskTimer> make(const char* name) = 0;
};

// QTimer-based timers of the program.
class QtTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<DeskTimer> make(const char* name) override;
};

// Timers that only a test fires. fire(name) runs a running timer's handler once. A timer
// leaves the factory's list when its owner destroys it, so windows made and freed one
// after the other may share one factory; a name belongs to the newest live timer.
class ManualTimerFactory final : public TimerFactory {
 public:
  class Timer final : public DeskTimer {
   public:
    Timer(const char* name, const std::shared_ptr<std::vector<Timer*>>& registry)
        : name_(name), registry_(registry) {}
    ~Timer() override;
    void setInterval(int milliseconds) override { interval_ = milliseconds; }
    int interval() const override { return interval_; }
    void start() override { active_ = true; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    const char* name() const { return name_; }
    void trigger() { fire(); }

   private:
    const char* name_;
    std::weak_ptr<std::vector<Timer*>> registry_;
    int interval_ = 0;
    bool active_ = false;
  };

  std::unique_ptr<DeskTimer> make(const char* name) override;
  // The newest live timer of that name (nullptr when none).
  Timer* find(const char* name) const;
  // Fires the named timer when it runs; false when it does not.
  bool fire(const char* name);

 private:
  std::shared_ptr<std::vector<Timer*>> timers_ = std::make_shared<std::vector<Timer*>>();
};

}  // namespace agentdesk
