/*
 * Runs a supervisor's forced hang-up and forced pick-up on another agent, each after a
 * confirmation prompt. Follow-up steps are chained through one wait timer that holds a single
 * pending step. Both actions return at once while that timer runs.
 */
#include "agentdesk/core/supervisor_actions.h"

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/agent_tree.h"
#include "agentdesk/core/desk_timer.h"
#include "agentdesk/core/outgoing_call.h"
#include "common/prompts.h"

namespace agentdesk {

SupervisorActions::SupervisorActions(AgentDesk& desk, const AgentSession& session,
                                     UserPrompts& prompts, TimerFactory& timers, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      prompts_(prompts),
      wait_(timers.make("timerSupervisorWait")) {
  wait_->onTimeout([this] {
    wait_->stop();
    // The step is moved out and cleared before it runs, so it can call after() to schedule the
    // next step without being overwritten while it runs.
    auto step = std::move(next_);
    next_ = nullptr;
    if (step) step();
  });
}

SupervisorActions::~SupervisorActions() = default;

bool SupervisorActions::busy() const { return wait_->isActive(); }

void SupervisorActions::after(int milliseconds, std::function<void()> step) {
  // Replaces any pending step and restarts the timer.
  next_ = std::move(step);
  wait_->start(milliseconds);
}

bool SupervisorActions::confirm(const QString& title, const QString& name, const QString& agentId,
                                const QString& extension, const QString& question) {
  return prompts_.question(title,
                           QStringLiteral("상담원이름: ") + name +
                               QStringLiteral("\r\n\r\n상담원 ID  : ") + agentId +
                               QStringLiteral("\r\n\r\n내선번호   : ") + extension +
                               QStringLiteral("\r\n\r\n") + question,
                           PromptIcon::Warning, PromptAnswer::Yes);
}

void SupervisorActions::forceHangup(const QString& name, const QString& extension) {
  if (busy()) return;
  const QString agentId = AgentIdOf(desk_.cti().directory(), name, extension);
  const QString question = QStringLiteral("강제로 전화를 끊으시겠습니까?") + QString(21, u' ');
  if (!confirm(QStringLiteral("강제 전화끊기"), name, agentId, extension, question)) {
    // A declined hang-up still asks for the tree to be rebuilt; a declined pick-up does not.
    emit treeRebuildRequested();
    return;
  }
  desk_.cti().CTIForceHangup(agentId);
  after(kHangupWaitMs, [this] { emit treeRebuildRequested(); });
}

void SupervisorActions::forcePickup(const QString& name, const QString& extension) {
  if (busy() || !MayStartCall(desk_.agentState())) return;
  const QString agentId = AgentIdOf(desk_.cti().directory(), name, extension);
  const QString question =
      QStringLiteral("강제로 전화를 당겨 받으시겠습니까???") + QString(20, u' ');
  if (!confirm(QStringLiteral("강제 당겨받기"), name, agentId, extension, question)) return;
  // The agent first goes to the waiting state, and the intercept is tried kReadyWaitMs later. A
  // result below 1 ends the sequence with a close request.
  desk_.cti().CTIChangeState(state::kWaiting);
  after(kReadyWaitMs, [this, agentId] {
    if (desk_.cti().CTIForceIntercept(agentId, session_.ExtensionNo) < 1) {
      emit closeRequested();
      return;
    }
    after(kInterceptWaitMs, [this, agentId] {
      // After the intercept, the target agent's call is force-hung up before closing.
      desk_.cti().CTIForceHangup(agentId);
      emit closeRequested();
    });
  });
}

}  // namespace agentdesk
