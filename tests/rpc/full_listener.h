// A loopback listener that takes no more connections: listen(fd, 0), never accepted, and
// connections made to it until one is left waiting. Linux drops every further SYN while
// the accept queue is full, so a connect to it hangs as one to a host that drops SYNs.
// `full` says whether a waiting connection was seen; a test that relies on the hang checks
// it first.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "rpc/socket.h"

struct FullListener {
  int listener = -1;
  int port = 0;
  bool full = false;  // a connection was seen waiting
  std::vector<int> clients;

  FullListener() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 0) != 0) {
      return;
    }
    port = libsocket_localport(listener);
    a.sin_port = htons(static_cast<uint16_t>(port));
    for (int i = 0; i < 16 && !full; ++i) {
      const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      clients.push_back(c);
      connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
      pollfd p{c, POLLOUT, 0};
      full = poll(&p, 1, 200) == 0;  // connections made at once fill the queue
    }
  }
  ~FullListener() {
    for (const int c : clients) {
      if (c >= 0) close(c);
    }
    if (listener >= 0) close(listener);
  }
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
};
