// RPC sessions: one interface definition bound to one TCP connection (client) or to a
// listening port with up to 1024 clients (server).
//
// A session has no thread of its own. All socket work happens in libRPC_DispatchEvent,
// which the owner calls regularly and which a waiting call (libRPC_CallMethod,
// libRPC_SetProperty, libRPC_GetProperty, libRPC_FireEvent) runs in a loop. Event handlers
// and the connect/close callbacks run on the calling thread inside those passes, outside
// the session's dispatch lock, so a handler may itself make calls. A session is meant to
// be driven from one thread.
//
// Each connection reads ahead, so a message may already be buffered while its socket
// shows nothing to read: a host that waits on the socket itself runs passes until one
// returns 2 (nothing handled) before it waits again.
#pragma once

#include <cstdint>

#include "rpc/data.h"
#include "rpc/script.h"

class CLibSocket;
class CLibUtil_MyMutex;
class CLibUtil_MyQueue;

inline constexpr int RPC_DISPATCH_TABLE_SIZE = 1024;
inline constexpr int RPC_REQUEST_QUEUE_SIZE = 1024;
inline constexpr int RPC_MAX_CLIENTS = 1024;
inline constexpr int RPC_REQUEST_TIMEOUT_SECONDS = 180;
inline constexpr int RPC_HEARTBEAT_SECONDS = 30;  // a heartbeat after this long without a write
inline constexpr int RPC_RECONNECT_SECONDS = 30;  // between reconnect attempts
inline constexpr int RPC_CLIENT_IDLE_SECONDS = 179;

// Session states.
inline constexpr int RPC_SESSION_STARTED = 1;
inline constexpr int RPC_SESSION_CLOSED = 3;

// States of a pending request.
inline constexpr int RPC_REQ_QUEUED = 0;
inline constexpr int RPC_REQ_WRITTEN = 1;
inline constexpr int RPC_REQ_ANSWERED = 3;
inline constexpr int RPC_REQ_TIMED_OUT = 4;      // -10014
inline constexpr int RPC_REQ_CLOSED = 5;         // -10015
inline constexpr int RPC_REQ_NOT_OPEN = 6;       // -10016
inline constexpr int RPC_REQ_WRITE_FAILED = 7;   // -10017
inline constexpr int RPC_REQ_TABLE_FULL = 8;     // -10018
inline constexpr int RPC_REQ_FINISHED = 10;      // the dispatcher frees the record

struct S_RPC_SESSION;
struct RPC_RecvBuffer;  // bytes read ahead from a connection

// A request waiting for its response.
struct S_RPC_RESPONSE_INFO {
  int32_t status;
  uint32_t transactionId;
  int32_t timeoutSeconds;
  int64_t startTime;
  int32_t responseLength;
  unsigned char* responseBuffer;  // the whole response message, owned once set
  int32_t holder;                 // who frees the record: the caller, the queue or the table
  int32_t clientId;               // serving side: the client an event was fired to
};

// One accepted client of a serving session.
struct S_RPC_SOCKET_CLIENT {
  int32_t clientId;  // 0 marks a free entry
  int32_t slot;
  CLibSocket* socket;
  char peerIP[RPC_NAME_MAX + 1];
  int32_t peerPort;
  int64_t lastActivity;
  int32_t requestCount;
  int32_t propertyCount;
  int32_t getCount;
  int32_t setCount;
  int32_t callCount;
  int32_t eventCount;
  RPC_RecvBuffer* recvBuffer;
};

// An item of the request queue: a message waiting to be written.
struct S_RPC_QUEUE_ITEM {
  S_RPC_RESPONSE_INFO* psResponseInfo;
  int32_t clientId;
  S_RPC_SOCKET_CLIENT* client;
  int32_t length;
  unsigned char* message;
};

using RPC_SessionCallback = void (*)(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client,
                                     void* userData);
// Seconds since 1970. Tests replace it to move time without waiting.
using RPC_ClockFn = int64_t (*)(void* context);

struct RPC_ServerPoll;  // the serving side's readiness set

struct S_RPC_SESSION {
  S_RPC_IF_FORMAT* psRefIFFormat;
  int32_t state;
  uint32_t transactionCounter;
  CLibUtil_MyMutex* pcDispatchLock;
  char dispatchLockName[128];
  S_RPC_RESPONSE_INFO** psDispatchTable;  // RPC_DISPATCH_TABLE_SIZE slots
  int32_t isServer;
  int32_t isClient;
  int32_t isConnected;
  int32_t autoReconnect;
  CLibSocket* pcSocket;
  int32_t servicePort;
  int32_t clientCount;
  int32_t clientIdCounter;
  S_RPC_SOCKET_CLIENT* psSocketClientTable;  // RPC_MAX_CLIENTS entries
  char hostIP[RPC_NAME_MAX + 1];
  int64_t lastSendTime;
  CLibUtil_MyQueue* pcReqeustQueue;
  char requestQueueName[128];
  RPC_SessionCallback onConnected;
  RPC_SessionCallback onClosed;
  void* userData;
  RPC_ClockFn clock;
  void* clockContext;
  RPC_ServerPoll* serverPoll;
  int32_t knownReadable;  // a waiting call just saw the connection readable
  RPC_RecvBuffer* recvBuffer;
};

// Life.
S_RPC_SESSION* libRPC_CreateSession(const S_RPC_IF_FORMAT* format);
void libRPC_ReleaseSession(S_RPC_SESSION* session);
void libRPC_SetCallbacks(S_RPC_SESSION* session, RPC_SessionCallback onConnected,
                         RPC_SessionCallback onClosed);
void libRPC_SetUserData(S_RPC_SESSION* session, void* userData);
void* libRPC_GetUserData(const S_RPC_SESSION* session);
void libRPC_SetClock(S_RPC_SESSION* session, RPC_ClockFn clock, void* context);

// Handler registration: with a name, that member's handler (-10013, -10011, -10012 when
// the name is unknown); with nullptr, every member's (the same codes when there are none).
int libRPC_SetEventHandler(S_RPC_SESSION* session, const char* name, RPC_EventHandler handler);
int libRPC_SetPropertyHandler(S_RPC_SESSION* session, const char* name, RPC_PropertyHandler handler);
int libRPC_SetMethodHandler(S_RPC_SESSION* session, const char* name, RPC_MethodHandler handler);

// Client side.
int libRPC_RemoteConnect(S_RPC_SESSION* session, const char* ip, int port, int pingFirst = 0,
                         int pingCount = 0, int pingTimeoutMs = 0);
int libRPC_RemoteClose(S_RPC_SESSION* session);
int libRPC_IsConnected(const S_RPC_SESSION* session);
// Returns the result field of the server's M/R message, or a negative code. `returnData`
// is reset and `outParams` emptied first; both receive the response's values.
int libRPC_CallMethod(S_RPC_SESSION* session, const char* methodName, S_RPC_DATA* returnData,
                      const S_RPC_PARAMS* inParams, S_RPC_PARAMS* outParams);
int libRPC_SetProperty(S_RPC_SESSION* session, const char* propertyName, const S_RPC_DATA* value);
int libRPC_GetProperty(S_RPC_SESSION* session, const char* propertyName, S_RPC_DATA* value);

// One or more passes of socket work. Returns 1 when something was written or read, 2 when
// nothing was, 3 when maxTransactions (if positive) messages were handled, 4 when maxWaits
// (if positive) idle waits happened, a negative event result, or -10020 when the session
// is neither client nor server. Passes repeat while either limit is positive or both are
// 0 (then without end); with any other limits one pass is made.
int libRPC_DispatchEvent(S_RPC_SESSION* session, int maxTransactions, int maxWaits);

// Serving side. `bindAddress` nullptr listens on every address; port 0 picks a free port,
// which libRPC_GetServicePort then reports.
int libRPC_StartService(S_RPC_SESSION* session, int port, const char* bindAddress = nullptr);
int libRPC_StopService(S_RPC_SESSION* session);
int libRPC_GetServicePort(const S_RPC_SESSION* session);
// Fires an event to one client and waits for its acknowledgement; returns its result.
int libRPC_FireEvent(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params);
// The used client entries in slot order: pass nullptr for the first, the previous for the next.
S_RPC_SOCKET_CLIENT* libRPC_NextClient(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* previous);
