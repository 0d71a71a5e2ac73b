// A small HTTP(S) update server on loopback for the launcher's tests: it answers every
// request with what the test's handler returns and records the requests. Plain sockets
// (and OpenSSL for HTTPS) on a thread of its own, so that the launcher's blocking
// client can run on the test's thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServedRequest {
  std::string head;  // request line and headers
  std::string target() const { return head.substr(4, head.find(' ', 4) - 4); }
  std::string header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = head.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }
};

struct ServedReply {
  int status = 200;
  std::string body;
  bool closeMidBody = false;  // announce the whole body, send half, close
};

class UpdateServer {
 public:
  using Handler = std::function<ServedReply(const ServedRequest&)>;

  // Listens on `host` (a loopback address), port chosen by the system. With a
  // certificate and key file it speaks HTTPS.
  UpdateServer(const std::string& host, Handler handler, const std::string& certFile = {},
               const std::string& keyFile = {})
      : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (!certFile.empty()) {
      ctx_ = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate_file(ctx_, certFile.c_str(), SSL_FILETYPE_PEM);
      SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~UpdateServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }

  int port() const { return port_; }

  std::vector<ServedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      ::close(client);
    }
  }

  void answer(int client) {
    SSL* ssl = nullptr;
    if (ctx_ != nullptr) {
      ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, client);
      if (SSL_accept(ssl) != 1) {  // the client refused the certificate
        SSL_free(ssl);
        return;
      }
    }
    auto recv = [&](char* buf, int n) {
      return ssl != nullptr ? SSL_read(ssl, buf, n) : static_cast<int>(::read(client, buf, n));
    };
    auto send = [&](const std::string& s) {
      if (ssl != nullptr)
        SSL_write(ssl, s.data(), static_cast<int>(s.size()));
      else
        (void)!::write(client, s.data(), s.size());
    };
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    ServedRequest request{head.substr(0, head.find("\r\n\r\n") + 2)};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const ServedReply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                      " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    out += reply.closeMidBody ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    send(out);
    if (ssl != nullptr) {
      if (!reply.closeMidBody) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  SSL_CTX* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<ServedRequest> requests_;
  std::thread thread_;
};
