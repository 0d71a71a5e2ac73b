#include "platform/socket_owner.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace platform {
namespace {

// A line of the table, after its leading blanks:
//
//   "sl: local remote st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ..."
//   local, remote = address ":" port     (upper-case hexadecimal)
//   address       = 8 digits (IPv4) or 32 digits (IPv6, four 32-bit words)
//   port          = 4 digits, host order
//
// Each 32-bit word of an address is printed as the number its four network-order bytes
// make when read in the machine's own byte order: reading the digits back into a
// number and copying that number's bytes gives the address's bytes.
constexpr int kTimeWait = 0x06;

bool ParseHex(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

std::optional<TcpEndpoint> ParseEndpoint(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view address = text.substr(0, colon);
  std::uint32_t port = 0;
  if (!ParseHex(text.substr(colon + 1), port) || port > 0xFFFF) return std::nullopt;

  TcpEndpoint end;
  end.port = static_cast<std::uint16_t>(port);
  if (address.size() == 8) {
    std::uint32_t word = 0;
    if (!ParseHex(address, word)) return std::nullopt;
    end.address[10] = 0xFF;
    end.address[11] = 0xFF;
    std::memcpy(end.address.data() + 12, &word, sizeof word);
    return end;
  }
  if (address.size() == 32) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint32_t word = 0;
      if (!ParseHex(address.substr(i * 8, 8), word)) return std::nullopt;
      std::memcpy(end.address.data() + i * 4, &word, sizeof word);
    }
    return end;
  }
  return std::nullopt;
}

// The next blank-separated field of `line`, taken off its front.
std::string_view NextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find(' '), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

std::optional<uid_t> OwnerInLine(std::string_view line, const TcpEndpoint& local,
                                 const TcpEndpoint& remote) {
  std::string_view fields[10];
  for (std::string_view& f : fields) {
    f = NextField(line);
    if (f.empty()) return std::nullopt;
  }
  // fields: 0 "sl:", 1 local, 2 remote, 3 state, 4 queues, 5 timer, 6 retransmits, 7 uid,
  // 8 timeout, 9 inode
  if (fields[0].back() != ':') return std::nullopt;
  const std::optional<TcpEndpoint> lineLocal = ParseEndpoint(fields[1]);
  if (!lineLocal || *lineLocal != local) return std::nullopt;
  const std::optional<TcpEndpoint> lineRemote = ParseEndpoint(fields[2]);
  if (!lineRemote || *lineRemote != remote) return std::nullopt;
  std::uint32_t state = 0;
  if (!ParseHex(fields[3], state) || state == kTimeWait) return std::nullopt;
  // Inode 0: the process closed the socket and the kernel finishes the connection alone;
  // the uid shown for it is 0 whoever owned it.
  if (fields[9] == "0") return std::nullopt;
  uid_t uid = 0;
  const auto [end, error] =
      std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid, 10);
  if (error != std::errc() || end != fields[7].data() + fields[7].size()) return std::nullopt;
  return uid;
}

// The whole file; nullopt when it cannot be read.
std::optional<std::string> ReadTable(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<TcpEndpoint> TcpEndpointOf(const sockaddr_storage& address) {
  TcpEndpoint end;
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    end.address[10] = 0xFF;
    end.address[11] = 0xFF;
    std::memcpy(end.address.data() + 12, &in.sin_addr, 4);
    end.port = ntohs(in.sin_port);
    return end;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(end.address.data(), &in6.sin6_addr, 16);
    end.port = ntohs(in6.sin6_port);
    return end;
  }
  return std::nullopt;
}

std::optional<uid_t> TcpSocketOwner(std::string_view table, const TcpEndpoint& local,
                                    const TcpEndpoint& remote) {
  while (!table.empty()) {
    const std::size_t end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    if (const std::optional<uid_t> uid = OwnerInLine(line, local, remote)) return uid;
  }
  return std::nullopt;
}

std::optional<uid_t> LoopbackPeerUid(int fd) {
  sockaddr_storage ours{};
  sockaddr_storage theirs{};
  socklen_t length = sizeof ours;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0) return std::nullopt;
  length = sizeof theirs;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) return std::nullopt;
  const std::optional<TcpEndpoint> local = TcpEndpointOf(ours);
  const std::optional<TcpEndpoint> remote = TcpEndpointOf(theirs);
  if (!local || !remote) return std::nullopt;

  // The peer's socket may be of either family whatever ours is (an IPv6 socket can
  // speak IPv4), so both tables are read.
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const std::optional<std::string> table = ReadTable(path);
    if (!table) continue;
    if (const std::optional<uid_t> uid = TcpSocketOwner(*table, *remote, *local)) return uid;
  }
  return std::nullopt;
}

}  // namespace platform
