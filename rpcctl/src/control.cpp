// The control's state and its automation members.
//
// Invariants:
// - `session` is the session of the last successful SetScript, or none. The session's
//   user data is the control's state, through which the callbacks below reach it.
// - Every library call that can run a host's event handler (connect, call, dispatch pass)
//   is counted in `busy`. A session replaced while one of them runs (a handler called
//   SetScript) is detached and closed at once, so it fires nothing more and the waiting
//   call ends, but it is released only when `busy` is back at 0: no library frame is
//   left running on freed memory.
// - The same holds for the whole state: a Control destroyed while `busy` is above 0 (a
//   handler destroyed it) only detaches its events and session and marks the state
//   `orphaned`; the outermost of those calls deletes the state on its way out. No code
//   runs on the Control object itself once a library call has returned.
// - `eventParams` is set only while a host handler of onRPCEvent runs, and points at that
//   event's parameters; an event delivered inside it (from a call the handler makes)
//   restores the outer event's parameters when it ends.
// - Results of a call go to `returnData` and `outParams` only after the call returns, so a
//   call made from inside an event handler cannot mix its results into the outer call's.
// - Everything held as wire text: the format, staged names and values, received values,
//   list keys and strings. Host text is converted on the way in and out of each method;
//   every received text goes to the host through hostText, which ends it at its first NUL.
#include "rpcctl/control.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "control_log.h"
#include "error_text.h"
#include "param_map.h"
#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/param.h"
#include "rpc/script.h"
#include "rpc/session.h"
#include "rpc/tkvlist.h"
#include "text_codec.h"
#include "tkv_table.h"

namespace rpcctl {

ControlEvents::~ControlEvents() = default;

// Internal: not part of the library's interface, though nested in an exported class.
struct __attribute__((visibility("hidden"))) Control::Impl {
  Impl() {
    format = libRPC_IFFormat_Create();
    libRPC_Data_Init(&returnData);
    libRPC_Params_Init(&inParams);
    libRPC_Params_Init(&outParams);
  }
  ~Impl() {
    tkvTable.FreeAll();
    libRPC_Data_Release(&returnData);
    libRPC_Params_Release(&inParams);
    libRPC_Params_Release(&outParams);
    libRPC_ReleaseSession(session);
    for (S_RPC_SESSION* old : retired) libRPC_ReleaseSession(old);
    libRPC_IFFormat_Release(format);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void fire(int eventId, const std::string& name);
  void replaceSession(S_RPC_SESSION* next);
  void releaseRetired();
  int16_t createFromParams(const S_RPC_PARAMS* params, std::string_view name);
  std::string hostText(const char* bytes, size_t length);

  ControlEvents* events = nullptr;
  S_RPC_IF_FORMAT* format = nullptr;
  S_RPC_SESSION* session = nullptr;
  S_RPC_DATA returnData;
  S_RPC_PARAMS inParams;
  S_RPC_PARAMS outParams;
  S_RPC_PARAMS* eventParams = nullptr;
  TkvTable tkvTable;
  TkvParamMap tkvParamMap;
  std::string serverIP;
  int32_t serverPort = 0;
  TextCodec codec;
  SessionClock clock = nullptr;
  void* clockContext = nullptr;
  std::string silenceProbe;  // on the wire's code page
  int silenceSeconds = 0;
  int busy = 0;
  std::vector<S_RPC_SESSION*> retired;
  bool orphaned = false;  // the Control is gone; the last BusyScope deletes this state
};

namespace {

constexpr const char* kClass = "CComponentObjectCtrl";

// Counts a call that may run host handlers; the last one out releases sessions replaced
// meanwhile, and the state itself when a handler destroyed the control.
class BusyScope {
 public:
  explicit BusyScope(Control::Impl& c) : c_(c) { ++c_.busy; }
  ~BusyScope() {
    if (--c_.busy > 0) return;
    c_.releaseRetired();
    if (c_.orphaned) delete &c_;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Control::Impl& c_;
};

Control::Impl* controlOf(const S_RPC_SESSION* session) {
  return static_cast<Control::Impl*>(libRPC_GetUserData(session));
}

// The session callbacks. Their lines go out at the default level (TRACE), which the
// control's log set-up does not write unless a host widens the mask.
void logCallback(const char* function, const S_RPC_SOCKET_CLIENT* client) {
  if (client != nullptr) {
    liblog_Write("::%s, IP=[%s], ID=[%d]", function, client->peerIP, client->clientId);
  } else {
    liblog_Write("::%s", function);
  }
}

void Callback_NewSocketHandler(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, void*) {
  logCallback("Callback_NewSocketHandler", client);
  if (Control::Impl* c = controlOf(session)) c->fire(RPCCTL_EVENT_onRemoteConnected, {});
}

void Callback_TermClientHandler(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, void*) {
  logCallback("Callback_TermClientHandler", client);
  if (Control::Impl* c = controlOf(session)) c->fire(RPCCTL_EVENT_onRemoteClosed, {});
}

int Callback_EventHandler(S_RPC_SESSION* session, const char* name, S_RPC_PARAMS* params) {
  Control::Impl* c = controlOf(session);
  if (c == nullptr) return 1;
  try {
    const std::string hostName = c->codec.ToHost(name);
    liblog_Write("::%s-%s", "Callback_EventHandler", hostName.c_str());
    S_RPC_PARAMS* outer = c->eventParams;
    c->eventParams = params;
    c->fire(RPCCTL_EVENT_onRPCEvent, hostName);
    c->eventParams = outer;
  } catch (const std::exception&) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", "Callback_EventHandler",
                      libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC), name);
  }
  return 1;
}

}  // namespace

void Control::Impl::fire(int eventId, const std::string& name) {
  if (events == nullptr) return;
  try {
    switch (eventId) {
      case RPCCTL_EVENT_onInitializeEvent:
        events->onInitializeEvent();
        break;
      case RPCCTL_EVENT_onRemoteConnected:
        events->onRemoteConnected();
        break;
      case RPCCTL_EVENT_onRemoteClosed:
        events->onRemoteClosed();
        break;
      case RPCCTL_EVENT_onRPCEvent:
        events->onRPCEvent(name);
        break;
      default:
        break;
    }
  } catch (...) {
    // A host's exception must not unwind through the RPC library's frames.
    liblog_WriteFlags(LIBLOG_ERROR, "%s::FireEvent::the host's handler threw, EVENT=[%d]", kClass,
                      eventId);
  }
}

void Control::Impl::replaceSession(S_RPC_SESSION* next) {
  S_RPC_SESSION* old = session;
  session = next;
  if (old == nullptr) return;
  libRPC_SetCallbacks(old, nullptr, nullptr);
  libRPC_SetUserData(old, nullptr);
  libRPC_SetEventHandler(old, nullptr, nullptr);
  if (busy == 0) {
    libRPC_ReleaseSession(old);  // closes the connection; no callback runs
    return;
  }
  if (libRPC_IsClientMode(old)) libRPC_RemoteClose(old);
  retired.push_back(old);
}

void Control::Impl::releaseRetired() {
  for (S_RPC_SESSION* old : retired) libRPC_ReleaseSession(old);
  retired.clear();
}

// Fixed-width texts (codes 6 and 7) may hold a NUL before their declared width, and what
// follows it is filler, not text; a string value is cut there too, as a C host would read it.
std::string Control::Impl::hostText(const char* bytes, size_t length) {
  if (bytes == nullptr) return {};
  const std::string_view text(bytes, length);
  return codec.ToHost(text.substr(0, text.find('\0')));
}

int16_t Control::Impl::createFromParams(const S_RPC_PARAMS* params, std::string_view name) {
  const std::string wireName = codec.ToWire(name);
  int length = 0;
  int status = 0;
  const unsigned char* bytes = libRPC_GetParamVariant(params, wireName.c_str(), &length, &status);
  if (status != 1) return static_cast<int16_t>(status);
  TKVList* list = libTKVList_Unpack(bytes, length, TKV_FORMAT_DEFAULT);
  if (list == nullptr) return RPCCTL_ERR_VARIANT_UNPACK;
  const int id = tkvTable.Adopt(list);
  if (id < 0) libTKVList_Free(list);
  return static_cast<int16_t>(id);
}

Control::Control() {
  setUpControlLog();
  impl_ = std::make_unique<Impl>();
}

Control::~Control() {
  Impl* c = impl_.release();
  if (c->busy == 0) {
    delete c;
    return;
  }
  // A host's handler destroyed the control while one of its calls runs: nothing more
  // reaches the host, the connection closes so that a waiting call ends at its next pass,
  // and the outermost call in progress deletes the state (BusyScope).
  c->events = nullptr;
  c->replaceSession(nullptr);
  c->orphaned = true;
}

void Control::SetEvents(ControlEvents* events) { impl_->events = events; }

std::string Control::GetmServerIP() const { return impl_->serverIP; }
void Control::SetmServerIP(std::string_view ip) { impl_->serverIP = ip; }
int32_t Control::GetmServerPort() const { return impl_->serverPort; }
void Control::SetmServerPort(int32_t port) { impl_->serverPort = port; }

int Control::SetScript(std::string_view lpScriptSource) {
  Impl& c = *impl_;
  const int rc = libRPC_SetScript(c.format, c.codec.ToWire(lpScriptSource).c_str());
  if (rc != 1) return rc;  // the parser has logged why
  S_RPC_SESSION* next = libRPC_CreateSession(c.format);
  if (next == nullptr) return RPC_ERR_OTHER;
  libRPC_SetUserData(next, &c);
  libRPC_SetCallbacks(next, Callback_NewSocketHandler, Callback_TermClientHandler);
  libRPC_SetEventHandler(next, nullptr, Callback_EventHandler);  // -10013 without events: fine
  if (c.clock != nullptr) libRPC_SetClock(next, c.clock, c.clockContext);
  if (c.silenceSeconds > 0) libRPC_SetSilenceLimit(next, c.silenceProbe.c_str(), c.silenceSeconds);
  c.replaceSession(next);
  return 1;
}

int Control::RemoteConnect() {
  Impl& c = *impl_;
  if (c.session == nullptr) return RPCCTL_ERR_NO_SESSION;
  BusyScope busy(c);
  return libRPC_RemoteConnect(c.session, c.serverIP.c_str(), c.serverPort, 0, 2, 1500);
}

int Control::RemoteClose() {
  Impl& c = *impl_;
  if (c.session == nullptr) return RPCCTL_ERR_NO_SESSION;
  return libRPC_RemoteClose(c.session);
}

int Control::IsConnected() {
  Impl& c = *impl_;
  if (c.session == nullptr) return RPCCTL_ERR_NO_SESSION;
  return libRPC_IsConnected(c.session) != 0 ? 1 : 0;
}

int Control::InputParamReset() {
  libRPC_Params_Release(&impl_->inParams);
  impl_->tkvParamMap.Clear();
  return 1;
}

int Control::SetInputParamInt(std::string_view lpParamName, int32_t iData) {
  Impl& c = *impl_;
  return libRPC_SetParamInt(&c.inParams, c.codec.ToWire(lpParamName).c_str(), iData);
}

int Control::SetInputParamString(std::string_view lpParamName, std::string_view lpData) {
  Impl& c = *impl_;
  return libRPC_SetParamString(&c.inParams, c.codec.ToWire(lpParamName).c_str(),
                               c.codec.ToWire(lpData).c_str());
}

int Control::SetInputParamTKVList(std::string_view lpParamName, int16_t siTKVListID) {
  Impl& c = *impl_;
  const std::string name = c.codec.ToWire(lpParamName);
  if (name.size() > TkvParamMap::kNameMax) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::SetInputParamTKVList::%s PARAM=[%.*s...] LENGTH=[%zu]",
                      kClass, errorText(RPCCTL_ERR_PARAM_SET).c_str(),
                      static_cast<int>(TkvParamMap::kNameMax), name.c_str(), name.size());
    return RPCCTL_ERR_PARAM_SET;
  }
  TKVList* list = nullptr;
  const int rc = c.tkvTable.Find(siTKVListID, &list);
  if (rc != 1) return rc;
  return c.tkvParamMap.Record(name, siTKVListID);
}

int32_t Control::GetOutputParamInt(std::string_view lpParamName) {
  Impl& c = *impl_;
  int status = 0;
  const int32_t value =
      libRPC_GetParamInt(&c.outParams, c.codec.ToWire(lpParamName).c_str(), &status);
  return status == 1 ? value : 0;
}

std::string Control::GetOutputParamString(std::string_view lpParamName) {
  Impl& c = *impl_;
  int length = 0;
  int status = 0;
  const char* text =
      libRPC_GetParamString(&c.outParams, c.codec.ToWire(lpParamName).c_str(), &length, &status);
  return status == 1 ? c.hostText(text, static_cast<size_t>(length)) : std::string();
}

int16_t Control::TKVListCreateFromOutputParam(std::string_view lpParamName) {
  return impl_->createFromParams(&impl_->outParams, lpParamName);
}

int32_t Control::GetReturnDataInt() {
  int status = 0;
  const int32_t value = libRPC_GetDataInt(&impl_->returnData, &status);
  return status == 1 ? value : 0;
}

std::string Control::GetReturnDataString() {
  Impl& c = *impl_;
  int length = 0;
  int status = 0;
  const char* text = libRPC_GetDataString(&c.returnData, &length, &status);
  return status == 1 ? c.hostText(text, static_cast<size_t>(length)) : std::string();
}

int32_t Control::GetEventParamInt(std::string_view lpParamName) {
  Impl& c = *impl_;
  if (c.eventParams == nullptr) return RPCCTL_ERR_PARAM_NOT_FOUND;
  int status = 0;
  const int32_t value =
      libRPC_GetParamInt(c.eventParams, c.codec.ToWire(lpParamName).c_str(), &status);
  return status == 1 ? value : 0;
}

std::string Control::GetEventParamString(std::string_view lpParamName) {
  Impl& c = *impl_;
  if (c.eventParams == nullptr) return {};
  int length = 0;
  int status = 0;
  const char* text =
      libRPC_GetParamString(c.eventParams, c.codec.ToWire(lpParamName).c_str(), &length, &status);
  return status == 1 ? c.hostText(text, static_cast<size_t>(length)) : std::string();
}

int16_t Control::TKVListCreateFromEventParam(std::string_view lpParamName) {
  Impl& c = *impl_;
  if (c.eventParams == nullptr) return RPCCTL_ERR_PARAM_NOT_FOUND;
  return c.createFromParams(c.eventParams, lpParamName);
}

int Control::CallMethod(std::string_view lpMethodName) {
  Impl& c = *impl_;
  if (c.session == nullptr) return RPCCTL_ERR_NO_SESSION;
  BusyScope busy(c);  // up to the last use of `c`: a handler may destroy the control
  libRPC_Data_Release(&c.returnData);
  libRPC_Params_Release(&c.outParams);

  // Staged lists become variant parameters; each packed block is copied into inParams and
  // freed at once, so none is left behind when a step fails.
  for (const TkvParamMap::Entry& entry : c.tkvParamMap.Entries()) {
    TKVList* list = nullptr;
    if (!entry.used || c.tkvTable.Find(entry.id, &list) != 1) continue;
    int length = 0;
    unsigned char* block = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &length);
    if (block == nullptr) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::CallMethod::%s PARAM=[%s] TKVLIST=[%d]", kClass,
                        errorText(RPCCTL_ERR_PARAM_SET).c_str(), entry.name.c_str(), entry.id);
      return RPCCTL_ERR_PARAM_SET;
    }
    const int rc = libRPC_SetParamVariant(&c.inParams, entry.name.c_str(), block, length);
    libTKVList_FreeBuffer(block);
    if (rc != 1) return rc;
  }

  const std::string method = c.codec.ToWire(lpMethodName);
  S_RPC_DATA returned;
  S_RPC_PARAMS received;
  libRPC_Data_Init(&returned);
  libRPC_Params_Init(&received);
  const int rc = libRPC_CallMethod(c.session, method.c_str(), &returned, &c.inParams, &received);
  libRPC_Data_Move(&c.returnData, &returned);
  libRPC_Params_Release(&c.outParams);
  c.outParams = received;  // the list's array moves over
  return rc;
}

int16_t Control::TKVListCreate() { return static_cast<int16_t>(impl_->tkvTable.Create()); }

int Control::TKVListFree(int16_t siTKVList) { return impl_->tkvTable.Free(siTKVList); }

int Control::TKVListFreeAll() {
  impl_->tkvTable.FreeAll();
  return 1;
}

namespace {

// Replaces the first element of `key` with what `add` appends: 1, -2 or -3 for the id,
// -8 when the key cannot travel (over 255 bytes) or memory runs out.
template <typename Add>
int replaceElement(Control::Impl& c, int16_t id, std::string_view hostKey, Add add) {
  TKVList* list = nullptr;
  const int rc = c.tkvTable.Find(id, &list);
  if (rc != 1) return rc;
  try {
    const std::string key = c.codec.ToWire(hostKey);
    if (key.size() > static_cast<size_t>(TKV_MAX_KEY_LENGTH)) return RPCCTL_ERR_TKVLIST_ADD;
    libTKVList_Delete(list, key.c_str());
    return add(list, key) == 1 ? 1 : RPCCTL_ERR_TKVLIST_ADD;
  } catch (const std::bad_alloc&) {
    return RPCCTL_ERR_TKVLIST_ADD;
  }
}

}  // namespace

int Control::TKVListAddInt(int16_t siTKVList, std::string_view lpKey, int32_t iValue) {
  return replaceElement(*impl_, siTKVList, lpKey, [&](TKVList* list, const std::string& key) {
    return libTKVList_AddInt(list, key.c_str(), iValue);
  });
}

int Control::TKVListAddString(int16_t siTKVList, std::string_view lpKey, std::string_view lpValue) {
  Impl& c = *impl_;
  return replaceElement(c, siTKVList, lpKey, [&](TKVList* list, const std::string& key) {
    return libTKVList_AddString(list, key.c_str(), c.codec.ToWire(lpValue).c_str());
  });
}

int32_t Control::TKVListGetInt(int16_t siTKVList, std::string_view lpKey) {
  Impl& c = *impl_;
  TKVList* list = nullptr;
  const int rc = c.tkvTable.Find(siTKVList, &list);
  if (rc != 1) return rc;
  return libTKVList_GetInt(list, c.codec.ToWire(lpKey).c_str());
}

std::string Control::TKVListGetString(int16_t siTKVList, std::string_view lpKey) {
  Impl& c = *impl_;
  TKVList* list = nullptr;
  if (c.tkvTable.Find(siTKVList, &list) != 1) return {};
  const char* text = libTKVList_GetString(list, c.codec.ToWire(lpKey).c_str());
  return text != nullptr ? c.hostText(text, std::strlen(text)) : std::string();
}

std::string Control::ErrorCodeToText(int iErrorCode) const { return errorText(iErrorCode); }

int Control::Dispatch() {
  Impl& c = *impl_;
  if (c.session == nullptr) return RPCCTL_ERR_NO_SESSION;
  // A session that is neither connected nor connecting has nothing to pass; the library
  // would log the mode error and pause 100 ms on every tick of the host's timer.
  if (!libRPC_IsClientMode(c.session) && !libRPC_IsServerMode(c.session))
    return RPC_ERR_SESSION_MODE;
  BusyScope busy(c);
  return libRPC_DispatchEvent(c.session, -1, -1);
}

int Control::SocketDescriptor() const {
  const Impl& c = *impl_;
  return c.session != nullptr ? libRPC_GetSocketDescriptor(c.session) : -1;
}

void Control::FireInitializeEvent() {
  Impl& c = *impl_;
  BusyScope busy(c);
  c.fire(RPCCTL_EVENT_onInitializeEvent, {});
}

int Control::SetWireCodePage(std::string_view codePage) {
  if (impl_->codec.SetCodePage(codePage)) return 1;
  liblog_WriteFlags(LIBLOG_ERROR, "%s::SetWireCodePage::%s CODEPAGE=[%.*s]", kClass,
                    errorText(RPCCTL_ERR_PARAM_SET).c_str(), static_cast<int>(codePage.size()),
                    codePage.data());
  return RPCCTL_ERR_PARAM_SET;
}

std::string Control::GetWireCodePage() const { return impl_->codec.CodePage(); }

void Control::SetSessionClock(SessionClock clock, void* context) {
  Impl& c = *impl_;
  c.clock = clock;
  c.clockContext = context;
  if (c.session != nullptr) libRPC_SetClock(c.session, clock, context);
}

void Control::SetSilenceLimit(std::string_view propertyName, int seconds) {
  Impl& c = *impl_;
  c.silenceProbe = c.codec.ToWire(propertyName);
  c.silenceSeconds = seconds > 0 ? seconds : 0;
  if (c.session != nullptr)
    libRPC_SetSilenceLimit(c.session, c.silenceProbe.c_str(), c.silenceSeconds);
}

}  // namespace rpcctl
