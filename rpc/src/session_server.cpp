// The serving pass: write one queued event, wait for activity on the listening socket and
// every client, accept, answer requests through the handlers, and drop clients that fail
// or fall silent. Handlers run inside the pass; one that fires an event runs nested passes
// on the same thread, which is why entries are freed only by the outermost pass (see
// RPC_ClientEntry) and why a ready list is checked again once a nested pass has run.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/message.h"
#include "rpc/socket.h"
#include "rpc/util.h"
#include "session_internal.h"

namespace {

constexpr const char* kPassFunction = "libRPC_DispatchEvent_ForServer";
constexpr const char* kRequestFunction = "libRPC_DispatchEvent_ForServer_ClientRequest";
constexpr uint64_t kListenTag = UINT64_MAX;

const char* text(int code) { return libRPC_ErrorText(code); }

void pollAdd(S_RPC_SESSION* s, int fd, uint64_t tag) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLPRI;
  e.data.u64 = tag;
  epoll_ctl(s->serverPoll->epollFd, EPOLL_CTL_ADD, fd, &e);
}

void pollRemove(S_RPC_SESSION* s, int fd) {
  epoll_ctl(s->serverPoll->epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

RPC_ClientEntry& entryAt(S_RPC_SESSION* s, size_t slot) { return s->psSocketClientTable[slot]; }

bool isOpen(const RPC_ClientEntry& e) { return e.record.clientId != 0 && !e.closing; }

void logClient(const char* format, S_RPC_SESSION* s, const S_RPC_SOCKET_CLIENT* c) {
  liblog_WriteFlags(LIBLOG_ERROR, format, kPassFunction, c->peerIP, c->peerPort, s->servicePort);
}

// Waits for readiness on the listening socket and every client, and adds the clients
// whose buffers already hold a request. Returns the number of ready entries (left in the
// poll set's list), 0 on time-out, -1 on failure.
int pollWait(S_RPC_SESSION* s, int timeoutMs) {
  RPC_ServerPoll* p = s->serverPoll;
  p->ready.resize(RPC_MAX_CLIENTS + 1);
  if (!p->buffered.empty()) timeoutMs = 0;
  int n;
  do {
    n = epoll_wait(p->epollFd, p->ready.data(), RPC_MAX_CLIENTS + 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return n;
  for (const auto& [slot, clientId] : p->buffered) {
    if (entryAt(s, static_cast<size_t>(slot)).record.clientId != clientId) continue;  // gone
    bool listed = false;
    for (int i = 0; i < n && !listed; ++i) {
      listed = p->ready[static_cast<size_t>(i)].data.u64 == static_cast<uint64_t>(slot);
    }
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
  return n;
}

// Takes a client out of service: out of the poll set before onClosed runs (so neither the
// callback nor a pass it starts can find the client again), its waiting events failed,
// and the entry retired for the outermost pass to free. A second call for the same client
// does nothing.
void disconnectClient(S_RPC_SESSION* s, RPC_ClientEntry& e) {
  if (!isOpen(e)) return;
  S_RPC_SOCKET_CLIENT* c = &e.record;
  e.closing = true;
  pollRemove(s, c->socket->GetConnSocket());
  rpc_requests_fail_client(s, c->clientId);
  if (s->onClosed != nullptr) s->onClosed(s, c, s->userData);
  c->clientId = 0;
  e.closing = false;
  --s->clientCount;
  ++s->retiredClients;
}

// Frees the socket and buffer of every retired entry; only when no pass is running.
void reclaimRetired(S_RPC_SESSION* s) {
  for (int i = 0; i < RPC_MAX_CLIENTS && s->retiredClients > 0; ++i) {
    RPC_ClientEntry& e = entryAt(s, static_cast<size_t>(i));
    if (e.record.clientId != 0 || e.record.socket == nullptr) continue;
    delete e.record.socket;
    delete e.recvBuffer;
    e = RPC_ClientEntry{};
    e.record.slot = i;
    --s->retiredClients;
  }
}

// Accepts one connection. Returns false when the accept failed (counted as a wait).
bool acceptClient(S_RPC_SESSION* s) {
  char ip[LIBSOCKET_TEXT_SIZE] = {};
  int port = 0;
  const int fd = s->pcSocket->Accept(ip, &port);
  if (fd < 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::Client accept error : erro code[%d] ! ServicePort=[%d]",
                      kPassFunction, errno, s->servicePort);
    return false;
  }
  RPC_ClientEntry* e = nullptr;
  for (int i = 0; i < RPC_MAX_CLIENTS && e == nullptr; ++i) {
    RPC_ClientEntry& candidate = entryAt(s, static_cast<size_t>(i));
    if (candidate.record.clientId == 0 && candidate.record.socket == nullptr) e = &candidate;
  }
  auto* socket = e != nullptr ? new (std::nothrow) CLibSocket() : nullptr;
  auto* buffer = socket != nullptr ? new (std::nothrow) RPC_RecvBuffer() : nullptr;
  if (buffer == nullptr) {
    libsocket_close(fd);
    delete socket;
    if (e == nullptr) {
      liblog_WriteFlags(LIBLOG_ERROR,
                        "%s::Max number of client acception reached, cannot accept more ! : "
                        "IP=[%s] PORT=[%d] ! ServicePort=[%d]",
                        kPassFunction, ip, port, s->servicePort);
    } else {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s IP=[%s] PORT=[%d] ! ServicePort=[%d]", kPassFunction,
                        text(RPC_ERR_MEMORY_ALLOC), ip, port, s->servicePort);
    }
    return true;
  }
  liblog_Write("%s::Client accept from : IP=[%s] PORT=[%d] ! ServicePort=[%d]", kPassFunction, ip,
               port, s->servicePort);
  S_RPC_SOCKET_CLIENT* c = &e->record;
  c->clientId = ++s->clientIdCounter;
  if (c->clientId <= 0) c->clientId = s->clientIdCounter = 1;  // after 2^31 clients
  c->socket = socket;
  c->socket->AttachAccepted(fd, ip, port);
  e->recvBuffer = buffer;
  e->closing = false;
  libRPC_CopyName(c->peerIP, ip);
  c->peerPort = port;
  c->lastActivity = rpc_now(s);
  c->requestCount = c->propertyCount = c->getCount = c->setCount = c->callCount = c->eventCount = 0;
  ++s->clientCount;
  // In the poll set before onConnected runs: the callback may fire an event to the client
  // and wait for its acknowledgement.
  pollAdd(s, fd, static_cast<uint64_t>(c->slot));
  if (s->onConnected != nullptr) s->onConnected(s, c, s->userData);
  return true;
}

// Writes an answer; one over the size bound is replaced by `refusal` (an answer without
// values carrying -10004), so the caller hears of it instead of waiting.
int writeAnswer(S_RPC_SOCKET_CLIENT* c, unsigned char* message, int length,
                unsigned char* (*refusal)(const unsigned char* original, int* length)) {
  if (message != nullptr && length - RPC_HEADER_SIZE > RPC_MAX_BODY_LENGTH) {
    unsigned char* smaller = refusal(message, &length);
    libRPC_Message_FreeBuffer(message);
    message = smaller;
  }
  if (message == nullptr) return -1;
  const int rc =
      libsocket_nvwrite(c->socket->GetConnSocket(), message, length, rpc_transfer_timeout(length));
  libRPC_Message_FreeBuffer(message);
  return rc;
}

// Name and transaction of an answer that was too big, for its refusal.
void originalOf(const unsigned char* original, S_RPC_MESSAGE_HEADER* header,
                char (&name)[RPC_NAME_MAX + 1]) {
  libRPC_Message_UnpackHeader(header, original, RPC_HEADER_SIZE);
  const unsigned n =
      (static_cast<unsigned>(original[RPC_HEADER_SIZE]) << 8) | original[RPC_HEADER_SIZE + 1];
  const unsigned kept = n > RPC_NAME_MAX ? RPC_NAME_MAX : n;
  std::memcpy(name, original + RPC_HEADER_SIZE + 2, kept);
  name[kept] = '\0';
}

unsigned char* refuseMethod(const unsigned char* original, int* length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  originalOf(original, &header, name);
  return libRPC_Message_PackMethod(RPC_MSG_RESPONSE, name, nullptr, nullptr, nullptr,
                                   header.transactionId, RPC_ERR_BUFFER_TOO_BIG, length);
}

unsigned char* refuseProperty(const unsigned char* original, int* length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  originalOf(original, &header, name);
  return libRPC_Message_PackProperty(RPC_MSG_RESPONSE, name, nullptr, header.transactionId,
                                     RPC_ERR_BUFFER_TOO_BIG, length);
}

int runMethod(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c, const unsigned char* message, int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA returnData{};
  S_RPC_PARAMS in, out;
  libRPC_Params_Init(&in);
  libRPC_Params_Init(&out);
  int result = 1;
  // A size mismatch is logged by the unpacking and what was decoded is used; only a name
  // over 128 bytes or another message type is a protocol error.
  const int unpacked =
      libRPC_Message_UnpackMethod(message, length, &header, name, &returnData, &in, &out);
  if (unpacked == RPC_ERR_MEMORY_ALLOC) {
    result = RPC_ERR_MEMORY_ALLOC;  // a partial call is not handed to the handler
  } else if (unpacked == RPC_ERR_PROTOCOL || header.messageType != RPC_MSG_CALL) {
    result = RPC_ERR_PROTOCOL;
  } else {
    const S_RPC_METHOD_INFO* info = libRPC_IFFormat_FindMethod(s->psRefIFFormat, name);
    const RPC_MethodHandler handler = info != nullptr ? info->pfnMethodHandler : nullptr;
    ++c->requestCount;
    ++c->callCount;
    int32_t answer = RPC_ERR_NO_HANDLER;
    if (handler != nullptr) answer = handler(s, c, name, &returnData, &in, &out);
    int replyLength = 0;
    unsigned char* reply = libRPC_Message_PackMethod(
        RPC_MSG_RESPONSE, name, handler != nullptr ? &returnData : nullptr, nullptr,
        handler != nullptr ? &out : nullptr, header.transactionId, answer, &replyLength);
    if (writeAnswer(c, reply, replyLength, refuseMethod) <= 0) {
      liblog_WriteFlags(LIBLOG_ERROR,
                        "%s::%s METHOD=[%s] Client IP=[%s], PORT=[%d], ServicePort=[%d]",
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

int runProperty(S_RPC_SESSION* s, S_RPC_SOCKET_CLIENT* c, const unsigned char* message,
                int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA request{};
  const int unpacked = libRPC_Message_UnpackProperty(message, length, &header, name, &request);
  if (unpacked == RPC_ERR_MEMORY_ALLOC) {
    libRPC_Data_Release(&request);
    return RPC_ERR_MEMORY_ALLOC;
  }
  if (unpacked == RPC_ERR_PROTOCOL ||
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
  if (writeAnswer(c, reply, replyLength, refuseProperty) <= 0) {
    liblog_WriteFlags(LIBLOG_ERROR,
                      "%s::%s PROPERTY=[%s] Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                      "libRPC_RunHandler_Property", text(RPC_ERR_REPLY_SYSTEM), name, c->peerIP,
                      c->peerPort, s->servicePort);
    return RPC_ERR_REPLY_SYSTEM;
  }
  return 1;
}

// Reads and handles one request of a client. A negative result disconnects the client.
int clientRequest(S_RPC_SESSION* s, RPC_ClientEntry& e) {
  S_RPC_SOCKET_CLIENT* c = &e.record;
  RPC_Frame in = rpc_frame_read(c->socket->GetConnSocket(), *e.recvBuffer);
  switch (in.result) {
    case RPC_ReadResult::kMessage:
      break;
    case RPC_ReadResult::kBadStx:
      liblog_WriteFlags(
          LIBLOG_ERROR, "%s::%s Invalid STX !!! Client IP=[%s], PORT=[%d], ServicePort=[%d]",
          kRequestFunction, text(RPC_ERR_PROTOCOL), c->peerIP, c->peerPort, s->servicePort);
      return RPC_ERR_PROTOCOL;
    case RPC_ReadResult::kTooLong:
    case RPC_ReadResult::kNoMemory: {
      const int code =
          in.result == RPC_ReadResult::kTooLong ? RPC_ERR_PROTOCOL : RPC_ERR_MEMORY_ALLOC;
      liblog_WriteFlags(LIBLOG_ERROR,
                        "%s::%s(Body Packet) Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                        kRequestFunction, text(code), c->peerIP, c->peerPort, s->servicePort);
      return code;
    }
    case RPC_ReadResult::kTimedOut:
    case RPC_ReadResult::kFailed: {
      if (!in.inBody && in.result == RPC_ReadResult::kFailed) return RPC_ERR_OTHER;
      // A header that stalls is a receive failure; a body that stalls, a protocol error.
      const int code = !in.inBody || in.result == RPC_ReadResult::kFailed ? RPC_ERR_RECV_SYSTEM
                                                                          : RPC_ERR_PROTOCOL;
      liblog_WriteFlags(LIBLOG_ERROR,
                        "%s::%s(%s Packet) Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                        kRequestFunction, text(code), in.inBody ? "Body" : "Header", c->peerIP,
                        c->peerPort, s->servicePort);
      return code;
    }
    case RPC_ReadResult::kClosed:
      return RPC_ERR_OTHER;
  }

  int result = 1;
  const char object = in.header.objectType;
  const char type = in.header.messageType;
  if (object == RPC_OBJ_EVENT) {
    if (rpc_request_match(s, in.message, in.length, in.header.transactionId)) in.message = nullptr;
  } else if (object == RPC_OBJ_HEARTBEAT) {
    // keeps the client alive; no answer
  } else if (object == RPC_OBJ_METHOD && type == RPC_MSG_CALL) {
    result = runMethod(s, c, in.message, in.length);
  } else if (object == RPC_OBJ_PROPERTY && (type == RPC_MSG_GET || type == RPC_MSG_SET)) {
    result = runProperty(s, c, in.message, in.length);
  } else {
    liblog_WriteFlags(LIBLOG_ERROR, "%s::%s Client IP=[%s], PORT=[%d], ServicePort=[%d]",
                      kRequestFunction, text(RPC_ERR_PROTOCOL), c->peerIP, c->peerPort,
                      s->servicePort);
    result = RPC_ERR_PROTOCOL;
  }
  std::free(in.message);
  return result;
}

void disconnectIdle(S_RPC_SESSION* s) {
  const int64_t t = rpc_now(s);
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) {
    RPC_ClientEntry& e = entryAt(s, static_cast<size_t>(i));
    if (isOpen(e) && t - e.record.lastActivity > RPC_CLIENT_IDLE_SECONDS) {
      logClient("%s::Client timeout disconnect : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s,
                &e.record);
      disconnectClient(s, e);
    }
  }
}

// Serves one ready client entry of a pass. `stale` tells that a nested pass ran since the
// wait that listed it: the request it announced may be served already, so the entry is
// read only when something is there now, never waited for.
void serveReady(S_RPC_SESSION* s, RPC_PassCounts& counts, const epoll_event& ready, bool stale) {
  RPC_ClientEntry& e = entryAt(s, static_cast<size_t>(ready.data.u64));
  if (!isOpen(e)) return;  // left earlier in this pass or in a nested one
  S_RPC_SOCKET_CLIENT* c = &e.record;
  if (ready.events & (EPOLLIN | EPOLLHUP)) {
    if (stale && !rpc_frame_pending(c->socket->GetConnSocket(), *e.recvBuffer)) return;
    ++counts.transactions;
    c->lastActivity = rpc_now(s);
    if (clientRequest(s, e) < 0) {
      if (isOpen(e)) {
        logClient("%s::Disconnect client : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s, c);
        disconnectClient(s, e);
      }
    } else if (isOpen(e) && e.recvBuffer->hasHeader()) {
      s->serverPoll->buffered.emplace_back(c->slot, c->clientId);
    }
  } else {
    logClient("%s::Client closed : IP=[%s] PORT=[%d] ! ServicePort=[%d]", s, c);
    disconnectClient(s, e);
  }
}

}  // namespace

int rpc_server_pass(S_RPC_SESSION* s, RPC_PassCounts& counts, int maxWaits, int passIndex) {
  RPC_DispatchLock lock(s);
  ++s->serverPassDepth;
  ++s->serverPassSerial;
  S_RPC_QUEUE_ITEM item{};
  if (s->pcReqeustQueue->GetData(&item)) {
    S_RPC_SOCKET_CLIENT* c = item.client;
    const bool present = c != nullptr && c->clientId == item.clientId && isOpen(*rpc_entry_of(c));
    rpc_request_write(s, item, present ? c->socket->GetConnSocket() : -1);
    ++counts.transactions;
  }

  bool timedOut = false;
  const int n = pollWait(s, maxWaits < 0 ? 0 : 1);
  if (n < 0) {
    s->isConnected = 0;
    rpc_sleep_ms(1);
  } else if (n == 0) {
    ++counts.waits;
    timedOut = true;
  } else {
    // Handlers may run nested passes, which refill the session's ready list: walk a copy.
    const std::vector<epoll_event> ready(s->serverPoll->ready.begin(),
                                         s->serverPoll->ready.begin() + n);
    const uint32_t serial = s->serverPassSerial;
    for (const epoll_event& e : ready) {
      if (e.data.u64 != kListenTag) {
        serveReady(s, counts, e, s->serverPassSerial != serial);
      } else if (e.events & EPOLLIN) {
        if (!acceptClient(s)) ++counts.waits;
      } else {
        liblog_WriteFlags(LIBLOG_ERROR, "%s::Exception error from server socket ! ServicePort=[%d]",
                          kPassFunction, s->servicePort);
      }
    }
  }
  if (n >= 0 && (timedOut || passIndex % 16 == 15)) disconnectIdle(s);
  rpc_requests_serve(s);
  rpc_requests_report_posted(s);
  if (--s->serverPassDepth == 0 && s->retiredClients > 0) reclaimRetired(s);
  return 1;
}

void rpc_server_wait(S_RPC_SESSION* s) {
  // Only a wait: whatever is ready is taken by the next pass.
  if (s->serverPoll->buffered.empty()) {
    epoll_event ignored[1];
    epoll_wait(s->serverPoll->epollFd, ignored, 1, 1);
  }
}

bool rpc_server_poll_open(S_RPC_SESSION* s) {
  if (s->serverPoll != nullptr) return true;
  s->serverPoll = new (std::nothrow) RPC_ServerPoll();
  if (s->serverPoll == nullptr) return false;
  s->serverPoll->epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (s->serverPoll->epollFd >= 0) return true;
  delete s->serverPoll;
  s->serverPoll = nullptr;
  return false;
}

void rpc_server_poll_close(S_RPC_SESSION* s) {
  if (s->serverPoll == nullptr) return;
  close(s->serverPoll->epollFd);
  delete s->serverPoll;
  s->serverPoll = nullptr;
}

void rpc_server_listen_add(S_RPC_SESSION* s) {
  pollAdd(s, s->pcSocket->GetListenSocket(), kListenTag);
}

void rpc_server_listen_remove(S_RPC_SESSION* s) { pollRemove(s, s->pcSocket->GetListenSocket()); }

void rpc_server_clients_release(S_RPC_SESSION* s) {
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) {
    delete s->psSocketClientTable[i].record.socket;
    delete s->psSocketClientTable[i].recvBuffer;
  }
}
