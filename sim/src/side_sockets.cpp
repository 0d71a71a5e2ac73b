/*
 * Keeps one listening socket and its connected desktops for a side channel that only sends.
 * CollectFds adds the listener and each client to the poll set, and Handle, after poll, accepts
 * new connections or reads from ready clients. Incoming bytes are logged and ignored; end of
 * stream or a read error drops the client. Send writes the same text to every client and drops any
 * that does not take it whole.
 */
#include "sim/side_sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rpc/log.h"

namespace ctisim {

SideChannel::SideChannel(std::string name) : name_(std::move(name)) {}

SideChannel::~SideChannel() {
  // Only the client sockets are closed here. The listener is left to listen_.
  for (const Client& c : clients_) close(c.fd);
}

int SideChannel::Start(const char* bindAddress, int port) {
  if (listen_.CreateServerSocket(port, bindAddress) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "[%s] cannot listen on %s:%d", name_.c_str(), bindAddress,
                      port);
    return -1;
  }
  // Asking the socket for its port gives the bound port, which matters when 0 was requested.
  port_ = listen_.GetPort();
  liblog_WriteFlags(LIBLOG_INFO, "[%s] listening on %s:%d", name_.c_str(), bindAddress, port_);
  return 1;
}

void SideChannel::CollectFds(std::vector<pollfd>* fds) {
  polled_.Begin(*fds);
  if (listen_.IsServer()) polled_.Add(fds, listen_.GetListenSocket(), kListenerId);
  for (const Client& c : clients_) polled_.Add(fds, c.fd, c.id);
}

void SideChannel::Handle(const std::vector<pollfd>& fds) {
  polled_.ForEachReady(fds, [this](uint64_t id) {
    if (id == kListenerId) {
      Accept();
    } else {
      Read(id);
    }
  });
}

void SideChannel::Accept() {
  char ip[LIBSOCKET_TEXT_SIZE] = {};
  int peerPort = 0;
  const int fd = listen_.Accept(ip, &peerPort);
  if (fd < 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "[%s] desktop %s:%d not taken: errno %d", name_.c_str(), ip,
                      peerPort, errno);
    return;
  }
  // Ids come from an increasing counter and are never reused, so an id that Handle sees for a
  // client dropped earlier in the round cannot match a newer client.
  clients_.push_back({fd, ++lastId_});
  liblog_WriteFlags(LIBLOG_INFO, "[%s] desktop connected from %s:%d", name_.c_str(), ip, peerPort);
}

void SideChannel::Read(uint64_t id) {
  const auto it =
      std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.id == id; });
  if (it == clients_.end()) return;  // dropped earlier in this round
  char buffer[1024];
  // The read does not block. A negative result with EAGAIN, EWOULDBLOCK or EINTR keeps the client,
  // while zero or any other error drops it.
  const ssize_t n = recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    liblog_WriteFlags(LIBLOG_INFO, "[%s] ignored from a desktop: [%.*s]", name_.c_str(),
                      static_cast<int>(n), buffer);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Drop(id);
  }
}

int SideChannel::Send(const std::string& text) {
  int reached = 0;
  // The loop walks a copy because Drop erases from clients_.
  for (const Client& c : std::vector<Client>(clients_)) {
    const ssize_t n = send(c.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial write counts as a failure and drops the client, so no desktop is left holding half
    // a message.
    if (n == static_cast<ssize_t>(text.size())) {
      ++reached;
    } else {
      Drop(c.id);
    }
  }
  liblog_WriteFlags(LIBLOG_INFO, "[%s] sent [%s] to %d desktop(s)", name_.c_str(), text.c_str(),
                    reached);
  return reached;
}

void SideChannel::Drop(uint64_t id) {
  const auto it =
      std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.id == id; });
  if (it == clients_.end()) return;
  close(it->fd);
  clients_.erase(it);
  liblog_WriteFlags(LIBLOG_INFO, "[%s] desktop disconnected", name_.c_str());
}

}  // namespace ctisim
