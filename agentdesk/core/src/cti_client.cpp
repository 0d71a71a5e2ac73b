/*
 * Wraps CtiControl's RPC calls to the CTI server. Each request resets the input parameters, stages
 * named ones, calls a method and reads an integer result. The busy_ flag keeps requests to one at
 * a time: a request made while another runs is stored in deferred_ as a closure and returns
 * kCtiDeferred. drainDeferred replays the stored requests in order once the running one ends.
 * Guarded requests are refused when state_ reports the phone down. Connection flags are kept for
 * the owner. GetAgentListV2 rebuilds directory_ from the server list matched against the database
 * agents, and GetQueueSimpleInfoV1 reads the queue summary.
 */
#include "agentdesk/core/cti_client.h"

#include "cti/ivxcti_script.h"

#include "agentdesk/core/agent_states.h"
#include "agentdesk/core/desk_log.h"
#include "common/environment_port.h"
#include "common/text_helpers.h"

namespace agentdesk {
namespace {

// The details that follow the message name in the template's lines. "\\n" is the two
// characters backslash and n, which these texts hold literally.
const QString kNotConnected = QStringLiteral(
    "() - CTI 서버접속에 접속되어 있지 않습니다.\\n네트워크 상태 혹은 CTI 서버와 접속상태를 "
    "확인하여 주십시요.\\n메시지상세 : RPC is not connected !!!");
const QString kResetFailed = QStringLiteral(
    "() - InputParamReset() 함수처리가 실패하였습니다. 시스템 관리자에게 문의바랍니다.\\n메시지상세 ");
// It starts with ")" because the parameter name goes before it, as in "SetInputParamString(" +
// name + this text.
const QString kStageFailed =
    QStringLiteral(") 함수처리가 실패하였습니다. 시스템 관리자에게 문의바랍니다.\\n메시지상세 ");
const QString kCallFailed = QStringLiteral(
    "() - CallMethod() 함수처리가 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :");

// Example: failure("CTIHold", "전화홀드") gives "CTIHold() - 전화홀드" followed by the shared failure
// text.
QString failure(const char* name, const char* work) {
  return QString::fromUtf8(name) + QStringLiteral("() - ") + QString::fromUtf8(work) +
         QStringLiteral(" 작업이 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :");
}

}  // namespace

// The codes listed here get a fixed text; any other code, such as 7, is shown with its number in
// brackets.
QString CTIErrorToText(int code) {
  switch (code) {
    case 1:
      return QStringLiteral("성공");
    case -1:
      return QStringLiteral("RPC 파라미터 오류");
    case -2:
      return QStringLiteral("데이타베이스 쿼리 실패");
    case -3:
      return QStringLiteral("로그인 실패");
    case -4:
      return QStringLiteral("이미 로그인된 상담원아이디 사용");
    case -5:
      return QStringLiteral("해당 내선이 통화중");
    case -6:
      return QStringLiteral("IP-PBX 연결 실패");
    case -7:
      return QStringLiteral("폰연결 실패");
    case -8:
      return QStringLiteral("로그인 되지 않은 관리자 혹은 상담원 계정");
    case -9:
      return QStringLiteral("폰연결이 되어 있지 않은 상담원 계정");
    case -10:
      return QStringLiteral("상담원의 상태를 변경할 수 없음");
    case -11:
      return QStringLiteral("전화를 받을 수 없는 상태");
    case -12:
      return QStringLiteral("회의콜에 참여하지 않은 사용자");
    case -13:
      return QStringLiteral("큐로부터 온 콜이 연결해제됨");
    case -14:
      return QStringLiteral("유효하지 않은 상담원 상태코드");
    case -99:
      return QStringLiteral("기타 에러");
    default:
      return QStringLiteral("알수없는 에러코드 [%1]").arg(code);
  }
}

const char* CtiInterfaceScript() { return kIvxctiScript; }

// The port name and kCtiServerPort are handed to PortFromEnvironment.
int CtiServerPort() { return PortFromEnvironment("AGENTDESK_CTI_PORT", kCtiServerPort); }

CtiClient::CtiClient(CtiControl& control, AgentSession& session, DeskLog& log, UserPrompts& prompts)
    : control_(control), session_(session), log_(log), prompts_(prompts) {}

void CtiClient::log(const QString& text) { log_.AddLog(text); }

bool CtiClient::refusedByGuard(const char* name) {
  // Returns true, after logging the refusal, only when the desk state counts as phone down.
  if (!IsPhoneDown(state_())) return false;
  log(QString::fromUtf8(name) + QStringLiteral("() - 전화 끊어저서 리턴 !!!"));
  return true;
}

// A missing connection or a failed reset is only logged; the staging and the call still go ahead.
// Callers read the result themselves with GetReturnDataInt.
void CtiClient::stageAndCall(const Call& call) {
  const QString name = QString::fromUtf8(call.name);
  if (control_.IsConnected() < 0) log(name + kNotConnected);
  int rc = control_.InputParamReset();
  if (rc < 0) log(name + kResetFailed + control_.ErrorCodeToText(rc));
  for (const Param& p : call.params) {
    rc = p.isInt ? control_.SetInputParamInt(p.name, p.number)
                 : control_.SetInputParamString(p.name, p.text);
    // Parameters marked quiet fail without a log line. A non-empty stagingDetail replaces the
    // generic message built from the parameter name.
    if (rc >= 0 || p.quiet) continue;
    if (!call.stagingDetail.isEmpty()) {
      log(call.stagingDetail + control_.ErrorCodeToText(rc));
    } else {
      log(name + QStringLiteral("() - ") +
          (p.isInt ? QStringLiteral("SetInputParamInt(") : QStringLiteral("SetInputParamString(")) +
          p.name + kStageFailed + control_.ErrorCodeToText(rc));
    }
  }
  rc = control_.CallMethod(QString::fromUtf8(call.method));
  // callDetail, if set, replaces the generic message, and no line is logged at all unless
  // logCallFailure is set.
  if (rc < 0 && call.logCallFailure) {
    log((call.callDetail.isEmpty() ? name + kCallFailed : call.callDetail) +
        control_.ErrorCodeToText(rc));
  }
}

int CtiClient::run(const Call& call, const std::function<int()>& retry) {
  // The guard runs before the busy check, so a refused request returns -1 without being queued.
  if (call.guarded && refusedByGuard(call.name)) return -1;
  if (busy_) {
    // The queued retry is run for its effect alone; the caller has already received kCtiDeferred
    // instead of a result.
    deferred_.push_back([retry] { retry(); });
    return kCtiDeferred;
  }
  // busy_ covers staging, the call and reading the result, because the control's calls can let
  // events through and start other requests.
  busy_ = true;
  stageAndCall(call);
  const int r = control_.GetReturnDataInt();
  busy_ = false;
  // failureText is logged only for results below 1.
  if (r < 1 && !call.failureText.isEmpty()) log(call.failureText + CTIErrorToText(r));
  // busy_ is cleared first; otherwise the drain loop would stop at once.
  drainDeferred();
  return r;
}

void CtiClient::drainDeferred() {
  // The loop re-checks busy_, so a drain reached while a request is still running leaves the queue
  // alone.
  while (!busy_ && !deferred_.empty()) {
    // Each closure is taken off the queue before it runs. A replay that drains the queue itself
    // then cannot run that closure a second time.
    auto next = std::move(deferred_.front());
    deferred_.pop_front();
    next();
  }
}

void CtiClient::connectionReset() {
  remoteConnected_ = false;
  loggedIn_ = false;
  phoneConnected_ = false;
}

void CtiClient::remoteConnected() {
  // A fresh connection starts as neither logged in nor phone-connected.
  connectionReset();
  remoteConnected_ = true;
}

void CtiClient::connectionLost() {
  connectionReset();
  // Marks the network fault as shown; phoneConnected clears the mark again.
  networkFaultShown_ = true;
}

void CtiClient::phoneConnected() {
  phoneConnected_ = true;
  networkFaultShown_ = false;
}

void CtiClient::prepareConnection() {
  control_.setServer(session_.CTIServerIP, CtiServerPort());
  // Without recovery a silent link is left to TCP, as it always was: the watch only makes
  // sense when the desktop rides the loss out.
  control_.setSilenceLimit(QStringLiteral("SATTR_AGENT_ID"),
                           session_.AutoRecover ? kSilenceSeconds : 0);
}

int CtiClient::CTIConnect() {
  prepareConnection();
  const QString title = QStringLiteral("접속 실패");
  // Both failures only raise a warning, and the method returns 1 whatever happened.
  if (control_.SetScript(QString::fromUtf8(CtiInterfaceScript())) < 0) {
    prompts_.warning(title, QStringLiteral("CTI 서버 접속 실패!!!!  Connect Error_1"));
  }
  if (control_.RemoteConnect() < 0) {
    prompts_.warning(title, QStringLiteral("CTI 서버 접속 실패!!!!  Connect Error_2"));
  }
  return 1;
}

int CtiClient::login() {
  // login sets busy_ itself and never queues a request, so callers check busy_ before calling it.
  busy_ = true;
  stageAndCall({"CTILogin",
                "Login",
                {{QStringLiteral("strID"), session_.AgentID},
                 {QStringLiteral("strPassword"), session_.AgentPassword},
                 {QStringLiteral("strExtension"), session_.ExtensionNo}},
                false});
  const int r = control_.GetReturnDataInt();
  busy_ = false;
  // Only a positive result counts as logged in.
  loggedIn_ = r > 0;
  return r;
}

int CtiClient::reconnectAndLogin() {
  // Nothing is queued here: the caller has to try again later.
  if (busy_) return kCtiDeferred;  // a call of the agent's is waiting: the next attempt
  prepareConnection();
  // The steps stop at the first failure and return its negative code.
  if (const int set = control_.SetScript(QString::fromUtf8(CtiInterfaceScript())); set < 0) {
    log(QStringLiteral("재접속 실패 - SetScript: ") + control_.ErrorCodeToText(set));
    return set;
  }
  if (const int connected = control_.RemoteConnect(); connected < 0) {
    log(QStringLiteral("재접속 실패 - RemoteConnect: ") + control_.ErrorCodeToText(connected));
    return connected;
  }
  const int r = login();
  if (r <= 0) log(QStringLiteral("재접속 로그인 실패 - ") + CTIErrorToText(r));
  // Requests queued while the login ran are replayed whatever its result.
  drainDeferred();
  return r;
}

QString CtiClient::LoginFailureText(int code) {
  return QStringLiteral(
             "CTILogin() - 로그인이 실패하였습니다. 시스템 관리자에게 문의바랍니다.\r\n\r\n메시지상세 : ") +
         CTIErrorToText(code) +
         QStringLiteral(
             "\r\n\r\nOrvanta 프로그램을 종료 합니다. 계정을 확인 하시고, 다시 로그인 해주세요!!!!");
}

int CtiClient::CTILogin() {
  if (busy_) {
    deferred_.push_back([this] { CTILogin(); });
    return kCtiDeferred;
  }
  const int r = login();
  // The result is reduced to 1 or -1; a failure is logged and also shown to the agent.
  if (r > 0) {
    drainDeferred();
    return 1;
  }
  const QString text = LoginFailureText(r);
  log(text);
  prompts_.warning(QStringLiteral("로그인 실패"), text);
  drainDeferred();
  return -1;
}

int CtiClient::CTIAnswer() {
  if (busy_) {
    deferred_.push_back([this] { CTIAnswer(); });
    return kCtiDeferred;
  }
  log(QStringLiteral("[fun]CTIAnswer START....."));
  // The hang-up notice runs only with AutoHangup set; if it fails, this is logged and the answer
  // still goes ahead.
  if (session_.AutoHangup && !effects_->startHangupNotice()) {
    log(QStringLiteral("[fun]CTIAnswer Connect Error!!!!!....."));
  }
  // CTIAnswer sets busy_ itself rather than using run, because it reports back through effects_
  // and returns 1 whatever the server answers.
  busy_ = true;
  Call call{"CTIAnswer", "Answer", {}, false, true, {}, {}};
  call.callDetail = QStringLiteral(
      "CTIAnswer() - CTIAnswer() 전화받기 작업이 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :");
  stageAndCall(call);  // the result is not read: the state events tell what happened
  busy_ = false;
  log(QStringLiteral("[fun]CTIAnswer .....END"));
  // Called even when the Answer call failed.
  effects_->callAnswered();
  drainDeferred();
  return 1;
}

int CtiClient::CTIChangeState(int code) {
  // The state code is sent as text: CTIChangeState(3) stages strStateCode "3".
  Call call{"CTIChangeState",
            "ChangeState",
            {{QStringLiteral("strStateCode"), QString::number(code)}},
            true,
            false,
            QStringLiteral(
                "CTIChangeState(%1) - 상담원의 상태변경 작업이 실패하였습니다.\\n시스템 관리자에게 "
                "문의바랍니다.\\n메시지상세 :")
                .arg(code),
            QStringLiteral(
                "CTIChangeState() - SetInputParamString(strStateCode) 함수처리가 실패하였습니다. "
                "시스템 관리자에게 문의바랍니다.\\n메시지상세 (%1) ")
                .arg(code)};
  return run(call, [this, code] { return CTIChangeState(code); });
}

int CtiClient::CTISetCallerID(const QString& callerId) {
  Call call{"CTISetCallerID",
            "SetCallerID",
            {{QStringLiteral("strCallerID"), OnlyNumber(callerId)}},
            true,
            true,
            failure("CTISetCallerID", "CID 설정"),
            {}};
  return run(call, [this, callerId] { return CTISetCallerID(callerId); });
}

int CtiClient::CTIMakecall(const QString& target, int mode, int, int outboundType) {
  // The busy check comes before the guard, so a queued dial is checked against the phone state
  // only when it is replayed.
  if (busy_) {
    // The third argument is unused; replays pass 1 for it.
    deferred_.push_back([=, this] { CTIMakecall(target, mode, 1, outboundType); });
    return kCtiDeferred;
  }
  if (refusedByGuard("CTIMakecall")) return -1;
  const QString digits = OnlyNumber(target);
  log(QStringLiteral("MakeCall >>>>>>>>>>>> ") + digits);
  Call call{"CTIMakecall",
            "MakeCallEx",
            {{QStringLiteral("strTarget"), digits},
             {QStringLiteral("iMode"), {}, mode, true},
             {QStringLiteral("iDoRecord"), {}, 1, true},
             {QStringLiteral("iOutboundType"), {}, outboundType, true}},
            false,  // guarded above, before the log line
            true,
            failure("CTIMakecall", "전화걸기"),
            {}};
  return run(call, [this, target, mode, outboundType] {
    return CTIMakecall(target, mode, 1, outboundType);
  });
}

int CtiClient::CTITransferCall(const QString& target, int mode) {
  if (busy_) {
    deferred_.push_back([this, target, mode] { CTITransferCall(target, mode); });
    return kCtiDeferred;
  }
  // The request is logged before the guard, so a refused transfer still leaves this line.
  log(QStringLiteral("[IN] 호전환 >> 수신: %1, 발신: %2, Mode:%3")
          .arg(target, outboundCid_)
          .arg(mode));
  if (refusedByGuard("CTITransferCall")) return -1;
  // busy_ is clear here, so the caller ID is set at once. If setting it fails, the failure is
  // logged and the transfer still goes ahead.
  CTISetCallerID(outboundCid_);
  Call call{"CTITransferCall",
            "TransferEx",
            {{QStringLiteral("strTarget"), OnlyNumber(target)},
             {QStringLiteral("iMode"), {}, mode, true}},
            false,
            true,
            failure("CTITransferCall", "호전환"),
            {}};
  return run(call, [this, target, mode] { return CTITransferCall(target, mode); });
}

int CtiClient::CTITransferCall_Qx(const QString& target, const QString& agentId, int mode) {
  if (busy_) {
    deferred_.push_back([=, this] { CTITransferCall_Qx(target, agentId, mode); });
    return kCtiDeferred;
  }
  log(QStringLiteral("[IN] 강제 호전환 >> 수신: %1, 발신: %2, Mode:%3")
          .arg(target, outboundCid_)
          .arg(mode));
  if (refusedByGuard("CTITransferCall_Qx")) return -1;
  CTISetCallerID(outboundCid_);
  // The agent ID is staged first, unlike the declaration's order.
  Call call{"CTITransferCall_Qx",
            "TransferQx",
            {{QStringLiteral("strAgentID"), agentId},
             {QStringLiteral("strTarget"), OnlyNumber(target)},
             {QStringLiteral("iMode"), {}, mode, true}},
            false,
            true,
            failure("CTITransferCall_Qx", "호전환"),
            {}};
  return run(call, [=, this] { return CTITransferCall_Qx(target, agentId, mode); });
}

// This has no busy check of its own; run queues it when another request is running.
int CtiClient::CTIIntercept_Qx(const QString& target, const QString& agentId, int mode) {
  Call call{"CTIIntercept_Qx",
            "InterceptQx",
            {{QStringLiteral("strAgentID"), agentId},
             {QStringLiteral("strTarget"), OnlyNumber(target)},
             {QStringLiteral("iMode"), {}, mode, true}},
            true,
            true,
            failure("CTIIntercept_Qx", "당겨받기"),
            {}};
  const int r = run(call, [=, this] { return CTIIntercept_Qx(target, agentId, mode); });
  if (r >= 1) log(QStringLiteral("CTIIntercept_Qx() - 당겨받기 작업이 성공"));
  return r;
}

int CtiClient::CTIMute() {
  return run({"CTIMute", "Mute", {}, true, true, failure("CTIMute", "전화뮤트"), {}},
             [this] { return CTIMute(); });
}

int CtiClient::CTIHold() {
  return run({"CTIHold", "Hold", {}, true, true, failure("CTIHold", "전화홀드"), {}},
             [this] { return CTIHold(); });
}

// The guard comes first. With the phone down, nothing is released and Hangup is not sent, even if
// a request is queued.
int CtiClient::CTIHangup() {
  if (refusedByGuard("CTIHangup")) return -1;
  // Mute and hold are released even when the Hangup below is then queued.
  effects_->releaseMuteAndHold();
  return run({"CTIHangup", "Hangup", {}, false, true, failure("CTIHangup", "전화끊기"), {}},
             [this] { return CTIHangup(); });
}

int CtiClient::CTIForceHangup(const QString& agentId) {
  // There is no failure text, so a failed result is not logged by run.
  return run(
      {"ForceHangup", "ForceHangup", {{QStringLiteral("strAgentID"), agentId}}, true, true, {}, {}},
      [this, agentId] { return CTIForceHangup(agentId); });
}

int CtiClient::CTIForceIntercept(const QString& agentId, const QString& target) {
  Param id{QStringLiteral("strAgentID"), agentId};
  // A failed staging of the agent ID is not logged.
  id.quiet = true;
  return run({"CTIForceIntercept",
              "ForceIntercept",
              {id, {QStringLiteral("strTarget"), OnlyNumber(target)}},
              true,
              true,
              failure("CTIForceIntercept", "호전환"),
              {}},
             [=, this] { return CTIForceIntercept(agentId, target); });
}

int CtiClient::CTIPlay_RecordFile(const QString& agentId, const QString& extension,
                                  const QString& index) {
  return run(
      {"CTIPlay_RecordFile",
       "AgentRecordFile",
       {{QStringLiteral("AgentID"), agentId},
        {QStringLiteral("Exten"), extension},
        {QStringLiteral("Ridx"), index}},
       true,
       true,
       QStringLiteral(
           "CTIPlay_RecordFile() - 작업이 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :"),
       {}},
      [=, this] { return CTIPlay_RecordFile(agentId, extension, index); });
}

int CtiClient::CTIPlay_RecordFile_Stop(const QString& agentId, const QString& extension) {
  return run(
      {"CTIPlay_RecordFile_Stop",
       "AgentPlayStop",
       {{QStringLiteral("AgentID"), agentId}, {QStringLiteral("Exten"), extension}},
       true,
       true,
       QStringLiteral(
           "CTIPlay_RecordFile_Stop() - 작업이 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :"),
       {}},
      [=, this] { return CTIPlay_RecordFile_Stop(agentId, extension); });
}

int CtiClient::Play_RecordFile(const QString& agentId, const QString& extension,
                               const QString& index) {
  // The stop's result is ignored. When busy, both requests are queued in this order, and the queue
  // replays them in the same order.
  CTIPlay_RecordFile_Stop(agentId, extension);
  return CTIPlay_RecordFile(agentId, extension, index);
}

int CtiClient::CTIAgentLbcPlay() {
  return run({"CTIAgentLbcPlay", "AgentLbsPlay", {}, true, true, {}, {}},
             [this] { return CTIAgentLbcPlay(); });
}

QueuePoll CtiClient::GetQueueSimpleInfoV1() {
  QueuePoll poll;
  if (busy_) {
    // The poll is not queued; the caller's next poll takes its place.
    poll.result = kCtiDeferred;  // the next second polls again
    return poll;
  }
  busy_ = true;
  const QString name = QStringLiteral("GetQueueSimpleInfoV1");
  bool failed = false;
  if (control_.IsConnected() < 0) {
    log(name + kNotConnected);
    failed = true;
  }
  const int reset = control_.InputParamReset();
  if (reset < 0) {
    log(name + kResetFailed + control_.ErrorCodeToText(reset));
    failed = true;
  }
  // A failure in staging or in the call marks the poll failed, but the result and the list are
  // still read.
  if (control_.CallMethod(name) < 0) failed = true;
  const int r = control_.GetReturnDataInt();
  const int list =
      control_.TKVListCreateFromOutputParam(QStringLiteral("varTKVList_QueueSimpleInfoV1"));
  busy_ = false;
  // With no list handle, nothing is read: poll.read stays unset and the result keeps its default.
  if (list <= 0) {
    log(QStringLiteral(
        "GetQueueSimpleInfoV1() - 큐 요약 정보를 가져오는데 실패하였습니다. -- Except ----- "));
    drainDeferred();
    return poll;
  }
  auto number = [&](const char* key) {
    return control_.TKVListGetInt(list, QString::fromLatin1(key));
  };
  auto joined = [&](const char* key) {
    // Joins the base key with keys _1 to _4, with no separator; for example s_dnis_numbers, then
    // s_dnis_numbers_1 up to s_dnis_numbers_4.
    QString all = control_.TKVListGetString(list, QString::fromLatin1(key));
    for (int i = 1; i <= 4; ++i) {
      all +=
          control_.TKVListGetString(list, QStringLiteral("%1_%2").arg(QLatin1String(key)).arg(i));
    }
    return all;
  };
  QueueSummary* summary = &poll.summary;
  summary->agents = number("i_num_of_agent");
  summary->agentsLoggedIn = number("i_num_of_agent_login");
  summary->agentsReady = number("i_num_of_agent_ready");
  summary->queued = number("i_num_of_queue");
  summary->highPriority = number("i_num_of_high_priority_queue");
  summary->perTime = number("i_num_of_queue_pertime");
  summary->dnisNumbers = joined("s_dnis_numbers");
  summary->aniNumbers = joined("s_ani_numbers");
  // The agent IDs come from one key only and are not joined.
  summary->agentIds = control_.TKVListGetString(list, QStringLiteral("s_agent_ids"));
  summary->serviceNumbers = joined("s_srv_numbers");
  control_.TKVListFree(list);
  poll.read = true;
  if (r < 1) {
    log(QStringLiteral(
            "GetQueueSimpleInfoV1() - 큐 요약 정보를 가져오는데 실패하였습니다.\\n시스템 관리자에게 "
            "문의바랍니다.\\n메시지상세 :") +
        CTIErrorToText(r));
  }
  drainDeferred();
  // Any staging failure forces -1 even though the summary may have been read.
  poll.result = failed ? -1 : r;
  return poll;
}

int CtiClient::GetAgentListV2() {
  if (busy_) {
    deferred_.push_back([this] { GetAgentListV2(); });
    return kCtiDeferred;
  }
  busy_ = true;
  stageAndCall({"GetAgentListV2",
                "GetAgentListV2",
                {{QStringLiteral("strGroupID"), QString()},
                 {QStringLiteral("strACDGroupDN"), QString()},
                 {QStringLiteral("iIsLogined"), {}, 0, true}},
                false});
  const int r = control_.GetReturnDataInt();
  if (r < 1) {
    log(QStringLiteral(
            "GetAgentListV2() -  작업이 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :") +
        CTIErrorToText(r));
  }
  // The entry count comes from an output parameter, read separately from the list handle.
  const int n = control_.GetOutputParamInt(QStringLiteral("iNumOfList"));
  const int list = control_.TKVListCreateFromOutputParam(QStringLiteral("varTKVList_AgentList"));
  int count = 0;
  // The directory is emptied before the loop, so a failed call or a missing list leaves it with
  // count 0.
  directory_.clear();
  // The server's count is only a claim: a list that holds fewer entries reads as empty
  // texts for the rest, which no database agent matches, and the table stops at 1024.
  for (int k = 1; k <= n && list > 0; ++k) {
    const QString s = QStringLiteral("s_%1_").arg(k);
    const QString i = QStringLiteral("i_%1_").arg(k);
    // Entries of the administrators group never enter the directory.
    if (control_.TKVListGetString(list, s + QStringLiteral("group_id")) ==
        QLatin1String("administrators"))
      continue;
    const QString agentId = control_.TKVListGetString(list, s + QStringLiteral("agent_id"));
    // Only agents found in dbAgents_ are kept. Their name and group come from the database, while
    // the extension, type, login flag and state come from the server.
    const int slot = dbAgents_ != nullptr && !agentId.isEmpty() ? dbAgents_->find(agentId) : 0;
    if (slot == 0 || count == AgentDirectory::kCapacity) continue;
    TAgent_List2 entry;
    const TAgent_List2& db = (*dbAgents_)[slot];
    entry.AgentID = db.AgentID;
    entry.AgentName = db.AgentName;
    entry.GroupID = db.GroupID;
    entry.GroupName = db.GroupName;
    entry.Extension = control_.TKVListGetString(list, s + QStringLiteral("extension"));
    entry.AgentType = control_.TKVListGetString(list, s + QStringLiteral("agent_type"));
    entry.Logined = control_.TKVListGetString(list, s + QStringLiteral("logined"));
    entry.CurrentState = control_.TKVListGetInt(list, i + QStringLiteral("current_state"));
    entry.StateKeepTime = control_.TKVListGetInt(list, i + QStringLiteral("state_keep_time"));
    directory_.append(entry);
    ++count;
    const int st = entry.CurrentState;
    // States 4 to 8 and 21 log the desk's own current state, not the listed agent's state.
    if ((st >= 4 && st <= 8) || st == 21) {
      log(QStringLiteral("전화걸기(상담원리스트)...") + QString::number(state_()));
    }
  }
  // The count is set once, after the loop, and covers only the entries kept.
  directory_.setCount(count);
  if (list > 0) control_.TKVListFree(list);
  busy_ = false;
  if (r < 1) {
    log(QStringLiteral(
            "GetAgentListV2() -  상담원 리스트를 가져오는데 실패하였습니다.\\n시스템 관리자에게 문의바랍니다.\\n메시지상세 :") +
        CTIErrorToText(r));
  }
  // Queued requests are replayed only after busy_ is cleared.
  drainDeferred();
  return r;
}

}  // namespace agentdesk
