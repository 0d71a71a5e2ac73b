/*
 * Connects the desktop-facing IVXCTI RPC service to the CallCentre model. Incoming method calls go
 * from the library through HandleMethod to Handle, which reads the named parameters and calls the
 * matching model method; its int result becomes the call's return value. Outgoing events are
 * queued in outbox_. Flush pumps that queue, and Send turns each event into RPC parameters, posts
 * it to the desktop's client and reports a LinkResult. When the library settles a posted event,
 * OnEventSettled passes it to EventSettled, which acknowledges it in the outbox. When a desktop
 * closes, ClientClosed clears its queue and tells the model. Start must succeed first, since every
 * other call works on session_.
 */
#include "sim/rpc_front.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "cti/ivxcti_script.h"
#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/param.h"
#include "rpc/script.h"
#include "rpc/socket.h"
#include "sim/cti_lists.h"

namespace ctisim {

namespace {

// Returns nullopt when the parameter is missing or unreadable, so callers can tell a missing value
// from an empty one. The copy uses the length the library reports.
std::optional<std::string> Text(const S_RPC_PARAMS* in, const char* name) {
  int length = 0;
  int status = 0;
  const char* value = libRPC_GetParamString(in, name, &length, &status);
  if (status != 1 || value == nullptr) return std::nullopt;
  return std::string(value, static_cast<size_t>(length));
}

// Fills the parameters of an event and returns its name ("" for a hang-up notice).
const char* EventParams(const Event& e, S_RPC_PARAMS* params) {
  switch (e.kind) {
    case EventKind::LoginOk:
      return "OnLoginOk";
    case EventKind::LoginFail:
      libRPC_SetParamInt(params, "iErrorCode", e.code);
      return "OnLoginFail";
    case EventKind::Hangup:
      return "OnHangup";
    case EventKind::ChangeState:
      libRPC_SetParamString(params, "strStateCode", std::to_string(e.code).c_str());
      return "OnChangeState";
    case EventKind::LbsResp:
      libRPC_SetParamString(params, "strReturnCode", e.text.c_str());
      return "OnLbsResp";
    // Both ANI parameters carry the same number. The call data is also sent as a key/value list
    // packed into a variant. The list is freed as soon as it is packed, because the variant is set
    // from the separate packed byte vector.
    case EventKind::Ring: {
      libRPC_SetParamString(params, "strCallID", e.ring.callId.c_str());
      libRPC_SetParamString(params, "strOriginANI", e.ring.ani.c_str());
      libRPC_SetParamString(params, "strANI", e.ring.ani.c_str());
      libRPC_SetParamString(params, "strDNIS", e.ring.dnis.c_str());
      libRPC_SetParamString(params, "strUserData", e.ring.userData.c_str());
      TKVList* attached = libTKVList_Create();
      libTKVList_AddString(attached, "call_id", e.ring.callId.c_str());
      libTKVList_AddString(attached, "ani", e.ring.ani.c_str());
      libTKVList_AddString(attached, "dnis", e.ring.dnis.c_str());
      libTKVList_AddString(attached, "service_no", e.ring.serviceNo.c_str());
      libTKVList_AddString(attached, "customer_class", e.ring.customerClass.c_str());
      const std::vector<unsigned char> packed = PackList(attached);
      libTKVList_Free(attached);
      libRPC_SetParamVariant(params, "varTKVList_CallAttachedData", packed.data(),
                             static_cast<int>(packed.size()));
      return "OnRing";
    }
    // A hang-up notice has no RPC event. The empty name makes Send log it and report it as
    // dropped.
    case EventKind::HangupNotice:
      break;
  }
  return "";
}

// The context is the RpcFront that Send passes to libRPC_PostEvent.
void OnEventSettled(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT* client, int32_t result, void* context) {
  static_cast<RpcFront*>(context)->EventSettled(client, result);
}

// Installed as the handler for every method name. The RpcFront comes from the session's user data
// set in Start. The model's code is returned through returnData, while the handler itself always
// returns 1.
int HandleMethod(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, const char* name,
                 S_RPC_DATA* returnData, S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  auto* front = static_cast<RpcFront*>(libRPC_GetUserData(session));
  libRPC_Data_SetInt(returnData, front->Handle(client->clientId, name, in, out));
  return 1;
}

// Desktops are served while they leave kDescriptorReserve descriptors of the process's
// limit to the rest of the simulator: the side sockets and the control port with their
// connections, the log file and the database.
constexpr rlim_t kDescriptorReserve = 32;

// With a descriptor limit of 1024, 992 desktops are served. A limit of 50, which is at most 64,
// gives 25. An unlimited or unreadable limit gives INT_MAX.
int DesktopCap() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
  if (limit.rlim_cur <= 2 * kDescriptorReserve) return static_cast<int>(limit.rlim_cur / 2);
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur - kDescriptorReserve, INT_MAX));
}

void OnConnected(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, void*) {
  // The cap is recomputed on every connection, so a changed process limit applies to the next
  // desktop. Desktops are refused only once the client count exceeds it.
  const int cap = DesktopCap();
  if (libRPC_GetClientCount(session) > cap) {
    // The library notices the shut-down socket in its next pass and closes the client.
    shutdown(client->socket->GetConnSocket(), SHUT_RDWR);
    liblog_WriteFlags(LIBLOG_ERROR, "[RPC] desktop %d from %s:%d refused: %d desktops served",
                      client->clientId, client->peerIP, client->peerPort, cap);
    return;
  }
  liblog_WriteFlags(LIBLOG_INFO, "[RPC] desktop %d connected from %s:%d", client->clientId,
                    client->peerIP, client->peerPort);
}

void OnClosed(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, void*) {
  liblog_WriteFlags(LIBLOG_INFO, "[RPC] desktop %d (%s:%d) closed", client->clientId,
                    client->peerIP, client->peerPort);
  // The model learns that the session closed only through ClientClosed, which runs after the log
  // line.
  static_cast<RpcFront*>(libRPC_GetUserData(session))->ClientClosed(client->clientId);
}

}  // namespace

RpcFront::RpcFront(CallCentre* model) : model_(model) {}

RpcFront::~RpcFront() {
  if (session_ != nullptr) libRPC_ReleaseSession(session_);
}

// The interface format is released on every path once the session has been created from it. If the
// script is rejected, session_ stays null, so Port and ClientCount report 0. Any result other than
// 1 is passed back to the caller.
int RpcFront::Start(const char* bindAddress, int port) {
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  int rc = libRPC_SetScript(format, kIvxctiScript);
  if (rc == 1) {
    session_ = libRPC_CreateSession(format);
    // The user data must be set before the service starts, because HandleMethod and OnClosed find
    // the front through it.
    libRPC_SetUserData(session_, this);
    libRPC_SetCallbacks(session_, OnConnected, OnClosed);
    libRPC_SetMethodHandler(session_, nullptr, HandleMethod);
    rc = libRPC_StartService(session_, port, bindAddress);
  }
  libRPC_IFFormat_Release(format);
  if (rc == 1) {
    // Port() reports the port actually bound, which differs from the requested port when that was
    // 0.
    liblog_WriteFlags(LIBLOG_INFO, "[RPC] serving IVXCTI on %s:%d", bindAddress, Port());
  }
  return rc;
}

int RpcFront::Port() const { return session_ != nullptr ? libRPC_GetServicePort(session_) : 0; }

void RpcFront::Serve() { libRPC_DispatchEvent(session_, 0, 1); }

// A linear walk over the library's clients. The id is the library's clientId, the same number
// Handle receives and passes to the model as the session.
S_RPC_SOCKET_CLIENT* RpcFront::FindClient(int session) {
  for (S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(session_, nullptr); c != nullptr;
       c = libRPC_NextClient(session_, c)) {
    if (c->clientId == session) return c;
  }
  return nullptr;
}

void RpcFront::Queue(Event event) { outbox_.Push(std::move(event)); }

void RpcFront::Flush() {
  // The counter is reset so the loop below runs once for each event that Send posted during this
  // pump.
  postedByFlush_ = 0;
  outbox_.Pump(*this);
  // A serving pass writes one queued message: one pass each, none of them waiting.
  for (int i = postedByFlush_; i > 0; --i) libRPC_DispatchEvent(session_, -1, -1);
}

LinkResult RpcFront::Send(const Event& e) {
  S_RPC_SOCKET_CLIENT* client = FindClient(e.session);
  // A desktop that has already disconnected is reported as gone before any parameters are built.
  if (client == nullptr) return LinkResult::kGone;
  S_RPC_PARAMS params;
  libRPC_Params_Init(&params);
  const char* name = EventParams(e, &params);
  // An event with no RPC name gets RPC_ERR_NO_EVENT, so it falls into the default branch below.
  const int rc = *name == '\0'
                     ? RPC_ERR_NO_EVENT
                     : libRPC_PostEvent(session_, client, name, &params, OnEventSettled, this);
  libRPC_Params_Release(&params);
  // Only 1 counts as posted and increments postedByFlush_. A disconnected client maps to kGone, a
  // full library queue to kBusy, and any other code is logged as kDropped.
  switch (rc) {
    case 1:
      ++postedByFlush_;
      liblog_WriteFlags(LIBLOG_TRACE, "[RPC] %s posted to desktop %d", name, e.session);
      return LinkResult::kPosted;
    case RPC_ERR_DISCONNECTED:
      return LinkResult::kGone;
    case RPC_ERR_DISPATCH_TABLE_FULL:
      return LinkResult::kBusy;  // the library's queue is full
    default:
      liblog_WriteFlags(LIBLOG_ERROR, "[RPC] %s to desktop %d dropped: %d", name, e.session, rc);
      return LinkResult::kDropped;
  }
}

void RpcFront::EventSettled(S_RPC_SOCKET_CLIENT* client, int result) {
  if (client == nullptr) return;  // gone: ClientClosed has dropped its queue
  // A failed settle is logged but still acknowledged, so the outbox moves on to the desktop's next
  // event.
  if (result != 1) {
    liblog_WriteFlags(LIBLOG_INFO, "[RPC] event to desktop %d settled with %d", client->clientId,
                      result);
  }
  outbox_.Acknowledged(client->clientId);
}

// The count is the number of connections shut down. Their ClientClosed calls come later, so
// ClientCount can still include them straight after this returns.
int RpcFront::DropClients() {
  int dropped = 0;
  for (S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(session_, nullptr); c != nullptr;
       c = libRPC_NextClient(session_, c)) {
    // The library notices the shut-down socket in its next pass and closes the client.
    shutdown(c->socket->GetConnSocket(), SHUT_RDWR);
    ++dropped;
  }
  liblog_WriteFlags(LIBLOG_INFO, "[RPC] dropped %d desktop connection(s)", dropped);
  return dropped;
}

int RpcFront::ClientCount() const {
  return session_ != nullptr ? libRPC_GetClientCount(session_) : 0;
}

void RpcFront::ClientClosed(int session) {
  // The outbox queue is discarded before the model is told, so nothing more is queued for a
  // session the model is already ending.
  outbox_.Forget(session);
  model_->SessionClosed(session);
}

int RpcFront::Handle(int session, const std::string& method, const S_RPC_PARAMS* in,
                     S_RPC_PARAMS* out) {
  auto text = [&](const char* name) { return Text(in, name); };
  // Method names that match no branch below keep kErrOther.
  int code = kErrOther;
  // Login logs its ID and extension at info level whatever the outcome, then returns before the
  // shared log line at the end.
  if (method == "Login") {
    // A missing ID or extension is refused by the model like an empty one.
    const auto id = text("strID"), extension = text("strExtension");
    code = model_->Login(session, id.value_or(""), text("strPassword").value_or(""),
                         extension.value_or(""));
    liblog_WriteFlags(LIBLOG_INFO, "[RPC] desktop %d Login ID=[%s] EXT=[%s] -> %d", session,
                      id.value_or("").c_str(), extension.value_or("").c_str(), code);
    return code;
  }
  if (method == "ChangeState") {
    const auto state = text("strStateCode");
    // Each method below that needs a parameter returns kErrParameter without calling the model
    // when that parameter is missing.
    code = state ? model_->ChangeState(session, *state) : kErrParameter;
  } else if (method == "Answer") {
    code = model_->Answer(session);
  } else if (method == "Hangup") {
    code = model_->Hangup(session);
  } else if (method == "Hold") {
    code = model_->Hold(session);
  } else if (method == "Mute") {
    code = model_->Mute(session);
  } else if (method == "AgentLbsPlay") {
    code = model_->RequestLocation(session);
  } else if (method == "SetCallerID") {
    const auto callerId = text("strCallerID");
    code = callerId ? model_->SetCallerId(session, *callerId) : kErrParameter;
  } else if (method == "MakeCallEx") {
    const auto target = text("strTarget");
    code = target ? model_->MakeCall(session, *target) : kErrParameter;
  } else if (method == "TransferEx") {
    const auto target = text("strTarget");
    code = target ? model_->Transfer(session, *target) : kErrParameter;
  } else if (method == "TransferQx" || method == "InterceptQx") {
    const auto target = text("strTarget"), agent = text("strAgentID");
    if (!target || !agent) {
      code = kErrParameter;
    } else {
      code = method == "TransferQx" ? model_->TransferToAgentQueue(session, *target, *agent)
                                    : model_->Intercept(session, *target, *agent);
    }
  } else if (method == "ForceHangup") {
    const auto agent = text("strAgentID");
    code = agent ? model_->ForceHangup(session, *agent) : kErrParameter;
  } else if (method == "ForceIntercept") {
    const auto agent = text("strAgentID"), target = text("strTarget");
    code = agent && target ? model_->ForceIntercept(session, *agent, *target) : kErrParameter;
  } else if (method == "AgentRecordFile") {
    // These two methods use parameter names without the type prefix the other methods use.
    const auto agent = text("AgentID"), index = text("Ridx");
    code = agent && index ? model_->PlayRecording(session, *agent, *index) : kErrParameter;
  } else if (method == "AgentPlayStop") {
    const auto agent = text("AgentID");
    code = agent ? model_->StopRecording(session, *agent) : kErrParameter;
  } else if (method == "GetAgentListV2") {
    int status = 0;
    // The list is narrowed to logged-in agents only when iIsLogined is present and equals 1. A
    // missing or other value asks for all agents.
    const int loggedIn = libRPC_GetParamInt(in, "iIsLogined", &status);
    const std::vector<AgentView> agents =
        model_->AgentList(text("strGroupID").value_or(""), text("strACDGroupDN").value_or(""),
                          status == 1 && loggedIn == 1);
    TKVList* list = BuildAgentList(agents);
    const std::vector<unsigned char> packed = PackList(list);
    libTKVList_Free(list);
    libRPC_SetParamInt(out, "iNumOfList", static_cast<int32_t>(agents.size()));
    libRPC_SetParamVariant(out, "varTKVList_AgentList", packed.data(),
                           static_cast<int>(packed.size()));
    // An empty pack is reported as kErrOther, even though the output parameters have already been
    // set.
    code = packed.empty() ? kErrOther : kOk;
  } else if (method == "GetQueueSimpleInfoV1") {
    TKVList* list = BuildQueueSummary(model_->Summary());
    const std::vector<unsigned char> packed = PackList(list);
    libTKVList_Free(list);
    libRPC_SetParamVariant(out, "varTKVList_QueueSimpleInfoV1", packed.data(),
                           static_cast<int>(packed.size()));
    code = packed.empty() ? kErrOther : kOk;
  }
  // Successful calls are logged at trace level and failures at info level, so routine traffic
  // stays out of the default log.
  liblog_WriteFlags(code == kOk ? LIBLOG_TRACE : LIBLOG_INFO, "[RPC] desktop %d %s -> %d", session,
                    method.c_str(), code);
  return code;
}

}  // namespace ctisim
