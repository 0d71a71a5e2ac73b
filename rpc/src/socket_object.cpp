// libsocket: CLibSocket, the socket object of one RPC session or accepted connection.
//
// Invariants: connSocket_ >= 0 only in client mode and listenSocket_ and spareFd_ >= 0 only
// in server mode; the stored target (host_, service_, port_) outlives a failed connect so
// that Reconnect can try again.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "rpc/log.h"
#include "rpc/socket.h"
#include "socket_internal.h"

namespace {

using libsocket_internal::copyText;
using libsocket_internal::parseIPv4;
using libsocket_internal::socketLog;

// The descriptor a server holds in reserve for running out of descriptors; -1 when even
// this one cannot be had.
int openSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

CLibSocket::CLibSocket() = default;

CLibSocket::~CLibSocket() { Close(); }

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
  if (spareFd_ >= 0) close(spareFd_);
  connSocket_ = -1;
  listenSocket_ = -1;
  spareFd_ = -1;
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
  spareFd_ = openSpare();  // without it the server still runs; Accept tries again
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
  return StartClient(libsocket_clientsocket(ip, port, connectTimeoutMs_));
}

int CLibSocket::CreateClientSocketService(const char* host, const char* service) {
  Close();
  SetClientTarget(host, service, 0);
  return StartClient(libsocket_clientsocket_service(host, service, connectTimeoutMs_));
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
  int s = service_[0] != '\0' ? libsocket_clientsocket_service(host_, service_, connectTimeoutMs_)
                              : libsocket_clientsocket(host_, port_, connectTimeoutMs_);
  if (s < 0) return -1;
  connSocket_ = s;
  isClient_ = true;
  Log(LIBLOG_TRACE, "client reconnected");
  return s;
}

void CLibSocket::SetConnectTimeout(int milliseconds) {
  connectTimeoutMs_ = milliseconds > 0 ? milliseconds : LIBSOCKET_CONNECT_TIMEOUT_MS;
}

int CLibSocket::Select(int seconds, int microseconds) {
  int s = isServer_ ? listenSocket_ : isClient_ ? connSocket_ : -1;
  if (s < 0) return LIBSOCKET_SELECT_FAILED;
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
    return LIBSOCKET_SELECT_FAILED;
  }
  if (r == 0) return LIBSOCKET_SELECT_TIMEOUT;
  return (p.revents & POLLIN) ? LIBSOCKET_SELECT_READABLE : LIBSOCKET_SELECT_EXCEPTION;
}

int CLibSocket::Read(void* buf, int n, int timeout) {
  if (!isClient_) return LIBSOCKET_ERROR;
  return libsocket_nvread(connSocket_, buf, n, timeout);
}

int CLibSocket::Write(const void* buf, int n, int timeout) {
  if (!isClient_) return LIBSOCKET_ERROR;
  return libsocket_nvwrite(connSocket_, buf, n, timeout);
}

int CLibSocket::Accept(char* peerIp, int* peerPort) {
  if (!isServer_) return -1;
  if (spareFd_ < 0) spareFd_ = openSpare();
  const int s = libsocket_accept(listenSocket_, peerIp, peerPort);
  if (s >= 0 || (errno != EMFILE && errno != ENFILE)) return s;
  const int err = errno;
  DropPendingConnection(peerIp, peerPort);
  errno = err;
  return -1;
}

// accept() takes a descriptor before it takes the connection, so when none is left the
// connection stays queued and the listening socket stays readable: a caller that polls it
// would wake at once, fail again and spin. Giving up the spare makes room to take the
// connection and close it at once; the peer sees the connection closed and may try again.
void CLibSocket::DropPendingConnection(char* peerIp, int* peerPort) {
  if (spareFd_ < 0) return;
  close(spareFd_);
  spareFd_ = -1;
  // Only a pending connection: the listening socket blocks, and Accept must not wait here.
  pollfd p{listenSocket_, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    const int dropped = libsocket_accept(listenSocket_, peerIp, peerPort);
    if (dropped >= 0) close(dropped);
  }
  spareFd_ = openSpare();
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
