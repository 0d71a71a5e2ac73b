// lcs_ping: the local command server's ping round trip as the customer-management
// programs feel it. 50 programs connected at once each send a ping frame, wait for the
// reply and send the next, 9000 frames in all; the server logs every frame to the daily
// log and hands its lines to the user-interface thread as in the desktop. Beside it, in
// the same run, a raw TCP echo server with the same thread per connection answers the
// same 77 bytes with the same 79: its p50 is the floor the ratio is read against. The
// two take turns in three rounds of 3000 frames each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../bench_report.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/local_command_server.h"
#include "agentdesk/data/agent_session.h"
#include "common/log_file.h"
#include "ring_server.h"

using bench::percentile;
using bench::SteadyClock;

namespace {

constexpr int kClients = 50;
constexpr int kFrames = 9000;
constexpr int kRounds = 3;  // echo and server take turns, so that both see the same machine
constexpr int kWarmUpEach = 10;
constexpr int kFrameBytes = 77;
constexpr int kReplyBytes = 79;

QByteArray pingFrame() {
  return "#9000A001" + QByteArray(20, ' ') + "00" + QByteArray(45, ' ') + "$";
}

bool readExactly(int fd, char* into, int n) {
  int got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, into + got, static_cast<size_t>(n - got), 0);
    if (r <= 0) return false;
    got += static_cast<int>(r);
  }
  return true;
}

bool writeAll(int fd, const char* bytes, int n) {
  int sent = 0;
  while (sent < n) {
    const ssize_t r = ::send(fd, bytes + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
    if (r <= 0) return false;
    sent += static_cast<int>(r);
  }
  return true;
}

int connectTo(quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) std::abort();
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// The floor: a thread per connection that reads 77 bytes and writes them back with CR LF.
class EchoServer {
 public:
  EchoServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listenFd_, SOMAXCONN) != 0) {
      std::abort();
    }
    socklen_t length = sizeof at;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;  // the listener was shut down
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> hold(lock_);
        fds_.push_back(fd);
        threads_.emplace_back([fd] {
          char buffer[kReplyBytes];
          while (readExactly(fd, buffer, kFrameBytes)) {
            buffer[kFrameBytes] = '\r';
            buffer[kFrameBytes + 1] = '\n';
            if (!writeAll(fd, buffer, kReplyBytes)) break;
          }
        });
      }
    });
  }
  ~EchoServer() {
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listenFd_);
    for (const int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : threads_) t.join();
    for (const int fd : fds_) ::close(fd);
  }
  quint16 port() const { return port_; }

 private:
  int listenFd_ = -1;
  quint16 port_ = 0;
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
};

// 50 clients at once, each a ping and its reply at a time, `frames` in all; the round
// trips in µs are added to `into`, the pings without their reply (the frame back with
// CR LF) are counted in `failed`. A client whose connection failed stops there, and the
// pings it did not send count as failed too.
void pingRoundTrips(quint16 port, int frames, std::vector<double>& into,
                    std::atomic<long>& failed) {
  const QByteArray frame = pingFrame();
  const QByteArray expected = frame + "\r\n";
  std::vector<std::vector<double>> each(kClients);
  std::atomic<int> ready{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const int fd = connectTo(port);
      char reply[kReplyBytes];
      const int rounds = frames / kClients;
      auto ping = [&] {
        return writeAll(fd, frame.constData(), kFrameBytes) &&
               readExactly(fd, reply, kReplyBytes) &&
               QByteArray::fromRawData(reply, kReplyBytes) == expected;
      };
      bool up = true;
      for (int i = 0; i < kWarmUpEach && up; ++i) up = ping();
      ++ready;
      while (ready < kClients) std::this_thread::yield();
      each[static_cast<size_t>(c)].reserve(static_cast<size_t>(rounds));
      for (int i = 0; i < rounds; ++i) {
        if (!up) {
          failed += rounds - i;
          break;
        }
        const auto t0 = SteadyClock::now();
        up = ping();
        if (!up) continue;
        each[static_cast<size_t>(c)].push_back(
            std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
      }
      ::close(fd);
    });
  }
  for (auto& t : clients) t.join();
  for (const auto& v : each) into.insert(into.end(), v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  QDir(home.path()).mkdir(QStringLiteral("log"));
  agentdesk::SetProgramHome(home.path());

  agentdesk::CrmCompanyTable companies;
  companies.add({QStringLiteral("A001"), QStringLiteral("테스트"), 0, QStringLiteral("미연결")});
  agentdesk::MessageBridge bridge;
  agentdesk::crm::LocalCommandServer server(companies, bridge, [] { return 3; });
  // The window's part: lines and status changes arrive on this thread's event loop.
  long delivered = 0;
  QObject::connect(&server, &agentdesk::crm::LocalCommandServer::logLine, &app,
                   [&](const QString&) { ++delivered; });
  QObject::connect(&server, &agentdesk::crm::LocalCommandServer::pingStatus, &app,
                   [&](const QString&, const QString&) { ++delivered; });
  if (!server.listen(QStringLiteral("127.0.0.1"), 0)) return 1;

  std::vector<double> echoUs, serverUs;
  std::atomic<long> echoFailed{0}, serverFailed{0};
  std::thread driver([&] {
    EchoServer echo;
    for (int round = 0; round < kRounds; ++round) {
      pingRoundTrips(echo.port(), kFrames / kRounds, echoUs, echoFailed);
      pingRoundTrips(server.port(), kFrames / kRounds, serverUs, serverFailed);
    }
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  driver.join();
  server.stop();

  const double p50 = percentile(serverUs, 0.5);
  const double p99 = percentile(serverUs, 0.99);
  const double echoP50 = percentile(echoUs, 0.5);
  std::fprintf(stderr, "lcs_ping: echo p50 %.1f us, p99 %.1f us; %ld lines delivered\n", echoP50,
               percentile(echoUs, 0.99), delivered);
  const bool measured = !serverUs.empty() && !echoUs.empty();
  std::printf(
      "BENCH lcs_ping clients=%d frames=%d failed=%ld echo_failed=%ld p50_us=%s p99_us=%s "
      "ratio_p50=%s result=%s\n",
      kClients, kFrames, serverFailed.load(), echoFailed.load(),
      bench_Figure(!serverUs.empty(), p50, "%.1f").c_str(),
      bench_Figure(!serverUs.empty(), p99, "%.1f").c_str(),
      bench_Figure(measured, p50 / echoP50, "%.2f").c_str(),
      bench_Result(serverFailed.load() + echoFailed.load()));
  return 0;
}
