// libsocket's own helpers, shared by its sources: socket.cpp (transfers, socket creation,
// address lookup, UDP), socket_object.cpp (CLibSocket) and socket_ping.cpp (ICMP echo).
// Not part of the library's interface.
#pragma once

#include <netinet/in.h>

#include <cstddef>

namespace libsocket_internal {

// Writes "[LIBSOCKET] <text>" through liblog when `level` is in the layer's mask.
void socketLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Copies `src` (nullptr: empty) into `dst` of `size` bytes, cut and zero-terminated.
void copyText(char* dst, size_t size, const char* src);

// An IPv4 address from a network-order address and a host-order port.
sockaddr_in makeAddress(in_addr_t networkAddress, int port);

// Parses a dotted IPv4 address; false for nullptr or anything else.
bool parseIPv4(const char* ip, in_addr* out);

}  // namespace libsocket_internal
