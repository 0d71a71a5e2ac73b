/*
 * Reads operator commands line by line from the control port's connections and, when set up, from
 * standard input. Each line runs through the executor, and the reply is written back on the same
 * channel. CollectFds registers the listener and each channel with PollShare under its id, and
 * Handle acts on the ready ids after the wait. A channel ends on end of input, on a read error, or
 * when a reply is not written whole.
 */
#include "sim/line_channels.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rpc/log.h"
#include "rpc/socket.h"

namespace ctisim {

LineChannels::LineChannels(Executor executor) : executor_(std::move(executor)) {}

LineChannels::~LineChannels() {
  for (Channel& c : channels_) {
    // The standard-input descriptors are not closed here; only socket channels are.
    if (!c.isStdio) close(c.in);
  }
}

int LineChannels::StartControlPort(int port) {
  if (listen_.CreateServerSocket(port, "127.0.0.1") != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "[CONSOLE] cannot listen on 127.0.0.1:%d", port);
    return -1;
  }
  port_ = listen_.GetPort();
  liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] control port 127.0.0.1:%d", port_);
  return 1;
}

void LineChannels::UseStdio(int in, int out) {
  Channel c;
  c.in = in;
  c.out = out;
  c.isStdio = true;
  // Ids come from the same counter as accepted connections; they are set above kListenerId and are
  // never reused.
  c.id = ++lastId_;
  channels_.push_back(std::move(c));
}

void LineChannels::CollectFds(std::vector<pollfd>* fds) {
  polled_.Begin(*fds);
  if (listen_.IsServer()) polled_.Add(fds, listen_.GetListenSocket(), kListenerId);
  for (const Channel& c : channels_) polled_.Add(fds, c.in, c.id);
}

void LineChannels::Handle(const std::vector<pollfd>& fds) {
  polled_.ForEachReady(fds, [this](uint64_t id) {
    if (id == kListenerId) {
      Accept();
      return;
    }
    const auto it = std::find_if(channels_.begin(), channels_.end(),
                                 [&](const Channel& c) { return c.id == id; });
    // The channel is found again by id, not kept as an iterator, so the lookup still holds after
    // Accept has grown the vector or another channel was erased in the same round.
    if (it == channels_.end()) return;  // closed earlier in this round
    if (!Read(*it)) {
      Close(*it);
      channels_.erase(it);
    }
  });
}

void LineChannels::Accept() {
  char ip[LIBSOCKET_TEXT_SIZE] = {};
  int peerPort = 0;
  const int fd = listen_.Accept(ip, &peerPort);
  if (fd < 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "[CONSOLE] control connection from %s:%d not taken: errno %d",
                      ip, peerPort, errno);
    return;
  }
  Channel c;
  c.in = c.out = fd;
  c.id = ++lastId_;
  channels_.push_back(std::move(c));
  liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] control connection from %s:%d", ip, peerPort);
}

bool LineChannels::Read(Channel& c) {
  char buffer[4096];
  // Standard input uses read; sockets use a non-blocking recv, so a readiness report with no data
  // does not block the loop.
  const ssize_t n = c.isStdio ? read(c.in, buffer, sizeof buffer)
                              : recv(c.in, buffer, sizeof buffer, MSG_DONTWAIT);
  // No data yet, or an interrupted call, keeps the channel open; zero bytes (end of input) or any
  // other error closes it.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  if (n <= 0) return false;
  c.pending.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  // Runs every complete line in the buffer; a partial last line waits in pending for the next
  // read.
  for (size_t end; (end = c.pending.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = c.pending.substr(start, end - start);
    // After an overflow, the first complete line is the tail of the over-long line, so it is
    // dropped without a reply.
    if (c.skipping) {
      c.skipping = false;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines and lines of only spaces or tabs get no reply.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] > %s", line.c_str());
    const std::string reply = executor_(line) + "\n";
    liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] < %.*s", static_cast<int>(reply.size() - 1),
                      reply.c_str());
    const ssize_t written =
        c.isStdio ? write(c.out, reply.data(), reply.size())
                  : send(c.out, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written != static_cast<ssize_t>(reply.size())) return false;
  }
  c.pending.erase(0, start);
  // A peer that sends more than kMaxLine bytes without a newline gets one "err line too long". Its
  // buffered bytes are dropped, and further bytes are discarded until the next newline.
  if (c.pending.size() > kMaxLine) {
    c.pending.clear();
    if (!c.skipping) {
      c.skipping = true;
      const std::string reply = "err line too long\n";
      const ssize_t written =
          c.isStdio ? write(c.out, reply.data(), reply.size())
                    : send(c.out, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (written != static_cast<ssize_t>(reply.size())) return false;
    }
  }
  return true;
}

void LineChannels::Close(Channel& c) {
  if (c.isStdio) {
    liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] standard input ended");
  } else {
    close(c.in);
    liblog_WriteFlags(LIBLOG_INFO, "[CONSOLE] control connection closed");
  }
}

}  // namespace ctisim
