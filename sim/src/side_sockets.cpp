#include "sim/side_sockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "rpc/log.h"
#include "rpc/socket.h"

namespace ctisim {

SideChannel::SideChannel(std::string name) : name_(std::move(name)) {}

SideChannel::~SideChannel() {
  for (int fd : clients_) close(fd);
  if (listen_ >= 0) close(listen_);
}

int SideChannel::Start(const char* bindAddress, int port) {
  listen_ = libsocket_serversocket(port, bindAddress);
  if (listen_ < 0) {
    liblog_WriteFlags(LIBLOG_ERROR, "[%s] cannot listen on %s:%d", name_.c_str(), bindAddress,
                      port);
    return -1;
  }
  port_ = libsocket_localport(listen_);
  liblog_WriteFlags(LIBLOG_INFO, "[%s] listening on %s:%d", name_.c_str(), bindAddress, port_);
  return 1;
}

void SideChannel::CollectFds(std::vector<pollfd>* fds) const {
  if (listen_ >= 0) fds->push_back({listen_, POLLIN, 0});
  for (int fd : clients_) fds->push_back({fd, POLLIN, 0});
}

void SideChannel::Handle(const std::vector<pollfd>& fds) {
  for (const pollfd& p : fds) {
    if (p.revents == 0) continue;
    if (p.fd == listen_) {
      char ip[LIBSOCKET_TEXT_SIZE] = {};
      int peerPort = 0;
      const int fd = libsocket_accept(listen_, ip, &peerPort);
      if (fd >= 0) {
        clients_.push_back(fd);
        liblog_WriteFlags(LIBLOG_INFO, "[%s] desktop connected from %s:%d", name_.c_str(), ip,
                          peerPort);
      }
    } else if (std::find(clients_.begin(), clients_.end(), p.fd) != clients_.end()) {
      char buffer[1024];
      const ssize_t n = recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        liblog_WriteFlags(LIBLOG_INFO, "[%s] ignored from a desktop: [%.*s]", name_.c_str(),
                          static_cast<int>(n), buffer);
      } else {
        Drop(p.fd);
      }
    }
  }
}

int SideChannel::Send(const std::string& text) {
  int reached = 0;
  for (int fd : std::vector<int>(clients_)) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(text.size())) {
      ++reached;
    } else {
      Drop(fd);
    }
  }
  liblog_WriteFlags(LIBLOG_INFO, "[%s] sent [%s] to %d desktop(s)", name_.c_str(), text.c_str(),
                    reached);
  return reached;
}

void SideChannel::Drop(int fd) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
  close(fd);
  liblog_WriteFlags(LIBLOG_INFO, "[%s] desktop disconnected", name_.c_str());
}

}  // namespace ctisim
