// liblog: the log server, a small TCP server that streams every line handed to it to up to
// LIBLOG_MAX_VIEWERS connected viewers.
//
// The server thread (fnLogServer), started by the writer thread at the first line for it,
// is the only one that accepts and closes viewer sockets. The writer thread sends to
// viewers under the viewer lock (each send has a 1 ms time-out); a viewer whose send fails
// is shut down and left for the server thread to close, so a descriptor never disappears
// under the server's poll().
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "log_internal.h"
#include "rpc/log.h"

namespace liblog_internal {

namespace {

constexpr int kServerPollMs = 60 * 1000;
constexpr size_t kSendPiece = 4096;

int openListener(const char* address, int port) {
  int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (ls < 0) return -1;
  int on = 1;
  setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
      bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    writeOwnLine(LIBLOG_ERROR, " liblog::fnLogServer bind() fail ! service=%d, protocol=TCP", port);
    close(ls);
    return -1;
  }
  if (listen(ls, SOMAXCONN) != 0) {
    writeOwnLine(LIBLOG_ERROR, " liblog::fnLogServer listen() fail ! service=%d, protocol=TCP",
                 port);
    close(ls);
    return -1;
  }
  return ls;
}

void acceptViewer(int ls, int port) {
  LogState& s = state();
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int c = accept4(ls, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  if (c < 0) {
    writeOwnLine(LIBLOG_ERROR,
                 "liblog::fnLogServer -> Accept Error : service port=%d - ErrorCode = %d", port,
                 errno);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return;
  }
  int on = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  timeval oneMs{0, 1000};
  setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &oneMs, sizeof oneMs);
  bool placed = false;
  {
    std::lock_guard<std::mutex> lock(s.viewerMutex);
    for (int i = 0; i < LIBLOG_MAX_VIEWERS && !placed; ++i) {
      if (s.viewers[i] < 0) {
        s.viewers[i] = c;
        s.viewerFailed[i] = false;
        placed = true;
      }
    }
  }
  if (!placed) {
    close(c);
    return;
  }
  char ip[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
  writeOwnLine(LIBLOG_TRACE, "Logging Client Accept From : [%s] port : [%d]", ip,
               ntohs(peer.sin_port));
}

void closeViewer(int place, int fd) {
  LogState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.viewerMutex);
    if (s.viewers[place] != fd) return;
    s.viewers[place] = -1;
    s.viewerFailed[place] = false;
  }
  close(fd);
  writeOwnLine(LIBLOG_ERROR, "Logging Client Disconnect : [%d]", place);
}

void fnLogServer() {
  LogState& s = state();
  int port = s.serverPort.load();
  // Copied into a fixed buffer, so this thread cannot run out of memory here; a text too
  // long for it is no address and fails as one.
  char address[64] = "";
  {
    std::lock_guard<std::mutex> lock(s.textMutex);
    if (s.serverAddress.size() < sizeof address) {
      s.serverAddress.copy(address, s.serverAddress.size());
    }
  }
  int ls = openListener(address, port);
  if (ls < 0) return;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(ls, reinterpret_cast<sockaddr*>(&bound), &len);
  s.listenPort = ntohs(bound.sin_port);

  for (;;) {
    pollfd fds[1 + LIBLOG_MAX_VIEWERS];
    int places[1 + LIBLOG_MAX_VIEWERS];
    nfds_t n = 0;
    fds[n++] = {ls, POLLIN, 0};
    {
      std::lock_guard<std::mutex> lock(s.viewerMutex);
      for (int i = 0; i < LIBLOG_MAX_VIEWERS; ++i) {
        if (s.viewers[i] < 0) continue;
        places[n] = i;
        fds[n++] = {s.viewers[i], POLLIN | POLLPRI, 0};
      }
    }
    int r = poll(fds, n, kServerPollMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      writeOwnLine(LIBLOG_ERROR,
                   "liblog::fnLogServer -> select() Error : service port=%d - ErrorCode = %d", port,
                   errno);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      continue;
    }
    // Viewers first: a freed place is then available to a connection accepted now.
    for (nfds_t i = 1; i < n; ++i) {
      if (fds[i].revents != 0) closeViewer(places[i], fds[i].fd);
    }
    if (fds[0].revents & POLLIN) acceptViewer(ls, port);
  }
}

bool sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, std::min(size, kSendPiece), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void sendToViewers(const std::string& line) {
  LogState& s = state();
  std::call_once(s.serverOnce, [] { std::thread(fnLogServer).detach(); });
  std::string data = fileLine(line);
  std::lock_guard<std::mutex> lock(s.viewerMutex);
  for (int i = 0; i < LIBLOG_MAX_VIEWERS; ++i) {
    if (s.viewers[i] < 0 || s.viewerFailed[i]) continue;
    if (!sendAll(s.viewers[i], data.data(), data.size())) {
      // The server thread sees the shut-down socket, closes it and frees the place.
      shutdown(s.viewers[i], SHUT_RDWR);
      s.viewerFailed[i] = true;
    }
  }
}

}  // namespace liblog_internal

int liblog_GetServerListenPort() { return liblog_internal::state().listenPort.load(); }

int liblog_GetViewerCount() {
  liblog_internal::LogState& s = liblog_internal::state();
  std::lock_guard<std::mutex> lock(s.viewerMutex);
  return static_cast<int>(
      std::count_if(std::begin(s.viewers), std::end(s.viewers), [](int fd) { return fd >= 0; }));
}
