// A customer-management program as the local command server's tests play it: a plain
// TCP client on loopback that reads while the test's own thread keeps pumping.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <thread>

namespace agentdesk::crm {

inline QByteArray blanks(int n) { return QByteArray(n, ' '); }
inline QByteArray field(const char* value) {
  QByteArray f(value);
  return f + blanks(15 - static_cast<int>(f.size()));
}

// "#" code company, 20 blanks, "00", fields A, B and C, "$".
inline QByteArray Frame(const char* code, const char* company = "A001", const char* a = "",
                        const char* b = "", const char* c = "") {
  return QByteArray("#") + code + company + blanks(20) + "00" + field(a) + field(b) + field(c) +
         "$";
}

// The reply the server must write to `request`: its reply code and `result`, CR LF.
inline QByteArray Reply(const QByteArray& request, const char* code, const char* result) {
  return "#" + QByteArray(code) + request.mid(5, 24) + result + request.mid(31, 45) + "$\r\n";
}

// Runs `pump` until `done` or the deadline.
template <typename Pump, typename Done>
bool PumpUntil(Pump pump, Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A customer-management program: a plain TCP client.
class Client {
 public:
  explicit Client(quint16 port, const char* host = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, host, &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Client() { close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void send(const QByteArray& bytes) {
    ASSERT_EQ(::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL),
              bytes.size());
  }
  // What arrived until `n` bytes are there, the server closed, or the deadline passed.
  template <typename Pump>
  QByteArray read(int n, Pump pump) {
    QByteArray got;
    PumpUntil(pump, [&] {
      pollfd p{fd_, POLLIN, 0};
      while (got.size() < n && ::poll(&p, 1, 0) == 1) {
        char c[256];
        const ssize_t r = ::recv(fd_, c, std::min<size_t>(sizeof c, n - got.size()), 0);
        if (r <= 0) {
          closedByPeer_ = true;
          return true;
        }
        got.append(c, r);
      }
      return got.size() >= n;
    });
    return got;
  }
  bool closedByPeer() const { return closedByPeer_; }
  // Ends the connection with a reset instead of an orderly close.
  void reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

}  // namespace agentdesk::crm
