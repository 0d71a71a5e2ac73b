/*
 * Exercises the libsocket free functions and the CLibSocket class on real loopback sockets,
 * checking return codes, errno and the exact log lines captured by LogCapture. Transfer tests are
 * value-parameterized over both read/write function pairs, with Pair supplying one connected and
 * accepted descriptor pair per test. Other groups resolve addresses through a temporary services
 * file and bound connects against a FullListener that never completes the handshake. Tests that
 * exhaust descriptors or change file limits run in forked children, where childCheck prints each
 * failed check and counts it into the exit status.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "failing_new.h"
#include "full_listener.h"
#include "log_capture.h"
#include "rpc/socket.h"

namespace {

// Callers (the session code among them) compare with the numbers themselves.
static_assert(LIBSOCKET_CLOSED == 0 && LIBSOCKET_TIMEOUT == -2 && LIBSOCKET_ERROR == -1);
// The Select results are fixed too: readable 1, exception 3, timeout -2, failure -1.
static_assert(LIBSOCKET_SELECT_READABLE == 1 && LIBSOCKET_SELECT_EXCEPTION == 3 &&
              LIBSOCKET_SELECT_TIMEOUT == -2 && LIBSOCKET_SELECT_FAILED == -1);

using ReadFn = int (*)(int, void*, int, int);
using WriteFn = int (*)(int, const void*, int, int);

// One function pair under test. Its last argument is the per-call wait in seconds, as the timeout
// tests below use it.
struct Api {
  const char* name;
  ReadFn read;
  WriteFn write;
};

// gtest uses PrintTo to show the parameter by its short name in failure messages.
void PrintTo(const Api& api, std::ostream* out) { *out << api.name; }

const Api kApis[] = {{"nv", libsocket_nvread, libsocket_nvwrite},
                     {"nb", libsocket_nbread, libsocket_nbwrite}};

// Setting the descriptor to -1 after closing makes a second call, such as Pair's destructor after
// a test closed early, do nothing.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A TCP connection over loopback: `client` made by libsocket_clientsocket, `server`
// accepted from libsocket_serversocket.
struct Pair {
  int client = -1;
  int server = -1;
  std::string peerIp;
  int peerPort = 0;

  // The client's connect completes through the listen backlog before accept is called, so one
  // thread is enough. The listener is closed once its single connection has been accepted.
  Pair() {
    int listener = libsocket_serversocket(0, "127.0.0.1");
    EXPECT_GE(listener, 0);
    client = libsocket_clientsocket("127.0.0.1", libsocket_localport(listener));
    char ip[LIBSOCKET_TEXT_SIZE] = "";
    server = libsocket_accept(listener, ip, &peerPort);
    peerIp = ip;
    close(listener);
    EXPECT_GE(client, 0);
    EXPECT_GE(server, 0);
  }
  ~Pair() {
    closeFd(client);
    closeFd(server);
  }
};

// A port where nothing listens (a listener's port after it closed).
int closedPort() {
  // The port is free again once the listener closes, so a connect to it is refused; the client
  // tests expect ECONNREFUSED.
  int listener = libsocket_serversocket(0, "127.0.0.1");
  int port = libsocket_localport(listener);
  close(listener);
  return port;
}

std::vector<char> pattern(size_t size) {
  std::vector<char> data(size);
  // Each 4096-byte block is shifted by its block number, so misplaced blocks differ. Byte 0 is 0,
  // while byte 4096 is (4096*31 + 1) mod 256 = 1.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + i / 4096);
  return data;
}

// Every transfer test runs for both kinds of transfer functions.
class SocketTransfer : public ::testing::TestWithParam<Api> {};

// Names instances Kinds/SocketTransfer.Test/nv and /nb instead of numeric indexes.
std::string apiName(const ::testing::TestParamInfo<Api>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, SocketTransfer, ::testing::ValuesIn(kApis), apiName);

TEST_P(SocketTransfer, ZeroLengthDoesNotTouchTheSocket) {
  const Api& api = GetParam();
  char buf[4] = {};
  // A zero length returns LIBSOCKET_CLOSED before the descriptor -1 is used. One byte reaches the
  // invalid descriptor and gives LIBSOCKET_ERROR.
  EXPECT_EQ(api.read(-1, buf, 0, 1), LIBSOCKET_CLOSED);
  EXPECT_EQ(api.write(-1, buf, 0, 1), LIBSOCKET_CLOSED);
  EXPECT_EQ(api.read(-1, buf, 1, 1), LIBSOCKET_ERROR);  // one byte does touch it
  EXPECT_EQ(api.write(-1, buf, 1, 1), LIBSOCKET_ERROR);
}

TEST_P(SocketTransfer, ReadWithoutEnoughDataTimesOut) {
  const Api& api = GetParam();
  Pair p;
  ASSERT_EQ(api.write(p.client, "0123456789", 10, 1), 10);
  char buf[20];
  // Only 10 of the 20 bytes ever arrive. The read keeps waiting for the full length and ends in a
  // timeout, not a short count.
  EXPECT_EQ(api.read(p.server, buf, 20, 1), LIBSOCKET_TIMEOUT);
}

TEST_P(SocketTransfer, PeerClosingOrResettingMidReadGivesZero) {
  const Api& api = GetParam();
  for (bool reset : {false, true}) {
    Pair p;
    ASSERT_EQ(api.write(p.client, "0123456789", 10, 1), 10);
    if (reset) {
      // SO_LINGER on with zero time makes close send a reset. Both an orderly close and a reset
      // must end the pending read with LIBSOCKET_CLOSED.
      linger abort{1, 0};  // close with a reset instead of an orderly end
      setsockopt(p.client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    closeFd(p.client);
    char buf[100];
    EXPECT_EQ(api.read(p.server, buf, 100, 2), LIBSOCKET_CLOSED) << (reset ? "reset" : "close");
  }
}

TEST_P(SocketTransfer, EchoesA100KBBuffer) {
  const Api& api = GetParam();
  constexpr int kSize = 100 * 1024;
  // One second per LIBSOCKET_CHUNK-sized piece plus one, so the bound grows with the number of
  // pieces moved.
  constexpr int kTimeout = kSize / LIBSOCKET_CHUNK + 1;
  const std::vector<char> sent = pattern(kSize);
  Pair p;
  // The echo runs in its own thread because 100 KB may not fit in the socket buffers. A single
  // thread writing everything before reading could stall and time out.
  std::thread echo([&] {
    std::vector<char> buf(kSize);
    EXPECT_EQ(api.read(p.server, buf.data(), kSize, kTimeout), kSize);
    EXPECT_EQ(api.write(p.server, buf.data(), kSize, kTimeout), kSize);
  });
  std::vector<char> back(kSize);
  EXPECT_EQ(api.write(p.client, sent.data(), kSize, kTimeout), kSize);
  EXPECT_EQ(api.read(p.client, back.data(), kSize, kTimeout), kSize);
  echo.join();
  EXPECT_EQ(back, sent);
}

TEST_P(SocketTransfer, WritingToAClosedPeerGivesZeroWithoutASignal) {
  const Api& api = GetParam();
  const std::vector<char> data = pattern(64 * 1024);
  Pair p;
  closeFd(p.server);
  int result = static_cast<int>(data.size());
  // The first writes may still land in the local send buffer before the peer's reset arrives, so
  // the test retries up to 100 times. A SIGPIPE would kill the test process, so reaching the check
  // shows no signal was raised.
  for (int i = 0; i < 100 && result == static_cast<int>(data.size()); ++i) {
    result = api.write(p.client, data.data(), static_cast<int>(data.size()), 1);
  }
  EXPECT_EQ(result, LIBSOCKET_CLOSED);
}

TEST_P(SocketTransfer, WriteToAPeerThatDoesNotReadTimesOut) {
  const Api& api = GetParam();
  const std::vector<char> data = pattern(4 * 1024 * 1024);
  Pair p;
  int small = 64 * 1024;
  // With both buffers cut to 64 KB and the server never reading, the 4 MB write must stall long
  // before it completes.
  setsockopt(p.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(p.server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // Each system call may wait one second: the write ends at the first call that moves
  // nothing within it.
  EXPECT_EQ(api.write(p.client, data.data(), static_cast<int>(data.size()), 1), LIBSOCKET_TIMEOUT);
}

TEST(SocketErrors, OtherErrorsGiveMinusOneAndWritesLogThem) {
  LogCapture log;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char c = 'x';
  // Pipe descriptors are not sockets, so send and recv fail with ENOTSOCK, which is neither close
  // nor timeout. The log line is checked only for the write.
  EXPECT_EQ(libsocket_nvwrite(fds[1], &c, 1, 1), LIBSOCKET_ERROR);
  EXPECT_EQ(libsocket_nvread(fds[0], &c, 1, 1), LIBSOCKET_ERROR);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(log.contains("INFO [LIBSOCKET] libsocket_nvwrite(): send() failed : error code=" +
                           std::to_string(ENOTSOCK) + "\r\n"));
}

TEST(SocketCreate, ServerSocketReportsAPortInUse) {
  LogCapture log;
  int first = libsocket_serversocket(0, "127.0.0.1");
  ASSERT_GE(first, 0);
  int port = libsocket_localport(first);
  // Binding the same port again fails, and the log names the port.
  EXPECT_EQ(libsocket_serversocket(port, "127.0.0.1"), -1);
  EXPECT_TRUE(log.contains("ERROR [LIBSOCKET] libsocket_serversocket: bind() failed, port=" +
                           std::to_string(port)));
  EXPECT_EQ(libsocket_close(first), 1);
  // Closing an already closed descriptor reports -1.
  EXPECT_EQ(libsocket_close(first), -1);
}

TEST(SocketCreate, ClientSocketFailuresAreLoggedWithTheTarget) {
  LogCapture log;
  CLibSocket s;
  // "localhost" is not a numeric address and is not resolved by name, so address analysis fails;
  // errno is EINVAL in the second log line.
  EXPECT_EQ(s.CreateClientSocket("localhost", 5000), -1);
  EXPECT_FALSE(s.IsClient());
  // After a failed create the object has no mode, so Select fails rather than waiting.
  EXPECT_EQ(s.Select(0, 0), LIBSOCKET_SELECT_FAILED);
  EXPECT_TRUE(log.contains(
      "INFO [LIBSOCKET] libsocket_clientsocket: ip address analysis fail, ip=localhost, "
      "port=5000 protocol=tcp\r\n"));
  EXPECT_TRUE(
      log.contains("INFO [LIBSOCKET] CLibSocket::CreateClientSocket() : client starting failed : "
                   "hostname=localhost, port=5000, protocol=tcp, error code=" +
                   std::to_string(EINVAL) + "\r\n"));

  int port = closedPort();
  EXPECT_EQ(s.CreateClientSocket("127.0.0.1", port), -1);
  std::string p = std::to_string(port);
  EXPECT_TRUE(log.contains("INFO [LIBSOCKET] connect to server failed, ip=127.0.0.1, port=" + p +
                           " protocol=tcp\r\n"));
  EXPECT_TRUE(log.contains(
      "CLibSocket::CreateClientSocket() : client starting failed : host-ip=127.0.0.1, port=" + p +
      ", protocol=tcp, error code=" + std::to_string(ECONNREFUSED) + "\r\n"));
}

TEST(CLibSocketTest, ServerClientAndAcceptedConnectionLifecycle) {
  LogCapture log;
  CLibSocket server;
  ASSERT_EQ(server.CreateServerSocket(0, "127.0.0.1"), 1);
  EXPECT_TRUE(server.IsServer());
  const std::string port = std::to_string(server.GetPort());
  EXPECT_TRUE(
      log.contains("TRACE [LIBSOCKET] server started : port=" + port + ", protocol=tcp\r\n"));

  CLibSocket client;
  ASSERT_EQ(client.CreateClientSocket("127.0.0.1", server.GetPort()), 1);
  EXPECT_TRUE(client.IsClient() && client.HostIsIp() && !client.IsAccepted());
  EXPECT_TRUE(log.contains("TRACE [LIBSOCKET] client started : host-ip=127.0.0.1, port=" + port +
                           ", protocol=tcp\r\n"));

  // The listener reports readable while a connection waits in its queue.
  EXPECT_EQ(server.Select(2, 0), LIBSOCKET_SELECT_READABLE);  // a connection is waiting
  char ip[LIBSOCKET_TEXT_SIZE];
  int peerPort = 0;
  int fd = server.Accept(ip, &peerPort);
  ASSERT_GE(fd, 0);
  CLibSocket accepted;
  ASSERT_EQ(accepted.AttachAccepted(fd, ip, peerPort), 1);
  EXPECT_TRUE(accepted.IsAccepted() && accepted.IsClient());
  EXPECT_STREQ(accepted.GetHost(), "127.0.0.1");

  EXPECT_EQ(client.Write("ping", 4, 1), 4);
  EXPECT_EQ(accepted.Select(2, 0), LIBSOCKET_SELECT_READABLE);
  char buf[4];
  EXPECT_EQ(accepted.Read(buf, 4, 1), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");

  accepted.Close();
  EXPECT_FALSE(accepted.IsClient());
  EXPECT_TRUE(log.contains("TRACE [LIBSOCKET] client closed : peer-ip=127.0.0.1, peer-port=" +
                           std::to_string(peerPort) + ", protocol=tcp\r\n"));
  // After the peer closed, end of stream counts as readable, and the read then reports
  // LIBSOCKET_CLOSED.
  EXPECT_EQ(client.Select(2, 0), LIBSOCKET_SELECT_READABLE);  // the end of the stream is readable
  EXPECT_EQ(client.Read(buf, 4, 1), LIBSOCKET_CLOSED);
  client.Close();
  EXPECT_TRUE(log.contains("TRACE [LIBSOCKET] client closed : host-ip=127.0.0.1, port=" + port +
                           ", protocol=tcp\r\n"));
  server.Close();
  EXPECT_TRUE(
      log.contains("TRACE [LIBSOCKET] server closed : port=" + port + ", protocol=tcp\r\n"));
  // Close resets the listening descriptor to -1, and Select then fails as on an object with no
  // mode.
  EXPECT_EQ(server.GetListenSocket(), -1);
  EXPECT_EQ(server.Select(0, 0), LIBSOCKET_SELECT_FAILED);
}

TEST(CLibSocketTest, SelectAndTransfersNeedAMode) {
  CLibSocket idle;
  char buf[1];
  EXPECT_EQ(idle.Select(0, 0), LIBSOCKET_SELECT_FAILED);
  EXPECT_EQ(idle.Read(buf, 1, 1), LIBSOCKET_ERROR);
  EXPECT_EQ(idle.Write(buf, 1, 1), LIBSOCKET_ERROR);
  EXPECT_EQ(idle.Accept(nullptr, nullptr), -1);
  // Reconnect has no host or port stored on a fresh object, so it fails at once.
  EXPECT_EQ(idle.Reconnect(), -1);  // no target stored
}

TEST(CLibSocketTest, SelectReportsNothingReadableAndExceptions) {
  Pair p;
  CLibSocket s;
  ASSERT_EQ(s.AttachAccepted(p.server, p.peerIp.c_str(), p.peerPort), 1);
  // Ownership moved to `s`, so Pair's destructor must not close it too.
  p.server = -1;  // owned by `s` now
  EXPECT_EQ(s.Select(0, 200000), LIBSOCKET_SELECT_TIMEOUT);
  // Only the urgent byte is pending, so Select must report it as an exception. Once an ordinary
  // byte follows, it reports readable.
  ASSERT_EQ(send(p.client, "!", 1, MSG_OOB), 1);  // urgent data: an exception, nothing readable
  EXPECT_EQ(s.Select(2, 0), LIBSOCKET_SELECT_EXCEPTION);
  ASSERT_EQ(send(p.client, "x", 1, 0), 1);
  EXPECT_EQ(s.Select(2, 0), LIBSOCKET_SELECT_READABLE);
}

// A plain fd_set holds only descriptors below FD_SETSIZE, commonly 1024. Moving the socket to
// descriptor 2000 checks that Select still waits on it and reports it correctly.
TEST(CLibSocketTest, SelectWorksAboveDescriptor1023) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  constexpr int kHigh = 2000;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= static_cast<rlim_t>(kHigh)) {
    GTEST_SKIP() << "the hard limit of open files is too low";
  }
  rlimit raised = limit;
  // The soft limit must be at least 2001 for dup2 onto descriptor 2000. The old limits are
  // restored after the scope closes every socket.
  raised.rlim_cur = std::max<rlim_t>(limit.rlim_cur, kHigh + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  {
    Pair p;
    ASSERT_EQ(dup2(p.server, kHigh), kHigh);
    CLibSocket s;
    ASSERT_EQ(s.AttachAccepted(kHigh, p.peerIp.c_str(), p.peerPort), 1);
    EXPECT_EQ(s.Select(0, 100000), LIBSOCKET_SELECT_TIMEOUT);
    ASSERT_EQ(libsocket_nvwrite(p.client, "x", 1, 1), 1);
    EXPECT_EQ(s.Select(2, 0), LIBSOCKET_SELECT_READABLE);
    char c;
    EXPECT_EQ(s.Read(&c, 1, 1), 1);
  }
  setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(CLibSocketTest, ReconnectUsesTheStoredTarget) {
  LogCapture log;
  CLibSocket server;
  ASSERT_EQ(server.CreateServerSocket(0, "127.0.0.1"), 1);
  CLibSocket client;
  ASSERT_EQ(client.CreateClientSocket("127.0.0.1", server.GetPort()), 1);
  int fd = server.Accept(nullptr, nullptr);
  ASSERT_GE(fd, 0);
  // Dropping the accepted side leaves the client holding a dead connection, which Reconnect
  // replaces using the stored target.
  close(fd);  // the server drops the connection

  int again = client.Reconnect();
  EXPECT_GT(again, 0);
  EXPECT_EQ(client.GetConnSocket(), again);
  EXPECT_TRUE(client.IsClient());
  EXPECT_TRUE(log.contains("TRACE [LIBSOCKET] client reconnected : host-ip=127.0.0.1, port=" +
                           std::to_string(server.GetPort()) + ", protocol=tcp\r\n"));
  fd = server.Accept(nullptr, nullptr);
  EXPECT_GE(fd, 0);
  close(fd);

  server.Close();
  // With the listener gone the connection is refused. The object then clears its client state and
  // reports -1 as its socket.
  EXPECT_EQ(client.Reconnect(), -1);  // nobody listens any more
  EXPECT_FALSE(client.IsClient());
  EXPECT_EQ(client.GetConnSocket(), -1);
}

TEST(CLibSocketTest, PingFirstNeedsAnEchoReply) {
  LogCapture log;
  CLibSocket server;
  ASSERT_EQ(server.CreateServerSocket(0, "127.0.0.1"), 1);
  // Whether ICMP may be sent depends on the machine; the socket must follow the echo test.
  const bool echo = libsocket_ping("127.0.0.1", 1, 500) == 1;
  CLibSocket client;
  EXPECT_EQ(client.CreateClientSocket("127.0.0.1", server.GetPort(), 1, 1, 500), echo ? 1 : -1);
  EXPECT_EQ(
      log.contains(
          "INFO [LIBSOCKET] CLibSocket::CreateClientSocket() : ping test failed : host-ip=127.0.0.1"),
      !echo);
  EXPECT_EQ(libsocket_ping("not an address", 1, 100), -1);
}

// Per the table: 0 and 99 write every line, 1 writes none, 4 writes INFO and ERROR, and 8 writes
// ERROR only.
TEST(SocketLog, LayerLevelChoosesWhichLinesAreWritten) {
  struct Case {
    int level;
    bool trace, info, error;
  } cases[] = {{1, false, false, false},
               {4, false, true, true},
               {8, false, false, true},
               {0, true, true, true},
               {99, true, true, true}};
  for (const Case& c : cases) {
    LogCapture log;
    libsocket_SetLogLevel(c.level);
    CLibSocket server;
    // Each of the next three calls writes exactly one line of the level its comment names, so one
    // round checks all three levels.
    ASSERT_EQ(server.CreateServerSocket(0, "127.0.0.1"), 1);               // TRACE
    EXPECT_EQ(libsocket_clientsocket("no.such.name", 1), -1);              // INFO
    EXPECT_EQ(libsocket_serversocket(server.GetPort(), "127.0.0.1"), -1);  // ERROR
    EXPECT_EQ(log.contains("[LIBSOCKET] server started"), c.trace) << c.level;
    EXPECT_EQ(log.contains("[LIBSOCKET] libsocket_clientsocket: ip address analysis fail"), c.info)
        << c.level;
    EXPECT_EQ(log.contains("[LIBSOCKET] libsocket_serversocket: bind() failed"), c.error)
        << c.level;
  }
  // The level is reset to 0 so later tests still see every line.
  libsocket_SetLogLevel(0);
}

TEST(SocketAddress, GetSockaddrInResolvesHostsAndServices) {
  LogCapture log;
  char pathPattern[] = "/tmp/rpc_services_XXXXXX";
  int fd = mkstemp(pathPattern);
  ASSERT_GE(fd, 0);
  close(fd);
  // The file holds a commented-out entry, a udp entry, and an alias after 3000 characters on one
  // line. Lookups must skip the first, reject the second for tcp and still reach the third.
  std::ofstream(pathPattern) << "# agentdesk-commented 5555/tcp\n"
                                "agentdesk-test\t4444/tcp  agentdesk-alias   # a comment\n"
                                "agentdesk-udp 4445/udp\n"
                             << "agentdesk-long 4446/tcp " << std::string(3000, 'a')
                             << " agentdesk-far\n";
  // Service names are looked up in this temporary file until the path is reset to null at the end.
  libsocket_SetServicesFile(pathPattern);

  struct Case {
    const char* host;
    const char* service;
    int result;
    const char* ip;
    int port;
  } cases[] = {
      {"127.0.0.1", "7777", 1, "127.0.0.1", 7777},
      {nullptr, nullptr, 1, "0.0.0.0", 0},
      {"", "", 1, "0.0.0.0", 0},
      {"10.1.2.3", "agentdesk-test", 1, "10.1.2.3", 4444},   // from the services file
      {"10.1.2.3", "agentdesk-alias", 1, "10.1.2.3", 4444},  // by alias
      {nullptr, "agentdesk-far", 1, "0.0.0.0", 4446},        // an alias far along a long line
      {nullptr, "agentdesk-udp", -1, nullptr, 0},            // another protocol
      {nullptr, "agentdesk-commented", -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    sockaddr_in addr{};
    ASSERT_EQ(libsocket_getsockaddr_in(&addr, c.host, c.service, "tcp"), c.result) << c.service;
    if (c.result != 1) continue;
    char ip[LIBSOCKET_TEXT_SIZE];
    int port = -1;
    libsocket_formataddr(addr, ip, &port);
    EXPECT_STREQ(ip, c.ip);
    EXPECT_EQ(port, c.port);
  }
  EXPECT_TRUE(log.contains(
      "ERROR [LIBSOCKET] libsocket_getsockaddr_in: getservbyname failed : service port not "
      "found of name 'agentdesk-udp'.\r\n"));
  libsocket_SetServicesFile(nullptr);
  std::remove(pathPattern);
}

TEST(SocketUdp, DatagramRoundTrip) {
  int receiver = libsocket_udpsocket(0, "127.0.0.1");
  int sender = libsocket_udpsocket(0, "127.0.0.1");
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  EXPECT_EQ(libsocket_sendto(sender, "127.0.0.1", libsocket_localport(receiver), "call-record", 11),
            11);
  char buf[64];
  char ip[LIBSOCKET_TEXT_SIZE];
  int port = 0;
  // recvfrom reports the sender's address; the port matches because the sender was bound to its
  // own local port.
  EXPECT_EQ(libsocket_recvfrom(receiver, buf, sizeof buf, 1, ip, &port), 11);
  EXPECT_EQ(std::string(buf, 11), "call-record");
  EXPECT_STREQ(ip, "127.0.0.1");
  EXPECT_EQ(port, libsocket_localport(sender));
  close(receiver);
  close(sender);
}

TEST(SocketAddress, ServicesFileLookupNeedsNoMemory) {
  char pathPattern[] = "/tmp/rpc_services_XXXXXX";
  int fd = mkstemp(pathPattern);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(pathPattern) << "agentdesk-test 4444/tcp\n";
  libsocket_SetServicesFile(pathPattern);
  sockaddr_in addr{};
  int result = 0;
  // While FailingNew is in scope, any operator new fails. A lookup that returns 1 without throwing
  // therefore made no allocation through new.
  EXPECT_NO_THROW({
    FailingNew failing;
    result = libsocket_getsockaddr_in(&addr, "127.0.0.1", "agentdesk-test", "tcp");
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ntohs(addr.sin_port), 4444);
  libsocket_SetServicesFile(nullptr);
  std::remove(pathPattern);
}

// ---- connecting within a bound ---------------------------------------------------------

long long elapsedMs(const std::function<int()>& f, int* result) {
  const auto start = std::chrono::steady_clock::now();
  *result = f();
  // Timed on the steady clock, so changes to the wall clock cannot distort the measured bound.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Every way of connecting stops waiting for the handshake after the bound it is given; the
// system alone would wait about two minutes.
TEST(SocketConnect, GivesUpAfterTheBoundOnAHostThatDropsTheSyn) {
  constexpr int kBoundMs = 100;
  LogCapture log;
  FullListener target;
  // Unless the listener's queue is really full, the connects could complete and the timings would
  // prove nothing.
  ASSERT_TRUE(target.full);
  const std::string port = std::to_string(target.port);
  CLibSocket object;
  // The object's bound covers its three cases. The Reconnect case must follow CreateClientSocket,
  // because it reuses the target stored by that failed attempt; otherwise it would fail at once
  // and miss the minimum time.
  object.SetConnectTimeout(kBoundMs);
  struct Case {
    const char* name;
    std::function<int()> connect;
    bool setsErrno;  // the free functions report ETIMEDOUT; the object logs it
  } cases[] = {
      {"libsocket_clientsocket",
       [&] { return libsocket_clientsocket("127.0.0.1", target.port, kBoundMs); }, true},
      {"libsocket_clientsocket_service",
       [&] { return libsocket_clientsocket_service("127.0.0.1", port.c_str(), kBoundMs); }, true},
      {"CreateClientSocket", [&] { return object.CreateClientSocket("127.0.0.1", target.port); },
       false},
      {"Reconnect", [&] { return object.Reconnect(); }, false},
      {"CreateClientSocketService",
       [&] { return object.CreateClientSocketService("127.0.0.1", port.c_str()); }, false},
  };
  for (const Case& c : cases) {
    int result = 0;
    // errno is cleared before each case and read right after it, so a leftover ETIMEDOUT cannot
    // pass for a new one.
    errno = 0;
    const long long ms = elapsedMs(c.connect, &result);
    const int err = errno;
    EXPECT_EQ(result, -1) << c.name;
    if (c.setsErrno) {
      EXPECT_EQ(err, ETIMEDOUT) << c.name;
    }
    EXPECT_GE(ms, kBoundMs) << c.name;
    // LIBSOCKET_CONNECT_TIMEOUT_MS is the wait used when no bound is given. Finishing below it
    // shows the given bound was applied.
    EXPECT_LT(ms, LIBSOCKET_CONNECT_TIMEOUT_MS) << c.name << ": the bound given was not used";
    EXPECT_FALSE(object.IsClient()) << c.name;
  }
  EXPECT_TRUE(log.contains("INFO [LIBSOCKET] connect to server failed, ip=127.0.0.1, port=" + port +
                           " protocol=tcp\r\n"));
  EXPECT_TRUE(
      log.contains("CLibSocket::CreateClientSocket() : client starting failed : "
                   "host-ip=127.0.0.1, port=" +
                   port + ", protocol=tcp, error code=" + std::to_string(ETIMEDOUT) + "\r\n"));
}

// The connect is made without blocking, but the socket handed out blocks, as one from a
// plain connect() does, and sends without the Nagle delay.
TEST(SocketConnect, ConnectedSocketsBlockAndSendAtOnce) {
  CLibSocket server;
  ASSERT_EQ(server.CreateServerSocket(0, "127.0.0.1"), 1);
  const std::string port = std::to_string(server.GetPort());
  CLibSocket object;
  ASSERT_EQ(object.CreateClientSocket("127.0.0.1", server.GetPort()), 1);
  int reconnected = -1;
  {
    CLibSocket again;
    ASSERT_EQ(again.CreateClientSocket("127.0.0.1", server.GetPort()), 1);
    // dup keeps the reconnected socket open after `again` is destroyed. The copy shares the
    // socket's status flags and options, so it shows those of the original.
    reconnected = dup(again.Reconnect());
  }
  const int sockets[] = {libsocket_clientsocket("127.0.0.1", server.GetPort()),
                         libsocket_clientsocket_service("127.0.0.1", port.c_str()),
                         object.GetConnSocket(), reconnected};
  for (int fd : sockets) {
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << fd;
    int noDelay = 0;
    socklen_t len = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
    EXPECT_NE(noDelay, 0) << fd;
  }
  close(sockets[0]);
  close(sockets[1]);
  close(reconnected);
}

// ---- running out of descriptors --------------------------------------------------------

// Checks of a forked child: a failure is printed to standard error, which the parent's
// EXPECT_EXIT shows, and counted for the child's exit status.
int g_childFailures = 0;

void childCheck(bool ok, const std::string& what) {
  if (ok) return;
  // The child's standard error is what EXPECT_EXIT shows, so each failed check is named there.
  fprintf(stderr, "failed: %s\n", what.c_str());
  ++g_childFailures;
}

// Runs in a forked child, which may lower its own limits: a server that has no descriptor
// left for a new connection closes it instead of leaving it queued, and serves again once
// descriptors are free.
int acceptWithoutDescriptors() {
  CLibSocket server;
  if (server.CreateServerSocket(0, "127.0.0.1") != 1) return 2;
  // A limit just above the descriptors in use, every one of them taken, one left for the
  // client of each round.
  std::vector<int> fillers{open("/dev/null", O_RDONLY)};
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // The soft limit is set 8 above the lowest free descriptor. If that descriptor is 5, the limit
  // is 13 and descriptors 0 to 12 can be opened before open fails with EMFILE.
  limit.rlim_cur = static_cast<rlim_t>(fillers[0] + 8);
  if (fillers[0] < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fillers.push_back(fd);
  childCheck(errno == EMFILE, "the descriptors are used up");
  // One descriptor is given back: the spare each round's client socket takes.
  close(fillers.back());
  fillers.pop_back();

  for (int round = 1; round <= 2; ++round) {  // the second needs the spare back
    const std::string r = " (round " + std::to_string(round) + ")";
    const int client = libsocket_clientsocket("127.0.0.1", server.GetPort());
    childCheck(client >= 0, "the client connects" + r);
    errno = 0;
    char ip[LIBSOCKET_TEXT_SIZE] = "";
    int peerPort = 0;
    const int accepted = server.Accept(ip, &peerPort);
    const int err = errno;
    // Accept fails with EMFILE yet takes the connection off the queue and closes it. The client
    // then reads end of stream, and the listener is no longer readable.
    childCheck(accepted == -1, "Accept gives -1" + r);
    childCheck(err == EMFILE, "errno is EMFILE, not " + std::to_string(err) + r);
    childCheck(peerPort == libsocket_localport(client), "the dropped peer is named" + r);
    char c;
    childCheck(libsocket_nvread(client, &c, 1, 2) == LIBSOCKET_CLOSED,
               "the client sees the connection closed" + r);
    childCheck(server.Select(0, 0) == LIBSOCKET_SELECT_TIMEOUT,
               "the listening socket is no longer readable" + r);
    // Closing the client returns the spare, which the second round needs for its own client.
    close(client);
  }

  const int client = libsocket_clientsocket("127.0.0.1", server.GetPort());
  // The client has taken the spare, so a filler is closed to leave one descriptor for the accepted
  // connection.
  close(fillers.back());
  const int accepted = server.Accept(nullptr, nullptr);
  childCheck(accepted >= 0, "a connection is served once a descriptor is free");
  char c = 'x';
  childCheck(libsocket_nvwrite(accepted, &c, 1, 1) == 1 && libsocket_nvread(client, &c, 1, 1) == 1,
             "the served connection carries data");
  return g_childFailures == 0 ? 0 : 1;
}

TEST(SocketDescriptors, AcceptClosesWhatItCannotServeWhenDescriptorsRunOut) {
  LogCapture log;  // the child's lines go to the capture folder, not the working folder
  // EXPECT_EXIT runs the body in a child process, so its limit changes stay there. _exit returns
  // the status without running the child's teardown.
  EXPECT_EXIT(_exit(acceptWithoutDescriptors()), ::testing::ExitedWithCode(0), "");
}

int raiseFileLimitInChild() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t hard = limit.rlim_max;
  // The soft limit drops to 64, or to the hard limit if that is lower, so raising it is visible.
  limit.rlim_cur = std::min<rlim_t>(hard, 64);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
  const int raised = libsocket_RaiseFileLimit();
  getrlimit(RLIMIT_NOFILE, &limit);
  childCheck(raised == static_cast<int>(hard),
             "the result is the hard limit, not " + std::to_string(raised));
  childCheck(limit.rlim_cur == hard, "the soft limit is now the hard limit");
  childCheck(limit.rlim_max == hard, "the hard limit stays");
  return g_childFailures == 0 ? 0 : 1;
}

TEST(SocketDescriptors, RaiseFileLimitLiftsTheSoftLimitToTheHardOne) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The result is an int, so a hard limit that is unlimited or beyond INT_MAX could not be
  // compared with it.
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(INT_MAX)) {
    GTEST_SKIP() << "the hard limit of open files is unlimited";
  }
  EXPECT_EXIT(_exit(raiseFileLimitInChild()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
