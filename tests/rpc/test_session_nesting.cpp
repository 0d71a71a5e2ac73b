// A serving session whose handlers and callbacks fire events: the nested passes they run
// must not free, re-read or re-close a client that a pass further up the stack still holds.
// Events posted without waiting report their outcome when a later pass settles them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/param.h"
#include "session_support.h"

namespace {

constexpr const char* kScript =
    "interface T { methods: int Answer(void); events: void OnHangup(void); }";

// A serving session driven pass by pass from the test, with hooks for its handler and its
// close callback.
struct Server {
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  S_RPC_SESSION* s;
  std::function<int(S_RPC_SOCKET_CLIENT*)> onAnswer = [](S_RPC_SOCKET_CLIENT*) { return 1; };
  std::function<void(S_RPC_SOCKET_CLIENT*)> onClosed = [](S_RPC_SOCKET_CLIENT*) {};
  std::vector<int32_t> closedIds;

  Server() {
    libRPC_SetScript(format, kScript);
    s = libRPC_CreateSession(format);
    libRPC_SetUserData(s, this);
    libRPC_SetCallbacks(s, nullptr, [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT* c, void* u) {
      auto* self = static_cast<Server*>(u);
      self->closedIds.push_back(c->clientId);
      self->onClosed(c);
    });
    libRPC_SetMethodHandler(s, "Answer",
                            [](S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* c, const char*,
                               S_RPC_DATA* ret, S_RPC_PARAMS*, S_RPC_PARAMS*) {
                              const int result =
                                  static_cast<Server*>(libRPC_GetUserData(session))->onAnswer(c);
                              libRPC_Data_SetInt(ret, result);
                              return result;
                            });
    EXPECT_EQ(libRPC_StartService(s, 0, "127.0.0.1"), 1);
  }
  ~Server() {
    libRPC_ReleaseSession(s);
    libRPC_IFFormat_Release(format);
  }
  void pump(int passes = 20) {
    for (int i = 0; i < passes; ++i) libRPC_DispatchEvent(s, -1, 1);
  }
  int port() const { return libRPC_GetServicePort(s); }
  int clients() const { return libRPC_GetClientCount(s); }
  // Connects a raw client and returns its descriptor and its record on the server.
  int connect(S_RPC_SOCKET_CLIENT** record) {
    const int before = clients();
    const int fd = test_Connect(port());
    for (int i = 0; i < 200 && clients() == before; ++i) pump(1);
    *record = nullptr;
    for (S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(s, nullptr); c != nullptr;
         c = libRPC_NextClient(s, c)) {
      *record = c;  // the newest client has the highest slot here
    }
    return fd;
  }
};

void sendAnswerCall(int fd, uint32_t id) {
  int length = 0;
  test_SendAndFree(
      fd,
      libRPC_Message_PackMethod(RPC_MSG_CALL, "Answer", nullptr, nullptr, nullptr, id, 0, &length),
      length);
}

void sendHeaderOnly(int fd, char object, char type) {
  unsigned char h[RPC_HEADER_SIZE];
  libRPC_Message_PackHeader(h, object, type, 0, 0, 0);
  test_Send(fd, h, RPC_HEADER_SIZE);
}

// A raw client that acknowledges every event it is fired, in a thread of its own.
class AckingPeer {
 public:
  explicit AckingPeer(int fd) : fd_(fd) {
    thread_ = std::thread([this] {
      Bytes m;
      S_RPC_MESSAGE_HEADER h{};
      while (test_ReadUntil(fd_, RPC_OBJ_EVENT, &m, &h)) {
        unsigned char ack[RPC_HEADER_SIZE];
        libRPC_Message_PackHeader(ack, RPC_OBJ_EVENT, RPC_MSG_ACK, h.transactionId, 1, 0);
        test_Send(fd_, ack, RPC_HEADER_SIZE);
        ++events;
      }
    });
  }
  ~AckingPeer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::atomic<int> events{0};

 private:
  int fd_;
  std::thread thread_;
};

}  // namespace

TEST(ServingNesting, CallerLeavingWhileItsHandlerFiresIsClosedOnceAndFreedAfterThePass) {
  Server server;
  S_RPC_SOCKET_CLIENT* caller = nullptr;
  const int fd = server.connect(&caller);
  ASSERT_NE(caller, nullptr);
  const int32_t callerId = caller->clientId;
  int fired = 0;
  server.onAnswer = [&](S_RPC_SOCKET_CLIENT* c) {
    fired = libRPC_FireEvent(server.s, c, "OnHangup", nullptr);
    return 1;
  };
  sendAnswerCall(fd, 1);
  close(fd);  // gone before the handler's event reaches it
  server.pump();
  EXPECT_LT(fired, 0) << "the event cannot be acknowledged by a client that left";
  EXPECT_EQ(server.closedIds, std::vector<int32_t>{callerId});
  EXPECT_EQ(server.clients(), 0);
  EXPECT_EQ(libRPC_NextClient(server.s, nullptr), nullptr);

  // The entry was freed after the pass: a new client takes it and is served.
  S_RPC_SOCKET_CLIENT* next = nullptr;
  const int again = server.connect(&next);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->slot, caller->slot);
  server.onAnswer = [](S_RPC_SOCKET_CLIENT*) { return 5; };
  sendAnswerCall(again, 2);
  server.pump();
  Bytes reply;
  S_RPC_MESSAGE_HEADER h{};
  ASSERT_TRUE(test_ReadMessage(again, &reply, &h));
  EXPECT_EQ(h.result, 5);
  close(again);
}

TEST(ServingNesting, RequestServedByANestedPassIsNotWaitedForAgain) {
  LogCapture log;
  Server server;
  S_RPC_SOCKET_CLIENT* unused = nullptr;
  S_RPC_SOCKET_CLIENT* listener = nullptr;
  const int a = server.connect(&unused);
  const int b = server.connect(&unused);
  AckingPeer peer(server.connect(&listener));
  ASSERT_EQ(server.clients(), 3);
  // The first call served fires an event; the nested pass that waits for its
  // acknowledgement serves the other call, which the outer pass has in its ready list too.
  int calls = 0;
  server.onAnswer = [&](S_RPC_SOCKET_CLIENT*) {
    if (++calls == 1) {
      EXPECT_EQ(libRPC_FireEvent(server.s, listener, "OnHangup", nullptr), 1);
    }
    return 1;
  };
  sendAnswerCall(a, 7);
  sendAnswerCall(b, 8);
  test_Readable(b, 100);
  server.pump(5);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(peer.events, 1);
  for (const auto& [fd, id] : {std::pair{a, 7u}, std::pair{b, 8u}}) {
    Bytes reply;
    S_RPC_MESSAGE_HEADER h{};
    ASSERT_TRUE(test_ReadMessage(fd, &reply, &h)) << id;
    EXPECT_EQ(h.transactionId, id);
  }
  EXPECT_EQ(server.clients(), 3) << "a healthy client was dropped";
  EXPECT_FALSE(log.contains("(Header Packet)"));
  close(a);
  close(b);
}

TEST(ServingNesting, CloseCallbackFiringAnEventRunsOncePerClient) {
  Server server;
  S_RPC_SOCKET_CLIENT* leaving = nullptr;
  S_RPC_SOCKET_CLIENT* staying = nullptr;
  const int fd = server.connect(&leaving);
  AckingPeer peer(server.connect(&staying));
  const int32_t leavingId = leaving->clientId;
  int fired = 0;
  server.onClosed = [&](S_RPC_SOCKET_CLIENT* c) {
    if (c == staying) return;
    EXPECT_EQ(libRPC_FireEvent(server.s, c, "OnHangup", nullptr), RPC_ERR_DISCONNECTED)
        << "the client that is leaving cannot get events";
    fired = libRPC_FireEvent(server.s, staying, "OnHangup", nullptr);
  };
  close(fd);
  server.pump();
  EXPECT_EQ(server.closedIds, std::vector<int32_t>{leavingId});
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(peer.events, 1);
  EXPECT_EQ(server.clients(), 1);
}

// Runs `body` in a child process (so descriptor limits stay the test's own) and returns
// its exit status; 99 when it was killed, for example by the alarm against a spin.
template <typename Body>
int inChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(10);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(ServingNesting, OutOfDescriptorsDropsThePendingConnectionInsteadOfSpinning) {
  const int status = inChild([] {
    Server server;
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // Use up every descriptor the process may open.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 256;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
    std::vector<int> filler;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
    if (filler.size() < 2) return 8;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(server.port()));
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 3;
    // A failed accept counts as a wait; a spinning pass would never return (the alarm).
    if (libRPC_DispatchEvent(server.s, -1, 1) != RPC_DISPATCH_MAX_WAITS) return 4;
    if (server.clients() != 0) return 5;
    unsigned char byte;
    if (!test_Readable(client, 2000) || recv(client, &byte, 1, 0) != 0) return 6;
    // With a descriptor free again, the next client is served as usual.
    close(filler.back());
    close(filler[filler.size() - 2]);
    const int next = test_Connect(server.port());
    server.pump(5);
    return server.clients() == 1 && next >= 0 ? 0 : 7;
  });
  EXPECT_EQ(status, 0);
}

namespace {

// A raw client that reads events and acknowledges each with the result it is told.
struct PostTarget {
  int fd;
  S_RPC_SOCKET_CLIENT* record = nullptr;
  explicit PostTarget(Server& server) { fd = server.connect(&record); }
  ~PostTarget() { close(fd); }
  // Reads one event and acknowledges it; its transaction id, or 0 when none came.
  uint32_t ackNext(int32_t result) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    if (!test_ReadUntil(fd, RPC_OBJ_EVENT, &m, &h)) return 0;
    unsigned char ack[RPC_HEADER_SIZE];
    libRPC_Message_PackHeader(ack, RPC_OBJ_EVENT, RPC_MSG_ACK, h.transactionId, result, 0);
    test_Send(fd, ack, RPC_HEADER_SIZE);
    return h.transactionId;
  }
};

struct Outcome {
  S_RPC_SOCKET_CLIENT* client;
  int32_t result;
};

void recordOutcome(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT* client, int32_t result, void* context) {
  static_cast<std::vector<Outcome>*>(context)->push_back({client, result});
}

}  // namespace

TEST(PostedEvents, AreWrittenInOrderAndReportTheirAcknowledgements) {
  Server server;
  PostTarget slow(server), quick(server);
  std::vector<Outcome> slowOutcomes, quickOutcomes;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(
        libRPC_PostEvent(server.s, slow.record, "OnHangup", nullptr, recordOutcome, &slowOutcomes),
        1);
  }
  ASSERT_EQ(
      libRPC_PostEvent(server.s, quick.record, "OnHangup", nullptr, recordOutcome, &quickOutcomes),
      1);
  EXPECT_FALSE(test_Readable(quick.fd, 0)) << "posting writes nothing by itself";
  server.pump(5);
  // The quick client answers while the slow one has not: its outcome does not wait.
  ASSERT_NE(quick.ackNext(6), 0u);
  server.pump(5);
  ASSERT_EQ(quickOutcomes.size(), 1u);
  EXPECT_EQ(quickOutcomes[0].result, 6);
  EXPECT_EQ(quickOutcomes[0].client, quick.record);
  EXPECT_TRUE(slowOutcomes.empty());
  const uint32_t first = slow.ackNext(4);
  const uint32_t second = slow.ackNext(5);
  EXPECT_LT(first, second) << "written in the order posted";
  server.pump(5);
  ASSERT_EQ(slowOutcomes.size(), 2u);
  EXPECT_EQ(slowOutcomes[0].result, 4);
  EXPECT_EQ(slowOutcomes[1].result, 5);
  EXPECT_EQ(slow.record->eventCount, 2);
}

TEST(PostedEvents, ReportTheClientLeavingOrNeverAnswering) {
  Server server;
  FakeClock clock;
  libRPC_SetClock(server.s, FakeClock::read, &clock);
  std::vector<Outcome> outcomes;
  {
    PostTarget leaving(server);
    ASSERT_EQ(
        libRPC_PostEvent(server.s, leaving.record, "OnHangup", nullptr, recordOutcome, &outcomes),
        1);
    server.pump(3);
  }  // closed with its event unacknowledged
  server.pump(10);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, RPC_ERR_DISCONNECTED);
  EXPECT_EQ(outcomes[0].client, nullptr);

  outcomes.clear();
  PostTarget silent(server);
  ASSERT_EQ(
      libRPC_PostEvent(server.s, silent.record, "OnHangup", nullptr, recordOutcome, &outcomes), 1);
  server.pump(3);
  clock.advance(RPC_REQUEST_TIMEOUT_SECONDS + 1);
  // Heartbeats keep the client itself connected; only its event times out.
  sendHeaderOnly(silent.fd, RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT);
  server.pump(3);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].result, RPC_ERR_TIMEOUT);
  EXPECT_EQ(outcomes[0].client, silent.record);
  EXPECT_EQ(libRPC_PostEvent(server.s, silent.record, "OnNothing", nullptr, nullptr, nullptr),
            RPC_ERR_NO_EVENT);
}
