// RPC sessions: the client pass, the serving pass and the waiting calls.
//
// Invariants:
// - A pending-request record has exactly one holder: the caller (before it is queued and
//   after a final state that never reached the table), the request queue (status 0 while
//   its message waits to be written), or the dispatch table (written, waiting for its
//   response). Whoever holds a record when the caller finishes it frees it, so no table
//   or queue slot ever points to freed memory.
// - The dispatch lock is held for the socket work of a pass and released before event
//   handlers and callbacks run, so a handler may make calls of its own on this thread.
#include "rpc/session.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>
#include <vector>

#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/message.h"
#include "rpc/socket.h"
#include "rpc/util.h"

// Bytes read from a connection ahead of the message being taken apart: one system call
// usually brings a whole message (and perhaps the start of the next).
struct RPC_RecvBuffer {
  static constexpr size_t kCapacity = 4096;
  unsigned char data[kCapacity];
  size_t begin = 0;
  size_t end = 0;
  size_t available() const { return end - begin; }
  bool hasHeader() const { return available() >= static_cast<size_t>(RPC_HEADER_SIZE); }
  void reset() { begin = end = 0; }
};

// The serving side's readiness set.
struct RPC_ServerPoll {
  int epollFd = -1;
  std::vector<epoll_event> ready = std::vector<epoll_event>(RPC_MAX_CLIENTS + 1);
  int readyCount = 0;
  // Clients (slot, id) whose buffer already holds the next request: ready without the
  // socket saying so.
  std::vector<std::pair<int, int32_t>> buffered;
};

namespace {

// Waits for readiness on the listening socket and every client; the ready entries are
// left in the session's poll set. Returns their number, 0 on time-out, -1 on failure.
int serverPollWait(S_RPC_SESSION* s, int timeoutMs) {
  RPC_ServerPoll* p = s->serverPoll;
  p->ready.resize(RPC_MAX_CLIENTS + 1);
  if (!p->buffered.empty()) timeoutMs = 0;
  int n;
  do {
    n = epoll_wait(p->epollFd, p->ready.data(), RPC_MAX_CLIENTS + 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) {
    for (const auto& [slot, clientId] : p->buffered) {
      if (s->psSocketClientTable[slot].clientId != clientId) continue;  // gone meanwhile
      bool listed = false;
      for (int i = 0; i < n && !listed; ++i) listed = p->ready[static_cast<size_t>(i)].data.u64 == static_cast<uint64_t>(slot);
      if (listed) continue;
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.u64 = static_cast<uint64_t>(slot);
      if (static_cast<size_t>(n) < p->ready.size()) {
        p->ready[static_cast<size_t>(n)] = e;
      } else {
        p->ready.push_back(e);
      }
      ++n;
    }
    p->buffered.clear();
  }
  p->readyCount = n > 0 ? n : 0;
  return n;
}

constexpr int kHolderCaller = 0;
constexpr int kHolderQueue = 1;
constexpr int kHolderTable = 2;

int64_t systemClock(void*) { return static_cast<int64_t>(std::time(nullptr)); }
int64_t now(const S_RPC_SESSION* s) { return s->clock(s->clockContext); }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Per-call time-out for moving `length` bytes: about one second per 4096-byte chunk.
int transferTimeout(int length) { return length / 4096 + 1; }

// Session numbers for the lock and queue names: 1 to 9999, then 1 again.
int nextSessionNumber() {
  static std::atomic<int> counter{0};
  int current = counter.load();
  int next;
  do {
    next = current % 9999 + 1;
  } while (!counter.compare_exchange_weak(current, next));
  return next;
}

class DispatchLock {
 public:
  explicit DispatchLock(S_RPC_SESSION* s) : s_(s) { s_->pcDispatchLock->Lock(); }
  ~DispatchLock() { s_->pcDispatchLock->Unlock(); }
  DispatchLock(const DispatchLock&) = delete;
  DispatchLock& operator=(const DispatchLock&) = delete;

 private:
  S_RPC_SESSION* s_;
};

const char* text(int code) { return libRPC_ErrorText(code); }

// ---- pending requests ---------------------------------------------------------------

S_RPC_RESPONSE_INFO* newRecord(S_RPC_SESSION* s, uint32_t transactionId) {
  auto* r = static_cast<S_RPC_RESPONSE_INFO*>(std::calloc(1, sizeof(S_RPC_RESPONSE_INFO)));
  if (r == nullptr) throw std::bad_alloc();
  r->status = RPC_REQ_QUEUED;
  r->transactionId = transactionId;
  r->timeoutSeconds = RPC_REQUEST_TIMEOUT_SECONDS;
  r->startTime = now(s);
  r->holder = kHolderCaller;
  return r;
}

void freeRecord(S_RPC_RESPONSE_INFO* r) {
  if (r == nullptr) return;
  std::free(r->responseBuffer);
  std::free(r);
}

bool placeInTable(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    if (s->psDispatchTable[i] == nullptr) {
      s->psDispatchTable[i] = r;
      r->holder = kHolderTable;
      return true;
    }
  }
  return false;
}

void removeFromTable(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    if (s->psDispatchTable[i] == r) {
      s->psDispatchTable[i] = nullptr;
      return;
    }
  }
}

// Hands a response to the request it answers; returns false when none waits for it.
bool matchResponse(S_RPC_SESSION* s, unsigned char* message, int length, uint32_t transactionId) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    S_RPC_RESPONSE_INFO* r = s->psDispatchTable[i];
    if (r != nullptr && r->transactionId == transactionId &&
        (r->status == RPC_REQ_QUEUED || r->status == RPC_REQ_WRITTEN)) {
      std::free(r->responseBuffer);
      r->responseBuffer = message;
      r->responseLength = length;
      r->status = RPC_REQ_ANSWERED;
      return true;
    }
  }
  return false;
}

// The caller is done with `r`: it is freed now, or by the dispatcher when it is still
// queued (its message is then dropped unwritten).
void finishRecord(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  DispatchLock lock(s);
  if (r->holder == kHolderQueue) {
    r->status = RPC_REQ_FINISHED;
    return;
  }
  if (r->holder == kHolderTable) removeFromTable(s, r);
  freeRecord(r);
}

int codeOfStatus(int status) {
  switch (status) {
    case RPC_REQ_TIMED_OUT: return RPC_ERR_TIMEOUT;
    case RPC_REQ_CLOSED: return RPC_ERR_DISCONNECTED;
    case RPC_REQ_NOT_OPEN: return RPC_ERR_NOT_OPEN;
    case RPC_REQ_WRITE_FAILED: return RPC_ERR_SEND_SYSTEM;
    case RPC_REQ_TABLE_FULL: return RPC_ERR_DISPATCH_TABLE_FULL;
    default: return RPC_ERR_OTHER;
  }
}

bool isSettled(int status) { return status >= 2 && status <= 9; }

// Step 7 of both passes: time-outs while connected, losses while not.
void serveTable(S_RPC_SESSION* s) {
  const int64_t t = now(s);
  bool timedOne = false;
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    S_RPC_RESPONSE_INFO* r = s->psDispatchTable[i];
    if (r == nullptr || (r->status != RPC_REQ_QUEUED && r->status != RPC_REQ_WRITTEN)) continue;
    if (!s->isConnected) {
      r->status = RPC_REQ_CLOSED;
    } else if (!timedOne && t - r->startTime > r->timeoutSeconds) {
      r->status = RPC_REQ_TIMED_OUT;
      timedOne = true;
    }
  }
}

// Queues a request message; the queue takes the record and the message. Returns 1, or
// -10018 when the queue is full (the caller still owns both).
int queueRequest(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r, unsigned char* message, int length,
                 S_RPC_SOCKET_CLIENT* client) {
  S_RPC_QUEUE_ITEM item{r, client != nullptr ? client->clientId : 0, client, length, message};
  r->holder = kHolderQueue;
  if (!s->pcReqeustQueue->PutData(&item)) {
    r->holder = kHolderCaller;
    return RPC_ERR_DISPATCH_TABLE_FULL;
  }
  return 1;
}

// Writes a taken queue item to `socket` and records the outcome in its record.
void writeItem(S_RPC_SESSION* s, S_RPC_QUEUE_ITEM& item, CLibSocket* socket) {
  S_RPC_RESPONSE_INFO* r = item.psResponseInfo;
  r->holder = kHolderCaller;
  if (r->status == RPC_REQ_FINISHED) {  // the caller gave up while it was queued
    libRPC_Message_FreeBuffer(item.message);
    freeRecord(r);
    return;
  }
  if (socket == nullptr) {
    r->status = RPC_REQ_CLOSED;
    libRPC_Message_FreeBuffer(item.message);
    return;
  }
  const int rc = libsocket_nvwrite(socket->GetConnSocket(), item.message, item.length,
                                   transferTimeout(item.length));
  s->lastSendTime = now(s);
  libRPC_Message_FreeBuffer(item.message);
  if (rc == item.length) {
    r->status = RPC_REQ_WRITTEN;
    if (!placeInTable(s, r)) r->status = RPC_REQ_TABLE_FULL;
  } else if (rc == 0) {
    r->status = RPC_REQ_CLOSED;
  } else {
    r->status = RPC_REQ_WRITE_FAILED;
  }
}

// Waits up to 1 ms for the session's socket(s) to become readable, so a response is
// picked up the moment it arrives instead of after a fixed sleep.
void waitForActivity(S_RPC_SESSION* s) {
  if (s->isServer && s->serverPoll != nullptr) {
    // Only a wait: a request already buffered is taken by the next pass.
    if (s->serverPoll->buffered.empty()) {
      epoll_event ignored[1];
      epoll_wait(s->serverPoll->epollFd, ignored, 1, 1);
    }
    return;
  }
  const int fd = s->pcSocket->GetConnSocket();
  if (!s->isConnected || fd < 0) {
    sleepMs(1);
    return;
  }
  if (s->recvBuffer->hasHeader()) {
    s->knownReadable = 1;
    return;
  }
  pollfd p{fd, POLLIN, 0};
  // The next pass would ask the same question at once: hand it the answer.
  s->knownReadable = poll(&p, 1, 1) == 1 && (p.revents & POLLIN) != 0;
}

// Runs passes until `r` settles. Returns 1, or the negative result of a pass.
int waitFor(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (;;) {
    const int rc = libRPC_DispatchEvent(s, -1, -1);
    if (rc < 0) return rc;
    if (isSettled(r->status)) return 1;
    waitForActivity(s);
  }
}

// Reads one whole message (header and body) from `fd` through its read-ahead buffer. On
// success returns 1 and hands over the message; otherwise the read result that stopped it
// (-2 time-out, 0 closed, -1 error) with `inBody` telling where, or kBadStx / kTooLong.
struct ReadOutcome {
  int rc = 0;
  bool inBody = false;
  S_RPC_MESSAGE_HEADER header{};
  unsigned char* message = nullptr;
  int length = 0;
};
constexpr int kBadStx = 3;
constexpr int kTooLong = 4;

// Makes at least `n` bytes available in `b`; otherwise the read result that stopped it.
int fillTo(int fd, RPC_RecvBuffer& b, size_t n, int timeout) {
  if (b.available() >= n) return 1;
  if (b.begin > 0) {
    std::memmove(b.data, b.data + b.begin, b.available());
    b.end -= b.begin;
    b.begin = 0;
  }
  while (b.end < n) {
    const int rc = libsocket_recvsome(fd, b.data + b.end, static_cast<int>(RPC_RecvBuffer::kCapacity - b.end),
                                      timeout);
    if (rc <= 0) return rc;
    b.end += static_cast<size_t>(rc);
  }
  return 1;
}

ReadOutcome readMessage(int fd, RPC_RecvBuffer& b) {
  ReadOutcome out;
  out.rc = fillTo(fd, b, RPC_HEADER_SIZE, 1);
  if (out.rc != 1) return out;
  libRPC_Message_UnpackHeader(&out.header, b.data + b.begin, RPC_HEADER_SIZE);
  if (out.header.stx != RPC_STX) {
    b.begin += RPC_HEADER_SIZE;  // dropped; reading goes on with the next 24 bytes
    out.rc = kBadStx;
    return out;
  }
  if (out.header.bodyLength > static_cast<uint32_t>(RPC_MAX_BODY_LENGTH)) {
    out.rc = kTooLong;
    return out;
  }
  const int body = static_cast<int>(out.header.bodyLength);
  out.length = RPC_HEADER_SIZE + body;
  out.message = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(out.length)));
  if (out.message == nullptr) throw std::bad_alloc();
  const size_t taken = std::min(b.available(), static_cast<size_t>(out.length));
  std::memcpy(out.message, b.data + b.begin, taken);
  b.begin += taken;
  const int rest = out.length - static_cast<int>(taken);
  if (rest > 0) {
    // The rest of a long body goes straight into the message.
    out.inBody = true;
    const int rc = libsocket_nvread(fd, out.message + taken, rest, transferTimeout(body));
    if (rc != rest) {
      std::free(out.message);
      out.message = nullptr;
      out.rc = rc;
      return out;
    }
  }
  out.rc = 1;
  return out;
}

struct PassCounts {
  int transactions = 0;
  int waits = 0;
};

// ---- client side ------------------------------------------------------------------

int runEvent(S_RPC_SESSION* s, unsigned char* message, int length);

int clientPass(S_RPC_SESSION* s, PassCounts& counts) {
  constexpr const char* kFunction = "libRPC_DispatchEvent_ForClient";
  bool foundClosed = false;
  bool reconnected = false;
  unsigned char* event = nullptr;
  int eventLength = 0;
  {
    DispatchLock lock(s);
    auto markClosed = [&] {
      if (s->isConnected) foundClosed = true;
      s->isConnected = 0;
    };

    S_RPC_QUEUE_ITEM item{};
    if (s->pcReqeustQueue->GetData(&item)) {
      const int state = s->pcSocket->Select(0, 0);
      if (item.psResponseInfo->status != RPC_REQ_FINISHED && (state == 3 || state == -1)) {
        libRPC_Message_FreeBuffer(item.message);
        item.psResponseInfo->holder = kHolderCaller;
        item.psResponseInfo->status = RPC_REQ_NOT_OPEN;
      } else {
        writeItem(s, item, s->pcSocket);
        ++counts.transactions;
      }
    }

    const int state =
        s->knownReadable || s->recvBuffer->hasHeader() ? 1 : s->pcSocket->Select(0, 0);
    s->knownReadable = 0;
    if (state == 1) {
      ReadOutcome in = readMessage(s->pcSocket->GetConnSocket(), *s->recvBuffer);
      if (in.rc == 1) {
        ++counts.transactions;
        if (in.header.objectType == RPC_OBJ_EVENT) {
          event = in.message;
          eventLength = in.length;
        } else if (!matchResponse(s, in.message, in.length, in.header.transactionId)) {
          std::free(in.message);  // nobody waits for it
        }
      } else if (in.rc == kBadStx) {
        liblog_WriteFlags(LIBLOG_ERROR, "%s::%s Invalid STX !!! HostIP=[%s], ServicePort=[%d]",
                          kFunction, text(RPC_ERR_PROTOCOL), s->hostIP, s->servicePort);
      } else if (in.rc == kTooLong) {
        // The stream cannot be followed past a body it will not read: start afresh.
        liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(Body Packet) HostIP=[%s], ServicePort=[%d]",
                          kFunction, text(RPC_ERR_PROTOCOL), s->hostIP, s->servicePort);
        markClosed();
      } else if (in.rc == -2) {
        liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(%s Packet) HostIP=[%s], ServicePort=[%d]", kFunction,
                          text(RPC_ERR_PROTOCOL), in.inBody ? "Body" : "Header", s->hostIP,
                          s->servicePort);
      } else {
        if (in.inBody && in.rc == -1) {
          liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(Body Packet) HostIP=[%s], ServicePort=[%d]",
                            kFunction, text(RPC_ERR_RECV_SYSTEM), s->hostIP, s->servicePort);
        }
        markClosed();
      }
    } else if (state == 3 || state == -1) {
      s->isConnected = 0;
      sleepMs(1);
      ++counts.waits;
    } else {
      ++counts.waits;
    }

    const int64_t t = now(s);
    if (s->isConnected && t - s->lastSendTime >= RPC_HEARTBEAT_SECONDS) {
      int length = 0;
      unsigned char* beat =
          libRPC_Message_PackHeaderOnly(RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT, 0, 0, &length);
      libsocket_nvwrite(s->pcSocket->GetConnSocket(), beat, length, 3);
      libRPC_Message_FreeBuffer(beat);
      s->lastSendTime = t;
    }
    if (!s->isConnected && s->autoReconnect && t - s->lastSendTime >= RPC_RECONNECT_SECONDS) {
      if (s->pcSocket->Reconnect() > 0) {
        s->recvBuffer->reset();
        s->isConnected = 1;
        reconnected = true;
      }
      s->lastSendTime = t;
    }
    serveTable(s);
  }

  int result = 1;
  if (event != nullptr) result = runEvent(s, event, eventLength);
  if (foundClosed) {
    if (s->onClosed != nullptr) s->onClosed(s, nullptr, s->userData);
    if (!s->isConnected) {
      s->pcSocket->Close();
      s->recvBuffer->reset();
    }
  }
  if (reconnected && s->onConnected != nullptr) s->onConnected(s, nullptr, s->userData);
  return result;
}

int runEvent(S_RPC_SESSION* s, unsigned char* message, int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_PARAMS params;
  libRPC_Params_Init(&params);
  libRPC_Message_UnpackEvent(message, length, &header, name, &params);
  std::free(message);
  int result = RPC_ERR_PROTOCOL;
  if (header.messageType == RPC_MSG_FIRE) {
    const S_RPC_EVENT_INFO* info = libRPC_IFFormat_FindEvent(s->psRefIFFormat, name);
    const RPC_EventHandler handler = info != nullptr ? info->pfnEventHandler : nullptr;
    int32_t answer = RPC_ERR_NO_HANDLER;
    if (handler != nullptr) {
      handler(s, name, &params);
      answer = header.result;
    }
    int ackLength = 0;
    unsigned char* ack = libRPC_Message_PackEvent(RPC_MSG_ACK, name, nullptr, header.transactionId,
                                                  answer, &ackLength);
    const int rc = libsocket_nvwrite(s->pcSocket->GetConnSocket(), ack, ackLength, 1);
    libRPC_Message_FreeBuffer(ack);
    if (rc <= 0) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s] HostIP=[%s], ServicePort=[%d]",
                        "libRPC_RunHandler_Event", text(RPC_ERR_REPLY_SYSTEM), name, s->hostIP,
                        s->servicePort);
      result = RPC_ERR_REPLY_SYSTEM;
    } else {
      s->lastSendTime = now(s);
      result = 1;
    }
  }
  libRPC_Params_Release(&params);
  return result;
}

}  // namespace

namespace {

constexpr uint64_t kListenTag = UINT64_MAX;

void pollAdd(S_RPC_SESSION* s, int fd, uint64_t tag) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLPRI;
  e.data.u64 = tag;
  epoll_ctl(s->serverPoll->epollFd, EPOLL_CTL_ADD, fd, &e);
}

void logClient(const char* format, S_RPC_SESSION* s, const S_RPC_SOCKET_CLIENT* c, int level) {
  liblog_WriteFlags(level, format, "libRPC_DispatchEvent_ForServer", c->peerIP, c->peerPort,
                    s->servicePort);
}

// Fails every event still waiting on `clientId`: its acknowledgement can no longer come.
void failClientRequests(S_RPC_SESSION* s, int32_t clientId) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    S_RPC_RESPONSE_INFO* r = s->psDispatchTable[i];
    if (r != nullptr && r->clientId == clientId && r->status == RPC_REQ_WRITTEN) {
      r->status = RPC_REQ_CLOSED;
    }
  }
}

void disconnectClient(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c) {
  failClientRequests(s, c->clientId);
  if (s->onClosed != nullptr) s->onClosed(s, c, s->userData);
  epoll_ctl(s->serverPoll->epollFd, EPOLL_CTL_DEL, c->socket->GetConnSocket(), nullptr);
  delete c->socket;
  delete c->recvBuffer;
  const int slot = c->slot;
  std::memset(c, 0, sizeof *c);
  c->slot = slot;
  --s->clientCount;
}

void acceptClient(S_RPC_SESSION* s) {
  char ip[LIBSOCKET_TEXT_SIZE] = {};
  int port = 0;
  const int fd = s->pcSocket->Accept(ip, &port);
  if (fd < 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::Client accept error : erro code[%d] ! ServicePort=[%d]",
                      "libRPC_DispatchEvent_ForServer", errno, s->servicePort);
    return;
  }
  S_RPC_SOCKET_CLIENT* c = nullptr;
  for (int i = 0; i < RPC_MAX_CLIENTS && c == nullptr; ++i) {
    if (s->psSocketClientTable[i].clientId == 0) c = &s->psSocketClientTable[i];
  }
  if (c == nullptr) {
    libsocket_close(fd);
    liblog_WriteFlags(LIBLOG_ERROR,
                      "%s::Max number of client acception reached, cannot accept more ! : "
                      "IP=[%s] PORT=[%d] ! ServicePort=[%d]",
                      "libRPC_DispatchEvent_ForServer", ip, port, s->servicePort);
    return;
  }
  liblog_Write("%s::Client accept from : IP=[%s] PORT=[%d] ! ServicePort=[%d]",
               "libRPC_DispatchEvent_ForServer", ip, port, s->servicePort);
  c->clientId = ++s->clientIdCounter;
  if (c->clientId <= 0) c->clientId = s->clientIdCounter = 1;  // after 2^31 clients
  c->socket = new CLibSocket();
  c->socket->AttachAccepted(fd, ip, port);
  c->recvBuffer = new RPC_RecvBuffer();
  libRPC_CopyName(c->peerIP, ip);
  c->peerPort = port;
  c->lastActivity = now(s);
  c->requestCount = c->propertyCount = c->getCount = c->setCount = c->callCount = c->eventCount = 0;
  ++s->clientCount;
  pollAdd(s, fd, static_cast<uint64_t>(c->slot));
  if (s->onConnected != nullptr) s->onConnected(s, c, s->userData);
}

int writeAnswer(S_RPC_SOCKET_CLIENT* c, unsigned char* message, int length) {
  const int rc = libsocket_nvwrite(c->socket->GetConnSocket(), message, length, transferTimeout(length));
  libRPC_Message_FreeBuffer(message);
  return rc;
}

int runMethod(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c, const unsigned char* message, int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA returnData{};
  S_RPC_PARAMS in, out;
  libRPC_Params_Init(&in);
  libRPC_Params_Init(&out);
  int result = 1;
  if (libRPC_Message_UnpackMethod(message, length, &header, name, &returnData, &in, &out) != 1 ||
      header.messageType != RPC_MSG_CALL) {
    result = RPC_ERR_PROTOCOL;
  } else {
    const S_RPC_METHOD_INFO* info = libRPC_IFFormat_FindMethod(s->psRefIFFormat, name);
    const RPC_MethodHandler handler = info != nullptr ? info->pfnMethodHandler : nullptr;
    ++c->requestCount;
    ++c->callCount;
    int32_t answer = RPC_ERR_NO_HANDLER;
    if (handler != nullptr) answer = handler(s, c, name, &returnData, &in, &out);
    int replyLength = 0;
    unsigned char* reply =
        libRPC_Message_PackMethod(RPC_MSG_RESPONSE, name, handler != nullptr ? &returnData : nullptr,
                                  nullptr, handler != nullptr ? &out : nullptr,
                                  header.transactionId, answer, &replyLength);
    if (writeAnswer(c, reply, replyLength) <= 0) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s] Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                        "libRPC_RunHandler_Method", text(RPC_ERR_REPLY_SYSTEM), name, c->peerIP,
                        c->peerPort, s->servicePort);
      result = RPC_ERR_REPLY_SYSTEM;
    }
  }
  libRPC_Data_Release(&returnData);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
  return result;
}

int runProperty(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c, const unsigned char* message, int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA request{};
  if (libRPC_Message_UnpackProperty(message, length, &header, name, &request) != 1 ||
      (header.messageType != RPC_MSG_GET && header.messageType != RPC_MSG_SET)) {
    libRPC_Data_Release(&request);
    return RPC_ERR_PROTOCOL;
  }
  S_RPC_PROPERTY_INFO* info = libRPC_IFFormat_FindProperty(s->psRefIFFormat, name);
  const RPC_PropertyHandler handler = info != nullptr ? info->pfnPropertyHandler : nullptr;
  ++c->requestCount;
  ++c->propertyCount;
  const bool isGet = header.messageType == RPC_MSG_GET;
  ++(isGet ? c->getCount : c->setCount);
  int replyLength = 0;
  unsigned char* reply = nullptr;
  if (isGet) {
    int32_t answer = header.result;
    const S_RPC_DATA* value = &request;
    if (handler != nullptr) {
      answer = handler(s, c, name, &info->data, &request, 1);
    } else if (info != nullptr) {
      value = &info->data;  // the value the script declared
    } else {
      answer = RPC_ERR_NO_PROPERTY;
    }
    reply = libRPC_Message_PackProperty(RPC_MSG_RESPONSE, name, value, header.transactionId, answer,
                                        &replyLength);
  } else {
    int32_t answer = info == nullptr ? RPC_ERR_NO_PROPERTY : RPC_ERR_NO_HANDLER;
    if (handler != nullptr) answer = handler(s, c, name, &info->data, &request, 0);
    reply = libRPC_Message_PackProperty(RPC_MSG_ACK, name, nullptr, header.transactionId, answer,
                                        &replyLength);
  }
  libRPC_Data_Release(&request);
  if (writeAnswer(c, reply, replyLength) <= 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s] Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                      "libRPC_RunHandler_Property", text(RPC_ERR_REPLY_SYSTEM), name, c->peerIP,
                      c->peerPort, s->servicePort);
    return RPC_ERR_REPLY_SYSTEM;
  }
  return 1;
}

int clientRequest(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c) {
  constexpr const char* kFunction = "libRPC_DispatchEvent_ForServer_ClientRequest";
  ReadOutcome in = readMessage(c->socket->GetConnSocket(), *c->recvBuffer);
  if (in.rc == kBadStx || in.rc == kTooLong) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s Invalid STX !!! Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                      kFunction, text(RPC_ERR_PROTOCOL), c->peerIP, c->peerPort, s->servicePort);
    return RPC_ERR_PROTOCOL;
  }
  if (in.rc == -2 || (in.rc == -1 && in.inBody)) {
    const int code = !in.inBody || in.rc == -1 ? RPC_ERR_RECV_SYSTEM : RPC_ERR_PROTOCOL;
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(%s Packet) Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                      kFunction, text(code), in.inBody ? "Body" : "Header", c->peerIP, c->peerPort,
                      s->servicePort);
    return code;
  }
  if (in.rc != 1) return RPC_ERR_OTHER;  // closed or failed connection

  int result = 1;
  const char object = in.header.objectType;
  const char type = in.header.messageType;
  if (object == RPC_OBJ_EVENT) {
    if (matchResponse(s, in.message, in.length, in.header.transactionId)) in.message = nullptr;
  } else if (object == RPC_OBJ_HEARTBEAT) {
    // keeps the client alive; no answer
  } else if (object == RPC_OBJ_METHOD && type == RPC_MSG_CALL) {
    result = runMethod(s, c, in.message, in.length);
  } else if (object == RPC_OBJ_PROPERTY && (type == RPC_MSG_GET || type == RPC_MSG_SET)) {
    result = runProperty(s, c, in.message, in.length);
  } else {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s Client IP=[%s], PORT=[%d], ServicePort=[%d]", kFunction,
                      text(RPC_ERR_PROTOCOL), c->peerIP, c->peerPort, s->servicePort);
    result = RPC_ERR_PROTOCOL;
  }
  std::free(in.message);
  return result;
}

void disconnectIdle(S_RPC_SESSION* s) {
  const int64_t t = now(s);
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) {
    S_RPC_SOCKET_CLIENT* c = &s->psSocketClientTable[i];
    if (c->clientId != 0 && t - c->lastActivity > RPC_CLIENT_IDLE_SECONDS) {
      logClient("%s::Client timeout disconnect : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s, c,
                LIBLOG_ERROR);
      disconnectClient(s, c);
    }
  }
}

int serverPass(S_RPC_SESSION* s, PassCounts& counts, int maxWaits, int passIndex) {
  DispatchLock lock(s);
  S_RPC_QUEUE_ITEM item{};
  if (s->pcReqeustQueue->GetData(&item)) {
    S_RPC_SOCKET_CLIENT* c = item.client;
    const bool present = c != nullptr && c->clientId == item.clientId && c->clientId != 0;
    writeItem(s, item, present ? c->socket : nullptr);
    ++counts.transactions;
  }

  bool timedOut = false;
  const int n = serverPollWait(s, maxWaits < 0 ? 0 : 1);
  if (n < 0) {
    s->isConnected = 0;
    sleepMs(1);
  } else if (n == 0) {
    ++counts.waits;
    timedOut = true;
  } else {
    // A handler may fire an event, whose nested passes refill the session's ready list:
    // walk a copy of this pass's.
    const std::vector<epoll_event> ready(s->serverPoll->ready.begin(), s->serverPoll->ready.begin() + n);
    for (const epoll_event& e : ready) {
      if (e.data.u64 == kListenTag) {
        if (e.events & EPOLLIN) {
          acceptClient(s);
        } else {
          liblog_WriteFlags(LIBLOG_ERROR, "%s::Exception error from server socket ! ServicePort=[%d]",
                            "libRPC_DispatchEvent_ForServer", s->servicePort);
        }
        continue;
      }
      S_RPC_SOCKET_CLIENT* c = &s->psSocketClientTable[e.data.u64];
      if (c->clientId == 0) continue;  // disconnected earlier in this pass
      if (e.events & (EPOLLIN | EPOLLHUP)) {
        ++counts.transactions;
        c->lastActivity = now(s);
        if (clientRequest(s, c) < 0) {
          logClient("%s::Disconnect client : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s, c,
                    LIBLOG_ERROR);
          disconnectClient(s, c);
        } else if (c->clientId != 0 && c->recvBuffer->hasHeader()) {
          s->serverPoll->buffered.emplace_back(c->slot, c->clientId);
        }
      } else {
        logClient("%s::Client closed : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s, c, LIBLOG_ERROR);
        disconnectClient(s, c);
      }
    }
  }
  if (n >= 0 && (timedOut || passIndex % 16 == 15)) disconnectIdle(s);
  serveTable(s);
  return 1;
}

}  // namespace

// ---- public operations ------------------------------------------------------------

S_RPC_SESSION* libRPC_CreateSession(const S_RPC_IF_FORMAT* format) {
  LIBRPC_CHECK_ARG(format != nullptr, nullptr);
  auto* s = static_cast<S_RPC_SESSION*>(std::calloc(1, sizeof(S_RPC_SESSION)));
  if (s == nullptr) throw std::bad_alloc();
  s->psRefIFFormat = libRPC_IFFormat_Copy(format);
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const int number = nextSessionNumber();
  // The names are system-wide. The process id keeps the sessions of two processes made in
  // the same second (a server and its client on one machine) from sharing one lock.
  const int pid = static_cast<int>(getpid());
  std::snprintf(s->dispatchLockName, sizeof s->dispatchLockName,
                "libRPC::Dispatch::%02d%02d%02d%04d::%d", local.tm_hour, local.tm_min, local.tm_sec,
                number, pid);
  std::snprintf(s->requestQueueName, sizeof s->requestQueueName, "libRPC::RQueue::%02d%02d%02d%04d::%d",
                local.tm_hour, local.tm_min, local.tm_sec, number, pid);
  // The lock guards this process's tables, so only this process's threads need excluding.
  s->pcDispatchLock = new CLibUtil_MyMutex(s->dispatchLockName, LIBUTIL_MUTEX_PROCESS);
  s->pcReqeustQueue =
      new CLibUtil_MyQueue(sizeof(S_RPC_QUEUE_ITEM), RPC_REQUEST_QUEUE_SIZE, 1, s->requestQueueName);
  s->psDispatchTable = static_cast<S_RPC_RESPONSE_INFO**>(
      std::calloc(RPC_DISPATCH_TABLE_SIZE, sizeof(S_RPC_RESPONSE_INFO*)));
  s->psSocketClientTable =
      static_cast<S_RPC_SOCKET_CLIENT*>(std::calloc(RPC_MAX_CLIENTS, sizeof(S_RPC_SOCKET_CLIENT)));
  if (s->psDispatchTable == nullptr || s->psSocketClientTable == nullptr) throw std::bad_alloc();
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) s->psSocketClientTable[i].slot = i;
  s->pcSocket = new CLibSocket();
  s->recvBuffer = new RPC_RecvBuffer();
  s->clock = systemClock;
  return s;
}

void libRPC_ReleaseSession(S_RPC_SESSION* s) {
  if (s == nullptr) return;
  S_RPC_QUEUE_ITEM item{};
  while (s->pcReqeustQueue->GetData(&item)) {
    libRPC_Message_FreeBuffer(item.message);
    freeRecord(item.psResponseInfo);
  }
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) freeRecord(s->psDispatchTable[i]);
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) {
    delete s->psSocketClientTable[i].socket;
    delete s->psSocketClientTable[i].recvBuffer;
  }
  delete s->recvBuffer;
  if (s->serverPoll != nullptr) {
    close(s->serverPoll->epollFd);
    delete s->serverPoll;
  }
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
  s->clock = clock != nullptr ? clock : systemClock;
  s->clockContext = context;
}

int libRPC_SetEventHandler(S_RPC_SESSION* s, const char* name, RPC_EventHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  if (name == nullptr) {
    if (f->eventCount == 0) return RPC_ERR_NO_EVENT;
    for (int i = 0; i < f->eventCount; ++i) f->psEventList[i].pfnEventHandler = handler;
    return 1;
  }
  S_RPC_EVENT_INFO* e = libRPC_IFFormat_FindEvent(f, name);
  if (e == nullptr) return RPC_ERR_NO_EVENT;
  e->pfnEventHandler = handler;
  return 1;
}

int libRPC_SetPropertyHandler(S_RPC_SESSION* s, const char* name, RPC_PropertyHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  if (name == nullptr) {
    if (f->propertyCount == 0) return RPC_ERR_NO_PROPERTY;
    for (int i = 0; i < f->propertyCount; ++i) f->psPropertyList[i].pfnPropertyHandler = handler;
    return 1;
  }
  S_RPC_PROPERTY_INFO* p = libRPC_IFFormat_FindProperty(f, name);
  if (p == nullptr) return RPC_ERR_NO_PROPERTY;
  p->pfnPropertyHandler = handler;
  return 1;
}

int libRPC_SetMethodHandler(S_RPC_SESSION* s, const char* name, RPC_MethodHandler handler) {
  S_RPC_IF_FORMAT* f = s->psRefIFFormat;
  if (name == nullptr) {
    if (f->methodCount == 0) return RPC_ERR_NO_METHOD;
    for (int i = 0; i < f->methodCount; ++i) f->psMethodList[i].pfnMethodHandler = handler;
    return 1;
  }
  S_RPC_METHOD_INFO* m = libRPC_IFFormat_FindMethod(f, name);
  if (m == nullptr) return RPC_ERR_NO_METHOD;
  m->pfnMethodHandler = handler;
  return 1;
}

int libRPC_RemoteConnect(S_RPC_SESSION* s, const char* ip, int port, int pingFirst, int pingCount,
                         int pingTimeoutMs) {
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(ip != nullptr, RPC_ERR_OTHER);
  if (s->isServer || s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteConnect", text(RPC_ERR_SESSION_MODE));
    return RPC_ERR_SESSION_MODE;
  }
  s->isClient = 1;
  s->autoReconnect = 1;
  s->servicePort = port;
  libRPC_CopyName(s->hostIP, ip);
  s->state = RPC_SESSION_STARTED;
  s->recvBuffer->reset();
  if (s->pcSocket->CreateClientSocket(ip, port, pingFirst, pingCount, pingTimeoutMs) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteConnect", text(RPC_ERR_CLIENT_SOCKET));
    s->isConnected = 0;
    return RPC_ERR_CLIENT_SOCKET;
  }
  s->isConnected = 1;
  if (s->onConnected != nullptr) s->onConnected(s, nullptr, s->userData);
  return 1;
}

int libRPC_RemoteClose(S_RPC_SESSION* s) {
  if (!s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_RemoteClose", text(RPC_ERR_NO_CLIENT_SOCKET));
    return RPC_ERR_NO_CLIENT_SOCKET;
  }
  DispatchLock lock(s);
  s->pcSocket->Close();
  s->recvBuffer->reset();
  s->isClient = 0;
  s->isConnected = 0;
  s->autoReconnect = 0;
  s->state = RPC_SESSION_CLOSED;
  serveTable(s);  // requests still waiting can no longer be answered
  return 1;
}

int libRPC_IsConnected(const S_RPC_SESSION* s) { return s->isConnected; }

namespace {

// Queues `message` as a request, waits for its response and hands the record back with
// `*code` 1 (answered, the caller decodes then finishes it) or the failure code (the
// record is already finished).
S_RPC_RESPONSE_INFO* request(S_RPC_SESSION* s, unsigned char* message, int length, uint32_t id,
                             S_RPC_SOCKET_CLIENT* client, int* code) {
  S_RPC_RESPONSE_INFO* r = newRecord(s, id);
  r->clientId = client != nullptr ? client->clientId : 0;
  if (queueRequest(s, r, message, length, client) != 1) {
    libRPC_Message_FreeBuffer(message);
    freeRecord(r);
    *code = RPC_ERR_DISPATCH_TABLE_FULL;
    return nullptr;
  }
  const int rc = waitFor(s, r);
  if (rc < 0) {
    finishRecord(s, r);
    *code = rc;
    return nullptr;
  }
  if (r->status != RPC_REQ_ANSWERED) {
    *code = codeOfStatus(r->status);
    finishRecord(s, r);
    return nullptr;
  }
  *code = 1;
  return r;
}

}  // namespace

int libRPC_CallMethod(S_RPC_SESSION* s, const char* methodName, S_RPC_DATA* returnData,
                      const S_RPC_PARAMS* inParams, S_RPC_PARAMS* outParams) {
  constexpr const char* kFunction = "libRPC_CallMethod";
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(methodName != nullptr, RPC_ERR_OTHER);
  if (returnData != nullptr) libRPC_Data_Release(returnData);
  if (outParams != nullptr) libRPC_Params_Release(outParams);
  if (libRPC_IFFormat_FindMethod(s->psRefIFFormat, methodName) == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_NO_METHOD), methodName);
    return RPC_ERR_NO_METHOD;
  }
  if (!s->isClient && !s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_SESSION_MODE), methodName);
    return RPC_ERR_SESSION_MODE;
  }
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message =
      libRPC_Message_PackMethod(RPC_MSG_CALL, methodName, nullptr, inParams, nullptr, id, 0, &length);
  int code = 0;
  S_RPC_RESPONSE_INFO* r = request(s, message, length, id, nullptr, &code);
  if (r == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(code), methodName);
    return code;
  }
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA ignoredReturn{};
  S_RPC_PARAMS ignoredIn, ignoredOut;
  libRPC_Params_Init(&ignoredIn);
  libRPC_Params_Init(&ignoredOut);
  libRPC_Message_UnpackMethod(r->responseBuffer, r->responseLength, &header, name,
                              returnData != nullptr ? returnData : &ignoredReturn, &ignoredIn,
                              outParams != nullptr ? outParams : &ignoredOut);
  libRPC_Data_Release(&ignoredReturn);
  libRPC_Params_Release(&ignoredIn);
  libRPC_Params_Release(&ignoredOut);
  finishRecord(s, r);
  if (header.objectType != RPC_OBJ_METHOD || header.messageType != RPC_MSG_RESPONSE) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s METHOD=[%s]", kFunction, text(RPC_ERR_PROTOCOL), methodName);
    return RPC_ERR_PROTOCOL;
  }
  return header.result;
}

namespace {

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
  libRPC_Message_UnpackProperty(r->responseBuffer, r->responseLength, &header, name, &received);
  finishRecord(s, r);
  const char expected = type == RPC_MSG_GET ? RPC_MSG_RESPONSE : RPC_MSG_ACK;
  if (header.objectType != RPC_OBJ_PROPERTY || header.messageType != expected) {
    libRPC_Data_Release(&received);
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s PROPERTY=[%s]", function, text(RPC_ERR_PROTOCOL), propertyName);
    return RPC_ERR_PROTOCOL;
  }
  if (out != nullptr) {
    libRPC_Data_Move(out, &received);
  } else {
    libRPC_Data_Release(&received);
  }
  return header.result;
}

}  // namespace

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
    sleepMs(100);
    return RPC_ERR_SESSION_MODE;
  }
  const bool repeat = maxTransactions > 0 || maxWaits > 0 || (maxTransactions == 0 && maxWaits == 0);
  PassCounts counts;
  for (int pass = 0;; ++pass) {
    const int rc = s->isServer ? serverPass(s, counts, maxWaits, pass) : clientPass(s, counts);
    if (rc != 1) return rc;
    if (maxTransactions > 0 && counts.transactions >= maxTransactions) return RPC_DISPATCH_MAX_TRANS;
    if (maxWaits > 0 && counts.waits >= maxWaits) return RPC_DISPATCH_MAX_WAITS;
    if (!repeat) return counts.transactions > 0 ? RPC_SUCCESS : RPC_DISPATCH_NONE;
    if (!s->isClient && !s->isServer) return RPC_SUCCESS;  // closed by a handler
  }
}

int libRPC_StartService(S_RPC_SESSION* s, int port, const char* bindAddress) {
  if (s->isServer || s->isClient) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService", text(RPC_ERR_SESSION_MODE));
    return RPC_ERR_SESSION_MODE;
  }
  if (s->pcSocket->CreateServerSocket(port, bindAddress) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService", text(RPC_ERR_SERVER_SOCKET));
    return RPC_ERR_SERVER_SOCKET;
  }
  if (s->serverPoll == nullptr) {
    s->serverPoll = new RPC_ServerPoll();
    s->serverPoll->epollFd = epoll_create1(EPOLL_CLOEXEC);
  }
  pollAdd(s, s->pcSocket->GetListenSocket(), kListenTag);
  s->isServer = 1;
  s->isConnected = 1;
  s->servicePort = s->pcSocket->GetPort();
  s->state = RPC_SESSION_STARTED;
  return 1;
}

int libRPC_StopService(S_RPC_SESSION* s) {
  if (!s->isServer) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s", "libRPC_StartService", text(RPC_ERR_NO_SERVER_SOCKET));
    return RPC_ERR_NO_SERVER_SOCKET;
  }
  DispatchLock lock(s);
  epoll_ctl(s->serverPoll->epollFd, EPOLL_CTL_DEL, s->pcSocket->GetListenSocket(), nullptr);
  s->pcSocket->Close();
  s->isServer = 0;
  s->isConnected = 0;
  s->state = RPC_SESSION_CLOSED;
  return 1;
}

int libRPC_GetServicePort(const S_RPC_SESSION* s) { return s->servicePort; }

int libRPC_FireEvent(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* client, const char* eventName,
                     const S_RPC_PARAMS* params) {
  constexpr const char* kFunction = "libRPC_FireEvent";
  LIBRPC_CHECK_ARG(s != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(client != nullptr, RPC_ERR_OTHER);
  LIBRPC_CHECK_ARG(eventName != nullptr, RPC_ERR_OTHER);
  int code = 1;
  if (libRPC_IFFormat_FindEvent(s->psRefIFFormat, eventName) == nullptr) {
    code = RPC_ERR_NO_EVENT;
  } else if (!s->isServer) {
    code = RPC_ERR_SESSION_MODE;
  } else if (client->clientId == 0 ||
             s->psSocketClientTable[client->slot].clientId != client->clientId) {
    code = RPC_ERR_DISCONNECTED;
  }
  if (code != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(code), eventName);
    return code;
  }
  const uint32_t id = ++s->transactionCounter;
  int length = 0;
  unsigned char* message = libRPC_Message_PackEvent(RPC_MSG_FIRE, eventName, params, id, 1, &length);
  S_RPC_RESPONSE_INFO* r = request(s, message, length, id, client, &code);
  if (r == nullptr) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(code), eventName);
    return code;
  }
  S_RPC_MESSAGE_HEADER header{};
  libRPC_Message_UnpackHeader(&header, r->responseBuffer, r->responseLength);
  finishRecord(s, r);
  if (header.messageType != RPC_MSG_ACK) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s]", kFunction, text(RPC_ERR_PROTOCOL), eventName);
    return RPC_ERR_PROTOCOL;
  }
  if (client->clientId != 0) {
    ++client->requestCount;
    ++client->eventCount;
  }
  return header.result;
}

S_RPC_SOCKET_CLIENT* libRPC_NextClient(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* previous) {
  for (int i = previous == nullptr ? 0 : previous->slot + 1; i < RPC_MAX_CLIENTS; ++i) {
    if (s->psSocketClientTable[i].clientId != 0) return &s->psSocketClientTable[i];
  }
  return nullptr;
}
