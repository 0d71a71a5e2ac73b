// RPC sessions: life, handler registration, the waiting calls and the public entry points
// of both sides. The passes themselves are in session_client.cpp and session_server.cpp.
#include "rpc/session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>

#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/message.h"
#include "rpc/socket.h"
#include "rpc/util.h"
#include "session_internal.h"

// Manages the life of an RPC session and the public calls of both sides. libRPC_CreateSession
// builds the session's private copy of the interface definition, a named lock, a request queue, a
// dispatch table, a client table, a socket and a receive buffer, and libRPC_ReleaseSession tears
// them down. libRPC_CallMethod, the property calls and libRPC_FireEvent pack a message, queue it
// through request, then run dispatch passes until the response settles; libRPC_PostEvent only
// queues. Handlers are stored in the session's own copy of the definition. A session is client or
// server only after libRPC_RemoteConnect or libRPC_StartService.
void rpc_sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Holds the session's dispatch lock for the lifetime of the object and releases it in the
// destructor.
RPC_DispatchLock::RPC_DispatchLock(S_RPC_SESSION* s) : s_(s) { s_->pcDispatchLock->Lock(); }
RPC_DispatchLock::~RPC_DispatchLock() { s_->pcDispatchLock->Unlock(); }

namespace {

// The default clock returns whole seconds and ignores its context argument.
int64_t systemClock(void*) { return static_cast<int64_t>(std::time(nullptr)); }

const char* text(int code) { return libRPC_ErrorText(code); }

// Session numbers for the lock and queue names: 1 to 9999, then 1 again.
int nextSessionNumber() {
  // The compare-exchange retries with the freshly loaded value when another thread advanced the
  // counter, so each caller gets its own number; 9999 is followed by 1, since 9999 % 9999 + 1 is
  // 1.
  static std::atomic<int> counter{0};
  int current = counter.load();
  int next;
  do {
    next = current % 9999 + 1;
  } while (!counter.compare_exchange_weak(current, next));
  return next;
}

// Runs passes until `r` settles. Returns 1, or the negative result of a pass.
int waitFor(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (;;) {
    // -1, -1 asks for a single pass; only a negative result stops the wait, and other results just
    // mean the pass ran.
    const int rc = libRPC_DispatchEvent(s, -1, -1);
    if (rc < 0) return rc;
    if (rpc_request_settled(r->status)) return 1;
    // Between passes the side-specific wait blocks for activity instead of looping at once.
    if (s->isServer) {
      rpc_server_wait(s);
    } else {
      rpc_client_wait(s);
    }
  }
}

// Queues `message` (which it takes) as a request, waits for its response and hands the
// record back with `*code` 1 (answered: the caller decodes, then finishes it), or returns
// nullptr with the failure code (the record is already finished). A message over the size
// bound is not sent (-10004).
S_RPC_RESPONSE_INFO* request(S_RPC_SESSION* s, unsigned char* message, int length, uint32_t id,
                             S_RPC_SOCKET_CLIENT* client, int* code) {
  // A null message means packing failed.
  if (message == nullptr) {
    *code = RPC_ERR_MEMORY_ALLOC;
    return nullptr;
  }
  // Only the body, the length minus RPC_HEADER_SIZE, counts against RPC_MAX_BODY_LENGTH.
  if (length - RPC_HEADER_SIZE > RPC_MAX_BODY_LENGTH) {
    libRPC_Message_FreeBuffer(message);
    *code = RPC_ERR_BUFFER_TOO_BIG;
    return nullptr;
  }
  S_RPC_RESPONSE_INFO* r = rpc_request_new(s, id);
  if (r == nullptr) {
    libRPC_Message_FreeBuffer(message);
    *code = RPC_ERR_MEMORY_ALLOC;
    return nullptr;
  }
  // The client's id and slot go with the request so it can be tied to that client; calls made
  // without a client store 0.
  r->clientId = client != nullptr ? client->clientId : 0;
  r->clientSlot = client != nullptr ? client->slot : 0;
  // Once queued, the queue holds the message and the record; until then every failure path frees
  // both here. Any queue failure is reported as a full dispatch table.
  if (rpc_request_queue(s, r, message, length, client) != 1) {
    libRPC_Message_FreeBuffer(message);
    rpc_request_free(r);
    *code = RPC_ERR_DISPATCH_TABLE_FULL;
    return nullptr;
  }
  const int rc = waitFor(s, r);
  if (rc < 0) {
    rpc_request_finish(s, r);
    *code = rc;
    return nullptr;
  }
  // Settled without an answer: the code is derived from the status.
  if (r->status != RPC_REQ_ANSWERED) {
    *code = rpc_request_code(r->status);
    rpc_request_finish(s, r);
    return nullptr;
  }
  *code = 1;
  return r;
}

int propertyRequest(S_RPC_SESSION* s, const char* function, char type, const char* propertyName,
                    const S_RPC_DATA* value, S_RPC_DATA* out) {
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(propertyName != nullptr, RPC_ERR_OTHER);
  if (libRPC_IFFormat_FindProperty(s->psRefIFFormat, propertyName) == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", function, text(RPC_ERR_NO_PROPERTY),
                      propertyName);
    return RPC_ERR_NO_PROPERTY;
  }
  if (!s->isClient && !s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", function, text(RPC_ERR_SESSION_MODE),
                      propertyName);
    return RPC_ERR_SESSION_MODE;
  }
  // Each request takes the next transaction id, which pairs its response with it.
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message = libRPC_Message_PackProperty(type, propertyName, value, id, 0, &length);
  int code = 0;
  S_RPC_RESPONSE_INFO* r = request(s, message, length, id, nullptr, &code);
  if (r == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", function, text(code), propertyName);
    return code;
  }
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA received{};
  // The response is unpacked into local storage, so the record can be finished at once, before the
  // header is checked.
  libRPC_Message_UnpackProperty(r->responseBuffer, r->responseLength, &header, name, &received);
  rpc_request_finish(s, r);
  // A get must be answered with a response and a set with an acknowledgement, both for a property.
  const char expected = type == RPC_MSG_GET ? RPC_MSG_RESPONSE : RPC_MSG_ACK;
  if (header.objectType != RPC_OBJ_PROPERTY || header.messageType != expected) {
    libRPC_Data_Release(&received);
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", function, text(RPC_ERR_PROTOCOL),
                      propertyName);
    return RPC_ERR_PROTOCOL;
  }
  if (out != nullptr) {
    libRPC_Data_Move(out, &received);
  } else {
    libRPC_Data_Release(&received);
  }
  // The remote result is returned as is; out receives the value even when that result is a failure
  // code.
  return header.result;
}

}  // namespace

// ---- life -----------------------------------------------------------------------------

S_RPC_SESSION* libRPC_CreateSession(const S_RPC_IF_FORMAT* format) {
  LIBRPC_CHECK_ARG(format != nullptr, nullptr);
  auto* s = static_cast<S_RPC_SESSION*>(std::calloc(1, sizeof(S_RPC_SESSION)));
  if (s == nullptr) return nullptr;
  // Starts with the system clock; libRPC_SetClock can replace it.
  s->clock = systemClock;
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const int number = nextSessionNumber();
  // The names are system-wide. The process id keeps the sessions of two processes made in
  // the same second (a server and its client on one machine) from sharing one lock.
  const int pid = static_cast<int>(getpid());
  // Example: at 14:05:09 with number 12 in process 4321 the lock name is
  // libRPC::Dispatch::1405090012::4321; the number separates sessions of one process made in the
  // same second.
  std::snprintf(s->dispatchLockName, sizeof s->dispatchLockName,
                "libRPC::Dispatch::%02d%02d%02d%04d::%d", local.tm_hour, local.tm_min, local.tm_sec,
                number, pid);
  std::snprintf(s->requestQueueName, sizeof s->requestQueueName,
                "libRPC::RQueue::%02d%02d%02d%04d::%d", local.tm_hour, local.tm_min, local.tm_sec,
                number, pid);
  // The session works on its own copy of the definition, so handler settings never reach the
  // caller's format.
  s->psRefIFFormat = libRPC_IFFormat_Copy(format);
  // The lock guards this process's tables, so only this process's threads need excluding.
  s->pcDispatchLock =
      new (std::nothrow) CLibUtil_MyMutex(s->dispatchLockName, LIBUTIL_MUTEX_PROCESS);
  s->pcReqeustQueue = new (std::nothrow)
      CLibUtil_MyQueue(sizeof(S_RPC_QUEUE_ITEM), RPC_REQUEST_QUEUE_SIZE, 1, s->requestQueueName);
  s->psDispatchTable = static_cast<S_RPC_RESPONSE_INFO**>(
      // NOLINTNEXTLINE(bugprone-sizeof-expression): a table of pointers
      std::calloc(RPC_DISPATCH_TABLE_SIZE, sizeof(S_RPC_RESPONSE_INFO*)));
  s->psSocketClientTable =
      static_cast<RPC_ClientEntry*>(std::calloc(RPC_MAX_CLIENTS, sizeof(RPC_ClientEntry)));
  s->pcSocket = new (std::nothrow) CLibSocket();
  s->recvBuffer = new (std::nothrow) RPC_RecvBuffer();
  // Every part is made before any is checked; on failure libRPC_ReleaseSession tears down the
  // partly built session, skipping the parts that are null.
  if (s->psRefIFFormat == nullptr || s->pcDispatchLock == nullptr ||
      !s->pcDispatchLock->IsUsable() || s->pcReqeustQueue == nullptr ||
      s->pcReqeustQueue->GetCapacity() == 0 || s->psDispatchTable == nullptr ||
      s->psSocketClientTable == nullptr || s->pcSocket == nullptr || s->recvBuffer == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_CreateSession", text(RPC_ERR_MEMORY_ALLOC));
    libRPC_ReleaseSession(s);
    return nullptr;
  }
  // Each client record carries its slot, which libRPC_NextClient and checkEventTarget use.
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) s->psSocketClientTable[i].record.slot = i;
  rpc_client_connection_reset(s);
  return s;
}

void libRPC_ReleaseSession(S_RPC_SESSION* s) {
  if (s == nullptr) return;
  // Queued requests still hold their message and record, so both are freed here.
  if (s->pcReqeustQueue != nullptr) {
    S_RPC_QUEUE_ITEM item{};
    while (s->pcReqeustQueue->GetData(&item)) {
      libRPC_Message_FreeBuffer(item.message);
      rpc_request_free(item.psResponseInfo);
    }
  }
  if (s->psDispatchTable != nullptr) {
    for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) rpc_request_free(s->psDispatchTable[i]);
  }
  // Posted requests that have settled are chained through nextSettled and freed one by one.
  while (s->settledPosted != nullptr) {
    S_RPC_RESPONSE_INFO* r = s->settledPosted;
    s->settledPosted = r->nextSettled;
    rpc_request_free(r);
  }
  if (s->psSocketClientTable != nullptr) rpc_server_clients_release(s);
  rpc_server_poll_close(s);
  delete s->recvBuffer;
  delete s->pcSocket;
  delete s->pcReqeustQueue;
  delete s->pcDispatchLock;
  std::free(s->psDispatchTable);
  std::free(s->psSocketClientTable);
  libRPC_IFFormat_Release(s->psRefIFFormat);
  std::free(s);
}

void libRPC_SetCallbacks(S_RPC_SESSION* s, RPC_SessionCallback onConnected,
                         RPC_SessionCallback onClosed) {
  s->onConnected = onConnected;
  s->onClosed = onClosed;
}

void libRPC_SetUserData(S_RPC_SESSION* s, void* userData) { s->userData = userData; }
void* libRPC_GetUserData(const S_RPC_SESSION* s) { return s->userData; }

void libRPC_SetClock(S_RPC_SESSION* s, RPC_ClockFn clock, void* context) {
  // A null clock restores the system clock; the context is stored alongside it.
  s->clock = clock != nullptr ? clock : systemClock;
  s->clockContext = context;
}

int libRPC_IsClientMode(const S_RPC_SESSION* s) { return s->isClient ? 1 : 0; }
int libRPC_IsServerMode(const S_RPC_SESSION* s) { return s->isServer ? 1 : 0; }

// ---- handlers -------------------------------------------------------------------------

namespace {

// Sets the handler of the member `name`, or of every member when `name` is nullptr.
template <typename Info, typename Handler, typename Find>
int setHandler(Info* list, int count, const char* name, Handler handler, Handler Info::*field,
               Find find, int unknownCode) {
  // With no name every member gets the handler; a definition with no members of that kind fails
  // with the unknown code.
  if (name == nullptr) {
    if (count == 0) return unknownCode;
    // field is a pointer to member, so one template serves all three handler fields.
    for (int i = 0; i < count; ++i) list[i].*field = handler;
    return 1;
  }
  Info* member = find(name);
  if (member == nullptr) return unknownCode;
  member->*field = handler;
  return 1;
}

}  // namespace

int libRPC_SetEventHandler(S_RPC_SESSION* s, const char* name, RPC_EventHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  // Handlers go into the session's own copy of the definition.
  return setHandler(
      f->psEventList, f->eventCount, name, handler, &S_RPC_EVENT_INFO::pfnEventHandler,
      [f](const char* n) { return libRPC_IFFormat_FindEvent(f, n); }, RPC_ERR_NO_EVENT);
}

int libRPC_SetPropertyHandler(S_RPC_SESSION* s, const char* name, RPC_PropertyHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  return setHandler(
      f->psPropertyList, f->propertyCount, name, handler, &S_RPC_PROPERTY_INFO::pfnPropertyHandler,
      [f](const char* n) { return libRPC_IFFormat_FindProperty(f, n); }, RPC_ERR_NO_PROPERTY);
}

int libRPC_SetMethodHandler(S_RPC_SESSION* s, const char* name, RPC_MethodHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  return setHandler(
      f->psMethodList, f->methodCount, name, handler, &S_RPC_METHOD_INFO::pfnMethodHandler,
      [f](const char* n) { return libRPC_IFFormat_FindMethod(f, n); }, RPC_ERR_NO_METHOD);
}

// ---- client side ----------------------------------------------------------------------

void libRPC_SetSilenceLimit(S_RPC_SESSION* s, const char* propertyName, int seconds) {
  // A positive limit needs a declared property to probe; zero or a negative value turns the limit
  // off and clears the probe property.
  RPC_DispatchLock lock(s);
  const bool known =
      propertyName != nullptr && libRPC_IFFormat_FindProperty(s->psRefIFFormat, propertyName);
  if (seconds > 0 && !known) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", "libRPC_SetSilenceLimit",
                      text(RPC_ERR_NO_PROPERTY), propertyName != nullptr ? propertyName : "");
    return;
  }
  s->silenceLimit = seconds > 0 ? seconds : 0;
  libRPC_CopyName(s->probeProperty, known ? propertyName : "");
  // The silence count restarts from now, and no probe is counted as outstanding.
  s->lastReceiveTime = rpc_now(s);
  s->probeSentTime = 0;
}

int libRPC_RemoteConnect(S_RPC_SESSION* s, const char* ip, int port, int pingFirst, int pingCount,
                         int pingTimeoutMs) {
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(ip != nullptr, RPC_ERR_OTHER);
  // A session already in either mode must be closed before it can connect.
  if (s->isServer || s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteConnect", text(RPC_ERR_SESSION_MODE));
    return RPC_ERR_SESSION_MODE;
  }
  // Client mode and automatic reconnect are set before the socket attempt and stay set when it
  // fails; only isConnected is cleared then.
  s->isClient = 1;
  s->autoReconnect = 1;
  s->servicePort = port;
  libRPC_CopyName(s->hostIP, ip);
  s->state = RPC_SESSION_STARTED;
  if (s->pcSocket->CreateClientSocket(ip, port, pingFirst, pingCount, pingTimeoutMs) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteConnect", text(RPC_ERR_CLIENT_SOCKET));
    s->isConnected = 0;
    return RPC_ERR_CLIENT_SOCKET;
  }
  // The connection state is reset before isConnected is set and the connect callback runs; the
  // callback gets no client.
  rpc_client_connection_reset(s);
  s->isConnected = 1;
  if (s->onConnected != nullptr) s->onConnected(s, nullptr, s->userData);
  return 1;
}

int libRPC_RemoteClose(S_RPC_SESSION* s) {
  if (!s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteClose", text(RPC_ERR_NO_CLIENT_SOCKET));
    return RPC_ERR_NO_CLIENT_SOCKET;
  }
  // Taken after the mode check; the state changes and the serving of waiting requests happen under
  // it.
  RPC_DispatchLock lock(s);
  s->pcSocket->Close();
  rpc_client_connection_reset(s);
  s->isClient = 0;
  s->isConnected = 0;
  s->autoReconnect = 0;
  s->state = RPC_SESSION_CLOSED;
  rpc_requests_serve(s);  // requests still waiting can no longer be answered
  return 1;
}

int libRPC_IsConnected(const S_RPC_SESSION* s) { return s->isConnected; }

int libRPC_GetSocketDescriptor(const S_RPC_SESSION* s) { return s->pcSocket->GetConnSocket(); }

int libRPC_CallMethod(S_RPC_SESSION* s, const char* methodName, S_RPC_DATA* returnData,
                      const S_RPC_PARAMS* inParams, S_RPC_PARAMS* outParams) {
  constexpr const char* kFunction = "libRPC_CallMethod";
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(methodName != nullptr, RPC_ERR_OTHER);
  // The outputs are emptied first, so on every failure path the caller gets empty return data and
  // out parameters.
  if (returnData != nullptr) libRPC_Data_Release(returnData);
  if (outParams != nullptr) libRPC_Params_Release(outParams);
  if (libRPC_IFFormat_FindMethod(s->psRefIFFormat, methodName) == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_NO_METHOD),
                      methodName);
    return RPC_ERR_NO_METHOD;
  }
  if (!s->isClient && !s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_SESSION_MODE),
                      methodName);
    return RPC_ERR_SESSION_MODE;
  }
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message = libRPC_Message_PackMethod(RPC_MSG_CALL, methodName, nullptr, inParams,
                                                     nullptr, id, 0, &length);
  int code = 0;
  S_RPC_RESPONSE_INFO* r = request(s, message, length, id, nullptr, &code);
  if (r == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(code), methodName);
    return code;
  }
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA ignoredReturn{};
  // Unpacking always gets targets; outputs the caller did not ask for, and the in parameters that
  // come back, are released right after.
  S_RPC_PARAMS ignoredIn, ignoredOut;
  libRPC_Params_Init(&ignoredIn);
  libRPC_Params_Init(&ignoredOut);
  libRPC_Message_UnpackMethod(r->responseBuffer, r->responseLength, &header, name,
                              returnData != nullptr ? returnData : &ignoredReturn, &ignoredIn,
                              outParams != nullptr ? outParams : &ignoredOut);
  libRPC_Data_Release(&ignoredReturn);
  libRPC_Params_Release(&ignoredIn);
  libRPC_Params_Release(&ignoredOut);
  rpc_request_finish(s, r);
  // The header is checked after unpacking, so the caller's outputs may already hold data when the
  // protocol code is returned.
  if (header.objectType != RPC_OBJ_METHOD || header.messageType != RPC_MSG_RESPONSE) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_PROTOCOL),
                      methodName);
    return RPC_ERR_PROTOCOL;
  }
  return header.result;
}

int libRPC_SetProperty(S_RPC_SESSION* s, const char* propertyName, const S_RPC_DATA* value) {
  return propertyRequest(s, "libRPC_SetProperty", RPC_MSG_SET, propertyName, value, nullptr);
}

int libRPC_GetProperty(S_RPC_SESSION* s, const char* propertyName, S_RPC_DATA* value) {
  return propertyRequest(s, "libRPC_GetProperty", RPC_MSG_GET, propertyName, nullptr, value);
}

int libRPC_DispatchEvent(S_RPC_SESSION* s, int maxTransactions, int maxWaits) {
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  if (!s->isClient && !s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_DispatchEvent", text(RPC_ERR_SESSION_MODE));
    rpc_sleep_ms(100);
    return RPC_ERR_SESSION_MODE;
  }
  // Example: (-1, -1) runs one pass and returns RPC_SUCCESS if it handled a transaction, else
  // RPC_DISPATCH_NONE; (0, 0) loops until a pass fails or a handler closes the session; (5, -1)
  // loops until five transactions.
  const bool repeat =
      maxTransactions > 0 || maxWaits > 0 || (maxTransactions == 0 && maxWaits == 0);
  // The counts accumulate over all passes of this call.
  RPC_PassCounts counts;
  for (int pass = 0;; ++pass) {
    const int rc =
        s->isServer ? rpc_server_pass(s, counts, maxWaits, pass) : rpc_client_pass(s, counts);
    if (rc != 1) return rc;
    if (maxTransactions > 0 && counts.transactions >= maxTransactions)
      return RPC_DISPATCH_MAX_TRANS;
    if (maxWaits > 0 && counts.waits >= maxWaits) return RPC_DISPATCH_MAX_WAITS;
    if (!repeat) return counts.transactions > 0 ? RPC_SUCCESS : RPC_DISPATCH_NONE;
    if (!s->isClient && !s->isServer) return RPC_SUCCESS;  // closed by a handler
  }
}

// ---- serving side ---------------------------------------------------------------------

int libRPC_StartService(S_RPC_SESSION* s, int port, const char* bindAddress) {
  if (s->isServer || s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService", text(RPC_ERR_SESSION_MODE));
    return RPC_ERR_SESSION_MODE;
  }
  // A full client table needs more descriptors than the usual soft limit of 1024.
  libsocket_RaiseFileLimit();
  // The poll set is opened before the listening socket, and the socket joins it only after both
  // succeed.
  if (!rpc_server_poll_open(s) || s->pcSocket->CreateServerSocket(port, bindAddress) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService", text(RPC_ERR_SERVER_SOCKET));
    return RPC_ERR_SERVER_SOCKET;
  }
  rpc_server_listen_add(s);
  s->isServer = 1;
  s->isConnected = 1;
  // The port is read back from the socket rather than copied from the argument.
  s->servicePort = s->pcSocket->GetPort();
  s->state = RPC_SESSION_STARTED;
  return 1;
}

int libRPC_StopService(S_RPC_SESSION* s) {
  if (!s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService",
                      text(RPC_ERR_NO_SERVER_SOCKET));
    return RPC_ERR_NO_SERVER_SOCKET;
  }
  RPC_DispatchLock lock(s);
  rpc_server_listen_remove(s);
  s->pcSocket->Close();
  s->isServer = 0;
  s->isConnected = 0;
  s->state = RPC_SESSION_CLOSED;
  return 1;
}

int libRPC_GetServicePort(const S_RPC_SESSION* s) { return s->servicePort; }
int libRPC_GetClientCount(const S_RPC_SESSION* s) { return s->clientCount; }

namespace {

// Whether an event may be sent to `client` now: 1, or the code of why not (logged).
int checkEventTarget(S_RPC_SESSION* s, const char* function, S_RPC_SOCKET_CLIENT* client,
                     const char* eventName) {
  // Checked in this order: a known event, server mode, then a live client.
  int code = 1;
  if (libRPC_IFFormat_FindEvent(s->psRefIFFormat, eventName) == nullptr) {
    code = RPC_ERR_NO_EVENT;
  } else if (!s->isServer) {
    code = RPC_ERR_SESSION_MODE;
  } else if (client->clientId == 0 ||
             s->psSocketClientTable[client->slot].record.clientId != client->clientId ||
             rpc_entry_of(client)->closing) {
    // Id 0 marks an empty record; a slot now holding another id means that client left and its
    // slot was reused.
    code = RPC_ERR_DISCONNECTED;
  }
  if (code != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", function, text(code), eventName);
  }
  return code;
}

}  // namespace

int libRPC_FireEvent(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params) {
  constexpr const char* kFunction = "libRPC_FireEvent";
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(client != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(eventName != nullptr, RPC_ERR_OTHER);
  int code = checkEventTarget(s, kFunction, client, eventName);
  if (code != 1) return code;
  // The id is saved because the client may disconnect during the wait; the counters grow only if
  // the record still names the same client.
  const int32_t clientId = client->clientId;
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message =
      libRPC_Message_PackEvent(RPC_MSG_FIRE, eventName, params, id, 1, &length);
  S_RPC_RESPONSE_INFO* r = request(s, message, length, id, client, &code);
  if (r == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(code), eventName);
    return code;
  }
  S_RPC_MESSAGE_HEADER header{};
  // Only the header is read, and any acknowledgement passes whatever its object type.
  libRPC_Message_UnpackHeader(&header, r->responseBuffer, r->responseLength);
  rpc_request_finish(s, r);
  if (header.messageType != RPC_MSG_ACK) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(RPC_ERR_PROTOCOL),
                      eventName);
    return RPC_ERR_PROTOCOL;
  }
  if (client->clientId == clientId) {
    ++client->requestCount;
    ++client->eventCount;
  }
  return header.result;
}

int libRPC_PostEvent(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params, RPC_EventAckCallback onSettled, void* context) {
  constexpr const char* kFunction = "libRPC_PostEvent";
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(client != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(eventName != nullptr, RPC_ERR_OTHER);
  int code = checkEventTarget(s, kFunction, client, eventName);
  if (code != 1) return code;
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message =
      libRPC_Message_PackEvent(RPC_MSG_FIRE, eventName, params, id, 1, &length);
  // Unlike libRPC_FireEvent nothing waits: the record is marked posted and carries the callback
  // and context for when it settles, and the call returns once it is queued.
  S_RPC_RESPONSE_INFO* r = nullptr;
  // NOLINTNEXTLINE(bugprone-branch-clone): two allocations that fail with one code
  if (message == nullptr) {
    code = RPC_ERR_MEMORY_ALLOC;
  } else if (length - RPC_HEADER_SIZE > RPC_MAX_BODY_LENGTH) {
    code = RPC_ERR_BUFFER_TOO_BIG;
  } else if ((r = rpc_request_new(s, id)) == nullptr) {
    code = RPC_ERR_MEMORY_ALLOC;
  } else {
    r->clientId = client->clientId;
    r->clientSlot = client->slot;
    r->posted = true;
    r->onSettled = onSettled;
    r->settledContext = context;
    code = rpc_request_queue(s, r, message, length, client);
  }
  // Before queuing succeeds, the message and record are freed here.
  if (code != 1) {
    libRPC_Message_FreeBuffer(message);
    rpc_request_free(r);
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(code), eventName);
  }
  return code;
}

S_RPC_SOCKET_CLIENT* libRPC_NextClient(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* previous) {
  // The scan starts at the slot after previous, so iteration runs in slot order and skips records
  // that are closing.
  for (int i = previous == nullptr ? 0 : previous->slot + 1; i < RPC_MAX_CLIENTS; ++i) {
    RPC_ClientEntry& e = s->psSocketClientTable[i];
    if (e.record.clientId != 0 && !e.closing) return &e.record;
  }
  return nullptr;
}

void libRPC_SetConnectTimeout(S_RPC_SESSION* s, int milliseconds) {
  s->pcSocket->SetConnectTimeout(milliseconds);
}
