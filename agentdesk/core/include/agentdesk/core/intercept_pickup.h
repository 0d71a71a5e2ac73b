// Picking a waiting customer up from the waiting-customers window: one pick-up at a time
// (a click while one runs is ignored), the talking and recording-listening cases, and a
// random wait of 100 to 800 ms before InterceptQx, so that agents who click together do
// not reach the server at once. The wait is a timer: the windows keep running.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace agentdesk {

class AgentDesk;
class DeskLog;
class DeskTimer;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class InterceptPickup final : public QObject {
  Q_OBJECT

 public:
  // `steps` gives a whole number 0 to 8: the wait is that many 100 ms (0 counts as 1).
  InterceptPickup(AgentDesk& desk, const AgentSession& session, DeskLog& log, UserPrompts& prompts,
                  TimerFactory& timers, std::function<int()> steps = nullptr,
                  QObject* parent = nullptr);
  ~InterceptPickup() override;

  // A click on the row of `customer` (the caller's number).
  void pick(const QString& customer);
  bool running() const { return running_; }

 signals:
  // The pick-up went to the server (whatever it answered): the window closes.
  void done();

 private:
  void intercept();

  AgentDesk& desk_;
  const AgentSession& session_;
  DeskLog& log_;
  UserPrompts& prompts_;
  std::unique_ptr<DeskTimer> wait_;
  std::function<int()> steps_;
  bool running_ = false;
  QString customer_;
};

}  // namespace agentdesk
