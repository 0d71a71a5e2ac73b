// The owner of a loopback peer's socket: the table reader with lines as the kernel prints
// them (IPv4, IPv6, IPv4-mapped, the states that have no owner, damaged lines), and the
// real thing on loopback, with a peer of this user and, when the tests run as root, a
// peer of another user started in a child process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/socket_owner.h"

namespace {

using platform::TcpEndpoint;

TcpEndpoint Endpoint(const char* address, std::uint16_t port) {
  sockaddr_storage storage{};
  if (std::string(address).find(':') != std::string::npos) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    EXPECT_EQ(inet_pton(AF_INET6, address, &in6.sin6_addr), 1) << address;
  } else {
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    EXPECT_EQ(inet_pton(AF_INET, address, &in.sin_addr), 1) << address;
  }
  return *platform::TcpEndpointOf(storage);
}

// Lines in the kernel's layout, for a little-endian machine (the addresses' 32-bit words
// are printed in the machine's byte order).
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode\n"
    "   0: 0100007F:71AD 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
    "0 1001 1 0000000000000000 100 0 0 10 0\n"
    "   1: 0100007F:9C40 0100007F:71AD 01 00000000:00000000 00:00000000 00000000  1000        "
    "0 1002 1 0000000000000000 20 4 30 10 -1\n"
    "   2: 0100007F:71AD 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        "
    "0 1003 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 0100007F:9C41 0100007F:71AD 06 00000000:00000000 03:00001770 00000000     0        "
    "0 0 3 0000000000000000\n"
    "   4: 0100007F:9C42 0100007F:71AD 08 00000000:00000000 00:00000000 00000000  1001        "
    "0 1004 1 0000000000000000 20 4 30 10 -1\n"
    "   5: 0200007F:9C43 0100007F:71AD 01 00000000:00000000 00:00000000 00000000  4242        "
    "0 1005\n"
    "   6: 0100007F:9C44 0100007F:71AD 01 00000000:00000000 00:00000000 00000000   12x4\n"
    "   7: 0100007G:9C45 0100007F:71AD 01 00000000:00000000 00:00000000 00000000   77\n"
    "   8: 0100007F:9C46 0100007F:71AD 01\n"
    "   9: 0100007F:9C48 0100007F:71AD 05 00000000:00000000 03:0000175E 00000000     0        "
    "0 0 3 000000008e05519a\n"
    "  10: 0100007F:9C49 0100007F:71AD 01 00000000:00000000 00:00000000 00000000  1000\n";

const char kTcp6[] =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:9C40 00000000000000000000000001000000:71AD 01 "
    "00000000:00000000 00:00000000 00000000  1000        0 2001 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   1: 0000000000000000FFFF00000100007F:9C47 0000000000000000FFFF00000100007F:71AD 01 "
    "00000000:00000000 00:00000000 00000000  1002        0 2002 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   2: B80D0120000000000000000001000000:0050 00000000000000000000000001000000:71AD 01 "
    "00000000:00000000 00:00000000 00000000  1003        0 2003 1 0000000000000000\n";

TEST(SocketOwnerTable, FindsTheSocketByBothEndsInEveryAddressForm) {
  const struct {
    const char* table;
    const char* localAddress;
    std::uint16_t localPort;
    const char* remoteAddress;
    std::uint16_t remotePort;
    long long uid;  // -1: not found
  } cases[] = {
      // A client's socket, seen from its own side.
      {kTcp, "127.0.0.1", 40000, "127.0.0.1", 29101, 1000},
      // The server's end of the same connection is a different line.
      {kTcp, "127.0.0.1", 29101, "127.0.0.1", 40000, 0},
      // Ends swapped against the line: the listening socket or nothing.
      {kTcp, "127.0.0.1", 29101, "0.0.0.0", 0, 0},
      {kTcp, "127.0.0.1", 40000, "127.0.0.1", 29102, -1},
      // TIME_WAIT has no owner any more (the table shows 0): not found.
      {kTcp, "127.0.0.1", 40001, "127.0.0.1", 29101, -1},
      // CLOSE_WAIT still belongs to its process.
      {kTcp, "127.0.0.1", 40002, "127.0.0.1", 29101, 1001},
      // Another loopback address; a line cut after the inode still names it.
      {kTcp, "127.0.0.2", 40003, "127.0.0.1", 29101, 4242},
      // Closed by its program, the kernel finishing alone (FIN_WAIT2, inode 0): no owner.
      {kTcp, "127.0.0.1", 40008, "127.0.0.1", 29101, -1},
      // A line cut after the uid: the inode is missing.
      {kTcp, "127.0.0.1", 40009, "127.0.0.1", 29101, -1},
      // Damaged lines: a uid with a letter, an address with a non-digit, a short line.
      {kTcp, "127.0.0.1", 40004, "127.0.0.1", 29101, -1},
      {kTcp, "127.0.0.1", 40005, "127.0.0.1", 29101, -1},
      {kTcp, "127.0.0.1", 40006, "127.0.0.1", 29101, -1},
      // IPv6 loopback.
      {kTcp6, "::1", 40000, "::1", 29101, 1000},
      // An IPv6 socket speaking IPv4: its mapped address equals the plain IPv4 one.
      {kTcp6, "127.0.0.1", 40007, "127.0.0.1", 29101, 1002},
      {kTcp6, "::ffff:127.0.0.1", 40007, "::ffff:127.0.0.1", 29101, 1002},
      // A global IPv6 address (2001:db8::1 written word by word).
      {kTcp6, "2001:db8::1", 80, "::1", 29101, 1003},
      {kTcp6, "::1", 40000, "::2", 29101, -1},
      {"", "127.0.0.1", 40000, "127.0.0.1", 29101, -1},
  };
  for (const auto& k : cases) {
    const std::optional<uid_t> uid = platform::TcpSocketOwner(
        k.table, Endpoint(k.localAddress, k.localPort), Endpoint(k.remoteAddress, k.remotePort));
    const std::string name = std::string(k.localAddress) + ":" + std::to_string(k.localPort) +
                             " -> " + k.remoteAddress + ":" + std::to_string(k.remotePort);
    if (k.uid < 0) {
      EXPECT_FALSE(uid.has_value()) << name << " found uid " << uid.value_or(0);
    } else {
      ASSERT_TRUE(uid.has_value()) << name;
      EXPECT_EQ(static_cast<long long>(*uid), k.uid) << name;
    }
  }
}

// A listening socket on loopback and the accepted end of a connection to it.
class Listener {
 public:
  explicit Listener(int family) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
      in6.sin6_family = AF_INET6;
      in6.sin6_addr = in6addr_loopback;
      length = sizeof in6;
    } else {
      auto& in = reinterpret_cast<sockaddr_in&>(address);
      in.sin_family = AF_INET;
      in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof in;
    }
    length_ = sizeof address_;
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
          ::listen(fd_, 4) == 0 &&
          ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length_) == 0;
  }
  ~Listener() { ::close(fd_); }
  bool ok() const { return ok_; }
  const sockaddr_storage& address() const { return address_; }
  socklen_t length() const { return length_; }
  // The next connection, waiting at most a few seconds.
  int accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  sockaddr_storage address_{};
  socklen_t length_ = 0;
};

int ConnectTo(const Listener& listener) {
  const int fd = ::socket(listener.address().ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&listener.address()), listener.length()) !=
      0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(LoopbackPeerUid, APeerOfThisUserOnIpv4AndIpv6) {
  for (int family : {AF_INET, AF_INET6}) {
    Listener listener(family);
    if (!listener.ok()) {
      EXPECT_EQ(family, AF_INET6) << "IPv4 loopback must be there";
      continue;  // no IPv6 loopback on this host
    }
    const int client = ConnectTo(listener);
    ASSERT_GE(client, 0);
    const int accepted = listener.accept();
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(platform::LoopbackPeerUid(accepted), std::optional<uid_t>(::geteuid()))
        << (family == AF_INET ? "IPv4" : "IPv6");
    // The peer's socket, not ours: the listener's side is not asked for.
    ::close(client);
    ::close(accepted);
  }
}

TEST(LoopbackPeerUid, APeerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
  constexpr uid_t kNobody = 65534;
  Listener listener(AF_INET);
  ASSERT_TRUE(listener.ok());
  int done[2];
  ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the child of a threaded process.
    ::close(done[1]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    if (ConnectTo(listener) < 0) ::_exit(3);
    char c;
    [[maybe_unused]] const ssize_t n = ::read(done[0], &c, 1);  // until the parent is done
    ::_exit(0);
  }
  ::close(done[0]);
  const int accepted = listener.accept();
  EXPECT_GE(accepted, 0);
  if (accepted >= 0) {
    EXPECT_EQ(platform::LoopbackPeerUid(accepted), std::optional<uid_t>(kNobody));
    ::close(accepted);
  }
  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(LoopbackPeerUid, NothingForASocketThatIsNotConnected) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_FALSE(platform::LoopbackPeerUid(fd).has_value());
  ::close(fd);
  EXPECT_FALSE(platform::LoopbackPeerUid(-1).has_value());
}

}  // namespace
