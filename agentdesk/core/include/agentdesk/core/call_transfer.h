// Passing the current call on: the rules of the transfer dialog without its widgets, and
// the main window's sequence around the dialog.
//
// CallTransfer is what the dialog's three buttons do. "전화 걸기" sets the caller ID the
// target sees, reads the agent directory again for an extension (four characters),
// decides between a normal transfer, a forced one (the call queues at a busy agent) and a
// refusal, and sends it. A normal transfer that the server accepted leaves the agent
// talking to the target; 1300 ms later (Timer_wait) the agent may complete it ("호전환
// 완료": hang up, the call stays with the target) or take the call back ("다시
// 당겨받기": Hold). A forced transfer that the server accepted hands the call over at
// once: the agent hangs up and the dialog closes. A transfer the server refused, normal
// or forced, leaves the call, the dialog and its buttons as they were.
//
// TransferSequence is the main window's "호전환" action: it marks the call as one to an
// agent before the dialog, and after the dialog, when the agent picked a call-routing
// branch, offers to route this customer's later calls to that branch.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace agentdesk {

class AgentDesk;
class DeskLog;
class DeskTimer;
class TdmMySql_PM62;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class CallTransfer final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kWaitMs = 1300;  // Timer_wait

  CallTransfer(AgentDesk& desk, const AgentSession& session, DeskLog& log, UserPrompts& prompts,
               TimerFactory& timers, QObject* parent = nullptr);
  ~CallTransfer() override;

  // How the agent directory is read again before an extension's busy check. The dialog
  // rebuilds its agent tree (which reads the directory); without one the directory alone
  // is read (GetAgentListV2).
  void setDirectoryRebuild(std::function<void()> rebuild);

  // "전화 걸기": transfers the call to `target` with `cidAsShown` as the caller ID.
  void start(const QString& target, const QString& cidAsShown);
  // "호전환 완료": the agent hangs up; the dialog closes.
  void complete();
  // "다시 당겨받기": the call comes back from the target (Hold).
  void takeBack();

  // The buttons: either "전화 걸기" is on, or "호전환 완료" and "다시 당겨받기" are.
  bool transferEnabled() const { return !consulting_; }
  bool completionEnabled() const { return consulting_; }

 signals:
  void buttonsChanged();
  // The dialog is to close.
  void closeRequested();

 private:
  void setConsulting(bool consulting);
  void log(const QString& text);

  AgentDesk& desk_;
  const AgentSession& session_;
  DeskLog& log_;
  UserPrompts& prompts_;
  std::unique_ptr<DeskTimer> wait_;
  std::function<void()> rebuild_;
  bool consulting_ = false;
};

class TransferSequence final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRoutingWaitMs = 500;

  TransferSequence(AgentDesk& desk, const AgentSession& session, UserPrompts& prompts,
                   TdmMySql_PM62& dataModule, TimerFactory& timers, QObject* parent = nullptr);
  ~TransferSequence() override;

  // Before the dialog opens: no branch chosen yet, and the call is one to an agent.
  void beforeTransferDialog();
  // After the dialog closed: with a branch chosen, 500 ms later the agent goes to
  // after-work (15), is asked whether this customer's calls of the service should
  // always go to that branch, the answer Yes is stored, and the agent waits again (3).
  void afterTransferDialog();
  // The 500 ms wait runs.
  bool routingPending() const;

 signals:
  // The hourglass while the routing is stored.
  void busyCursor(bool on);
  // The routing question was answered and the agent waits again.
  void routingDone();

 private:
  void askRouting();

  AgentDesk& desk_;
  const AgentSession& session_;
  UserPrompts& prompts_;
  TdmMySql_PM62& dataModule_;
  std::unique_ptr<DeskTimer> wait_;
};

}  // namespace agentdesk
