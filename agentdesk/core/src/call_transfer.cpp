/*
 * Runs a call transfer and the optional routing save that follows it. CallTransfer::start
 * refreshes the directory for 4-character extensions, asks PlanTransfer how to proceed, and then
 * either refuses, does a forced transfer followed by a hang-up and close, or starts a normal
 * transfer. After a normal transfer the one-shot wait_ timer switches to consulting, and complete
 * or takeBack end that phase. TransferSequence brackets the transfer dialog; if a routing branch
 * was chosen, its timer later asks whether to store the routing, with the desk in after-work
 * state.
 */
#include "agentdesk/core/call_transfer.h"

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/agent_tree.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/desk_timer.h"
#include "agentdesk/data/dm_mysql.h"
#include "common/prompts.h"

namespace agentdesk {
namespace {

constexpr int kTransferMode = 1;       // iMode of both transfers
constexpr int kExtensionLength = 4;    // an agent's extension: the directory is read again
const char* const kRoutingType = "3";  // customer_type of a call-routing entry

}  // namespace

CallTransfer::CallTransfer(AgentDesk& desk, const AgentSession& session, DeskLog& log,
                           UserPrompts& prompts, TimerFactory& timers, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      log_(log),
      prompts_(prompts),
      wait_(timers.make("Timer_wait")),
      rebuild_([this] { desk_.cti().GetAgentListV2(); }) {
  wait_->setInterval(kWaitMs);
  // The timer is used as a one-shot: it stops itself before entering consulting.
  wait_->onTimeout([this] {
    wait_->stop();
    setConsulting(true);
  });
}

CallTransfer::~CallTransfer() = default;

void CallTransfer::setDirectoryRebuild(std::function<void()> rebuild) {
  // An empty function is ignored, so rebuild_ always stays callable.
  if (rebuild) rebuild_ = std::move(rebuild);
}

void CallTransfer::log(const QString& text) { log_.AddLog(text); }

void CallTransfer::setConsulting(bool consulting) {
  consulting_ = consulting;
  // The signal is emitted even when the value does not change.
  emit buttonsChanged();
}

void CallTransfer::start(const QString& target, const QString& cidAsShown) {
  if (target.isEmpty()) {
    prompts_.warning(QStringLiteral("입력 오류"), QStringLiteral("전화번호를 입력해 주세요!!"));
    return;
  }
  CtiClient& cti = desk_.cti();
  // This must come first: both transfer calls pass the stored outbound CID to CTISetCallerID.
  cti.setOutboundCid(cidAsShown);
  // Only extension-length targets refresh the directory. If the CTI client is busy, the refresh is
  // queued, and the busy check below then reads the directory as it was.
  if (target.size() == kExtensionLength) rebuild_();
  const BusyCheck busy = CheckTargetBusy(cti.directory(), target);
  const TransferPlan plan = PlanTransfer(session_.UseVMS, session_.BusyQueue, busy.busy);
  log(plan.logLine);
  switch (plan.kind) {
    case TransferKind::RefusedBusy:
      // A refusal leaves consulting mode off, so the buttons return to their non-consulting set.
      setConsulting(false);
      prompts_.warning(
          QStringLiteral("호전환 실패"),
          QStringLiteral("상대방이 통화중입니다.!\r\n\r\n잠시 후 다시 호전환해주시기 바랍니다!!!"));
      return;
    case TransferKind::Forced:
      // The call queues at the busy agent and leaves this one: only then does the agent
      // hang up. A refused hand-over keeps the call here, and the dialog with it.
      if (cti.CTITransferCall_Qx(target, busy.agentId, kTransferMode) < 1) return;
      setConsulting(true);
      desk_.bAgent_HangupClick();
      emit closeRequested();
      return;
    case TransferKind::Normal:
      // The consulting switch comes only after kWaitMs and only for a result of at least 1; any
      // other result leaves the timer stopped.
      if (cti.CTITransferCall(target, kTransferMode) >= 1) wait_->start();
      return;
  }
}

void CallTransfer::complete() {
  log(QStringLiteral("==>DB라우팅 후 전화끊기----"));
  desk_.bAgent_HangupClick();
  emit closeRequested();
}

void CallTransfer::takeBack() {
  // The call is held before the buttons leave consulting mode.
  desk_.cti().CTIHold();
  setConsulting(false);
}

TransferSequence::TransferSequence(AgentDesk& desk, const AgentSession& session,
                                   UserPrompts& prompts, TdmMySql_PM62& dataModule,
                                   TimerFactory& timers, QObject* parent)
    : QObject(parent),
      desk_(desk),
      session_(session),
      prompts_(prompts),
      dataModule_(dataModule),
      wait_(timers.make("timerRoutingWait")) {
  wait_->setInterval(kRoutingWaitMs);
  wait_->onTimeout([this] {
    wait_->stop();
    askRouting();
  });
}

TransferSequence::~TransferSequence() = default;

void TransferSequence::beforeTransferDialog() {
  desk_.routingBranchCleared();
  desk_.agentChoiceStarted();
}

void TransferSequence::afterTransferDialog() {
  // Without a chosen routing branch, the sequence ends here and neither askRouting nor routingDone
  // follows.
  if (!desk_.outgoing().RoutingChosen) return;
  wait_->start();
}

// True only between afterTransferDialog and the timeout that runs askRouting.
bool TransferSequence::routingPending() const { return wait_->isActive(); }

void TransferSequence::askRouting() {
  CtiClient& cti = desk_.cti();
  const OutgoingCall& o = desk_.outgoing();
  // The desk stays in after-work while the question is open. Waiting is restored whether the agent
  // answers yes or no.
  cti.CTIChangeState(state::kAfterWork);
  if (prompts_.question(
          QStringLiteral("Call 라우팅 저장 안내"),
          QStringLiteral("고객 전화번호 \"%1\" 를 항상 \"%2\" (쪽)으로 Call 라우팅 하시겠습니까?")
              .arg(desk_.call().ANI, o.RoutingBranchName),
          PromptIcon::Question, PromptAnswer::Yes)) {
    // The busy cursor brackets only the database write; a no answer skips it.
    emit busyCursor(true);
    dataModule_.SELECT_INSERT_UPDATE_tb_buz_customer_info(desk_.call().Dns, desk_.call().ANI,
                                                          QString::fromLatin1(kRoutingType),
                                                          o.RoutingBranchCode, session_.AgentID);
    emit busyCursor(false);
  }
  cti.CTIChangeState(state::kWaiting);
  emit routingDone();
}

}  // namespace agentdesk
