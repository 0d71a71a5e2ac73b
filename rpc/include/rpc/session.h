// RPC sessions: one interface definition bound to one TCP connection (client) or to a
// listening port with up to 1024 clients (server).
//
// A session has no thread of its own. All socket work happens in libRPC_DispatchEvent,
// which the owner calls regularly and which a waiting call (libRPC_CallMethod,
// libRPC_SetProperty, libRPC_GetProperty, libRPC_FireEvent) runs in a loop. Event handlers
// and the connect/close callbacks run on the calling thread inside those passes, so a
// handler may itself make calls or fire events. A session is meant to be driven from one
// thread.
//
// Each connection reads ahead, so a message may already be buffered while its socket
// shows nothing to read: a host that waits on the socket itself runs passes until one
// returns 2 (nothing handled) before it waits again.
//
// Bounds: no call blocks without limit. Connecting waits at most LIBSOCKET_CONNECT_TIMEOUT_MS;
// a message header must arrive within 1 s of its first byte being seen, and a body of n
// bytes within n / 4096 + 1 s in all; a body over RPC_MAX_BODY_LENGTH is refused by both
// the receiver (RPC_ERR_PROTOCOL) and the sender (RPC_ERR_BUFFER_TOO_BIG, nothing is sent).
//
// Allocation failures are reported as RPC_ERR_MEMORY_ALLOC (or a null session); nothing is
// thrown.
#pragma once

#include <cstdint>

#include "rpc/data.h"
#include "rpc/errors.h"
#include "rpc/script.h"

class CLibSocket;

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

// States of a pending request; a waiting call ends with the code its final state names
// (timed out: RPC_ERR_TIMEOUT, closed: RPC_ERR_DISCONNECTED, not open: RPC_ERR_NOT_OPEN,
// write failed: RPC_ERR_SEND_SYSTEM, table full: RPC_ERR_DISPATCH_TABLE_FULL).
inline constexpr int RPC_REQ_QUEUED = 0;
inline constexpr int RPC_REQ_WRITTEN = 1;
inline constexpr int RPC_REQ_ANSWERED = 3;
inline constexpr int RPC_REQ_TIMED_OUT = 4;
inline constexpr int RPC_REQ_CLOSED = 5;
inline constexpr int RPC_REQ_NOT_OPEN = 6;
inline constexpr int RPC_REQ_WRITE_FAILED = 7;
inline constexpr int RPC_REQ_TABLE_FULL = 8;
inline constexpr int RPC_REQ_FINISHED = 10;  // the dispatcher frees the record

// The session is opaque; the accessors below tell what a host needs to know.
struct S_RPC_SESSION;

// One accepted client of a serving session, as the callbacks and handlers see it. The
// record lives in the session's client table for the session's life: a pointer to it stays
// valid, and clientId tells whether it still stands for the same client (0 once it left).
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
};

using RPC_SessionCallback = void (*)(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client,
                                     void* userData);
// Seconds since 1970. Tests replace it to move time without waiting.
using RPC_ClockFn = int64_t (*)(void* context);

// Life. libRPC_CreateSession returns nullptr when memory runs out.
S_RPC_SESSION* libRPC_CreateSession(const S_RPC_IF_FORMAT* format);
void libRPC_ReleaseSession(S_RPC_SESSION* session);
void libRPC_SetCallbacks(S_RPC_SESSION* session, RPC_SessionCallback onConnected,
                         RPC_SessionCallback onClosed);
void libRPC_SetUserData(S_RPC_SESSION* session, void* userData);
void* libRPC_GetUserData(const S_RPC_SESSION* session);
void libRPC_SetClock(S_RPC_SESSION* session, RPC_ClockFn clock, void* context);

// Handler registration: with a name, that member's handler (RPC_ERR_NO_EVENT,
// RPC_ERR_NO_PROPERTY, RPC_ERR_NO_METHOD when the name is unknown); with nullptr, every
// member's (the same codes when there are none).
int libRPC_SetEventHandler(S_RPC_SESSION* session, const char* name, RPC_EventHandler handler);
int libRPC_SetPropertyHandler(S_RPC_SESSION* session, const char* name,
                              RPC_PropertyHandler handler);
int libRPC_SetMethodHandler(S_RPC_SESSION* session, const char* name, RPC_MethodHandler handler);

// What the session is: 1 in that mode, else 0. A session is a client from
// libRPC_RemoteConnect (also while it reconnects) until libRPC_RemoteClose, a server from
// libRPC_StartService until libRPC_StopService.
int libRPC_IsClientMode(const S_RPC_SESSION* session);
int libRPC_IsServerMode(const S_RPC_SESSION* session);

// Client side.
int libRPC_RemoteConnect(S_RPC_SESSION* session, const char* ip, int port, int pingFirst = 0,
                         int pingCount = 0, int pingTimeoutMs = 0);
int libRPC_RemoteClose(S_RPC_SESSION* session);
int libRPC_IsConnected(const S_RPC_SESSION* session);
// The descriptor of the connection, for a host that waits on it itself (see above); -1
// while there is none. It stays the session's: the host only waits on it.
int libRPC_GetSocketDescriptor(const S_RPC_SESSION* session);
// Returns the result field of the server's M/R message, or a negative code. `returnData`
// is reset and `outParams` emptied first; both receive the response's values.
int libRPC_CallMethod(S_RPC_SESSION* session, const char* methodName, S_RPC_DATA* returnData,
                      const S_RPC_PARAMS* inParams, S_RPC_PARAMS* outParams);
int libRPC_SetProperty(S_RPC_SESSION* session, const char* propertyName, const S_RPC_DATA* value);
int libRPC_GetProperty(S_RPC_SESSION* session, const char* propertyName, S_RPC_DATA* value);

// One or more passes of socket work. Returns RPC_SUCCESS when something was written or
// read, RPC_DISPATCH_NONE when nothing was, RPC_DISPATCH_MAX_TRANS when maxTransactions
// (if positive) messages were handled, RPC_DISPATCH_MAX_WAITS when maxWaits (if positive)
// idle waits happened, a negative event result, or RPC_ERR_SESSION_MODE when the session
// is neither client nor server. Passes repeat while either limit is positive or both are
// 0 (then without end); with any other limits one pass is made.
int libRPC_DispatchEvent(S_RPC_SESSION* session, int maxTransactions, int maxWaits);

// Serving side. `bindAddress` nullptr listens on every address; port 0 picks a free port,
// which libRPC_GetServicePort then reports. Starting a service raises the process's soft
// descriptor limit to its hard limit, so that a full client table fits.
int libRPC_StartService(S_RPC_SESSION* session, int port, const char* bindAddress = nullptr);
int libRPC_StopService(S_RPC_SESSION* session);
// The server port (client) or listening port (server).
int libRPC_GetServicePort(const S_RPC_SESSION* session);
// Clients connected to a serving session now.
int libRPC_GetClientCount(const S_RPC_SESSION* session);
// Fires an event to one client and waits for its acknowledgement; returns its result, or
// RPC_ERR_DISCONNECTED when the client left (also when it leaves while the event waits).
int libRPC_FireEvent(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params);
// The outcome of a posted event: the acknowledgement's result, or the code of the failure
// (RPC_ERR_DISCONNECTED when the client left, RPC_ERR_TIMEOUT after 180 s without an
// acknowledgement, RPC_ERR_SEND_SYSTEM, RPC_ERR_PROTOCOL for an answer that is not an
// acknowledgement). `client` is the client's record while it is still connected, else
// nullptr.
using RPC_EventAckCallback = void (*)(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client,
                                      int32_t result, void* context);
// Fires an event to one client without waiting for it: a later serving pass writes it and,
// when its acknowledgement comes (or the client leaves, or 180 s pass), runs `onSettled`
// (may be nullptr) once, at the end of that pass. Several events may be posted to one
// client; they are written in order. Returns 1 when queued; otherwise RPC_ERR_NO_EVENT,
// RPC_ERR_SESSION_MODE, RPC_ERR_DISCONNECTED, RPC_ERR_DISPATCH_TABLE_FULL (the queue is
// full), RPC_ERR_BUFFER_TOO_BIG or RPC_ERR_MEMORY_ALLOC, and `onSettled` is not called.
// Posted events still unsettled when the session is released are dropped silently.
int libRPC_PostEvent(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params, RPC_EventAckCallback onSettled, void* context);
// The connected clients in slot order: pass nullptr for the first, the previous for the next.
S_RPC_SOCKET_CLIENT* libRPC_NextClient(S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* previous);

// A client session's watch for a connection that stays open but carries nothing any
// more (a cable pulled, a gateway that forgot the connection): once nothing has been
// received for `seconds`, the session writes a get of `propertyName` (a property of its
// interface, which every serving peer answers) without waiting for the answer; when
// nothing at all arrives within `seconds` more, the connection is taken as lost, logged
// and handled as a closed one (onClosed, then reconnecting). 0 seconds (the start) turns
// the watch off; heartbeats alone get no answer and so cannot tell.
void libRPC_SetSilenceLimit(S_RPC_SESSION* session, const char* propertyName, int seconds);

// The longest a connect or reconnect of a client session may wait, in milliseconds
// (<= 0: LIBSOCKET_CONNECT_TIMEOUT_MS). The dispatcher reconnects on its caller's thread.
void libRPC_SetConnectTimeout(S_RPC_SESSION* session, int milliseconds);
