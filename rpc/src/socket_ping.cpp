// libsocket: the ICMP echo test (libsocket_ping), which CLibSocket::CreateClientSocket may
// run before connecting.
//
// An unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP) is tried first; the kernel then
// fills in the identifier and hands back only the replies to this socket. Without one, a raw
// socket sees every ICMP packet of the host, so replies are matched by identifier as well.
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rpc/socket.h"
#include "socket_internal.h"

namespace {

using libsocket_internal::makeAddress;
using libsocket_internal::parseIPv4;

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
