/*
 * Picks up a waiting customer's call for this agent after a short random delay, first dealing with
 * the agent's current state. pick checks and prepares, then starts the wait; intercept, run from
 * its timeout, asks the CTI client to take the call and tells the desk the outcome. running_ stays
 * set from pick to intercept, so clicks in between are dropped.
 */
#include "agentdesk/core/intercept_pickup.h"

#include <QRandomGenerator>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/desk_timer.h"

namespace agentdesk {

InterceptPickup::InterceptPickup(AgentDesk& desk, const AgentSession& session, DeskLog& log,
                                 UserPrompts& prompts, TimerFactory& timers,
                                 std::function<int()> steps, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      log_(log),
      prompts_(prompts),
      wait_(timers.make("timerIntercept")),
      steps_(steps ? std::move(steps) : [] { return QRandomGenerator::global()->bounded(9); }) {
  wait_->onTimeout([this] {
    // Stopped first so the wait fires once per pick.
    wait_->stop();
    intercept();
  });
}

InterceptPickup::~InterceptPickup() = default;

void InterceptPickup::pick(const QString& customer) {
  if (running_) return;  // one pick-up at a time
  if (desk_.refusedWhileRecovering()) return;
  running_ = true;
  desk_.queueWindowClosed(false);
  const int state = desk_.agentState();
  if (state == 4 || state == 24) {
    // Talking: this click only ends the call; the agent clicks again once free.
    desk_.setQueueWindowShut(true);
    if (prompts_.question(
            QStringLiteral("당겨받기 안내"),
            QStringLiteral("현재 통화중인 콜을 끊고 다시 당겨겨받으셔야 합니다\r\n\r\n"
                           "현재 통화중인 콜을 끊으시겠습니까?"),
            PromptIcon::Warning, PromptAnswer::No)) {
      desk_.setQueueWindowShut(false);
      // A result below 1 counts as failure, as for the intercept call below.
      if (desk_.cti().CTIHangup() < 1) {
        prompts_.warning(QStringLiteral("실패!"), QStringLiteral("전화끊기 실패!!     "));
      }
      desk_.setQueueWindowShut(true);
      log_.AddLog(QStringLiteral(">>>>>>>>>>>>>>>>[bIntercept]Intercept::::::True"));
    }
    // Cleared before returning, so the next click starts a fresh pick-up.
    running_ = false;
    return;
  }
  if (state == 25) {
    prompts_.warning(QStringLiteral("실패!"),
                     QStringLiteral("현재 녹음 청취 중 입니다.\r\n\r\n녹음 청취를 취소해주세요"));
    running_ = false;
    return;
  }
  desk_.setQueueWindowShut(true);
  log_.AddLog(QStringLiteral(">>>>>>>>>>>>>>>>[bIntercept]Intercept22222::::::True"));
  const int steps = steps_();
  // Zero steps is raised to one, so the default wait is 100 to 800 ms; 5 steps give 500 ms.
  const int ms = (steps > 0 ? steps : 1) * 100;
  log_.AddLog(QStringLiteral("[Intercept]Sleep Time:") + QString::number(ms));
  // Kept for intercept, which runs after the wait.
  customer_ = customer;
  wait_->start(ms);
}

void InterceptPickup::intercept() {
  log_.AddLog(QStringLiteral("당겨받기시작 ==> %1[%2]").arg(customer_, session_.AgentID));
  if (desk_.cti().CTIIntercept_Qx(customer_, session_.AgentID, 1) >= 1) {
    desk_.pickUpAccepted();
  } else {
    desk_.pickUpRefused();
    log_.AddLog(QStringLiteral(">>>>>>>>>>>>>>>>[bIntercept] 당겨받기 실패!!"));
  }
  // Cleared on both outcomes before done is emitted, so a done handler may start another pick.
  running_ = false;
  emit done();
}

}  // namespace agentdesk
