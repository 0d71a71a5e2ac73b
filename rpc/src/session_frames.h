// Reading whole messages from a connection: a read-ahead buffer, so that one system call
// usually brings a whole message, and deadlines that bound how long a message may take.
#pragma once

#include <cstddef>

#include "rpc/message.h"

// Bytes read from a connection ahead of the message being taken apart.
struct RPC_RecvBuffer {
  static constexpr size_t kCapacity = 4096;
  unsigned char data[kCapacity];
  size_t begin = 0;
  size_t end = 0;
  size_t available() const { return end - begin; }
  bool hasHeader() const { return available() >= static_cast<size_t>(RPC_HEADER_SIZE); }
  void reset() { begin = end = 0; }
};

// How a read of one message ended.
enum class RPC_ReadResult {
  kMessage,   // a whole message, handed over
  kClosed,    // the peer closed the connection (or it was reset)
  kTimedOut,  // the header or the body did not arrive within its deadline
  kFailed,    // a system error
  kBadStx,    // a header without the start mark; its 24 bytes are dropped
  kTooLong,   // a header announcing a body over RPC_MAX_BODY_LENGTH; nothing more is read
  kNoMemory,  // the message could not be allocated
};

struct RPC_Frame {
  RPC_ReadResult result = RPC_ReadResult::kClosed;
  bool inBody = false;  // where a kTimedOut, kClosed or kFailed stopped
  S_RPC_MESSAGE_HEADER header{};
  unsigned char* message = nullptr;  // malloc'ed; the caller frees it (kMessage only)
  int length = 0;
};

// Seconds a whole message of `bodyLength` body bytes may take after its header:
// bodyLength / 4096 + 1, one deadline for the whole body.
inline int rpc_body_seconds(int bodyLength) { return bodyLength / 4096 + 1; }
// Seconds the 24-byte header may take once its first bytes are awaited.
inline constexpr int RPC_HEADER_SECONDS = 1;

// Reads one message from `fd` through `buffer`.
RPC_Frame rpc_frame_read(int fd, RPC_RecvBuffer& buffer);
// True when a message (or the end of the stream) can be read from `fd` without waiting:
// a header is buffered or the socket is readable now.
bool rpc_frame_pending(int fd, const RPC_RecvBuffer& buffer);
