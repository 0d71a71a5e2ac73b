// libsocket: exact-length transfers, socket creation and CLibSocket.
//
// Every system call moves at most LIBSOCKET_CHUNK bytes, and the time-out applies to each
// call, so a caller that allows (n / 4096) + 1 seconds allows about one second per chunk.
// Sends use MSG_NOSIGNAL: a closed peer yields an error result, never SIGPIPE.
#include "rpc/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "rpc/log.h"

namespace {

constexpr int kAllLevels = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE;
std::atomic<int> g_logMask{kAllLevels};

std::mutex g_servicesMutex;
std::string g_servicesFile = "/etc/services";

void socketLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void socketLog(int level, const char* format, ...) {
  if ((level & g_logMask.load()) == 0) return;
  char text[LIBLOG_MAX_LINE + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  liblog_WriteFlags(level, "[LIBSOCKET] %s", text);
}

void copyText(char* dst, size_t size, const char* src) {
  snprintf(dst, size, "%s", src ? src : "");
}

int effectiveTimeout(int timeout) {
  return timeout > 0 ? timeout : LIBSOCKET_DEFAULT_TIMEOUT;
}

constexpr const char* kKeepAliveText =
    "[The connection has been broken due to \"keep-alive\" activity detecting a failure while "
    "the operation was in progress.]";

// Maps a failed recv/send to the result contract and logs what the contract logs.
// `what` names the call, e.g. "libsocket_nvread(): recv() failed".
int failureResult(int err, const char* what, bool logOtherErrors) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return -2;
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EPIPE:  // the connection was shut down; the counterpart of a reset when writing
      return 0;
    case ETIMEDOUT:  // keep-alive probes (or retransmissions) went unanswered
    case ENETRESET:
      socketLog(LIBLOG_INFO, "%s : error code=%d %s", what, err, kKeepAliveText);
      return -1;
    default:
      if (logOtherErrors) socketLog(LIBLOG_INFO, "%s : error code=%d", what, err);
      return -1;
  }
}

enum class Direction { kRead, kWrite };

struct TransferKind {
  Direction direction;
  const char* what;     // the failure text
  bool logOtherErrors;  // writes log every -1; reads log only keep-alive failures
};

constexpr TransferKind kNvRead{Direction::kRead, "libsocket_nvread(): recv() failed", false};
constexpr TransferKind kNvWrite{Direction::kWrite, "libsocket_nvwrite(): send() failed", true};
constexpr TransferKind kNbRead{Direction::kRead, "libsocket_nbread(): recv() failed", false};
constexpr TransferKind kNbWrite{Direction::kWrite, "libsocket_nbwrite(): send() failed", true};

// One non-blocking system call of at most one chunk: bytes moved (> 0), 0 for an orderly
// close, or -1 with errno set (EAGAIN when the socket is not ready).
ssize_t transferChunk(int s, char* p, size_t size, const TransferKind& kind) {
  size = std::min(size, static_cast<size_t>(LIBSOCKET_CHUNK));
  if (kind.direction == Direction::kRead) return recv(s, p, size, MSG_DONTWAIT);
  ssize_t n = send(s, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n == 0) {  // a stream send that moves nothing: treat like a closed connection
    errno = EPIPE;
    return -1;
  }
  return n;
}

// Waits for the socket to be ready. 1 ready, -2 time-out, else a failure result.
int waitReady(int s, const TransferKind& kind, int timeoutMs) {
  pollfd p{s, static_cast<short>(kind.direction == Direction::kRead ? POLLIN : POLLOUT), 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return failureResult(errno, kind.what, kind.logOtherErrors);
    if (r == 0) return -2;
    if (p.revents & POLLNVAL) return failureResult(EBADF, kind.what, kind.logOtherErrors);
    return 1;
  }
}

// Moves exactly n bytes. Each chunk is tried at once and waited for (up to the time-out)
// only when the socket is not ready, so the common case of data already there costs one
// system call; the time-out applies to each wait, as a socket time-out applies to each
// blocking call.
int transfer(int s, char* buf, int n, int timeout, const TransferKind& kind) {
  if (n == 0) return 0;
  if (n < 0 || buf == nullptr || s < 0) return -1;  // poll() would skip a negative descriptor
  const int waitMs = effectiveTimeout(timeout) * 1000;
  int done = 0;
  while (done < n) {
    ssize_t moved = transferChunk(s, buf + done, static_cast<size_t>(n - done), kind);
    if (moved > 0) {
      done += static_cast<int>(moved);
    } else if (moved == 0) {
      return 0;  // the peer closed the connection
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int ready = waitReady(s, kind, waitMs);
      if (ready != 1) return ready;
    } else {
      return failureResult(errno, kind.what, kind.logOtherErrors);
    }
  }
  return n;
}

sockaddr_in makeAddress(in_addr_t networkAddress, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = networkAddress;
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

bool parseIPv4(const char* ip, in_addr* out) {
  return ip != nullptr && inet_pton(AF_INET, ip, out) == 1;
}

// Listening socket on `a`; -1 after logging. `port` is the number the caller asked for.
int listenOn(const sockaddr_in& a, int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 || [&] {
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        return bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      }() != 0) {
    socketLog(LIBLOG_ERROR, "libsocket_serversocket: bind() failed, port=%d", port);
    if (s >= 0) close(s);
    return -1;
  }
  if (listen(s, SOMAXCONN) != 0) {
    socketLog(LIBLOG_ERROR, "libsocket_serversocket: listen() failed, port=%d", port);
    close(s);
    return -1;
  }
  return s;
}

// Blocking connect; the socket, or -1 with errno set.
int connectTo(const sockaddr_in& a) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return s;
  if (errno == EINTR) {
    // The connection goes on in the background: wait for its outcome.
    pollfd p{s, POLLOUT, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return s;
    errno = err;
  }
  int saved = errno;
  close(s);
  errno = saved;
  return -1;
}

// Messages are small and each is written whole in one call: sending at once matters more
// than coalescing, and waiting for an acknowledgement before a second small write (an
// event acknowledgement, then a request) would stall it for the peer's delayed ACK.
void setNoDelay(int s) {
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectLogged(const sockaddr_in& a, const char* hostText, int port) {
  int s = connectTo(a);
  if (s < 0) {
    int saved = errno;
    socketLog(LIBLOG_INFO, "connect to server failed, ip=%s, port=%d protocol=tcp", hostText, port);
    errno = saved;
    return s;
  }
  setNoDelay(s);
  return s;
}

bool isNumber(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Port (host order) of `service` in the services file: "name port/protocol aliases...",
// comment lines and comments after '#' ignored. -1 when not found.
int servicesFilePort(const char* service, const char* protocol) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    path = g_servicesFile;
  }
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string name, portProto;
    if (!(fields >> name >> portProto)) continue;
    size_t slash = portProto.find('/');
    if (slash == std::string::npos) continue;
    std::string proto = portProto.substr(slash + 1);
    if (protocol && *protocol && strcasecmp(proto.c_str(), protocol) != 0) continue;
    bool match = name == service;
    for (std::string alias; !match && fields >> alias;) match = alias == service;
    if (match) return atoi(portProto.substr(0, slash).c_str());
  }
  return -1;
}

// Port (host order) of a service name or number; -1 when not found.
int servicePort(const char* service, const char* protocol) {
  if (isNumber(service)) return atoi(service);
  servent entry{};
  servent* result = nullptr;
  char buf[1024];
  if (getservbyname_r(service, protocol, &entry, buf, sizeof buf, &result) == 0 && result) {
    return ntohs(static_cast<uint16_t>(result->s_port));
  }
  return servicesFilePort(service, protocol);
}

// ---- ICMP echo -------------------------------------------------------------------------

constexpr int kPingDataBytes = 32;
constexpr int kPingTtl = 128;

uint16_t icmpChecksum(const unsigned char* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return htons(static_cast<uint16_t>(~sum & 0xffff));
}

// Is `data` (from a raw or a ping socket) the echo reply to sequence `seq`?
// A raw socket sees every ICMP packet with its IP header (and our own request on
// loopback); a ping socket sees only replies to itself, with the identifier rewritten.
bool isEchoReply(const unsigned char* data, ssize_t size, bool raw, uint16_t id, uint16_t seq) {
  size_t offset = 0;
  if (raw) {
    if (size < static_cast<ssize_t>(sizeof(iphdr))) return false;
    offset = static_cast<size_t>(reinterpret_cast<const iphdr*>(data)->ihl) * 4;
  }
  if (size < static_cast<ssize_t>(offset + sizeof(icmphdr))) return false;
  icmphdr h;
  memcpy(&h, data + offset, sizeof h);
  if (h.type != ICMP_ECHOREPLY || ntohs(h.un.echo.sequence) != seq) return false;
  return !raw || ntohs(h.un.echo.id) == id;
}

bool pingOnce(int s, bool raw, const sockaddr_in& to, uint16_t id, uint16_t seq, int timeoutMs) {
  unsigned char packet[sizeof(icmphdr) + kPingDataBytes] = {};
  icmphdr h{};
  h.type = ICMP_ECHO;
  h.un.echo.id = htons(id);
  h.un.echo.sequence = htons(seq);
  memcpy(packet, &h, sizeof h);
  for (int i = 0; i < kPingDataBytes; ++i)
    packet[sizeof h + static_cast<size_t>(i)] = static_cast<unsigned char>('a' + i % 23);
  uint16_t sum = icmpChecksum(packet, sizeof packet);
  memcpy(packet + offsetof(icmphdr, checksum), &sum, sizeof sum);
  if (sendto(s, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{s, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    unsigned char reply[1024];
    ssize_t n = recv(s, reply, sizeof reply, 0);
    if (n > 0 && isEchoReply(reply, n, raw, id, seq)) return true;
  }
}

}  // namespace

// ---- free functions --------------------------------------------------------------------

void libsocket_SetLogLevel(int level) {
  switch (level) {
    case 1: g_logMask = 0; break;
    case 4: g_logMask = LIBLOG_ERROR | LIBLOG_INFO; break;
    case 8: g_logMask = LIBLOG_ERROR; break;
    default: g_logMask = kAllLevels; break;
  }
}

int libsocket_GetLogMask() {
  return g_logMask.load();
}

int libsocket_nvread(int s, void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(buf), n, timeout, kNvRead);
}

int libsocket_nvwrite(int s, const void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(const_cast<void*>(buf)), n, timeout, kNvWrite);
}

int libsocket_recvsome(int s, void* buf, int n, int timeout) {
  if (n <= 0 || buf == nullptr || s < 0) return n == 0 ? 0 : -1;
  const int waitMs = effectiveTimeout(timeout) * 1000;
  for (;;) {
    const ssize_t got = transferChunk(s, static_cast<char*>(buf), static_cast<size_t>(n), kNvRead);
    if (got >= 0) return static_cast<int>(got);  // bytes, or 0 for an orderly close
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failureResult(errno, kNvRead.what, false);
    const int ready = waitReady(s, kNvRead, waitMs);
    if (ready != 1) return ready;
  }
}

int libsocket_nbread(int s, void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(buf), n, timeout, kNbRead);
}

int libsocket_nbwrite(int s, const void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(const_cast<void*>(buf)), n, timeout, kNbWrite);
}

int libsocket_serversocket(int port, const char* bindAddress) {
  in_addr address{htonl(INADDR_ANY)};
  if (bindAddress && !parseIPv4(bindAddress, &address)) {
    socketLog(LIBLOG_ERROR, "libsocket_serversocket: bind() failed, port=%d", port);
    return -1;
  }
  return listenOn(makeAddress(address.s_addr, port), port);
}

int libsocket_serversocket_service(const char* service, const char* bindAddress) {
  sockaddr_in a{};
  if (libsocket_getsockaddr_in(&a, bindAddress, service, "tcp") != 1) return -1;
  return listenOn(a, ntohs(a.sin_port));
}

int libsocket_localport(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

int libsocket_clientsocket(const char* ip, int port) {
  in_addr address{};
  if (!parseIPv4(ip, &address)) {
    socketLog(LIBLOG_INFO,
              "libsocket_clientsocket: ip address analysis fail, ip=%s, port=%d protocol=tcp",
              ip ? ip : "", port);
    errno = EINVAL;
    return -1;
  }
  return connectLogged(makeAddress(address.s_addr, port), ip, port);
}

int libsocket_clientsocket_service(const char* host, const char* service) {
  sockaddr_in a{};
  if (libsocket_getsockaddr_in(&a, host, service, "tcp") != 1) return -1;
  return connectLogged(a, host ? host : "", ntohs(a.sin_port));
}

int libsocket_getsockaddr_in(sockaddr_in* addr, const char* host, const char* service,
                             const char* protocol) {
  if (!addr) return -1;
  *addr = makeAddress(htonl(INADDR_ANY), 0);
  if (host && *host && !parseIPv4(host, &addr->sin_addr)) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
      socketLog(
          LIBLOG_ERROR,
          "libsocket_getsockaddr_in: gethostbyname failed : host address not found of name '%s'.",
          host);
      return -1;
    }
    addr->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  }
  if (service && *service) {
    int port = servicePort(service, protocol && *protocol ? protocol : nullptr);
    if (port < 0) {
      socketLog(
          LIBLOG_ERROR,
          "libsocket_getsockaddr_in: getservbyname failed : service port not found of name '%s'.",
          service);
      return -1;
    }
    addr->sin_port = htons(static_cast<uint16_t>(port));
  }
  return 1;
}

void libsocket_SetServicesFile(const char* path) {
  std::lock_guard<std::mutex> lock(g_servicesMutex);
  g_servicesFile = path ? path : "/etc/services";
}

int libsocket_accept(int listenSocket, char* peerIp, int* peerPort) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int s;
  do {
    s = accept4(listenSocket, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return -1;
  setNoDelay(s);
  char ip[LIBSOCKET_TEXT_SIZE];
  int port = 0;
  libsocket_formataddr(peer, ip, &port);
  if (peerIp) copyText(peerIp, LIBSOCKET_TEXT_SIZE, ip);
  if (peerPort) *peerPort = port;
  return s;
}

void libsocket_formataddr(const sockaddr_in& addr, char* ip, int* port) {
  if (ip && !inet_ntop(AF_INET, &addr.sin_addr, ip, LIBSOCKET_TEXT_SIZE)) ip[0] = '\0';
  if (port) *port = ntohs(addr.sin_port);
}

int libsocket_close(int s) {
  return close(s) == 0 ? 1 : -1;
}

int libsocket_ping(const char* ip, int count, int timeoutMs) {
  in_addr address{};
  if (!parseIPv4(ip, &address)) return -1;
  bool raw = false;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (s < 0) {
    s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (s < 0) return -1;  // neither kind of ICMP socket is permitted here
  int ttl = kPingTtl;
  setsockopt(s, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  sockaddr_in to = makeAddress(address.s_addr, 0);
  auto id = static_cast<uint16_t>(getpid());
  int result = -1;
  for (int i = 0; i < std::max(count, 1) && result != 1; ++i) {
    if (pingOnce(s, raw, to, id, static_cast<uint16_t>(i + 1), timeoutMs > 0 ? timeoutMs : 1000)) {
      result = 1;
    }
  }
  close(s);
  return result;
}

int libsocket_udpsocket(int port, const char* bindAddress) {
  in_addr address{htonl(INADDR_ANY)};
  if (bindAddress && !parseIPv4(bindAddress, &address)) return -1;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in a = makeAddress(address.s_addr, port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int libsocket_sendto(int s, const char* ip, int port, const void* buf, int n) {
  in_addr address{};
  if (!parseIPv4(ip, &address) || n < 0) return -1;
  sockaddr_in to = makeAddress(address.s_addr, port);
  ssize_t sent = sendto(s, buf, static_cast<size_t>(n), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return sent == n ? n : -1;
}

int libsocket_recvfrom(int s, void* buf, int n, int timeout, char* peerIp, int* peerPort) {
  if (n < 0) return -1;
  pollfd p{s, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, effectiveTimeout(timeout) * 1000);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return -2;
  if (r < 0 || (p.revents & POLLNVAL)) return -1;
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t got =
      recvfrom(s, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (got < 0) return -1;
  char ip[LIBSOCKET_TEXT_SIZE];
  int port = 0;
  libsocket_formataddr(from, ip, &port);
  if (peerIp) copyText(peerIp, LIBSOCKET_TEXT_SIZE, ip);
  if (peerPort) *peerPort = port;
  return static_cast<int>(got);
}

// ---- CLibSocket ------------------------------------------------------------------------
//
// Invariants: connSocket_ >= 0 only in client mode and listenSocket_ >= 0 only in server
// mode; the stored target (host_, service_, port_) outlives a failed connect so that
// Reconnect can try again.

CLibSocket::CLibSocket() = default;

CLibSocket::~CLibSocket() {
  Close();
}

void CLibSocket::Log(int level, const char* message, int errorCode) const {
  char error[32] = "";
  if (errorCode > 0) snprintf(error, sizeof error, ", error code=%d", errorCode);
  if (isAccepted_) {
    socketLog(level, "%s : peer-ip=%s, peer-port=%d, protocol=%s%s", message, host_, port_,
              protocol_, error);
  } else if (isClient_ && service_[0] != '\0') {
    socketLog(level, "%s : %s=%s, service=%s, protocol=%s%s", message,
              hostIsIp_ ? "host-ip" : "hostname", host_, service_, protocol_, error);
  } else if (isClient_) {
    socketLog(level, "%s : %s=%s, port=%d, protocol=%s%s", message,
              hostIsIp_ ? "host-ip" : "hostname", host_, port_, protocol_, error);
  } else if (isServer_ && service_[0] != '\0') {
    socketLog(level, "%s : service=%s, protocol=%s%s", message, service_, protocol_, error);
  } else if (isServer_) {
    socketLog(level, "%s : port=%d, protocol=%s%s", message, port_, protocol_, error);
  } else {
    socketLog(level, "%s%s", message, error);
  }
}

void CLibSocket::CloseDescriptors() {
  if (connSocket_ >= 0) close(connSocket_);
  if (listenSocket_ >= 0) close(listenSocket_);
  connSocket_ = -1;
  listenSocket_ = -1;
  isClient_ = false;
  isServer_ = false;
}

void CLibSocket::SetClientTarget(const char* host, const char* service, int port) {
  CloseDescriptors();
  copyText(host_, sizeof host_, host);
  copyText(service_, sizeof service_, service);
  copyText(protocol_, sizeof protocol_, "tcp");
  in_addr unused{};
  hostIsIp_ = parseIPv4(host_, &unused);
  port_ = port;
  isUdp_ = false;
  isAccepted_ = false;
  isClient_ = true;  // set for the log lines below; cleared again on failure
}

int CLibSocket::CreateServerSocket(int port, const char* bindAddress) {
  Close();
  host_[0] = '\0';
  service_[0] = '\0';
  copyText(protocol_, sizeof protocol_, "tcp");
  port_ = port;
  isUdp_ = false;
  isAccepted_ = false;
  hostIsIp_ = false;
  isServer_ = true;
  listenSocket_ = libsocket_serversocket(port, bindAddress);
  if (listenSocket_ < 0) {
    Log(LIBLOG_ERROR, "CLibSocket::CreateServerSocket() : server starting failed");
    CloseDescriptors();
    return -1;
  }
  port_ = libsocket_localport(listenSocket_);  // the port in use, also when 0 was asked for
  Log(LIBLOG_TRACE, "server started");
  return 1;
}

int CLibSocket::CreateClientSocket(const char* ip, int port, int pingFirst, int pingCount,
                                   int pingTimeoutMs) {
  Close();
  SetClientTarget(ip, nullptr, port);
  if (pingFirst && libsocket_ping(ip, pingCount, pingTimeoutMs) != 1) {
    Log(LIBLOG_INFO, "CLibSocket::CreateClientSocket() : ping test failed");
    CloseDescriptors();
    return -1;
  }
  return StartClient(libsocket_clientsocket(ip, port));
}

int CLibSocket::CreateClientSocketService(const char* host, const char* service) {
  Close();
  SetClientTarget(host, service, 0);
  return StartClient(libsocket_clientsocket_service(host, service));
}

int CLibSocket::StartClient(int connected) {
  connSocket_ = connected;
  if (connSocket_ < 0) {
    int err = errno;
    Log(LIBLOG_INFO, "CLibSocket::CreateClientSocket() : client starting failed", err);
    CloseDescriptors();
    return -1;
  }
  Log(LIBLOG_TRACE, "client started");
  return 1;
}

int CLibSocket::Reconnect() {
  if (isAccepted_ || isServer_ || host_[0] == '\0') return -1;
  CloseDescriptors();
  int s = service_[0] != '\0' ? libsocket_clientsocket_service(host_, service_)
                              : libsocket_clientsocket(host_, port_);
  if (s < 0) return -1;
  connSocket_ = s;
  isClient_ = true;
  Log(LIBLOG_TRACE, "client reconnected");
  return s;
}

int CLibSocket::Select(int seconds, int microseconds) {
  int s = isServer_ ? listenSocket_ : isClient_ ? connSocket_ : -1;
  if (s < 0) return -1;
  long long ms = static_cast<long long>(std::max(seconds, 0)) * 1000 +
                 (std::max(microseconds, 0) + 999) / 1000;
  pollfd p{s, POLLIN | POLLPRI, 0};
  int r;
  do {
    r = poll(&p, 1, static_cast<int>(std::min(ms, 0x7fffffffLL)));
  } while (r < 0 && errno == EINTR);
  int err = r < 0 ? errno : (p.revents & POLLNVAL) ? EBADF : 0;
  if (err != 0) {
    Log(LIBLOG_ERROR, "CLibSocket::Select() : select() failed", err);
    return -1;
  }
  if (r == 0) return -2;
  return (p.revents & POLLIN) ? 1 : 3;
}

int CLibSocket::Read(void* buf, int n, int timeout) {
  if (!isClient_) return -1;
  return libsocket_nvread(connSocket_, buf, n, timeout);
}

int CLibSocket::Write(const void* buf, int n, int timeout) {
  if (!isClient_) return -1;
  return libsocket_nvwrite(connSocket_, buf, n, timeout);
}

int CLibSocket::Accept(char* peerIp, int* peerPort) {
  if (!isServer_) return -1;
  return libsocket_accept(listenSocket_, peerIp, peerPort);
}

int CLibSocket::AttachAccepted(int fd, const char* peerIp, int peerPort) {
  if (fd < 0) return -1;
  Close();
  copyText(host_, sizeof host_, peerIp);
  service_[0] = '\0';
  copyText(protocol_, sizeof protocol_, "tcp");
  port_ = peerPort;
  hostIsIp_ = true;
  isUdp_ = false;
  isAccepted_ = true;
  isClient_ = true;
  connSocket_ = fd;
  return 1;
}

void CLibSocket::Close() {
  if (isClient_ && connSocket_ >= 0) Log(LIBLOG_TRACE, "client closed");
  if (isServer_ && listenSocket_ >= 0) Log(LIBLOG_TRACE, "server closed");
  CloseDescriptors();
}
