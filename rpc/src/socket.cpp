// libsocket: exact-length transfers, socket creation, address lookup and UDP.
//
// Every system call moves at most LIBSOCKET_CHUNK bytes, and the time-out applies to each
// call, so a caller that allows (n / 4096) + 1 seconds allows about one second per chunk.
// Sends use MSG_NOSIGNAL: a closed peer yields an error result, never SIGPIPE.
//
// Nothing here allocates with new (nor through strings or streams), so no exception can
// leave these functions.
#include "rpc/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rpc/log.h"
#include "socket_internal.h"

namespace {

constexpr int kAllLevels = LIBLOG_ERROR | LIBLOG_INFO | LIBLOG_TRACE;
std::atomic<int> g_logMask{kAllLevels};  // the layer's own level mask

}  // namespace

namespace libsocket_internal {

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

}  // namespace libsocket_internal

namespace {

using libsocket_internal::copyText;
using libsocket_internal::makeAddress;
using libsocket_internal::parseIPv4;
using libsocket_internal::socketLog;

constexpr const char* kDefaultServicesFile = "/etc/services";
std::mutex g_servicesMutex;
char g_servicesFile[PATH_MAX] = "/etc/services";

int effectiveTimeout(int timeout) { return timeout > 0 ? timeout : LIBSOCKET_DEFAULT_TIMEOUT; }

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
      return LIBSOCKET_TIMEOUT;
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EPIPE:  // the connection was shut down; the counterpart of a reset when writing
      return LIBSOCKET_CLOSED;
    case ETIMEDOUT:  // keep-alive probes (or retransmissions) went unanswered
    case ENETRESET:
      socketLog(LIBLOG_INFO, "%s : error code=%d %s", what, err, kKeepAliveText);
      return LIBSOCKET_ERROR;
    default:
      if (logOtherErrors) socketLog(LIBLOG_INFO, "%s : error code=%d", what, err);
      return LIBSOCKET_ERROR;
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

constexpr int kReady = 1;

// Waits for the socket to be ready: kReady, LIBSOCKET_TIMEOUT, or another failure result.
int waitReady(int s, const TransferKind& kind, int timeoutMs) {
  pollfd p{s, static_cast<short>(kind.direction == Direction::kRead ? POLLIN : POLLOUT), 0};
  for (;;) {
    int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return failureResult(errno, kind.what, kind.logOtherErrors);
    if (r == 0) return LIBSOCKET_TIMEOUT;
    if (p.revents & POLLNVAL) return failureResult(EBADF, kind.what, kind.logOtherErrors);
    return kReady;
  }
}

// Moves exactly n bytes. Each chunk is tried at once and waited for (up to the time-out)
// only when the socket is not ready, so the common case of data already there costs one
// system call; the time-out applies to each wait, as a socket time-out applies to each
// blocking call.
int transfer(int s, char* buf, int n, int timeout, const TransferKind& kind) {
  if (n == 0) return LIBSOCKET_CLOSED;
  // poll() would skip a negative descriptor
  if (n < 0 || buf == nullptr || s < 0) return LIBSOCKET_ERROR;
  const int waitMs = effectiveTimeout(timeout) * 1000;
  int done = 0;
  while (done < n) {
    ssize_t moved = transferChunk(s, buf + done, static_cast<size_t>(n - done), kind);
    if (moved > 0) {
      done += static_cast<int>(moved);
    } else if (moved == 0) {
      return LIBSOCKET_CLOSED;  // the peer closed the connection
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int ready = waitReady(s, kind, waitMs);
      if (ready != kReady) return ready;
    } else {
      return failureResult(errno, kind.what, kind.logOtherErrors);
    }
  }
  return n;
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

// Waits at most `timeoutMs` for a connect in progress to end: 0 when it connected, else the
// error it ended with (ETIMEDOUT when the time ran out first).
int waitConnected(int s, int timeoutMs) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd p{s, POLLOUT, 0};
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    int r = poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, timeoutMs)));
    if (r > 0) break;
    if (r == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

// Connects without blocking and waits at most `timeoutMs` for the handshake, so that a host
// that drops the SYN costs the caller (often a user interface thread) seconds, not the
// system's two minutes of SYN retries. The socket is handed out in blocking mode, as a
// socket from a plain connect() is. Returns it, or -1 with errno set.
int connectTo(const sockaddr_in& a, int timeoutMs) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  int err = 0;
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    err = errno;
    // EINTR: the connection goes on in the background, as EINPROGRESS says.
    if (err == EINPROGRESS || err == EINTR) err = waitConnected(s, timeoutMs);
  }
  if (err == 0) {
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err == 0) return s;
  close(s);
  errno = err;
  return -1;
}

// Messages are small and each is written whole in one call: sending at once matters more
// than coalescing, and waiting for an acknowledgement before a second small write (an
// event acknowledgement, then a request) would stall it for the peer's delayed ACK.
void setNoDelay(int s) {
  int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectLogged(const sockaddr_in& a, const char* hostText, int port, int timeoutMs) {
  int s = connectTo(a, timeoutMs > 0 ? timeoutMs : LIBSOCKET_CONNECT_TIMEOUT_MS);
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
// comment lines and comments after '#' ignored. -1 when not found (also when the memory
// for a line cannot be had: getline() reports that as a failure, never by throwing).
int servicesFilePort(const char* service, const char* protocol) {
  char path[sizeof g_servicesFile];
  {
    std::lock_guard<std::mutex> lock(g_servicesMutex);
    copyText(path, sizeof path, g_servicesFile);
  }
  FILE* in = fopen(path, "re");
  if (!in) return -1;
  int port = -1;
  char* line = nullptr;
  size_t capacity = 0;
  while (port < 0 && getline(&line, &capacity, in) >= 0) {
    if (char* comment = strchr(line, '#')) *comment = '\0';
    constexpr const char* kBlanks = " \t\n\v\f\r";  // what isspace() calls blank
    char* rest = nullptr;
    const char* name = strtok_r(line, kBlanks, &rest);
    char* portProto = name ? strtok_r(nullptr, kBlanks, &rest) : nullptr;
    char* slash = portProto ? strchr(portProto, '/') : nullptr;
    if (!slash) continue;
    *slash = '\0';
    if (protocol && *protocol && strcasecmp(slash + 1, protocol) != 0) continue;
    bool match = strcmp(name, service) == 0;
    for (const char* alias; !match && (alias = strtok_r(nullptr, kBlanks, &rest));) {
      match = strcmp(alias, service) == 0;
    }
    if (match) port = atoi(portProto);
  }
  free(line);
  fclose(in);
  return port;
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

}  // namespace

// ---- free functions --------------------------------------------------------------------

void libsocket_SetLogLevel(int level) {
  switch (level) {
    case 1:
      g_logMask = 0;
      break;
    case 4:
      g_logMask = LIBLOG_ERROR | LIBLOG_INFO;
      break;
    case 8:
      g_logMask = LIBLOG_ERROR;
      break;
    default:
      g_logMask = kAllLevels;
      break;
  }
}

int libsocket_GetLogMask() { return g_logMask.load(); }

int libsocket_nvread(int s, void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(buf), n, timeout, kNvRead);
}

int libsocket_nvwrite(int s, const void* buf, int n, int timeout) {
  return transfer(s, static_cast<char*>(const_cast<void*>(buf)), n, timeout, kNvWrite);
}

int libsocket_recvsome(int s, void* buf, int n, int timeout) {
  if (n <= 0 || buf == nullptr || s < 0) return n == 0 ? LIBSOCKET_CLOSED : LIBSOCKET_ERROR;
  const int waitMs = effectiveTimeout(timeout) * 1000;
  for (;;) {
    const ssize_t got = transferChunk(s, static_cast<char*>(buf), static_cast<size_t>(n), kNvRead);
    if (got >= 0) return static_cast<int>(got);  // bytes, or 0 for an orderly close
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return failureResult(errno, kNvRead.what, false);
    const int ready = waitReady(s, kNvRead, waitMs);
    if (ready != kReady) return ready;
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

int libsocket_RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // Fails for an unlimited hard limit, which is above what the kernel allows (fs.nr_open).
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) return -1;
    limit = raised;
  }
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

int libsocket_clientsocket(const char* ip, int port, int timeoutMs) {
  in_addr address{};
  if (!parseIPv4(ip, &address)) {
    socketLog(LIBLOG_INFO,
              "libsocket_clientsocket: ip address analysis fail, ip=%s, port=%d protocol=tcp",
              ip ? ip : "", port);
    errno = EINVAL;
    return -1;
  }
  return connectLogged(makeAddress(address.s_addr, port), ip, port, timeoutMs);
}

int libsocket_clientsocket_service(const char* host, const char* service, int timeoutMs) {
  sockaddr_in a{};
  if (libsocket_getsockaddr_in(&a, host, service, "tcp") != 1) return -1;
  return connectLogged(a, host ? host : "", ntohs(a.sin_port), timeoutMs);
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
  copyText(g_servicesFile, sizeof g_servicesFile, path ? path : kDefaultServicesFile);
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

int libsocket_close(int s) { return close(s) == 0 ? 1 : -1; }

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
  if (r == 0) return LIBSOCKET_TIMEOUT;
  if (r < 0 || (p.revents & POLLNVAL)) return LIBSOCKET_ERROR;
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t got =
      recvfrom(s, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (got < 0) return LIBSOCKET_ERROR;
  char ip[LIBSOCKET_TEXT_SIZE];
  int port = 0;
  libsocket_formataddr(from, ip, &port);
  if (peerIp) copyText(peerIp, LIBSOCKET_TEXT_SIZE, ip);
  if (peerPort) *peerPort = port;
  return static_cast<int>(got);
}
