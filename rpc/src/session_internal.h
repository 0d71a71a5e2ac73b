// The session structure and what the session's sources share: the frame reader, the
// request table, the client pass and the serving pass each live in a source of their own.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "rpc/session.h"
#include "session_frames.h"

class CLibUtil_MyMutex;
class CLibUtil_MyQueue;

// A request waiting for its response.
//
// Holder rule: a record has exactly one holder at a time, and only the holder frees it:
// the caller (before it is queued, and after a final state that never reached the table),
// the request queue (status 0 while its message waits to be written), or the dispatch table
// (written, waiting for its response). When the caller gives up on a record the queue still
// holds, the record is marked finished and the pass that takes it from the queue frees it.
// So no table or queue slot ever points to freed memory.
struct S_RPC_RESPONSE_INFO {
  int32_t status;
  uint32_t transactionId;
  int32_t timeoutSeconds;
  int64_t startTime;
  int32_t responseLength;
  unsigned char* responseBuffer;  // the whole response message, owned once set
  int32_t holder;                 // RPC_Holder: who frees the record
  int32_t clientId;               // serving side: the client an event was fired to
  int32_t clientSlot;
  // A posted event has no caller waiting: the pass that settles it reports the outcome
  // to `onSettled` and frees the record (the session is its holder after the queue).
  RPC_EventAckCallback onSettled;
  void* settledContext;
  bool posted;
  S_RPC_RESPONSE_INFO* nextSettled;  // the session's list of settled posted events
};

enum RPC_Holder : int32_t { RPC_HOLDER_CALLER = 0, RPC_HOLDER_QUEUE = 1, RPC_HOLDER_TABLE = 2 };

// An item of the request queue: a message waiting to be written.
struct S_RPC_QUEUE_ITEM {
  S_RPC_RESPONSE_INFO* psResponseInfo;
  int32_t clientId;
  S_RPC_SOCKET_CLIENT* client;
  int32_t length;
  unsigned char* message;
};

// One entry of a serving session's client table: the record the host sees and the
// connection's private state.
//
// Life of an entry:
//   free     clientId 0, no socket: accept may take it;
//   open     clientId set, in the poll set;
//   closing  while onClosed runs: out of the poll set, clientId still set so the callback
//            can tell which client left, events to it fail at once;
//   retired  clientId 0, socket kept: the client is gone, but a handler further up the
//            stack (a nested pass runs inside a handler) may still hold the record and
//            write to its socket.
// Only the outermost serving pass frees retired entries, when it ends; releasing the
// session frees the rest. No pass ever reads from a closing or retired entry.
struct RPC_ClientEntry {
  S_RPC_SOCKET_CLIENT record;  // first, so a record pointer is its entry's address
  RPC_RecvBuffer* recvBuffer;
  bool closing;
};

inline RPC_ClientEntry* rpc_entry_of(S_RPC_SOCKET_CLIENT* record) {
  return reinterpret_cast<RPC_ClientEntry*>(record);
}

// The serving side's readiness set.
struct RPC_ServerPoll {
  int epollFd = -1;
  std::vector<epoll_event> ready = std::vector<epoll_event>(RPC_MAX_CLIENTS + 1);
  // Clients (slot, id) whose buffer already holds the next request: ready without the
  // socket saying so.
  std::vector<std::pair<int, int32_t>> buffered;
};

// What the last wait of a waiting call learned about the client connection, so that the
// pass right after it does not ask the same question again.
enum class RPC_Readiness { kUnknown, kReadable, kIdle };

struct S_RPC_SESSION {
  S_RPC_IF_FORMAT* psRefIFFormat;
  int32_t state;
  uint32_t transactionCounter;
  CLibUtil_MyMutex* pcDispatchLock;
  char dispatchLockName[128];
  S_RPC_RESPONSE_INFO** psDispatchTable;  // RPC_DISPATCH_TABLE_SIZE slots
  int32_t dispatchTableUsed;              // slots holding a record: scans stop after them
  int32_t isServer;
  int32_t isClient;
  int32_t isConnected;
  int32_t autoReconnect;
  CLibSocket* pcSocket;
  int32_t servicePort;
  int32_t clientCount;
  int32_t clientIdCounter;
  RPC_ClientEntry* psSocketClientTable;  // RPC_MAX_CLIENTS entries
  char hostIP[RPC_NAME_MAX + 1];
  int64_t lastSendTime;
  CLibUtil_MyQueue* pcReqeustQueue;
  char requestQueueName[128];
  RPC_SessionCallback onConnected;
  RPC_SessionCallback onClosed;
  void* userData;
  RPC_ClockFn clock;
  void* clockContext;
  // Client side.
  RPC_RecvBuffer* recvBuffer;
  RPC_Readiness readiness;
  int32_t waitTimeoutFd;  // the connection whose receive time-out is set for waits
  int32_t silenceLimit;   // seconds; 0: no watch for a silent connection
  char probeProperty[RPC_NAME_MAX + 1];
  int64_t lastReceiveTime;
  int64_t probeSentTime;  // 0 while no probe waits for an answer
  // Serving side.
  RPC_ServerPoll* serverPoll;
  int32_t serverPassDepth;    // serving passes running on the stack right now
  uint32_t serverPassSerial;  // raised by every serving pass: a nested one makes lists stale
  int32_t retiredClients;     // entries waiting for the outermost pass to free them
  S_RPC_RESPONSE_INFO* settledPosted;  // posted events whose outcome is still to report
};

// Counts of one libRPC_DispatchEvent call across its passes.
struct RPC_PassCounts {
  int transactions = 0;
  int waits = 0;
};

inline int64_t rpc_now(const S_RPC_SESSION* s) { return s->clock(s->clockContext); }
void rpc_sleep_ms(int ms);

// Holds the session's dispatch lock for a scope. The lock is recursive for its thread, so
// a handler that runs inside a pass may start passes of its own.
class RPC_DispatchLock {
 public:
  explicit RPC_DispatchLock(S_RPC_SESSION* s);
  ~RPC_DispatchLock();
  RPC_DispatchLock(const RPC_DispatchLock&) = delete;
  RPC_DispatchLock& operator=(const RPC_DispatchLock&) = delete;

 private:
  S_RPC_SESSION* s_;
};

// ---- the request table (session_requests.cpp) ----
// A new record in status 0 held by the caller; nullptr when memory runs out.
S_RPC_RESPONSE_INFO* rpc_request_new(S_RPC_SESSION* s, uint32_t transactionId);
void rpc_request_free(S_RPC_RESPONSE_INFO* r);
// Hands a response to the request it answers; false when none waits for it (the caller
// keeps the message).
bool rpc_request_match(S_RPC_SESSION* s, unsigned char* message, int length,
                       uint32_t transactionId);
// The caller is done with `r`: freed now, or by the pass that takes it from the queue.
void rpc_request_finish(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r);
// Time-outs while connected (one per pass), losses while not.
void rpc_requests_serve(S_RPC_SESSION* s);
// Every event still waiting on `clientId` fails: its acknowledgement can no longer come.
void rpc_requests_fail_client(S_RPC_SESSION* s, int32_t clientId);
// Queues a message with its record for `client` (nullptr on the client side); the queue
// takes both. 1, or -10018 when the queue is full (the caller still owns both).
int rpc_request_queue(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r, unsigned char* message, int length,
                      S_RPC_SOCKET_CLIENT* client);
// Writes a taken queue item to the connected socket `fd` (-1: no connection, status 5)
// and records the outcome; frees the message, and the record when its caller gave up.
void rpc_request_write(S_RPC_SESSION* s, S_RPC_QUEUE_ITEM& item, int fd);
// Reports and frees every posted event that has reached a final state (serving side,
// at the end of a pass; the callbacks run there and may fire or post events themselves).
void rpc_requests_report_posted(S_RPC_SESSION* s);
// The result code of a final status.
int rpc_request_code(int status);
inline bool rpc_request_settled(int status) { return status >= 2 && status <= 9; }
// Per-wait time-out of moving `length` bytes: about one second per 4096-byte chunk.
inline int rpc_transfer_timeout(int length) { return length / 4096 + 1; }

// ---- the passes ----
int rpc_client_pass(S_RPC_SESSION* s, RPC_PassCounts& counts);
int rpc_server_pass(S_RPC_SESSION* s, RPC_PassCounts& counts, int maxWaits, int passIndex);
// Between the passes of a waiting call: waits up to 1 ms for something to read.
void rpc_client_wait(S_RPC_SESSION* s);
// Forgets what belonged to the previous connection: read-ahead bytes, readiness, the
// receive time-out set for waits. Whenever a connection is made or closed.
void rpc_client_connection_reset(S_RPC_SESSION* s);
void rpc_server_wait(S_RPC_SESSION* s);
// Serving side set-up and tear-down of the poll set and the client table.
bool rpc_server_poll_open(S_RPC_SESSION* s);
void rpc_server_poll_close(S_RPC_SESSION* s);
void rpc_server_listen_add(S_RPC_SESSION* s);
void rpc_server_listen_remove(S_RPC_SESSION* s);
void rpc_server_clients_release(S_RPC_SESSION* s);
