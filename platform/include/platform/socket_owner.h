// The user behind the other end of a loopback TCP connection. Linux lists every TCP
// socket of the host in /proc/net/tcp (IPv4) and /proc/net/tcp6 (IPv6), each with the
// uid of the user whose process created it. A connection accepted on loopback is found
// there from the peer's side: the peer's local end is the accepted socket's remote end,
// and the reverse.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// One end of a TCP connection. IPv4 addresses are held in their IPv6-mapped form
// (::ffff:a.b.c.d), so an IPv4 socket and an IPv6 socket speaking IPv4 compare equal.
struct TcpEndpoint {
  std::array<std::uint8_t, 16> address{};
  std::uint16_t port = 0;  // host order

  bool operator==(const TcpEndpoint&) const = default;
};

// The endpoint of an AF_INET or AF_INET6 socket address; nullopt for other families.
std::optional<TcpEndpoint> TcpEndpointOf(const sockaddr_storage& address);

// Looks through the text of /proc/net/tcp or /proc/net/tcp6 for the socket whose local
// end is `local` and whose remote end is `remote`, and returns its owner's uid. Lines that
// do not parse are skipped, and so are sockets no process holds any more (TIME_WAIT, or
// closed by their program while the kernel finishes the connection: inode 0), for which
// the table shows uid 0 whoever owned them.
std::optional<uid_t> TcpSocketOwner(std::string_view table, const TcpEndpoint& local,
                                    const TcpEndpoint& remote);

// The uid owning the peer's socket of the connected socket `fd`, from /proc/net/tcp and
// /proc/net/tcp6; nullopt when the peer's socket is not listed (a peer on another host,
// or one already gone) or the tables cannot be read. Opens one descriptor at a time.
std::optional<uid_t> LoopbackPeerUid(int fd);

}  // namespace platform
