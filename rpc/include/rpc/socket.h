// libsocket: the socket layer under libRPC.
//
// Exact-length reads and writes with a per-call time-out, TCP server and client sockets,
// a few UDP and address helpers, and CLibSocket, the socket object each RPC session owns.
// IPv4 only. Sockets are plain descriptors; -1 is never a valid one.
//
// Results of the exact-length transfers (libsocket_nvread and friends):
//   n                       all n bytes moved;
//   LIBSOCKET_CLOSED (0)    n was 0 (the socket is not touched), the peer closed the
//                           connection, or the connection was reset, aborted, not
//                           connected, unreachable or shut down;
//   LIBSOCKET_TIMEOUT (-2)  a single system call waited longer than the time-out;
//   LIBSOCKET_ERROR (-1)    any other error (a bad descriptor, a failed keep-alive, ...).
// Bytes already moved before a 0, -1 or -2 are not reported: after such a result the
// position in the stream is unknown and the connection should be closed. The values are
// part of the contract: callers may compare with the numbers.
//
// Logging: every line of this layer is written through liblog as "[LIBSOCKET] <text>",
// and only when its level is in the layer's own mask (libsocket_SetLogLevel), after which
// liblog's own mask applies as well. Writes never raise SIGPIPE. TCP sockets made here
// (listening, accepted and connected) send without the Nagle delay.
//
// No function of this layer throws: none allocates with new (or through the standard
// library's strings and streams), so running short of memory shows as a failure result.
#pragma once

#include <netinet/in.h>

#include <cstddef>

inline constexpr int LIBSOCKET_CHUNK = 4096;          // at most this many bytes per system call
inline constexpr int LIBSOCKET_DEFAULT_TIMEOUT = 60;  // seconds, used for a time-out of 0
inline constexpr size_t LIBSOCKET_TEXT_SIZE = 32;     // host and service texts, with the NUL
// Longest wait for a TCP connection to be made (milliseconds), used for a bound <= 0. The
// system's own bound, two minutes of SYN retries to a host that drops them, would freeze
// a caller such as a user interface thread that reconnects.
inline constexpr int LIBSOCKET_CONNECT_TIMEOUT_MS = 3000;

// Transfer results (see above).
inline constexpr int LIBSOCKET_CLOSED = 0;
inline constexpr int LIBSOCKET_TIMEOUT = -2;
inline constexpr int LIBSOCKET_ERROR = -1;

// CLibSocket::Select results.
inline constexpr int LIBSOCKET_SELECT_READABLE = 1;   // data, end of stream, or a connection
inline constexpr int LIBSOCKET_SELECT_EXCEPTION = 3;  // out-of-band data or an error, not readable
inline constexpr int LIBSOCKET_SELECT_TIMEOUT = -2;   // nothing within the time
inline constexpr int LIBSOCKET_SELECT_FAILED = -1;    // no socket open, or the wait failed

// The layer's own level mask: 1 writes nothing, 4 ERROR and INFO, 8 ERROR only, any other
// value ERROR, INFO and TRACE (the initial mask). Process-wide; any thread.
void libsocket_SetLogLevel(int level);
int libsocket_GetLogMask();

// Exact-length transfers; `timeout` in seconds (<= 0 means 60) bounds each wait. Every
// chunk is first tried without blocking and waited for with poll() only when the socket
// is not ready, so the descriptor's own blocking mode and time-outs do not matter. The nv*
// and nb* pairs share this behaviour and the result contract above; they differ only in
// the names their log lines carry.
int libsocket_nvread(int s, void* buf, int n, int timeout);
int libsocket_nvwrite(int s, const void* buf, int n, int timeout);
int libsocket_nbread(int s, void* buf, int n, int timeout);
int libsocket_nbwrite(int s, const void* buf, int n, int timeout);
// Reads whatever is there, at most n bytes (one chunk), waiting up to `timeout` seconds
// (0 meaning 60) for the first byte. Returns the count read (> 0), or what nvread returns
// for a close (0), a time-out (-2) or an error (-1). For readers that buffer ahead.
int libsocket_recvsome(int s, void* buf, int n, int timeout);

// A listening TCP socket with address reuse at `port` (0: the system picks one), bound to
// `bindAddress` (dotted IPv4) or to every local address when it is nullptr; the backlog is
// the system's maximum. Returns the socket, or -1 after logging why.
int libsocket_serversocket(int port, const char* bindAddress = nullptr);
// The same with the port of a service name (see libsocket_getsockaddr_in).
int libsocket_serversocket_service(const char* service, const char* bindAddress = nullptr);
// The local port a socket is bound to; -1 on error.
int libsocket_localport(int s);
// Raises the soft limit of open descriptors (RLIMIT_NOFILE) to the hard limit, for a
// process that serves many connections. Returns the soft limit now in force (at most
// INT_MAX), or -1 when it could not be read or raised (an unlimited hard limit cannot be
// reached: the kernel's fs.nr_open caps it); the limit is then unchanged.
int libsocket_RaiseFileLimit();

// A TCP connection to a dotted IPv4 address (no name lookup). Waits at most `timeoutMs`
// (<= 0: LIBSOCKET_CONNECT_TIMEOUT_MS) for the connection to be made; the socket comes back
// in blocking mode. Returns the socket, or -1 after logging "connect to server failed, ..."
// with errno telling why (ETIMEDOUT when the time ran out, EINVAL for a bad address).
int libsocket_clientsocket(const char* ip, int port, int timeoutMs = LIBSOCKET_CONNECT_TIMEOUT_MS);
// The same to a host name or address and a service name or port number (a name lookup
// may take its own time before the bound applies).
int libsocket_clientsocket_service(const char* host, const char* service,
                                   int timeoutMs = LIBSOCKET_CONNECT_TIMEOUT_MS);

// Fills `addr` from a host name or address (first IPv4 result of the name lookup; any
// address when `host` is null or empty) and a service name or number (system lookup, then
// the services file; port 0 when `service` is null or empty) for `protocol` ("tcp" or
// "udp"). Returns 1, or -1 after logging which part was not found.
int libsocket_getsockaddr_in(sockaddr_in* addr, const char* host, const char* service,
                             const char* protocol);
// The services file read after the system lookup ("/etc/services"); for tests.
void libsocket_SetServicesFile(const char* path);

// Accepts one connection on a listening socket; fills the peer's dotted address (a buffer
// of at least LIBSOCKET_TEXT_SIZE bytes) and port. Returns the new socket, or -1 with errno
// telling why (nothing is logged, so the caller can report errno).
int libsocket_accept(int listenSocket, char* peerIp, int* peerPort);

// Dotted address and port of an IPv4 address; `ip` holds LIBSOCKET_TEXT_SIZE bytes.
void libsocket_formataddr(const sockaddr_in& addr, char* ip, int* port);

// Closes a socket: 1, or -1 when closing fails.
int libsocket_close(int s);

// ICMP echo test: `count` requests with 32 data bytes and TTL 128, each waiting up to
// `timeoutMs` for its reply. 1 when a reply came, -1 otherwise. Sending ICMP needs either
// an unprivileged ping socket (net.ipv4.ping_group_range) or a raw socket (CAP_NET_RAW);
// where neither is permitted the test fails.
int libsocket_ping(const char* ip, int count, int timeoutMs);

// UDP: a datagram socket bound to `port` (0: any) on `bindAddress` (nullptr: every address),
// one datagram out (n, or -1), one datagram in (its length, -2 after `timeout` seconds,
// -1 on error; the sender's address is filled when `peerIp`/`peerPort` are given).
int libsocket_udpsocket(int port, const char* bindAddress = nullptr);
int libsocket_sendto(int s, const char* ip, int port, const void* buf, int n);
int libsocket_recvfrom(int s, void* buf, int n, int timeout, char* peerIp, int* peerPort);

// The socket object of one RPC session (client or serving side) or of one accepted
// connection. It owns its descriptors and closes them on Close and destruction.
// Not thread-safe: one thread drives an object at a time.
//
// Modes: at most one of server (a listening socket) and client (a connected socket) is set.
// An accepted connection is a client-mode object with isAccepted set. Operations that
// need a mode return -1 without it.
class CLibSocket {
 public:
  CLibSocket();
  ~CLibSocket();
  CLibSocket(const CLibSocket&) = delete;
  CLibSocket& operator=(const CLibSocket&) = delete;

  // Server mode at `port` on `bindAddress` (nullptr: every address); afterwards GetPort()
  // is the port in use (the system's choice for 0). 1, or -1 with the modes cleared.
  // Closes whatever the object held before.
  int CreateServerSocket(int port, const char* bindAddress = nullptr);
  // Client mode, connected to a dotted IPv4 address within the connect time-out (see
  // SetConnectTimeout). With `pingFirst`, an ICMP echo test (see libsocket_ping) must
  // succeed first. 1, or -1 with the modes cleared; the address stays stored for Reconnect.
  // Closes whatever the object held before.
  int CreateClientSocket(const char* ip, int port, int pingFirst = 0, int pingCount = 1,
                         int pingTimeoutMs = 1000);
  // Client mode to a host name and a service name (or number).
  int CreateClientSocketService(const char* host, const char* service);
  // Closes the connected socket, if any, and connects again to the stored address and port
  // (or host and service), waiting at most the connect time-out. The new socket (> 0) with
  // client mode set, or -1 with client mode cleared. An accepted connection cannot
  // reconnect (-1).
  int Reconnect();
  // The bound in milliseconds on making a connection in CreateClientSocket,
  // CreateClientSocketService and Reconnect; <= 0 restores LIBSOCKET_CONNECT_TIMEOUT_MS.
  // Kept across Close.
  void SetConnectTimeout(int milliseconds);
  int GetConnectTimeout() const { return connectTimeoutMs_; }
  // Waits up to the given time for the listening socket (server) or the connected socket
  // (client) to become readable: LIBSOCKET_SELECT_READABLE (1), LIBSOCKET_SELECT_EXCEPTION
  // (3: out-of-band data, error), LIBSOCKET_SELECT_TIMEOUT (-2: nothing within the time),
  // LIBSOCKET_SELECT_FAILED (-1: no socket open, or the wait failed). Built on poll(), so
  // descriptors of any number work.
  int Select(int seconds, int microseconds);
  // libsocket_nvread / libsocket_nvwrite on the connected socket; -1 without client mode.
  int Read(void* buf, int n, int timeout);
  int Write(const void* buf, int n, int timeout);
  // Server mode: accepts one connection (see libsocket_accept); the caller owns the
  // returned socket, typically handing it to AttachAccepted of another object.
  //
  // Out of descriptors: a server object keeps one spare descriptor (opened by
  // CreateServerSocket, reopened by Accept when missing). When accept() fails with EMFILE or
  // ENFILE, Accept gives up the spare, takes the pending connection, closes it at once and
  // opens the spare again, then returns -1 with errno still EMFILE (or ENFILE) for the
  // caller to report; peerIp and peerPort name the dropped peer. The peer sees the
  // connection closed, and the listening socket is no longer readable for it, so a caller
  // that waits on the listening socket does not spin while descriptors are short.
  int Accept(char* peerIp, int* peerPort);
  // Makes this object the owner of an accepted connection (client mode, isAccepted set).
  // Closes whatever the object held before. Returns 1, or -1 for a negative descriptor.
  int AttachAccepted(int fd, const char* peerIp, int peerPort);
  // Closes the connected socket (client mode) and the listening socket with its spare
  // descriptor (server mode) and clears both modes.
  void Close();

  int GetConnSocket() const { return connSocket_; }
  int GetListenSocket() const { return listenSocket_; }
  const char* GetHost() const { return host_; }
  const char* GetService() const { return service_; }
  const char* GetProtocol() const { return protocol_; }
  int GetPort() const { return port_; }
  bool IsServer() const { return isServer_; }
  bool IsClient() const { return isClient_; }
  bool IsUdp() const { return isUdp_; }
  bool HostIsIp() const { return hostIsIp_; }
  bool IsAccepted() const { return isAccepted_; }

 private:
  // Writes `message` followed by this socket's identity (and ", error code=%d" when
  // errorCode > 0) through the layer's log.
  void Log(int level, const char* message, int errorCode = 0) const;
  void SetClientTarget(const char* host, const char* service, int port);
  // Takes the result of a connect: logs and returns 1, or -1 after clearing the modes.
  int StartClient(int connected);
  void CloseDescriptors();
  // Accept's way out of descriptor exhaustion (see Accept).
  void DropPendingConnection(char* peerIp, int* peerPort);

  char host_[LIBSOCKET_TEXT_SIZE] = {};
  char service_[LIBSOCKET_TEXT_SIZE] = {};
  char protocol_[8] = "tcp";
  int port_ = 0;
  bool isServer_ = false;
  bool isClient_ = false;
  bool isUdp_ = false;
  bool hostIsIp_ = false;
  bool isAccepted_ = false;
  int listenSocket_ = -1;
  int connSocket_ = -1;
  int spareFd_ = -1;  // server mode: held in reserve for Accept
  int connectTimeoutMs_ = LIBSOCKET_CONNECT_TIMEOUT_MS;
};
