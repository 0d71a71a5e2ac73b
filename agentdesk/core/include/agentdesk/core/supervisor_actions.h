// The supervisor's actions on another agent's call, offered by the organisation chart's
// context menu to agents of level 6: hanging the call up by force, and taking it over
// (the customer rings at the supervisor's own extension and the colleague's leg ends).
// The agent is named by the node's name and extension; its ID is that of the first
// directory entry with both. Each action asks first. The waits between the server's
// steps are timers, so the windows keep running; a second action while one waits is
// ignored.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace agentdesk {

class AgentDesk;
class DeskTimer;
class TimerFactory;
class UserPrompts;
struct AgentSession;

class SupervisorActions final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kHangupWaitMs = 200;
  static constexpr int kReadyWaitMs = 200;
  static constexpr int kInterceptWaitMs = 1100;

  SupervisorActions(AgentDesk& desk, const AgentSession& session, UserPrompts& prompts,
                    TimerFactory& timers, QObject* parent = nullptr);
  ~SupervisorActions() override;

  // "강제 전화끊기": asks, hangs the agent's call up (Yes), and after 200 ms, or at once on
  // No, asks for the tree to be rebuilt.
  void forceHangup(const QString& name, const QString& extension);
  // "강제 당겨받기", only while this agent is logged in and not in a call (1 to 3, 11 to
  // 18): asks, and on Yes goes ready (3), 200 ms later takes the call over to this
  // agent's extension (ForceIntercept) and, when the server did, 1100 ms later ends the
  // colleague's leg (ForceHangup). A refused take-over leaves the colleague's call alone.
  // The dialog closes either way.
  void forcePickup(const QString& name, const QString& extension);

  // A wait between two steps runs.
  bool busy() const;

 signals:
  void treeRebuildRequested();
  void closeRequested();

 private:
  bool confirm(const QString& title, const QString& name, const QString& agentId,
               const QString& extension, const QString& question);
  void after(int milliseconds, std::function<void()> step);

  AgentDesk& desk_;
  const AgentSession& session_;
  UserPrompts& prompts_;
  std::unique_ptr<DeskTimer> wait_;
  std::function<void()> next_;
};

}  // namespace agentdesk
