#include "agentdesk/core/agent_desk.h"

#include <QTimer>

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/ring_popup_rules.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "common/clock.h"
#include "common/text_helpers.h"

namespace agentdesk {
namespace {

constexpr const char* kAutoAnswer = "timerAutoAnswer";
constexpr const char* kRinging = "timerRinging";
constexpr const char* kAutoChangeState = "timerAutoChangeState";
constexpr const char* kAutoWait = "timeAutoWait";
constexpr const char* kAutoLogin = "timerAuto_Login";
constexpr const char* kManualState = "timeManual_State";
constexpr const char* kMonitor = "timerMonitor";

}  // namespace

AgentDesk::AgentDesk(CtiControl& control, AgentSession& session, const TMyCollection& services,
                     DeskLog& deskLog, UserPrompts& prompts, TimerFactory& timers, QObject* parent)
    : QObject(parent),
      session_(session),
      services_(services),
      control_(control),
      log_(deskLog),
      prompts_(prompts),
      cti_(control, session, deskLog, prompts),
      timerAutoAnswer_(timers.make(kAutoAnswer)),
      timerRinging_(timers.make(kRinging)),
      timerAutoChangeState_(timers.make(kAutoChangeState)),
      timeAutoWait_(timers.make(kAutoWait)),
      timerAuto_Login_(timers.make(kAutoLogin)),
      timeManual_State_(timers.make(kManualState)),
      timerMonitor_(timers.make(kMonitor)),
      recovery_(timers) {
  cti_.setStateSource([this] { return agentState_; });
  cti_.setSideEffects(this);
  control_.setEvents(this);

  timerAutoAnswer_->onTimeout([this] {
    timerAutoAnswer_->stop();
    timerRinging_->stop();
    ringing_ = false;
    emit blinkChanged();  // the queue panel drops the ringing blink now, not at the next poll
    log(QStringLiteral("Auto CTIAnswer Timer....."));
    if (agentState_ == state::kRinging) {
      log(QStringLiteral("Auto CTIAnswer Timer.....Continue"));
      cti_.CTIAnswer();
      setPanel(CallPanel::CallControl);
    }
    log(QStringLiteral("Auto CTIAnswer Timer.....END"));
  });
  timerRinging_->onTimeout([this] {
    blinkPhase_ = !blinkPhase_;
    emit blinkChanged();
  });
  timerAutoChangeState_->onTimeout([this] {
    timerAutoChangeState_->stop();
    cti_.CTIChangeState(restoreState_);
  });
  timeAutoWait_->onTimeout([this] {
    timeAutoWait_->stop();
    if (session_.WorkState) {
      log(QStringLiteral("타임어... 업무처리!!!"));
      mWorkClick();
    } else {
      log(QStringLiteral("타임어... 상담대기!!!"));
      mWaitCallClick();
    }
  });
  timerAuto_Login_->onTimeout([this] {
    timerAuto_Login_->stop();
    FunInit();
    onInitializeEvent();
  });
  connect(&recovery_, &NetworkRecovery::attemptDue, this, &AgentDesk::recoveryAttempt);
  connect(&recovery_, &NetworkRecovery::countdown, this, &AgentDesk::showRecoveryCountdown);
  timeManual_State_->onTimeout([this] {
    timeManual_State_->stop();
    if (callKind_ == CallKind::PickingUp) cti_.CTIChangeState(state::kAfterWork);
  });
  FunInit();
}

AgentDesk::~AgentDesk() { control_.setEvents(nullptr); }

DeskTimer& AgentDesk::timer(const char* name) {
  const std::unique_ptr<DeskTimer>* all[] = {
      &timerAutoAnswer_, &timerRinging_,     &timerAutoChangeState_, &timeAutoWait_,
      &timerAuto_Login_, &timeManual_State_, &timerMonitor_};
  const char* names[] = {kAutoAnswer, kRinging,     kAutoChangeState, kAutoWait,
                         kAutoLogin,  kManualState, kMonitor};
  for (size_t i = 0; i < std::size(names); ++i) {
    if (std::strcmp(names[i], name) == 0) return **all[i];
  }
  throw std::invalid_argument(std::string("no desk timer named ") + name);
}

void AgentDesk::log(const QString& text) { log_.AddLog(text); }

void AgentDesk::later(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }

void AgentDesk::FunInit() {
  cti_.connectionReset();
  agentState_ = state::kNone;
  restoreState_ = state::kNone;
  restoreAtFirstState_ = false;
  if (!agentOptionsLoaded_) {
    // The starting values until the login reads the agent's row. A reconnect keeps what
    // the login read: an agent without auto-answer must not start answering by itself.
    session_.CallerIDPrefixUse = false;
    session_.CallerIDPrefix = QStringLiteral("02");
    session_.AutoAnswer = true;
    session_.AutoAnswerSeconds = 1;
    session_.NumberMarking = false;
  }
  timerMonitor_->start(1000);
  timerAutoAnswer_->stop();
  timerAutoAnswer_->setInterval(1000);
  timerRinging_->stop();
  timerRinging_->setInterval(500);
  timerAutoChangeState_->stop();
  timerAutoChangeState_->setInterval(1000);
  muted_ = false;
  held_ = false;
  blinkPhase_ = false;
  ringing_ = false;
  queueWindowRequested_ = false;
  // The buttons show the cleared flags (a reconnect during a held or muted call).
  emit muteHoldChanged(muted_, held_);
  emit blinkChanged();
}

// ---- connection events ----------------------------------------------------------------

void AgentDesk::onInitializeEvent() {
  log(QStringLiteral("onInitializeEvent!!!!"));
  cti_.CTIConnect();
  if (cti_.CTILogin() < 1) {
    emit quitRequested();  // its message box has been shown
    return;
  }
  log(QStringLiteral("CTI 서버와 전화연결 시도중입니다!!!!"));
}

void AgentDesk::onRemoteConnected() {
  cti_.remoteConnected();
  log(QStringLiteral("onRemoteConnected!!!!"));
  // Back after a loss with a state chosen: log in again; OnLoginOk restores the state.
  if (restoreState_ != state::kNone && cti_.CTILogin() > 0) {
    log(QStringLiteral("CTI 서버와 전화연결 시도중입니다"));
  }
}

void AgentDesk::onRemoteClosed() {
  log(QStringLiteral("onRemoteClosed!!!!"));
  if (!cti_.isPhoneConnected() || cti_.isNetworkFaultShown()) return;
  cti_.connectionLost();
  if (session_.AutoRecover) {
    startRecovery();
    return;
  }
  emit messagePanelChanged(QStringLiteral("네트워크 장애가 발생하였습니다!!!"), false);
  control_.setVisible(false);
  emit controlHidden();
  later([this] {
    prompts_.warning(QStringLiteral("네트워크 장애"),
                     QStringLiteral("네트워크 장애가 발생하였습니다!!! \r\n\r\n\r\n꼭!!! 전화기를 "
                                    "끊어주시고\r\n\r\n(전화기가 통화중일때 상담원 프로그램 "
                                    "로그인시 오류발생),\r\n\r\n상담원 프로그램을 종료 후 다시 "
                                    "실행해 주십시요!!! \r\n\r\n"));
    emit closeRequested();
  });
}

// ---- recovery after a network fault ------------------------------------------------------

namespace {

// The server's refusal of a login because the extension's phone is in a call.
constexpr int kExtensionBusy = -5;
// The server's refusal of a login because the agent is logged in on another connection.
constexpr int kAlreadyLoggedIn = -4;
// How long a server may keep the agent's previous connection when the link went silent
// rather than closed: it lets a client go after 179 s without traffic.
constexpr int kServerHoldSeconds = 180;

// A code the server answered with (its table runs from -1 to -99), not one of the
// control's own failures to reach it.
bool ServerRefused(int code) { return code <= -1 && code >= -99; }

}  // namespace

void AgentDesk::startRecovery() {
  // The state to bring back: the last waiting or break state, as the reconnect timer
  // restores it. The attempts' resets clear that one, so it is kept apart.
  recoverState_ = restoreState_;
  // Nothing is known of the agent on the server until the login: the local command
  // server answers its programs "01" meanwhile.
  agentState_ = state::kNone;
  log(QStringLiteral("네트워크 장애 - 자동 재접속 시작 (복원할 상태: %1)").arg(recoverState_));
  emit serverLinkChanged(false);
  recovery_.start();
}

void AgentDesk::showRecoveryCountdown(int secondsLeft, bool phoneBusy) {
  emit messagePanelChanged(
      phoneBusy ? QStringLiteral("통화 종료 후 자동 재접속")
                : QStringLiteral("네트워크 장애 - 재접속 중 (%1초)").arg(secondsLeft),
      true);
}

void AgentDesk::recoveryAttempt(int attempt) {
  log(QStringLiteral("재접속 시도 (%1번째)").arg(attempt));
  emit messagePanelChanged(QStringLiteral("네트워크 장애 - 재접속 중"), true);
  // As the reconnect timer does: the flags and timers start afresh, then connect and log
  // in, without the boxes of a first login.
  FunInit();
  log(QStringLiteral("onInitializeEvent!!!!"));
  const int answer = cti_.reconnectAndLogin();
  if (answer > 0) {
    log(QStringLiteral("CTI 서버와 전화연결 시도중입니다!!!!"));
    // OnLoginOk ends the recovery; without it the next attempt comes on schedule.
    recovery_.attemptFailed();
  } else if (answer == kExtensionBusy) {
    waitForPhone(QStringLiteral("재접속"));
  } else if (answer == kAlreadyLoggedIn && recovery_.secondsWaited() < kServerHoldSeconds) {
    // Most likely our own connection from before the drop, which the server has not
    // noticed is gone; another desktop's login ends the recovery once that time is up.
    log(QStringLiteral("재접속 - 이전 접속이 서버에 남아 있음, 다음 시도까지 대기"));
    recovery_.attemptFailed();
  } else if (ServerRefused(answer)) {
    endRecoveryRefused(answer);
  } else {
    log(QStringLiteral("재접속 실패 - 다음 시도까지 대기"));
    recovery_.attemptFailed();
  }
}

void AgentDesk::waitForPhone(const QString& logPrefix) {
  log(logPrefix + QStringLiteral(" - 전화기가 통화중, %1초 후 다시 시도")
                      .arg(NetworkRecovery::kBusyPhoneSeconds));
  recovery_.phoneBusy();
}

void AgentDesk::endRecovery() {
  recovery_.stop();
  recoverState_ = state::kNone;
  emit serverLinkChanged(true);
}

void AgentDesk::endRecoveryRefused(int code) {
  recovery_.stop();
  recoverState_ = state::kNone;
  const QString text = CtiClient::LoginFailureText(code);
  log(text);
  later([this, text] {
    prompts_.warning(QStringLiteral("로그인 실패"), text);
    emit quitRequested();
  });
}

bool AgentDesk::refusedWhileRecovering() {
  if (!recovery_.active()) return false;
  log(QStringLiteral("재접속 중 - 요청을 보내지 않음"));
  showRecoveryCountdown(recovery_.secondsLeft(), recovery_.waitingForPhone());
  return true;
}

// ---- RPC events -------------------------------------------------------------------------

void AgentDesk::onRPCEvent(const QString& name) {
  if (name == QLatin1String("OnLoginOk")) {
    handleLoginOk();
  } else if (name == QLatin1String("OnLoginFail")) {
    handleLoginFail();
  } else if (name == QLatin1String("OnRing")) {
    handleRing();
  } else if (name == QLatin1String("OnHangup")) {
    handleHangup();
  } else if (name == QLatin1String("OnChangeState")) {
    handleChangeState();
  } else if (name == QLatin1String("OnLbsResp")) {
    handleLbsResp();
  } else {
    log(QStringLiteral("[EVENT]기타:::!!!!") + name);
  }
}

void AgentDesk::handleLoginOk() {
  log(QStringLiteral("[EVENT]CTI 서버 로그인 성공 - 상담 전화기 연결됨!!!!"));
  cti_.phoneConnected();
  if (recovery_.active()) {
    log(QStringLiteral("재접속 완료 (%1번째 시도)").arg(recovery_.attempts()));
    restoreState_ = recoverState_;
    endRecovery();
    // The agent has been away long enough: the state is asked for as soon as the server
    // has told the login's own state, not a second after the login.
    if (restoreState_ != state::kNone) restoreAtFirstState_ = true;
  } else if (restoreState_ != state::kNone) {
    timerAutoChangeState_->start();
  }
  emit messagePanelChanged(QString(), false);
}

void AgentDesk::handleLoginFail() {
  cti_.phoneLost();
  if (recovery_.active()) {
    const int code = control_.GetEventParamString(QStringLiteral("iErrorCode")).toInt();
    if (code == kExtensionBusy) {
      waitForPhone(QStringLiteral("[EVENT]재접속"));
      return;
    }
    endRecovery();
  }
  emit messagePanelChanged(QStringLiteral("전화기와 연결 실패!! 다시 로그인해주세요!"), true);
  emit queuePanelLines({QStringLiteral("  폰 연결 끊김(안됨)!!"), QStringLiteral("  다시 로그인 "),
                        QStringLiteral("  해주세요!!!!!")});
  log(QStringLiteral("[EVENT]CTI 서버 로그인 실패 - 상담 전화기 연결실패!!!!"));
  const QString text = QStringLiteral(
      " 사용하시는 전화기(내선번호)가 통화중이라 \r\n\r\nCTI 서버 로그인이 실패되었습니다!!!! "
      "\r\n\r\n전화기가 정상인지 확인해주시고, \r\n\r\nOrvanta 상담원 프로그램을 다시 실행해 "
      "주십시요!!!! ");
  log(text);
  later([this, text] {
    prompts_.warning(QStringLiteral("CTI 서버 로그인 실패"), text);
    emit closeRequested();
  });
}

void AgentDesk::handleChangeState() {
  const QString text = control_.GetEventParamString(QStringLiteral("strStateCode"));
  log(QStringLiteral("[EVENT]상담원 상태 변경!!!![ ") + text + QStringLiteral("]"));
  const int s = StateCodeOf(text);
  agentState_ = s;
  if (restoreAtFirstState_ && (s == 1 || s == 2)) {
    restoreAtFirstState_ = false;
    timerAutoChangeState_->start(0);  // FunInit sets its second again for the next time
  }
  if (s != state::kRinging) lastNonRingingState_ = s;
  InputControlValidation();
  emit stateCaptionChanged(CTIStateCodeToString(s));
  emit stateLookChanged(s);
  const QString code = QString::number(s);
  if (s == 0 || (s >= 4 && s <= 7)) {
    timeManual_State_->stop();
    log(QStringLiteral("[EVENT]전화왔어요-이벤트...>>") + code);
  } else if (s == 1 || s == 2) {
    log(QStringLiteral("[EVENT]상담원 상태 변경(login/idle)!!!!") + code);
  } else if (s == state::kWaiting) {
    restoreState_ = state::kWaiting;
    timeManual_State_->start(1000);
    queueWindowShut_ = false;
  } else if (s == 8 || s == 21) {
    log(QStringLiteral("[EVENT]전화 관련...>>") + code);
  } else if (s >= 11 && s <= 18) {
    queueWindowShut_ = false;
    restoreState_ = s;
    log(QStringLiteral("[EVENT]상담원 상태 변경!!!!(상태)") + code);
  } else if (s >= 22 && s <= 24) {
    log(QStringLiteral("[EVENT]onRPCEvent::Outbound 통화중!!!!") + code);
    callEnded_ = false;
  } else if (s == 25) {
    log(QStringLiteral("[EVENT]CTI 서버 메시지 - 녹취 청취!!!!"));
  } else if (s == state::kPhoneLost) {
    log(QStringLiteral("[EVENT]CTI 서버 메시지 - 상담 전화기 연결 끊김!!!!"));
  }
  if (s == state::kLoggedOut || s == state::kPhoneLost) {
    timeAutoWait_->stop();
    timerAuto_Login_->start(2000);
    emit messagePanelChanged(QStringLiteral("전화기와 연결이 끊어졌습니다. 잠시만 기다려주세요!"),
                             true);
  }
}

void AgentDesk::InputControlValidation() {
  const int s = agentState_;
  const CallPanel panel = LookOfState(s).panel;
  if (panel == CallPanel::Unchanged) {
    log(QStringLiteral("전화걸기1...") + QString::number(s));
    return;
  }
  setPanel(panel);
}

void AgentDesk::setPanel(CallPanel panel) { emit panelChanged(panel); }

void AgentDesk::pickUpAccepted() {
  pickUpPending_ = true;
  callKind_ = CallKind::PickingUp;
}

void AgentDesk::pickUpRefused() {
  pickUpPending_ = false;
  queueWindowRequested();
}

void AgentDesk::queueWindowRequested() {
  queueWindowRequested_ = true;
  queueWindowShut_ = false;
}

void AgentDesk::queueWindowClosed(bool byAgent) {
  queueWindowRequested_ = false;
  if (byAgent) queueWindowShut_ = true;
}

void AgentDesk::callDialogClosed() {
  if (!historyAreaOpen_) callKind_ = CallKind::None;
}

void AgentDesk::historyAreaToggled(bool open) {
  historyAreaOpen_ = open;
  callKind_ = open ? CallKind::Dialling : CallKind::None;
}

// The desktop's own "dialling" value lasts until the server reports the call's state. It
// is set only for a dial the server took: after a refusal the server keeps the agent
// where it was, and 33 would refuse every later dial until the agent picked a state by
// hand. A state report of a lost phone that came in meanwhile stays: its guards must hold.
void AgentDesk::dialAccepted() {
  if (!IsPhoneDown(agentState_)) agentState_ = state::kDialled;
}

namespace {

// The service fields of a call, from the login's service list or a reload.
void FillService(CurrentCall& call, const QString& serviceNo, const QString& name,
                 const QString& guidance, const QString& dns, const QString& dbRoutingYN,
                 const QString& cidServer) {
  call.ServiceNo = serviceNo;
  call.ServiceName = name;
  call.Guidance = guidance;
  call.Dns = dns;
  call.DBRoutingYN = dbRoutingYN;
  call.CIDServer = cidServer;
}

}  // namespace

void AgentDesk::serviceReloaded(const ServiceLookup& service) {
  FillService(call_, service.serviceNo, service.name, service.guidance, service.queueExten,
              service.dbRoutingYN, service.cidServer);
}

void AgentDesk::popupOpening() {
  call_.PopupLinkPos = static_cast<int>(call_.Apple_Link.indexOf(QLatin1Char('1'))) + 1;
}

void AgentDesk::outgoingShown(const QString& display) { outgoing_.DialDisplayNumber = display; }

void AgentDesk::numberChosen(const QString& display, const QString& number) {
  outgoing_.DialDisplayNumber = display;
  outgoing_.DialNumber = number;
}

void AgentDesk::dialChosen(const QString& display, const QString& number) {
  numberChosen(display, number);
  outgoing_.LastDialledNumber = display;
  outgoing_.PresetCID.clear();
}

void AgentDesk::dialRequested(const QString& number, const QString& shown) {
  outgoing_.DialNumber = number;
  outgoing_.LastDialledNumber = shown;
}

void AgentDesk::callerIdPreset(const QString& cid) { outgoing_.PresetCID = cid; }

void AgentDesk::callBackPlanned(const QString& number, const QString& presetCid) {
  outgoing_.DialNumber = number;
  outgoing_.PresetCID = presetCid;
}

void AgentDesk::routingBranchChosen(const QString& name, int code) {
  outgoing_.RoutingChosen = true;
  outgoing_.RoutingBranchName = name;
  outgoing_.RoutingBranchCode = code;
}

void AgentDesk::routingBranchCleared() { outgoing_.RoutingChosen = false; }

void AgentDesk::handleRing() {
  log(QStringLiteral("[EVENT]전화가 왔습니다!!!!"));
  callKind_ = CallKind::None;
  timeAutoWait_->stop();
  const QString callId = control_.GetEventParamString(QStringLiteral("strCallID"));
  const QString userData = control_.GetEventParamString(QStringLiteral("strUserData"));
  const CallData data = Divide_CallData(userData);
  log(QStringLiteral("CallID: %1, ANI: %2, DNIS: %3, UserData: %4")
          .arg(callId, data.ANI, data.DNIS, userData));

  if (session_.AutoAnswer && lastNonRingingState_ == state::kWaiting) {
    log(QStringLiteral("[EVENT]OnRing timerAutoAnswer / timerRinging Timer..!!!!"));
    timerAutoAnswer_->start(session_.AutoAnswerSeconds * 1000);
    timerRinging_->setInterval(500);
  } else {
    log(QStringLiteral("[EVENT]OnRing timerRinging Timer..!!!!"));
    timerRinging_->setInterval(1000);
  }
  timerRinging_->start();
  ringing_ = true;

  call_ = CurrentCall{};
  call_.UserData = userData;
  call_.CustomerClassCode = data.CustomerClassCode;
  call_.ServiceIndex = services_.IndexOfDnisNo(data.DNIS);
  if (call_.ServiceIndex >= 0) {
    const TMyCollectionItem& s = services_.item(call_.ServiceIndex);
    log(QStringLiteral("Dns: %1, DnisNo: %2, ServiceNo: %3, ServiceName: %4, CIDServer: %5, "
                       "DBRoutingYN: %6, Guidance: %7")
            .arg(s.Dns, s.DnisNo, s.ServiceNo, s.ServiceName, s.CIDServer, s.DBRoutingYN,
                 s.Guidance));
    FillService(call_, s.ServiceNo, s.ServiceName, s.Guidance, s.Dns, s.DBRoutingYN, s.CIDServer);
    call_.Apple_Link = s.Apple_Link;
  }
  call_.CallID = callId;
  call_.ANI = data.ANI;
  call_.DNIS = data.DNIS;

  ++ringCount_;
  mapShown_ = false;
  const bool popup = !callId.isEmpty() && session_.CallPopup;
  if (popup) popupOpening();
  // The records, the popup and the reads run from the event loop once this handler has
  // returned: the server waits for the event's answer, and they may be slow or show a box.
  later([this, call = call_, ring = ringCount_, popup] { deliverRing(call, ring, popup); });
  log(QStringLiteral("[EVENT]OnRing 끝..!!!!"));
  queueWindowShut_ = false;
}

void AgentDesk::deliverRing(const CurrentCall& call, quint64 ring, bool popup) {
  const bool record = session_.PersonCallServer && crm_->forwardsLocation(call);
  if (session_.PersonCallServer) crm_->forwardRing(call);
  bool shown = false;
  if (popup) {
    log(QStringLiteral("[EVENT]Popup 시작..!!!!"));
    // A call that ended before its popup opened gets none where the call's end closes
    // the popup.
    if (endedRing_ != ring || !session_.CallPopupAutoClose) {
      if (call.PopupLinkPos > 0) {
        popupMap_ = LoadMapSettings();
        mapAutoClose_ = popupMap_.autoClose;
      }
      shown = windows_->showRingPopup(call);
      if (!shown) log(QStringLiteral("[EVENT]Popup CREATE ERROR..!!!!"));
    }
    if (call.Apple_Link.size() > 1 && call.Apple_Link.at(1) == QLatin1Char('1') &&
        call.ANI.startsWith(QLatin1String("01"))) {
      crm_->startLocationPush(call);
    }
    log(QStringLiteral("[EVENT]Popup 끝..!!!!"));
  }
  // The reads are for the current call; a later ring has its own.
  if (ring == ringCount_) lookUpRing(shown, record);
}

void AgentDesk::lookUpPopup() {
  if (call_.PopupLinkPos > 0) popupMap_ = LoadMapSettings();
  lookUpRing(true, false);
}

void AgentDesk::lookUpRing(bool popup, bool record) {
  RingLookupRequest request;
  request.ring = ringCount_;
  request.forPopup = popup;
  request.forRecord = record;
  request.settings = DialogDbSettings(session_);
  request.replica = ReadReplicaSettings::of(session_);
  request.companyId = session_.CompanyID;
  request.callId = call_.CallID;
  // An empty or withheld number has no history: its digits are empty.
  request.customer = OnlyNumber(call_.ANI);
  request.todaysCalls = popup && !request.customer.isEmpty();
  if (request.todaysCalls) {
    const BusinessDay day = BusinessDayOf((clock_ != nullptr ? *clock_ : SystemClock()).now());
    request.dayStart = day.start;
    request.dayEnd = day.end;
  }
  request.location = record || (popup && call_.PopupLinkPos > 0);
  if (!request.todaysCalls && !request.location) return;
  if (lookups_ == nullptr) {
    RingLookupResult nothing;
    nothing.request = request;
    ringResultArrived(nothing);
    return;
  }
  lookups_->post(request, this,
                 [this](const RingLookupResult& result) { ringResultArrived(result); });
}

void AgentDesk::ringResultArrived(const RingLookupResult& result) {
  // A later ring has replaced the call: its popup and record are not this result's.
  if (result.request.ring != ringCount_) return;
  // The popup's map: started when the call's service shows one and the lookup found where
  // the caller is.
  if (result.request.forPopup && call_.PopupLinkPos > 0 && result.locationRead &&
      result.locationFound) {
    mapShown_ = true;
    windows_->startMapWindow(
        LocviewArgument(result.location.longitude, result.location.latitude, popupMap_.level));
  }
  if (result.request.forRecord) {
    crm_->forwardLocationRecord(call_, result.locationFound ? result.locationRecord : QString());
  }
  emit ringLookedUp(RingDataOf(result));
}

void AgentDesk::handleHangup() {
  log(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!"));
  emit queuePanelCleared();
  timerAutoAnswer_->stop();
  timerRinging_->stop();
  ringing_ = false;
  queueWindowShut_ = false;
  markCallEnded();
  if (locationPending_) {
    crm_->sendLocationResult(QStringLiteral("02"));
    locationPending_ = false;
  }
  Hangup_fun();
}

void AgentDesk::Hangup_fun() {
  if (session_.DialInfoViewExit && !windows_->closeDialInfoWindows()) {
    log(QStringLiteral("팝업창 닫기 오류....."));
    return;
  }
  if (session_.CallPopupAutoClose) {
    const int closed = windows_->closeRingPopup();
    if (closed > 0) log(QStringLiteral("팝업창 닫기....."));
    if (closed < 0) {
      log(QStringLiteral("팝업창 닫기 오류.....ERROR"));
      return;
    }
  }
  callKind_ = CallKind::None;
  if (session_.AutoWait) {
    cti_.CTIChangeState(state::kAfterWork);
    if (!session_.WorkState) {
      log(QStringLiteral("전화 끊고, 자동 대기상태 timer 작동!!!!"));
      timeAutoWait_->start(session_.AutoWaitSeconds * 1000);
    }
  }
  if (session_.C2D && session_.C2DAutoCall && session_.C2DRunning) windows_->continueClickToDial();
  if (mapAutoClose_ && mapShown_) windows_->endMapWindows();
}

void AgentDesk::handleLbsResp() {
  const QString code = control_.GetEventParamString(QStringLiteral("strReturnCode"));
  crm_->sendLocationResult(code == QLatin1String("1") ? QStringLiteral("01")
                                                      : QStringLiteral("00"));
  locationPending_ = false;
  cti_.CTIAgentLbcPlay();
}

// ---- requests of the agent ------------------------------------------------------------

namespace {
const QString kRecovering = QStringLiteral("재접속 중");
}

AgentDesk::Outcome AgentDesk::requestState(int code, const char* alreadyCaption,
                                           const char* refusedLine) {
  if (refusedWhileRecovering()) return Outcome::refused(kRecovering);
  timeAutoWait_->stop();
  if (code == state::kWaiting) callKind_ = CallKind::ManualWait;
  if (IsPhoneDown(agentState_)) {
    log(QString::fromUtf8(refusedLine));
    return Outcome::refused(QStringLiteral("전화기가 연결되지 않음 (상태 %1)").arg(agentState_));
  }
  if (agentState_ == code) {
    emit stateCaptionChanged(QString::fromUtf8(alreadyCaption));
    return {};
  }
  emit stateCaptionChanged(QStringLiteral("상태변경중..."));
  if (cti_.CTIChangeState(code) < 1) return Outcome::refused(QStringLiteral("서버가 거절함"));
  return {};
}

namespace {
constexpr const char* kRefused = ">>>>>>>>>> 전화 끊어저서 리턴 !!!";
}

AgentDesk::Outcome AgentDesk::mWaitCallClick() { return requestState(3, "상담대기중", kRefused); }
AgentDesk::Outcome AgentDesk::mWorkClick() {
  return requestState(15, "업무처리중", ">>>>mWorkClick>>>>>> 전화 끊어저서 리턴 !!!");
}
void AgentDesk::mRestClick() { requestState(11, "휴식중", kRefused); }
void AgentDesk::mMealClick() { requestState(12, "식사중", kRefused); }
void AgentDesk::mToiletClick() { requestState(13, "화장실..", kRefused); }
void AgentDesk::mAbsenceClick() { requestState(14, "부재중", kRefused); }

AgentDesk::Outcome AgentDesk::bAnswerClick() {
  log(QStringLiteral("전화 받기 버튼!!!!"));
  if (refusedWhileRecovering()) return Outcome::refused(kRecovering);
  timerAutoAnswer_->stop();
  timerRinging_->stop();
  ringing_ = false;
  emit blinkChanged();
  const int answered = cti_.CTIAnswer();
  setPanel(CallPanel::CallControl);
  log(QStringLiteral("전화 받기 버튼 END!!!!"));
  if (answered < 1) return Outcome::refused(QStringLiteral("받을 전화가 없음"));
  return {};
}

AgentDesk::Outcome AgentDesk::bAgent_HangupClick() {
  log(QStringLiteral("[전화끊기 버튼!!!!]"));
  if (refusedWhileRecovering()) return Outcome::refused(kRecovering);
  if (cti_.CTIHangup() < 1) return Outcome::refused(QStringLiteral("끊을 전화가 없음"));
  markCallEnded();
  log(QStringLiteral("전화 끊기 성공!!!!"));
  muted_ = false;
  held_ = false;
  emit muteHoldChanged(muted_, held_);
  return {};
}

AgentDesk::Outcome AgentDesk::bHoldClick() {
  if (refusedWhileRecovering()) return Outcome::refused(kRecovering);
  if (cti_.CTIHold() < 1) return Outcome::refused(QStringLiteral("보류할 통화가 없음"));
  held_ = !held_;
  emit muteHoldChanged(muted_, held_);
  return {};
}

AgentDesk::Outcome AgentDesk::bMuteClick() {
  if (refusedWhileRecovering()) return Outcome::refused(kRecovering);
  if (cti_.CTIMute() < 1) return Outcome::refused(QStringLiteral("묵음할 통화가 없음"));
  muted_ = !muted_;
  emit muteHoldChanged(muted_, held_);
  return {};
}

void AgentDesk::releaseMuteAndHold() { emit muteHoldLooksReleased(); }

void AgentDesk::markCallEnded() {
  callEnded_ = true;
  endedRing_ = ringCount_;
  if (hangupNoticeEnder_) hangupNoticeEnder_();
}

bool AgentDesk::startHangupNotice() { return hangupNoticeStarter_ ? hangupNoticeStarter_() : true; }

}  // namespace agentdesk
