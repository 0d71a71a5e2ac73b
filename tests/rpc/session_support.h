// Support for session tests: a controllable clock, a raw TCP peer that speaks bytes
// directly (to misbehave on purpose), and a serving session driven by its own thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rpc/message.h"
#include "rpc/script.h"
#include "rpc/session.h"

// Time that moves only when told to, or by `step` seconds at every reading.
struct FakeClock {
  std::atomic<int64_t> now{1'700'000'000};
  std::atomic<int64_t> step{0};
  static int64_t read(void* self) {
    auto* c = static_cast<FakeClock*>(self);
    return c->now.fetch_add(c->step.load());
  }
  void advance(int64_t seconds) { now += seconds; }
};

using Bytes = std::vector<unsigned char>;

// Plain blocking socket helpers with a time limit, for peers written in the test.
inline int test_Listen(int* port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(*port));
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0) {
    close(s);
    return -1;
  }
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return s;
}

inline int test_Connect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// A port that nothing listens on right now.
inline int test_FreePort() {
  int port = 0;
  const int s = test_Listen(&port);
  close(s);
  return port;
}

inline bool test_Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1;
}

// Reads exactly n bytes within timeoutMs overall; false on close, error or time-out.
inline bool test_ReadExact(int fd, void* buffer, size_t n, int timeoutMs = 3000) {
  auto* p = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < n) {
    if (!test_Readable(fd, timeoutMs)) return false;
    const ssize_t r = recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// Reads one message: header and body.
inline bool test_ReadMessage(int fd, Bytes* message, S_RPC_MESSAGE_HEADER* header) {
  message->resize(RPC_HEADER_SIZE);
  if (!test_ReadExact(fd, message->data(), RPC_HEADER_SIZE)) return false;
  libRPC_Message_UnpackHeader(header, message->data(), RPC_HEADER_SIZE);
  message->resize(RPC_HEADER_SIZE + header->bodyLength);
  return header->bodyLength == 0 ||
         test_ReadExact(fd, message->data() + RPC_HEADER_SIZE, header->bodyLength);
}

// Reads messages until one of `objectType` arrives (it is left in `message` and
// `header`); false when the connection ends first.
inline bool test_ReadUntil(int fd, char objectType, Bytes* message, S_RPC_MESSAGE_HEADER* header) {
  while (test_ReadMessage(fd, message, header)) {
    if (header->objectType == objectType) return true;
  }
  return false;
}

inline void test_Send(int fd, const unsigned char* bytes, int length) {
  send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL);
}

// `length` is read after the packing call that fills it.
inline void test_SendAndFree(int fd, unsigned char* bytes, const int& length) {
  test_Send(fd, bytes, length);
  libRPC_Message_FreeBuffer(bytes);
}

// An M/R answer with an int return value and no out parameters.
inline void test_SendReturn(int fd, const char* method, uint32_t transactionId, int result) {
  S_RPC_DATA ret{};
  libRPC_Data_SetInt(&ret, result);
  int length = 0;
  test_SendAndFree(fd,
                   libRPC_Message_PackMethod(RPC_MSG_RESPONSE, method, &ret, nullptr, nullptr,
                                             transactionId, result, &length),
                   length);
}

// A raw peer in a thread of its own: listens, accepts one connection, then runs `script`.
class RawServer {
 public:
  explicit RawServer(std::function<void(int fd)> script) {
    listen_ = test_Listen(&port_);
    thread_ = std::thread([this, script = std::move(script)] {
      if (!test_Readable(listen_, 5000)) return;
      fd_ = accept(listen_, nullptr, nullptr);
      script(fd_);
    });
  }
  ~RawServer() {
    finish();
    if (fd_ >= 0) close(fd_);
    close(listen_);
  }
  int port() const { return port_; }
  // Waits for the script to end, so that what it recorded can be read.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  int listen_ = -1;
  int port_ = 0;
  int fd_ = -1;
  std::thread thread_;
};

// Runs passes of `session` until `done` holds or about ten seconds have passed.
template <typename Done>
bool test_PumpUntil(S_RPC_SESSION* session, Done done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    libRPC_DispatchEvent(session, -1, -1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// A serving session driven by its own thread until destroyed.
class ServerThread {
 public:
  ServerThread(const S_RPC_IF_FORMAT* format, std::function<void(S_RPC_SESSION*)> setup,
               int port = 0) {
    session_ = libRPC_CreateSession(format);
    setup(session_);
    started_ = libRPC_StartService(session_, port, "127.0.0.1");
    thread_ = std::thread([this] {
      while (!stop_) {
        libRPC_DispatchEvent(session_, -1, 1);
        std::vector<std::function<void()>> tasks;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
      }
    });
  }
  // Runs `fn` on the serving thread between two passes and returns its result.
  template <typename Fn>
  auto run(Fn fn) -> decltype(fn(nullptr)) {
    auto task = std::make_shared<std::packaged_task<decltype(fn(nullptr))()>>(
        [this, fn] { return fn(session_); });
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back([task] { (*task)(); });
    }
    return result.get();
  }
  // Waits (about ten seconds at most) until the serving thread has taken a connection: a
  // client's connect returns once the kernel has queued it, before the server accepts.
  bool awaitClient() {
    for (int i = 0; i < 10000; ++i) {
      if (run([](S_RPC_SESSION* s) { return libRPC_NextClient(s, nullptr) != nullptr; })) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  ~ServerThread() {
    stop_ = true;
    thread_.join();
    libRPC_ReleaseSession(session_);
  }
  int port() const { return libRPC_GetServicePort(session_); }
  int started() const { return started_; }
  S_RPC_SESSION* session() const { return session_; }

 private:
  S_RPC_SESSION* session_;
  int started_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::thread thread_;
};
