// The request table: pending-request records, the request queue and the dispatch table,
// under the holder rule of session_internal.h.
#include <cstdlib>

#include "rpc/errors.h"
#include "rpc/message.h"
#include "rpc/socket.h"
#include "rpc/util.h"
#include "session_internal.h"

namespace {

// Takes the first free slot and hands the record to the table, raising the count that bounds every
// scan; when all RPC_DISPATCH_TABLE_SIZE slots are taken it returns false and the holder stays as
// it was.
bool placeInTable(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    if (s->psDispatchTable[i] == nullptr) {
      s->psDispatchTable[i] = r;
      r->holder = RPC_HOLDER_TABLE;
      ++s->dispatchTableUsed;
      return true;
    }
  }
  return false;
}

// A record that is not found leaves the count alone, so dispatchTableUsed always equals the number
// of filled slots.
void removeFromTable(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE; ++i) {
    if (s->psDispatchTable[i] == r) {
      s->psDispatchTable[i] = nullptr;
      --s->dispatchTableUsed;
      return;
    }
  }
}

// Calls `visit` for every record in the table, in slot order, until it returns true. A
// pass looks at the table several times, mostly with one record in it or none: the walk
// ends with the last record instead of the table's last slot.
template <typename Visit>
void forEachRecord(S_RPC_SESSION* s, Visit visit) {
  int seen = 0;
  // Stops once `seen` reaches the count: with one record in slot 3, slots 0 to 3 are visited and
  // the walk ends.
  for (int i = 0; i < RPC_DISPATCH_TABLE_SIZE && seen < s->dispatchTableUsed; ++i) {
    S_RPC_RESPONSE_INFO* r = s->psDispatchTable[i];
    if (r == nullptr) continue;
    ++seen;
    if (visit(r)) return;
  }
}

// Queued or written: no outcome yet. Only these records may take a response, time out or be
// closed.
bool isWaiting(const S_RPC_RESPONSE_INFO* r) {
  return r->status == RPC_REQ_QUEUED || r->status == RPC_REQ_WRITTEN;
}

}  // namespace

S_RPC_RESPONSE_INFO* rpc_request_new(S_RPC_SESSION* s, uint32_t transactionId) {
  // calloc leaves responseBuffer, onSettled, nextSettled and clientId null or zero, and posted
  // false, until the caller sets them.
  auto* r = static_cast<S_RPC_RESPONSE_INFO*>(std::calloc(1, sizeof(S_RPC_RESPONSE_INFO)));
  if (r == nullptr) return nullptr;
  r->status = RPC_REQ_QUEUED;
  r->transactionId = transactionId;
  r->timeoutSeconds = RPC_REQUEST_TIMEOUT_SECONDS;
  r->startTime = rpc_now(s);
  r->holder = RPC_HOLDER_CALLER;
  return r;
}

void rpc_request_free(S_RPC_RESPONSE_INFO* r) {
  if (r == nullptr) return;
  std::free(r->responseBuffer);
  std::free(r);
}

// Only the first waiting record with this id takes the message and then owns it. A record already
// settled, such as a timed-out one, is skipped, so a late response stays with the caller.
bool rpc_request_match(S_RPC_SESSION* s, unsigned char* message, int length,
                       uint32_t transactionId) {
  bool matched = false;
  forEachRecord(s, [&](S_RPC_RESPONSE_INFO* r) {
    if (r->transactionId != transactionId || !isWaiting(r)) return false;
    std::free(r->responseBuffer);
    r->responseBuffer = message;
    r->responseLength = length;
    r->status = RPC_REQ_ANSWERED;
    matched = true;
    return true;
  });
  return matched;
}

// A record still in the queue is only marked; writeItem frees it when it takes the item. A table
// record leaves its slot before it is freed, so no slot points to freed memory.
void rpc_request_finish(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  RPC_DispatchLock lock(s);
  if (r->holder == RPC_HOLDER_QUEUE) {
    r->status = RPC_REQ_FINISHED;
    return;
  }
  if (r->holder == RPC_HOLDER_TABLE) removeFromTable(s, r);
  rpc_request_free(r);
}

// Settled records stay in the table for their waiting caller or for rpc_requests_report_posted to
// remove.
void rpc_requests_serve(S_RPC_SESSION* s) {
  if (s->dispatchTableUsed == 0) return;
  const int64_t t = rpc_now(s);
  bool timedOne = false;
  forEachRecord(s, [&](S_RPC_RESPONSE_INFO* r) {
    if (!isWaiting(r)) return false;
    if (!s->isConnected) {
      r->status = RPC_REQ_CLOSED;
    } else if (!timedOne && t - r->startTime > r->timeoutSeconds) {
      r->status = RPC_REQ_TIMED_OUT;
      timedOne = true;
    }
    return false;
  });
}

void rpc_requests_fail_client(S_RPC_SESSION* s, int32_t clientId) {
  forEachRecord(s, [&](S_RPC_RESPONSE_INFO* r) {
    if (r->clientId == clientId && isWaiting(r)) r->status = RPC_REQ_CLOSED;
    return false;
  });
}

int rpc_request_queue(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r, unsigned char* message, int length,
                      S_RPC_SOCKET_CLIENT* client) {
  S_RPC_QUEUE_ITEM item{r, client != nullptr ? client->clientId : 0, client, length, message};
  // If the put fails, the holder goes back to the caller, who still frees both.
  r->holder = RPC_HOLDER_QUEUE;
  if (!s->pcReqeustQueue->PutData(&item)) {
    r->holder = RPC_HOLDER_CALLER;
    return RPC_ERR_DISPATCH_TABLE_FULL;
  }
  return 1;
}

namespace {

// A posted event that ended before reaching the table waits in the session's list for
// the end of the pass.
void keepSettled(S_RPC_SESSION* s, S_RPC_RESPONSE_INFO* r) {
  // Pushes onto the head, so the list is reported newest first.
  r->nextSettled = s->settledPosted;
  s->settledPosted = r;
}

}  // namespace

namespace {

void writeItem(S_RPC_SESSION* s, S_RPC_QUEUE_ITEM& item, int fd) {
  S_RPC_RESPONSE_INFO* r = item.psResponseInfo;
  // From here, every path frees the record, puts it in the table, or leaves it with the caller in
  // a final state.
  r->holder = RPC_HOLDER_CALLER;
  if (r->status == RPC_REQ_FINISHED) {  // the caller gave up while it was queued
    libRPC_Message_FreeBuffer(item.message);
    rpc_request_free(r);
    return;
  }
  if (fd < 0) {
    r->status = RPC_REQ_CLOSED;
    libRPC_Message_FreeBuffer(item.message);
    return;
  }
  const int rc =
      libsocket_nvwrite(fd, item.message, item.length, rpc_transfer_timeout(item.length));
  // Set after any write attempt, whether it succeeded or not.
  s->lastSendTime = rpc_now(s);
  libRPC_Message_FreeBuffer(item.message);
  // Only a full write reaches the table. A return of 0 means the peer closed; a short or negative
  // count means the write failed.
  if (rc == item.length) {
    r->status = RPC_REQ_WRITTEN;
    if (!placeInTable(s, r)) r->status = RPC_REQ_TABLE_FULL;
  } else if (rc == 0) {
    r->status = RPC_REQ_CLOSED;
  } else {
    r->status = RPC_REQ_WRITE_FAILED;
  }
}

}  // namespace

void rpc_request_write(S_RPC_SESSION* s, S_RPC_QUEUE_ITEM& item, int fd) {
  S_RPC_RESPONSE_INFO* r = item.psResponseInfo;
  const bool posted = r->posted;  // a record given up by its caller may be freed below
  writeItem(s, item, fd);
  // A posted record still held by the caller here never reached the table, so only this list can
  // report it.
  if (posted && r->holder == RPC_HOLDER_CALLER) keepSettled(s, r);
}

int rpc_request_code(int status) {
  switch (status) {
    case RPC_REQ_TIMED_OUT:
      return RPC_ERR_TIMEOUT;
    case RPC_REQ_CLOSED:
      return RPC_ERR_DISCONNECTED;
    case RPC_REQ_NOT_OPEN:
      return RPC_ERR_NOT_OPEN;
    case RPC_REQ_WRITE_FAILED:
      return RPC_ERR_SEND_SYSTEM;
    case RPC_REQ_TABLE_FULL:
      return RPC_ERR_DISPATCH_TABLE_FULL;
    // An answered status also lands here; rpc_requests_report_posted takes its result from the
    // acknowledgement instead.
    default:
      return RPC_ERR_OTHER;
  }
}

void rpc_requests_report_posted(S_RPC_SESSION* s) {
  forEachRecord(s, [&](S_RPC_RESPONSE_INFO* r) {
    if (r->posted && rpc_request_settled(r->status)) keepSettled(s, r);
    return false;
  });
  // Out of the table before any callback runs, so a nested pass cannot settle or report these
  // records a second time.
  for (S_RPC_RESPONSE_INFO* r = s->settledPosted; r != nullptr; r = r->nextSettled) {
    if (r->holder == RPC_HOLDER_TABLE) removeFromTable(s, r);
    r->holder = RPC_HOLDER_CALLER;
  }
  // Callbacks may post again: take the list first.
  S_RPC_RESPONSE_INFO* list = s->settledPosted;
  s->settledPosted = nullptr;
  while (list != nullptr) {
    S_RPC_RESPONSE_INFO* r = list;
    list = r->nextSettled;
    int32_t result = rpc_request_code(r->status);
    if (r->status == RPC_REQ_ANSWERED) {
      S_RPC_MESSAGE_HEADER header{};
      libRPC_Message_UnpackHeader(&header, r->responseBuffer, r->responseLength);
      // Any reply other than an acknowledgement counts as a protocol error.
      result = header.messageType == RPC_MSG_ACK ? header.result : RPC_ERR_PROTOCOL;
    }
    S_RPC_SOCKET_CLIENT* client = &s->psSocketClientTable[r->clientSlot].record;
    // A slot that was retired or reused by a new client fails the id check, and the callback then
    // gets a null client.
    const bool present =
        client->clientId == r->clientId && !s->psSocketClientTable[r->clientSlot].closing;
    if (present && r->status == RPC_REQ_ANSWERED && result != RPC_ERR_PROTOCOL) {
      ++client->requestCount;
      ++client->eventCount;
    }
    if (r->onSettled != nullptr)
      r->onSettled(s, present ? client : nullptr, result, r->settledContext);
    // Frees the response buffer as well, after the callback has returned.
    rpc_request_free(r);
  }
}
