// A TCP relay on loopback between a client and a server, in a thread of its own, that
// can go silent: after hold(), the connections it relays stay open but carry nothing any
// more (what arrives is read and kept, never passed on), as through a gateway that lost
// its state or a cable pulled somewhere between. Connections accepted after hold() are
// relayed again, as the network would once it is back; closeHeld() ends the held ones.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class HoldingProxy {
 public:
  explicit HoldingProxy(uint16_t targetPort) : target_(targetPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    socklen_t length = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    ::pipe(wake_);
    thread_ = std::thread([this] { run(); });
  }
  ~HoldingProxy() {
    stop_ = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    thread_.join();
    for (const Pair& p : pairs_) {
      ::close(p.client);
      ::close(p.server);
    }
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  HoldingProxy(const HoldingProxy&) = delete;
  HoldingProxy& operator=(const HoldingProxy&) = delete;

  uint16_t port() const { return port_; }
  // The connections relayed so far go silent, both ways.
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Pair& p : pairs_) p.held = true;
  }
  // The held connections end at last, at both ends (the server learns that the client's
  // connection is gone).
  void closeHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Pair& p : pairs_) {
      if (!p.held) continue;
      ::shutdown(p.client, SHUT_RDWR);
      ::shutdown(p.server, SHUT_RDWR);
    }
  }
  int accepted() const { return accepted_; }

 private:
  struct Pair {
    int client;
    int server;
    bool held = false;
    bool clientDone = false;  // nothing more comes from that side
    bool serverDone = false;
  };

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Pair& p : pairs_) {
          // poll() passes over a negative descriptor: a closed side is not polled again.
          fds.push_back({p.clientDone ? -1 : p.client, POLLIN, 0});
          fds.push_back({p.serverDone ? -1 : p.server, POLLIN, 0});
        }
      }
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      if (fds[0].revents & POLLIN) accept();
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Pair& p = pairs_[(i - 2) / 2];
        const bool fromClient = (i % 2) == 0;
        char buffer[4096];
        const ssize_t n = ::recv(fromClient ? p.client : p.server, buffer, sizeof buffer, 0);
        if (n <= 0) {
          (fromClient ? p.clientDone : p.serverDone) = true;
          // One side closed: so does the other (unless held, when nothing is passed on).
          if (!p.held) ::shutdown(fromClient ? p.server : p.client, SHUT_WR);
          continue;
        }
        if (!p.held) {
          (void)!::send(fromClient ? p.server : p.client, buffer, static_cast<size_t>(n),
                        MSG_NOSIGNAL);
        }
      }
    }
  }

  void accept() {
    const int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(target_);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(server);
      ::close(client);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pairs_.push_back({client, server});
    ++accepted_;
  }

  uint16_t target_;
  uint16_t port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<Pair> pairs_;
  std::thread thread_;
};

}  // namespace testsupport
