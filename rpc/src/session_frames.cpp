// The frame reader. A message is a 24-byte header and `bodyLength` body bytes; both are
// read through the connection's read-ahead buffer, a long body straight into the message.
#include "session_frames.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "rpc/data.h"
#include "rpc/socket.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

RPC_ReadResult resultOf(int transferResult) {
  switch (transferResult) {
    case 0:
      return RPC_ReadResult::kClosed;
    case -2:
      return RPC_ReadResult::kTimedOut;
    default:
      return RPC_ReadResult::kFailed;
  }
}

// Whole seconds left until `deadline` (rounded up, at least 1), or 0 when it has passed.
int secondsLeft(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  return static_cast<int>(ms / 1000 + 1);
}

// Receives into `p` until `n` bytes have come or the deadline passes. Each receive waits
// at most the time left (rounded up to a second), so the whole read ends within about a
// second of the deadline whatever the peer trickles. Returns 1, or the transfer result
// that stopped it (0 closed, -2 time-out, -1 error).
int receiveBy(int fd, unsigned char* p, size_t n, size_t want, size_t* got,
              SteadyClock::time_point deadline) {
  while (*got < want) {
    const int wait = secondsLeft(deadline);
    if (wait == 0) return -2;
    const int rc = libsocket_recvsome(
        fd, p + *got, static_cast<int>(std::min<size_t>(n - *got, LIBSOCKET_CHUNK)), wait);
    if (rc <= 0) return rc;
    *got += static_cast<size_t>(rc);
  }
  return 1;
}

// Makes at least `n` bytes available in `b` by the deadline.
int fillTo(int fd, RPC_RecvBuffer& b, size_t n, SteadyClock::time_point deadline) {
  if (b.available() >= n) return 1;
  if (b.begin > 0) {
    std::memmove(b.data, b.data + b.begin, b.available());
    b.end -= b.begin;
    b.begin = 0;
  }
  return receiveBy(fd, b.data, RPC_RecvBuffer::kCapacity, n, &b.end, deadline);
}

}  // namespace

RPC_Frame rpc_frame_read(int fd, RPC_RecvBuffer& b) {
  RPC_Frame out;
  const int headerRc =
      fillTo(fd, b, RPC_HEADER_SIZE, SteadyClock::now() + std::chrono::seconds(RPC_HEADER_SECONDS));
  if (headerRc != 1) {
    out.result = resultOf(headerRc);
    return out;
  }
  libRPC_Message_UnpackHeader(&out.header, b.data + b.begin, RPC_HEADER_SIZE);
  if (out.header.stx != RPC_STX) {
    b.begin += RPC_HEADER_SIZE;  // dropped; reading goes on with the next 24 bytes
    out.result = RPC_ReadResult::kBadStx;
    return out;
  }
  if (out.header.bodyLength > static_cast<uint32_t>(RPC_MAX_BODY_LENGTH)) {
    out.inBody = true;
    out.result = RPC_ReadResult::kTooLong;
    return out;
  }
  const int body = static_cast<int>(out.header.bodyLength);
  const auto deadline = SteadyClock::now() + std::chrono::seconds(rpc_body_seconds(body));
  out.length = RPC_HEADER_SIZE + body;
  out.message = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(out.length)));
  if (out.message == nullptr) {
    out.result = RPC_ReadResult::kNoMemory;
    return out;
  }
  size_t got = std::min(b.available(), static_cast<size_t>(out.length));
  std::memcpy(out.message, b.data + b.begin, got);
  b.begin += got;
  if (got < static_cast<size_t>(out.length)) {
    out.inBody = true;
    const size_t want = static_cast<size_t>(out.length);
    const int rc = receiveBy(fd, out.message, want, want, &got, deadline);
    if (rc != 1) {
      std::free(out.message);
      out.message = nullptr;
      out.result = resultOf(rc);
      return out;
    }
  }
  out.result = RPC_ReadResult::kMessage;
  return out;
}

bool rpc_frame_pending(int fd, const RPC_RecvBuffer& b) {
  if (b.hasHeader()) return true;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}
