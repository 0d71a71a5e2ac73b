/*
 * Carries outgoing calls from every entry point (the make-call button and hotkey, the organisation
 * chart, dial requests from other programs or threads, and redial) to the CTI client. Most go
 * through Agent_MakeCall_PM62, which takes a waiting agent out of waiting, runs the chosen dialog
 * through frontEnds_, puts the agent back if the dialog is declined, and then lets placeCall check
 * the state and dial. Chosen numbers and caller ID reach the desk's outgoing record and the CTI
 * client before dialOut reads them, and the last caller ID tried is stored under LAST_TRY_CID.
 * frontEnds_ may be null, and each use checks for it.
 */
#include "agentdesk/core/make_call.h"

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "common/config_keys.h"
#include "common/text_helpers.h"

namespace agentdesk {
namespace {

constexpr int kMakeCallMode = 4;  // iMode of every call the desktop places
constexpr int kRecordOn = 1;
constexpr int kOutboundType = 3;

}  // namespace

MakeCallSequence::MakeCallSequence(AgentDesk& desk, AgentSession& session, DeskLog& log,
                                   UserPrompts& prompts)
    : desk_(desk), session_(session), log_(log), prompts_(prompts) {}

void MakeCallSequence::log(const QString& text) { log_.AddLog(text); }

// Returns whether a call was placed and accepted by the CTI client; number only goes to
// outgoingShown, while the dialled number comes from the desk's outgoing record.
bool MakeCallSequence::Agent_MakeCall_PM62(const QString& number, int kind) {
  desk_.outgoingShown(number);
  bool leftWaiting = false;
  // leftWaiting records this change so a declined dialog can restore the waiting state.
  if (desk_.agentState() == state::kWaiting) {
    emit desk_.stateCaptionChanged(QStringLiteral("상태변경중..."));
    desk_.cti().CTIChangeState(18);
    leftWaiting = true;
  }
  bool accepted = true;
  switch (static_cast<MakeCallKind>(kind)) {
    case MakeCallKind::Dialog:
      accepted = frontEnds_ != nullptr && frontEnds_->runMakeCallDialog();
      break;
    case MakeCallKind::Extension:
      accepted = frontEnds_ != nullptr && frontEnds_->runExtensionCallDialog();
      break;
    // Click-to-dial only shows its window and places no call here, so this returns false.
    case MakeCallKind::ClickToDial:
      if (frontEnds_ != nullptr) frontEnds_->showClickToDial();
      return false;
    // Direct and any other kind skip the dialogs and go straight to placing the call.
    default:
      break;
  }
  if (!accepted) {
    if (leftWaiting) {
      emit desk_.stateCaptionChanged(QStringLiteral("상태변경중..."));
      desk_.cti().CTIChangeState(state::kWaiting);
    }
    return false;
  }
  return placeCall();
}

bool MakeCallSequence::placeCall() {
  const int current = desk_.agentState();
  if (!MayPlaceCall(current)) {
    prompts_.warning(QStringLiteral("상태 오류"),
                     QStringLiteral("현재 전화를 걸수 없는 상태입니다!123!"));
    return false;
  }
  const OutgoingCall& o = desk_.outgoing();
  const CtiClient& cti = desk_.cti();
  // A CTI result of 1 or more counts as accepted.
  const bool accepted = dialOut() >= 1;
  // The dial information is shown whether or not the call was accepted.
  if (session_.DialInfoView && frontEnds_ != nullptr) {
    frontEnds_->showDialInfo(desk_.isHistoryAreaOpen(),
                             QStringLiteral("전화걸기 정보 >> 수신번호: %1, 발신번호: %2")
                                 .arg(o.DialDisplayNumber, cti.outboundCid()),
                             o.DialDisplayNumber, cti.outboundCid());
  }
  if (accepted) desk_.dialAccepted();
  if (frontEnds_ != nullptr) frontEnds_->processPendingEvents();
  return accepted;
}

int MakeCallSequence::dialOut() {
  CtiClient& cti = desk_.cti();
  // The stored outbound caller ID is set before every call, which is placed with fixed mode,
  // record and type values.
  cti.CTISetCallerID(cti.outboundCid());
  return cti.CTIMakecall(desk_.outgoing().DialNumber, kMakeCallMode, kRecordOn, kOutboundType);
}

void MakeCallSequence::makeCallButton() {
  if (desk_.refusedWhileRecovering()) return;
  // Stopped before any check, so even a refused click cancels the auto-wait.
  desk_.timer("timeAutoWait").stop();
  const OutgoingCall& o = desk_.outgoing();
  const char* refused = nullptr;
  // These states refuse the click with only a log line, no prompt.
  switch (desk_.agentState()) {
    case 16:
      refused = "상담 기록 중... 전화 걸기 안됨: ";
      break;
    case 24:
      refused = "전화 거는 중... 전화 걸기 안됨: ";
      break;
    case state::kDialled:
      refused = "전화 거는 중 (0505)... 전화 걸기 안됨: ";
      break;
    case 25:
      refused = "녹취 청취 중 ... 전화 걸기 안됨: ";
      break;
    default:
      break;
  }
  if (refused != nullptr) {
    log(QString::fromUtf8(refused) + o.LastDialledNumber);
    return;
  }
  log(QStringLiteral("전화걸기: ") + o.LastDialledNumber);
  // The last caller ID tried is read back from settings and handed to the desk before any dialog
  // opens.
  desk_.callerIdPreset(ReadText(reg::LAST_TRY_CID));
  desk_.dialStarted();
  // C2D sessions get the click-to-dial window instead of the make-call dialog.
  Agent_MakeCall_PM62(o.LastDialledNumber, static_cast<int>(session_.C2D ? MakeCallKind::ClickToDial
                                                                         : MakeCallKind::Dialog));
}

void MakeCallSequence::organisationChart() {
  if (desk_.refusedWhileRecovering()) return;
  desk_.agentChoiceStarted();
  Agent_MakeCall_PM62(desk_.outgoing().DialDisplayNumber,
                      static_cast<int>(MakeCallKind::Extension));
}

void MakeCallSequence::makeCallHotkey() {
  // Ignored while the make-call dialog is open, so the hotkey cannot open a second one.
  if (frontEnds_ != nullptr && frontEnds_->makeCallDialogOpen()) return;
  makeCallButton();
}

QString MakeCallSequence::dialRequestRefusal(const MessageArgs& args) const {
  return DialRequestRefusal(args.dialNumber, args.outboundCID, session_.CompanyID);
}

bool MakeCallSequence::refuseDialRequest(const MessageArgs& args) {
  const QString refusal = dialRequestRefusal(args);
  // An empty refusal lets the request proceed.
  if (refusal.isEmpty()) return false;
  log(QStringLiteral("전화걸기 요청 거부: %1 (발신번호: %2) %3")
          .arg(EscapedText(args.dialNumber), EscapedText(args.outboundCID), refusal));
  return true;
}

bool MakeCallSequence::dialFromCrm(const MessageArgs& args) {
  if (refuseDialRequest(args)) return false;
  // Only the digits of the requested caller ID go to the CTI client, while the text as given is
  // stored as last tried.
  desk_.cti().setOutboundCid(OnlyNumber(args.outboundCID));
  // The CRM path masks the shown number according to NumberMarking; the thread path below shows it
  // unmasked.
  const QString shown = DialRequestDisplay(args.dialNumber, session_.NumberMarking);
  desk_.dialRequested(args.dialNumber, shown);
  WriteText(reg::LAST_TRY_CID, args.outboundCID);
  // Without a caller ID the agent picks one in the make-call dialog.
  return Agent_MakeCall_PM62(
      shown,
      static_cast<int>(args.outboundCID.isEmpty() ? MakeCallKind::Dialog : MakeCallKind::Direct));
}

bool MakeCallSequence::dialFromThread(const MessageArgs& args) {
  if (refuseDialRequest(args)) return false;
  desk_.cti().setOutboundCid(OnlyNumber(args.outboundCID));
  desk_.dialRequested(args.dialNumber, args.dialNumber);
  WriteText(reg::LAST_TRY_CID, args.outboundCID);
  // Without a caller ID the agent picks one in the make-call dialog.
  return Agent_MakeCall_PM62(
      args.dialNumber,
      static_cast<int>(args.outboundCID.isEmpty() ? MakeCallKind::Dialog : MakeCallKind::Direct));
}

void MakeCallSequence::acceptDial(const QString& display, const QString& dialNumber,
                                  const QString& cidDigits, const QString& cidAsShown) {
  // The desk gets the chosen numbers, the CTI client the digit-only caller ID, and settings the
  // caller ID as typed.
  desk_.dialChosen(display, dialNumber);
  desk_.cti().setOutboundCid(cidDigits);
  WriteText(reg::LAST_TRY_CID, cidAsShown);
}

bool MakeCallSequence::checkAndAccept(const QString& display, const QString& dialNumber,
                                      const QString& cidText, bool* clearCid) {
  const DialInputCheck check = CheckDialInput(display, cidText, session_.CompanyID);
  *clearCid = check.clearCid;
  if (!check.ok) {
    prompts_.warning(check.title, check.message);
    return false;
  }
  acceptDial(display, dialNumber, check.cidDigits, cidText);
  return true;
}

bool MakeCallSequence::redial(const QString& number, const QString& cidText, bool* clearCid) {
  const DialInputCheck check = CheckDialInput(number, cidText, session_.CompanyID);
  *clearCid = check.clearCid;
  if (!check.ok) {
    prompts_.warning(check.title, check.message);
    return false;
  }
  // A state that may not start a call returns false without a warning, unlike a failed input
  // check.
  if (!MayStartCall(desk_.agentState())) return false;
  acceptDial(number, number, check.cidDigits, cidText);
  // Dials at once, bypassing the dialogs and placeCall, so dialAccepted is not called and the CTI
  // result does not change the return value.
  dialOut();
  return true;
}

}  // namespace agentdesk
