// A small HTTP(S) server on loopback for the tests of the programs' HTTP clients (the
// update launcher, the desktop's location push): it answers every request with what the
// test's handler returns and records the requests with their bodies. Plain sockets (and
// OpenSSL for HTTPS) on a thread of its own, so that a blocking client can run on the
// test's thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <QProcess>
#include <QStringList>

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
  std::string body;  // as many bytes as Content-Length announced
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
  int trickleMs = 0;          // plain HTTP: send the body one byte every trickleMs ms
};

class HttpTestServer {
 public:
  using Handler = std::function<ServedReply(const ServedRequest&)>;

  // Listens on `host` (a loopback address) at `port` (0: chosen by the system). With a
  // certificate and key file it speaks HTTPS.
  HttpTestServer(const std::string& host, Handler handler, const std::string& certFile = {},
                 const std::string& keyFile = {}, int port = 0)
      : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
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

  ~HttpTestServer() {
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
    const size_t end = head.find("\r\n\r\n");
    ServedRequest request{head.substr(0, end + 2), {}};
    if (end != std::string::npos) {
      request.body = head.substr(end + 4);
      const std::string length = request.header("Content-Length");
      const size_t want = length.empty() ? 0 : std::stoul(length);
      while (request.body.size() < want) {
        const int n = recv(buf, sizeof buf);
        if (n <= 0) break;
        request.body.append(buf, static_cast<size_t>(n));
      }
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const ServedReply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) +
                      " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    if (reply.trickleMs > 0 && ssl == nullptr) {
      send(out);
      trickle(client, reply.body, reply.trickleMs);
      return;
    }
    out += reply.closeMidBody ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    send(out);
    if (ssl != nullptr) {
      if (!reply.closeMidBody) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
  }

  // A slow server: one byte, then a pause, until the body is sent, the client has gone
  // or the server stops.
  void trickle(int client, const std::string& body, int pauseMs) {
    for (const char c : body) {
      if (stop_ || ::send(client, &c, 1, MSG_NOSIGNAL) != 1) return;
      for (int waited = 0; waited < pauseMs && !stop_; waited += 10) ::usleep(10000);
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

// Makes a self-signed certificate for 127.0.0.1 with its key in `dir` ("cert.pem",
// "key.pem"). False when openssl cannot.
inline bool MakeTestCertificate(const QString& dir) {
  const QStringList arguments{"req",
                              "-x509",
                              "-newkey",
                              "rsa:2048",
                              "-nodes",
                              "-days",
                              "1",
                              "-subj",
                              "/CN=127.0.0.1",
                              "-addext",
                              "subjectAltName=IP:127.0.0.1",
                              "-keyout",
                              dir + "/key.pem",
                              "-out",
                              dir + "/cert.pem"};
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}
