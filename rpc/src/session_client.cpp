// The client pass: write one queued request, read one message, keep the connection alive
// with heartbeats, reconnect after a loss, and run a received event outside the lock.
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>

#include "rpc/errors.h"
#include "rpc/log.h"
#include "rpc/message.h"
#include "rpc/socket.h"
#include "rpc/util.h"
#include "session_internal.h"

namespace {

constexpr const char* kPassFunction = "libRPC_DispatchEvent_ForClient";

const char* text(int code) { return libRPC_ErrorText(code); }

// Acknowledges and runs a received event; its parameters live only while the handler runs.
int runEvent(S_RPC_SESSION* s, unsigned char* message, int length) {
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_PARAMS params;
  libRPC_Params_Init(&params);
  const int unpacked = libRPC_Message_UnpackEvent(message, length, &header, name, &params);
  std::free(message);
  // A name the peer cannot have meant (over 128 bytes) is a protocol error, not an event:
  // no handler runs and nothing is acknowledged; nor does a half-decoded event for want of
  // memory. A size mismatch alone keeps what was read.
  int result = unpacked == RPC_ERR_MEMORY_ALLOC ? RPC_ERR_MEMORY_ALLOC : RPC_ERR_PROTOCOL;
  if (unpacked != RPC_ERR_PROTOCOL && unpacked != RPC_ERR_MEMORY_ALLOC &&
      header.messageType == RPC_MSG_FIRE) {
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
    const int rc =
        ack == nullptr ? -1 : libsocket_nvwrite(s->pcSocket->GetConnSocket(), ack, ackLength, 1);
    libRPC_Message_FreeBuffer(ack);
    if (rc <= 0) {
      liblog_WriteFlags(LIBLOG_ERROR, "%s::%s EVENT=[%s] HostIP=[%s], ServicePort=[%d]",
                        "libRPC_RunHandler_Event", text(RPC_ERR_REPLY_SYSTEM), name, s->hostIP,
                        s->servicePort);
      result = RPC_ERR_REPLY_SYSTEM;
    } else {
      s->lastSendTime = rpc_now(s);
      result = 1;
    }
  }
  libRPC_Params_Release(&params);
  return result;
}

// What the read step of a pass starts from: a buffered header, the answer of the wait just
// before the pass, or a poll without waiting. Right after a request was written the answer
// cannot be there yet, so the pass leaves the asking to the wait that follows it.
int readinessForPass(S_RPC_SESSION* s, bool wrote) {
  const RPC_Readiness known = s->readiness;
  s->readiness = RPC_Readiness::kUnknown;
  if (s->recvBuffer->hasHeader() || known == RPC_Readiness::kReadable) {
    return LIBSOCKET_SELECT_READABLE;
  }
  if (known == RPC_Readiness::kIdle || (wrote && s->isConnected)) return LIBSOCKET_SELECT_TIMEOUT;
  return s->pcSocket->Select(0, 0);
}

// The watch of libRPC_SetSilenceLimit: a probe after a silence, the connection given up
// when the probe's answer (or anything else) does not come either.
template <typename MarkClosed>
void watchSilence(S_RPC_SESSION* s, int64_t t, MarkClosed& markClosed) {
  if (s->probeSentTime != 0) {
    if (t - s->probeSentTime < s->silenceLimit) return;
    liblog_WriteFlags(LIBLOG_ERROR,
                      "%s::Connection silent for %lld s, taken as lost HostIP=[%s], "
                      "ServicePort=[%d]",
                      kPassFunction, static_cast<long long>(t - s->lastReceiveTime), s->hostIP,
                      s->servicePort);
    markClosed();
    return;
  }
  if (t - s->lastReceiveTime < s->silenceLimit) return;
  int length = 0;
  unsigned char* probe = libRPC_Message_PackProperty(RPC_MSG_GET, s->probeProperty, nullptr,
                                                     ++s->transactionCounter, 0, &length);
  if (probe != nullptr) libsocket_nvwrite(s->pcSocket->GetConnSocket(), probe, length, 3);
  libRPC_Message_FreeBuffer(probe);
  // The answer matches no waiting request and is dropped; its arrival is what counts.
  s->probeSentTime = t;
  s->lastSendTime = t;
}

}  // namespace

int rpc_client_pass(S_RPC_SESSION* s, RPC_PassCounts& counts) {
  bool foundClosed = false;
  bool reconnected = false;
  unsigned char* event = nullptr;
  int eventLength = 0;
  {
    RPC_DispatchLock lock(s);
    auto markClosed = [&] {
      if (s->isConnected) foundClosed = true;
      s->isConnected = 0;
    };

    bool wrote = false;
    S_RPC_QUEUE_ITEM item{};
    if (s->pcReqeustQueue->GetData(&item)) {
      const int fd = s->pcSocket->GetConnSocket();
      if (item.psResponseInfo->status != RPC_REQ_FINISHED && (!s->isConnected || fd < 0)) {
        libRPC_Message_FreeBuffer(item.message);
        item.psResponseInfo->holder = RPC_HOLDER_CALLER;
        item.psResponseInfo->status = RPC_REQ_NOT_OPEN;
      } else {
        rpc_request_write(s, item, fd);
        ++counts.transactions;
        wrote = true;
      }
    }

    const int state = readinessForPass(s, wrote);
    if (state == LIBSOCKET_SELECT_READABLE) {
      RPC_Frame in = rpc_frame_read(s->pcSocket->GetConnSocket(), *s->recvBuffer);
      switch (in.result) {
        case RPC_ReadResult::kMessage:
          ++counts.transactions;
          s->lastReceiveTime = rpc_now(s);
          s->probeSentTime = 0;
          if (in.header.objectType == RPC_OBJ_EVENT) {
            event = in.message;
            eventLength = in.length;
          } else if (!rpc_request_match(s, in.message, in.length, in.header.transactionId)) {
            std::free(in.message);  // nobody waits for it
          }
          break;
        case RPC_ReadResult::kBadStx:
          liblog_WriteFlags(LIBLOG_ERROR, "%s::%s Invalid STX !!! HostIP=[%s], ServicePort=[%d]",
                            kPassFunction, text(RPC_ERR_PROTOCOL), s->hostIP, s->servicePort);
          break;
        case RPC_ReadResult::kTooLong:
        case RPC_ReadResult::kNoMemory:
          // The stream cannot be followed past a body that is not read: start afresh.
          liblog_WriteFlags(
              LIBLOG_ERROR, "%s::%s(Body Packet) HostIP=[%s], ServicePort=[%d]", kPassFunction,
              text(in.result == RPC_ReadResult::kTooLong ? RPC_ERR_PROTOCOL : RPC_ERR_MEMORY_ALLOC),
              s->hostIP, s->servicePort);
          markClosed();
          break;
        case RPC_ReadResult::kTimedOut:
          // The message is dropped; the bytes of a header that never completed stay buffered.
          liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(%s Packet) HostIP=[%s], ServicePort=[%d]",
                            kPassFunction, text(RPC_ERR_PROTOCOL), in.inBody ? "Body" : "Header",
                            s->hostIP, s->servicePort);
          break;
        case RPC_ReadResult::kFailed:
          if (in.inBody) {
            liblog_WriteFlags(LIBLOG_ERROR, "%s::%s(Body Packet) HostIP=[%s], ServicePort=[%d]",
                              kPassFunction, text(RPC_ERR_RECV_SYSTEM), s->hostIP, s->servicePort);
          }
          markClosed();
          break;
        case RPC_ReadResult::kClosed:
          markClosed();
          break;
      }
    } else if (state == LIBSOCKET_SELECT_EXCEPTION || state == LIBSOCKET_SELECT_FAILED) {
      s->isConnected = 0;
      rpc_sleep_ms(1);
      ++counts.waits;
    } else {
      ++counts.waits;
    }

    const int64_t t = rpc_now(s);
    if (s->isConnected && s->silenceLimit > 0) watchSilence(s, t, markClosed);
    if (s->isConnected && t - s->lastSendTime >= RPC_HEARTBEAT_SECONDS) {
      int length = 0;
      unsigned char* beat =
          libRPC_Message_PackHeaderOnly(RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT, 0, 0, &length);
      if (beat != nullptr) libsocket_nvwrite(s->pcSocket->GetConnSocket(), beat, length, 3);
      libRPC_Message_FreeBuffer(beat);
      s->lastSendTime = t;
    }
    if (!s->isConnected && s->autoReconnect && t - s->lastSendTime >= RPC_RECONNECT_SECONDS) {
      if (s->pcSocket->Reconnect() > 0) {
        rpc_client_connection_reset(s);
        s->isConnected = 1;
        reconnected = true;
      }
      // Stamped after the attempt, which may have waited: the next one comes a full period
      // later, not at the next tick.
      s->lastSendTime = rpc_now(s);
    }
    rpc_requests_serve(s);
  }

  int result = 1;
  if (event != nullptr) result = runEvent(s, event, eventLength);
  if (foundClosed) {
    if (s->onClosed != nullptr) s->onClosed(s, nullptr, s->userData);
    if (!s->isConnected) {
      s->pcSocket->Close();
      rpc_client_connection_reset(s);
    }
  }
  if (reconnected && s->onConnected != nullptr) s->onConnected(s, nullptr, s->userData);
  return result;
}

void rpc_client_connection_reset(S_RPC_SESSION* s) {
  s->recvBuffer->reset();
  s->lastReceiveTime = rpc_now(s);
  s->probeSentTime = 0;
  s->readiness = RPC_Readiness::kUnknown;
  s->waitTimeoutFd = -1;
}

void rpc_client_wait(S_RPC_SESSION* s) {
  const int fd = s->pcSocket->GetConnSocket();
  if (!s->isConnected || fd < 0) {
    rpc_sleep_ms(1);
    return;
  }
  RPC_RecvBuffer& b = *s->recvBuffer;
  if (b.hasHeader()) {
    s->readiness = RPC_Readiness::kReadable;
    return;
  }
  // The wait is a receive into the read-ahead buffer that gives up after 1 ms: when the
  // answer comes, the wait has already read it, and the call costs the same two system
  // calls as a plain send and receive. The socket's own receive time-out bounds it; the
  // exact-length transfers never block on the descriptor, so they are not affected.
  if (s->waitTimeoutFd != fd) {
    const timeval oneMs{0, 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &oneMs, sizeof oneMs) != 0) {
      rpc_sleep_ms(1);
      return;
    }
    s->waitTimeoutFd = fd;
  }
  if (b.begin > 0) {
    std::memmove(b.data, b.data + b.begin, b.available());
    b.end -= b.begin;
    b.begin = 0;
  }
  ssize_t n;
  do {
    n = recv(fd, b.data + b.end, RPC_RecvBuffer::kCapacity - b.end, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    b.end += static_cast<size_t>(n);
    s->readiness = b.hasHeader() ? RPC_Readiness::kReadable : RPC_Readiness::kUnknown;
  } else if (n == 0) {
    s->readiness = RPC_Readiness::kReadable;  // the end of the stream: the pass finds it
  } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
    s->readiness = RPC_Readiness::kIdle;
  } else {
    s->readiness = RPC_Readiness::kUnknown;  // a failed connection is left for the pass
  }
}
