// RPC sessions over loopback: round-trip latency against a raw TCP ping-pong of the same
// bytes, calls from 1024 clients into one serving session (against a raw poll server),
// and events fired to 1024 clients. Servers run in a child process so their CPU time
// and memory are measured apart from the clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "rpc/log.h"
#include "rpc/message.h"
#include "rpc/param.h"
#include "rpc/script.h"
#include "rpc/session.h"
#include "rpc/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kScript =
    "interface B { methods: int Ping(IN int v, OUT int r); events: void OnTick(IN int n); }";

int pingHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  int status = 0;
  const int v = libRPC_GetParamInt(in, "v", &status);
  libRPC_SetParamInt(out, "r", v + 1);
  libRPC_Data_SetInt(ret, v + 1);
  return 1;
}

S_RPC_IF_FORMAT* format() {
  static S_RPC_IF_FORMAT* f = [] {
    S_RPC_IF_FORMAT* made = libRPC_IFFormat_Create();
    libRPC_SetScript(made, kScript);
    return made;
  }();
  return f;
}

struct Child {
  pid_t pid = -1;
  int port = 0;
  int control = -1;  // write end: closing it tells the child to stop
};

// Starts `serve(listenPort, stopFd)` in a child; the child writes its port to a pipe.
template <typename Serve>
Child startChild(Serve serve) {
  int portPipe[2], stopPipe[2];
  if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) std::abort();
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    close(portPipe[0]);
    close(stopPipe[1]);
    serve(portPipe[1], stopPipe[0]);
    _exit(0);
  }
  close(portPipe[1]);
  close(stopPipe[0]);
  if (read(portPipe[0], &c.port, sizeof c.port) != sizeof c.port) std::abort();
  close(portPipe[0]);
  c.control = stopPipe[1];
  return c;
}

struct ChildUsage {
  double cpuSeconds = 0;
  double maxRssMb = 0;
};

ChildUsage stopChild(Child& c) {
  close(c.control);
  int status = 0;
  rusage usage{};
  wait4(c.pid, &status, 0, &usage);
  return {static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

bool stopRequested(int stopFd) {
  pollfd p{stopFd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// The serving session: answers Ping until told to stop.
void serveRpc(int portFd, int stopFd) {
  S_RPC_SESSION* s = libRPC_CreateSession(format());
  libRPC_SetMethodHandler(s, "Ping", pingHandler);
  libRPC_StartService(s, 0, "127.0.0.1");
  const int port = libRPC_GetServicePort(s);
  if (write(portFd, &port, sizeof port) != sizeof port) _exit(1);
  while (!stopRequested(stopFd)) libRPC_DispatchEvent(s, -1, 1);
  libRPC_ReleaseSession(s);
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

bool readAll(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A raw server with one epoll thread: reads `request` bytes, answers `reply` bytes. It
// looks for the stop request as the serving session's loop does: after a wait of 1 ms in
// which nothing arrived (libRPC_DispatchEvent(s, -1, 1) returns at its first idle wait),
// not once per request. With `goFd` it starts serving only once a byte arrives there.
void serveRaw(int portFd, int stopFd, int request, int reply, int goFd = -1) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, SOMAXCONN);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  if (write(portFd, &port, sizeof port) != sizeof port) _exit(1);
  char go = 0;
  if (goFd >= 0 && read(goFd, &go, 1) != 1) _exit(1);
  const int ep = epoll_create1(0);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &e);
  std::vector<unsigned char> in(static_cast<size_t>(request)), out(static_cast<size_t>(reply), 1);
  std::vector<epoll_event> ready(1100);
  while (!stopRequested(stopFd)) {
    int n = 0;
    while ((n = epoll_wait(ep, ready.data(), static_cast<int>(ready.size()), 1)) > 0) {
      for (int i = 0; i < n; ++i) {
        const int fd = ready[static_cast<size_t>(i)].data.fd;
        if (fd == listener) {
          const int c = accept(listener, nullptr, nullptr);
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          e.data.fd = c;
          epoll_ctl(ep, EPOLL_CTL_ADD, c, &e);
        } else if (readAll(fd, in.data(), in.size())) {
          send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        } else {
          epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
          close(fd);
        }
      }
    }
  }
}

// The p-th percentile of `v`; call only with samples (bench_Figure prints "none" without).
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Bytes of one Ping call and its answer.
void pingSizes(int* request, int* reply) {
  S_RPC_PARAMS in{}, out{};
  libRPC_SetParamInt(&in, "v", 1);
  libRPC_SetParamInt(&out, "r", 2);
  S_RPC_DATA ret{};
  libRPC_Data_SetInt(&ret, 2);
  libRPC_Message_FreeBuffer(
      libRPC_Message_PackMethod(RPC_MSG_CALL, "Ping", nullptr, &in, nullptr, 1, 0, request));
  libRPC_Message_FreeBuffer(
      libRPC_Message_PackMethod(RPC_MSG_RESPONSE, "Ping", &ret, nullptr, &out, 1, 1, reply));
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
}

int call(S_RPC_SESSION* s, int v) {
  S_RPC_PARAMS in{}, out{};
  S_RPC_DATA ret{};
  libRPC_SetParamInt(&in, "v", v);
  const int rc = libRPC_CallMethod(s, "Ping", &ret, &in, &out);
  int status = 0;
  const int r = libRPC_GetParamInt(&out, "r", &status);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
  return rc == 1 && r == v + 1 ? 1 : 0;
}

// One request and its reply over a raw connection: 1 when the whole reply came.
int rawPing(int fd, const std::vector<unsigned char>& out, std::vector<unsigned char>& in) {
  return send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size()) &&
                 readAll(fd, in.data(), in.size())
             ? 1
             : 0;
}

// Times `kCalls` round trips of `roundTrip` after 200 unmeasured ones; only calls that
// succeeded are timed, the others are counted in `failed`.
template <typename RoundTrip>
std::vector<double> timeRoundTrips(int calls, RoundTrip roundTrip, long* failed) {
  std::vector<double> us;
  for (int i = 0; i < calls + 200; ++i) {
    const auto t0 = Clock::now();
    const int ok = roundTrip(i);
    const double took = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (ok != 1) {
      ++*failed;
    } else if (i >= 200) {
      us.push_back(took);
    }
  }
  return us;
}

void benchRoundTrip() {
  constexpr int kCalls = 4000;
  int request = 0, reply = 0;
  pingSizes(&request, &reply);

  Child rpc = startChild(serveRpc);
  S_RPC_SESSION* s = libRPC_CreateSession(format());
  const bool connected = libRPC_RemoteConnect(s, "127.0.0.1", rpc.port) == 1;
  long failed = 0;
  std::vector<double> rpcUs = timeRoundTrips(
      kCalls, [&](int i) { return connected ? call(s, i) : 0; }, &failed);
  libRPC_ReleaseSession(s);
  stopChild(rpc);

  Child raw = startChild([&](int portFd, int stopFd) { serveRaw(portFd, stopFd, request, reply); });
  const int fd = connectTo(raw.port);
  std::vector<unsigned char> out(static_cast<size_t>(request), 1), in(static_cast<size_t>(reply));
  long rawFailed = 0;
  std::vector<double> rawUs = timeRoundTrips(
      kCalls, [&](int) { return rawPing(fd, out, in); }, &rawFailed);
  close(fd);
  stopChild(raw);

  const bool measured = !rpcUs.empty() && !rawUs.empty();
  const double p50 = percentile(rpcUs, 0.5), p99 = percentile(rpcUs, 0.99);
  const double rawP50 = percentile(rawUs, 0.5), rawP99 = percentile(rawUs, 0.99);
  std::printf(
      "BENCH rpc_roundtrip calls=%d connected=%d failed=%ld raw_failed=%ld p50_us=%s p99_us=%s "
      "raw_p50_us=%s raw_p99_us=%s ratio_p50=%s result=%s\n",
      kCalls, connected ? 1 : 0, failed, rawFailed,
      bench_Figure(!rpcUs.empty(), p50, "%.1f").c_str(),
      bench_Figure(!rpcUs.empty(), p99, "%.1f").c_str(),
      bench_Figure(!rawUs.empty(), rawP50, "%.1f").c_str(),
      bench_Figure(!rawUs.empty(), rawP99, "%.1f").c_str(),
      bench_Figure(measured, p50 / rawP50, "%.2f").c_str(), bench_Result(failed + rawFailed));
}

constexpr int kClients = 1024;
constexpr int kCallsEach = 100;
constexpr int kThreads = 8;

void benchFanIn() {
  int request = 0, reply = 0;
  pingSizes(&request, &reply);

  // Both servers are forked now, before the clients fill this process's memory, so that
  // each starts from the same small copy of it and their memory figures compare; the raw
  // one waits, without using the CPU, until its turn.
  int go[2];
  if (pipe(go) != 0) std::abort();
  Child rpc = startChild(serveRpc);
  Child raw = startChild([&](int portFd, int stopFd) {
    close(go[1]);
    close(rpc.control);  // the RPC server stops when this process's copy is closed too
    serveRaw(portFd, stopFd, request, reply, go[0]);
  });
  close(go[0]);
  std::vector<S_RPC_SESSION*> sessions;
  int unconnected = 0;
  for (int i = 0; i < kClients; ++i) {
    sessions.push_back(libRPC_CreateSession(format()));
    if (libRPC_RemoteConnect(sessions.back(), "127.0.0.1", rpc.port) != 1) ++unconnected;
  }
  std::atomic<long> ok{0};
  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kCallsEach; ++round) {
        for (int i = t; i < kClients; i += kThreads)
          ok += call(sessions[static_cast<size_t>(i)], round);
      }
    });
  }
  for (auto& th : threads) th.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  for (S_RPC_SESSION* s : sessions) libRPC_ReleaseSession(s);
  const ChildUsage usage = stopChild(rpc);

  // The same pattern against the raw poll server.
  if (write(go[1], "g", 1) != 1) std::abort();
  close(go[1]);
  std::vector<int> fds;
  for (int i = 0; i < kClients; ++i) fds.push_back(connectTo(raw.port));
  std::atomic<long> rawOk{0};
  const auto r0 = Clock::now();
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<unsigned char> out(static_cast<size_t>(request), 1),
          in(static_cast<size_t>(reply));
      for (int round = 0; round < kCallsEach; ++round) {
        for (int i = t; i < kClients; i += kThreads)
          rawOk += rawPing(fds[static_cast<size_t>(i)], out, in);
      }
    });
  }
  for (auto& th : threads) th.join();
  const double rawSeconds = std::chrono::duration<double>(Clock::now() - r0).count();
  for (int fd : fds) close(fd);
  const ChildUsage rawUsage = stopChild(raw);

  const long total = static_cast<long>(kClients) * kCallsEach;
  const long lost = total - ok.load(), rawLost = total - rawOk.load();
  std::printf(
      "BENCH rpc_fanin clients=%d unconnected=%d calls=%ld lost=%ld raw_lost=%ld "
      "calls_per_s=%.0f raw_calls_per_s=%.0f server_cpu_s=%.2f server_rss_mb=%.1f "
      "raw_server_cpu_s=%.2f raw_server_rss_mb=%.1f result=%s\n",
      kClients, unconnected, total, lost, rawLost, static_cast<double>(ok.load()) / seconds,
      static_cast<double>(rawOk.load()) / rawSeconds, usage.cpuSeconds, usage.maxRssMb,
      rawUsage.cpuSeconds, rawUsage.maxRssMb, bench_Result(lost + rawLost));
}

void benchEventFanout() {
  // The server fires OnTick to every client once it has all of them, then reports.
  int resultPipe[2];
  if (pipe(resultPipe) != 0) std::abort();
  Child server = startChild([&](int portFd, int stopFd) {
    S_RPC_SESSION* s = libRPC_CreateSession(format());
    libRPC_StartService(s, 0, "127.0.0.1");
    const int port = libRPC_GetServicePort(s);
    if (write(portFd, &port, sizeof port) != sizeof port) _exit(1);
    while (libRPC_GetClientCount(s) < kClients && !stopRequested(stopFd))
      libRPC_DispatchEvent(s, -1, 1);
    S_RPC_PARAMS params{};
    libRPC_SetParamInt(&params, "n", 1);
    double acked = 0;
    const auto t0 = Clock::now();
    for (S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(s, nullptr); c != nullptr;
         c = libRPC_NextClient(s, c)) {
      if (libRPC_FireEvent(s, c, "OnTick", &params) == 1) ++acked;
    }
    const double result[2] = {acked,
                              acked / std::chrono::duration<double>(Clock::now() - t0).count()};
    if (write(resultPipe[1], result, sizeof result) != sizeof result) _exit(1);
    libRPC_Params_Release(&params);
    while (!stopRequested(stopFd)) libRPC_DispatchEvent(s, -1, 1);
    libRPC_ReleaseSession(s);
  });
  close(resultPipe[1]);
  static std::atomic<int> ticks{0};
  std::vector<S_RPC_SESSION*> sessions;
  int unconnected = 0;
  for (int i = 0; i < kClients; ++i) {
    sessions.push_back(libRPC_CreateSession(format()));
    libRPC_SetEventHandler(sessions.back(), "OnTick",
                           [](S_RPC_SESSION*, const char*, S_RPC_PARAMS*) {
                             ++ticks;
                             return 1;
                           });
    if (libRPC_RemoteConnect(sessions.back(), "127.0.0.1", server.port) != 1) ++unconnected;
  }
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread waits on its sessions' sockets and runs a pass for the ready ones, as a
    // host of many sessions would.
    threads.emplace_back([&, t] {
      std::vector<pollfd> fds;
      std::vector<S_RPC_SESSION*> mine;
      for (int i = t; i < kClients; i += kThreads) {
        mine.push_back(sessions[static_cast<size_t>(i)]);
        fds.push_back({libRPC_GetSocketDescriptor(mine.back()), POLLIN, 0});
      }
      while (!done) {
        if (poll(fds.data(), fds.size(), 1) <= 0) continue;
        for (size_t k = 0; k < fds.size(); ++k) {
          if (fds[k].revents != 0) libRPC_DispatchEvent(mine[k], -1, -1);
        }
      }
    });
  }
  // The server's count of acknowledged events and their rate; none when it ended early.
  double result[2] = {0, 0};
  const bool reported = read(resultPipe[0], result, sizeof result) == sizeof result;
  done = true;
  for (auto& th : threads) th.join();
  for (S_RPC_SESSION* s : sessions) libRPC_ReleaseSession(s);
  stopChild(server);
  const long failed = kClients - static_cast<long>(result[0]);  // fired and not acknowledged
  const long lost = kClients - ticks.load();                    // not handled by a client
  std::printf(
      "BENCH rpc_event_fanout clients=%d unconnected=%d delivered=%d failed=%ld lost=%ld "
      "events_per_s=%s result=%s\n",
      kClients, unconnected, ticks.load(), failed, lost, bench_Figure(reported, result[1]).c_str(),
      bench_Result(failed + lost));
}

}  // namespace

int main(int argc, char** argv) {
  // An argument names one benchmark to run: roundtrip, fanin or fanout.
  auto wanted = [&](const char* name) { return argc < 2 || std::strcmp(argv[1], name) == 0; };
  signal(SIGPIPE, SIG_IGN);
  liblog_SetFlags(LIBLOG_ERROR);  // no output: the failure paths are not what is measured
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  if (wanted("roundtrip")) benchRoundTrip();
  if (wanted("fanin")) benchFanIn();
  if (wanted("fanout")) benchEventFanout();
  return 0;
}
