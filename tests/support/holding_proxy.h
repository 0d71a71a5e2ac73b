// A TCP relay on loopback between a client and a server, in a thread of its own, that
// can go silent: after hold(), the connections it relays stay open but carry nothing any
// more (what arrives is read and kept, never passed on), as through a gateway that lost
// its state or a cable pulled somewhere between. Connections accepted after hold() are
// relayed again, as the network would once it is back; closeHeld() ends the held ones.
// down() and up() play a server that stops and starts again on the same port. Its
// descriptors are not inherited: a program the test starts must not keep the port open.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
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
    ::pipe2(wake_, O_CLOEXEC);
    listen_ = Listen(0, &port_);
    thread_ = std::thread([this] { run(); });
  }
  ~HoldingProxy() {
    stop_ = true;
    wake();
    thread_.join();
    for (const Pair& p : pairs_) {
      ::close(p.client);
      ::close(p.server);
    }
    if (listen_ >= 0) ::close(listen_);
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
  // Every relayed connection closes and nothing listens on the port any more.
  void down() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Pair& p : pairs_) {
      ::close(p.client);
      ::close(p.server);
    }
    pairs_.clear();
    ++generation_;
    ::close(listen_);
    listen_ = -1;
    wake();
  }
  // Listening again on the same port.
  void up() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint16_t same = port_;
    listen_ = Listen(port_, &same);
    wake();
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

  static int Listen(uint16_t port, uint16_t* bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 16);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *bound = ntohs(a.sin_port);
    return fd;
  }
  void wake() {
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
  }

  void run() {
    while (!stop_) {
      std::vector<pollfd> fds;
      int generation = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        generation = generation_;
        fds = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const Pair& p : pairs_) {
          // poll() passes over a negative descriptor: a closed side is not polled again.
          fds.push_back({p.clientDone ? -1 : p.client, POLLIN, 0});
          fds.push_back({p.serverDone ? -1 : p.server, POLLIN, 0});
        }
      }
      if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
      if (fds[1].revents & POLLIN) {
        char drained[16];
        (void)!::read(wake_[0], drained, sizeof drained);
        continue;  // the descriptors changed: poll the new ones
      }
      if (fds[0].revents & POLLIN) accept();
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation != generation_) continue;  // went down meanwhile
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
    int client = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (listen_ >= 0) client = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  int listen_ = -1;     // -1 while down
  int generation_ = 0;  // raised by down(): the polled descriptors are gone
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::vector<Pair> pairs_;
  std::thread thread_;
};

}  // namespace testsupport
