// The location-push service's reply: the input is sent as the raw HTTP reply of a
// loopback server to the suite's HTTP client posting as the push does. Whatever comes
// back, the body kept is within its bound and the lines the push logs of it ("CallMart
// Result : " + body, "CallMart Response : " + status line) are single lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "common/text_helpers.h"
#include "platform/http_client.h"

namespace {

constexpr qsizetype kMaxReplyBytes = 64 * 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckLogLine(const QString& line) {
  for (const QChar c : line) Check(c.category() != QChar::Other_Control);
}

// Answers every connection with the reply of the moment, then closes it.
class ReplyServer {
 public:
  ReplyServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      std::abort();
    port_ = ntohs(addr.sin_port);
    std::thread([this] { serve(); }).detach();  // lives as long as the process
  }

  int port() const { return port_; }
  void setReply(std::string reply) {
    std::lock_guard hold(lock_);
    reply_ = std::move(reply);
  }

 private:
  void serve() {
    for (;;) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      readRequest(client);
      std::string reply;
      {
        std::lock_guard hold(lock_);
        reply = reply_;
      }
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  // The request's head and body (by its Content-Length), or whatever came within a second.
  static void readRequest(int client) {
    std::string request;
    char buffer[4096];
    for (;;) {
      const size_t head = request.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t at = request.find("Content-Length: ");
        const size_t body =
            at == std::string::npos ? 0 : std::strtoul(&request[at + 16], nullptr, 10);
        if (request.size() >= head + 4 + body) return;
      }
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex lock_;
  std::string reply_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ReplyServer server;
  server.setReply(std::string(reinterpret_cast<const char*>(data), size));

  platform::HttpOptions options;
  options.connectTimeoutMs = 1000;
  options.readTimeoutMs = 1000;
  options.totalTimeoutMs = 3000;
  options.accept = "application/json";
  const QByteArray url =
      "http://127.0.0.1:" + QByteArray::number(server.port()) + "/customers/01012345678/location";
  const QList<QByteArray> headers{"Content-Type: application/json", "auth: key"};
  const platform::PostReply reply =
      platform::HttpPost(url, options, headers, QByteArray(227, ' '), kMaxReplyBytes);

  Check(reply.body.size() <= kMaxReplyBytes);
  if (!reply.error.isEmpty()) {
    Check(reply.status == 0 && reply.body.isEmpty());
    return 0;
  }
  CheckLogLine(QStringLiteral("CallMart Result : ") + agentdesk::EscapedBytes(reply.body));
  CheckLogLine(QStringLiteral("CallMart Response : ") + agentdesk::EscapedBytes(reply.statusLine));
  return 0;
}
