// The serving session against raw clients, driven pass by pass from the test.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/param.h"
#include "session_support.h"

namespace {

// Each instance starts its own serving session on a free loopback port, with time read from a fake
// clock so idle timeouts can be stepped through by hand. It counts calls to the close callback.
struct Server {
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  // Declared before `s`, so the clock exists before the constructor installs it. The destructor
  // body releases the session before any member is destroyed, so the clock outlives every read the
  // session makes of it.
  FakeClock clock;
  S_RPC_SESSION* s;
  int closedCount = 0;
  Server() {
    libRPC_SetScript(format,
                     "interface T { methods: int Answer(void); events: void OnHangup(void); }");
    s = libRPC_CreateSession(format);
    libRPC_SetClock(s, FakeClock::read, &clock);
    // The callbacks are captureless lambdas, so the close callback reaches `closedCount` only
    // through this user-data pointer, which arrives as its `void*` argument.
    libRPC_SetUserData(s, this);
    libRPC_SetCallbacks(s, nullptr, [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, void* u) {
      ++static_cast<Server*>(u)->closedCount;
    });
    // Port 0 lets the system choose a free port; the tests read it back with
    // libRPC_GetServicePort.
    EXPECT_EQ(libRPC_StartService(s, 0, "127.0.0.1"), 1);
  }
  ~Server() {
    libRPC_ReleaseSession(s);
    libRPC_IFFormat_Release(format);
  }
  // Accepting a connection and reading its first message can take separate passes, so tests pump a
  // batch of passes before they check anything.
  void pump(int passes = 20) {
    for (int i = 0; i < passes; ++i) libRPC_DispatchEvent(s, -1, 1);
  }
  int clients() const { return libRPC_GetClientCount(s); }
};

// True when the peer closed `fd` (end of stream seen within the time).
bool closedByPeer(int fd) {
  unsigned char byte;
  // recv returns 0 only at end of stream. Pending data gives a positive count and an empty but
  // open socket gives -1 under MSG_DONTWAIT, so both count as not closed.
  return test_Readable(fd, 2000) && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

void sendHeader(int fd, char object, char type, uint32_t id) {
  // The header is packed into 24 bytes, the header size this file assumes; transaction id and the
  // other fields are passed as given.
  unsigned char h[24];
  libRPC_Message_PackHeader(h, object, type, id, 0, 0);
  test_Send(fd, h, 24);
}

}  // namespace

TEST(ServerSession, The1025thClientIsAcceptedAndClosed) {
  // Under the usual soft limit of 1024 descriptors: starting the service raises it.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit stock = saved;
  // The soft limit is lowered to at most 1024, so RPC_MAX_CLIENTS connections fit only if starting
  // the service raises it. The saved limits are restored at the end.
  stock.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stock), 0);
  LogCapture log;
  Server server;
  std::vector<int> fds;
  for (int i = 0; i < RPC_MAX_CLIENTS; ++i) {
    fds.push_back(test_Connect(libRPC_GetServicePort(server.s)));
    ASSERT_GE(fds.back(), 0);
    // Pumping after every 64 connects lets the server accept while the test is still connecting,
    // instead of leaving every connection queued at once.
    if (i % 64 == 63) server.pump(80);
  }
  server.pump(200);
  ASSERT_EQ(server.clients(), RPC_MAX_CLIENTS);
  // The extra connect succeeds at the TCP level. The server then accepts it and closes it, which
  // closedByPeer detects as end of stream.
  const int extra = test_Connect(libRPC_GetServicePort(server.s));
  server.pump(5);
  EXPECT_TRUE(closedByPeer(extra));
  EXPECT_EQ(server.clients(), RPC_MAX_CLIENTS);
  EXPECT_TRUE(
      log.contains("libRPC_DispatchEvent_ForServer::Max number of client acception reached, "
                   "cannot accept more ! : IP=[127.0.0.1]"));
  // Every entry got its own id, handed out from 1.
  std::vector<bool> seen(RPC_MAX_CLIENTS + 1, false);
  // With exactly RPC_MAX_CLIENTS entries, each id in 1..RPC_MAX_CLIENTS and none seen twice means
  // the ids are exactly that range.
  for (S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(server.s, nullptr); c != nullptr;
       c = libRPC_NextClient(server.s, c)) {
    ASSERT_GE(c->clientId, 1);
    ASSERT_LE(c->clientId, RPC_MAX_CLIENTS);
    EXPECT_FALSE(seen[static_cast<size_t>(c->clientId)]);
    seen[static_cast<size_t>(c->clientId)] = true;
  }
  close(extra);
  for (int fd : fds) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(ServerSession, SilentClientsAreDroppedHeartbeatsKeepThemWithoutAnswer) {
  LogCapture log;
  Server server;
  const int silent = test_Connect(libRPC_GetServicePort(server.s));
  const int beating = test_Connect(libRPC_GetServicePort(server.s));
  server.pump();
  ASSERT_EQ(server.clients(), 2);

  server.clock.advance(100);
  sendHeader(beating, RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT, 0);
  server.pump();
  EXPECT_FALSE(test_Readable(beating, 50)) << "a heartbeat gets no answer";
  // Worked through: the heartbeat came at t=100 and now t=179. The silent client has been idle 179
  // s and must still be connected.
  server.clock.advance(79);  // silent: 179 s, not more
  server.pump();
  EXPECT_EQ(server.clients(), 2);
  server.clock.advance(1);  // silent: 180 s; beating: 80 s
  server.pump();
  EXPECT_EQ(server.clients(), 1);
  EXPECT_TRUE(closedByPeer(silent));
  EXPECT_EQ(server.closedCount, 1);
  EXPECT_TRUE(
      log.contains("libRPC_DispatchEvent_ForServer::Client timeout disconnect : IP=[127.0.0.1]"));
  close(silent);
  close(beating);
}

TEST(ServerSession, UnknownMessageTypeDisconnectsOnlyThatClient) {
  Server server;
  const int bad = test_Connect(libRPC_GetServicePort(server.s));
  const int good = test_Connect(libRPC_GetServicePort(server.s));
  server.pump();
  // 'Z' and 'Q' are not a known object or message type; only this client may be dropped for it.
  sendHeader(bad, 'Z', 'Q', 1);
  server.pump();
  EXPECT_TRUE(closedByPeer(bad));
  EXPECT_EQ(server.clients(), 1);

  int length = 0;
  test_SendAndFree(
      good,
      libRPC_Message_PackMethod(RPC_MSG_CALL, "Answer", nullptr, nullptr, nullptr, 4, 0, &length),
      length);
  server.pump();
  Bytes reply;
  S_RPC_MESSAGE_HEADER h{};
  ASSERT_TRUE(test_ReadMessage(good, &reply, &h));
  EXPECT_EQ(h.messageType, RPC_MSG_RESPONSE);
  EXPECT_EQ(h.transactionId, 4u);
  // This Server installs no method handler, so the well-formed call is answered with
  // RPC_ERR_NO_HANDLER, not dropped.
  EXPECT_EQ(h.result, RPC_ERR_NO_HANDLER);
  close(bad);
  close(good);
}

TEST(ServerSession, FireEventToGoneClientFails) {
  LogCapture log;
  Server server;
  const int fd = test_Connect(libRPC_GetServicePort(server.s));
  server.pump();
  S_RPC_SOCKET_CLIENT* client = libRPC_NextClient(server.s, nullptr);
  ASSERT_NE(client, nullptr);
  // The record is copied before the client leaves, because the session may free or reuse the
  // entry. The copy stands in for a handle the application kept.
  const S_RPC_SOCKET_CLIENT before = *client;
  close(fd);
  server.pump();
  EXPECT_EQ(server.clients(), 0);
  S_RPC_SOCKET_CLIENT gone = before;  // what the serving program remembered
  EXPECT_EQ(libRPC_FireEvent(server.s, &gone, "OnHangup", nullptr), RPC_ERR_DISCONNECTED);
  // The same stale record still gets RPC_ERR_NO_EVENT for an unknown event name, a result distinct
  // from the disconnect.
  EXPECT_EQ(libRPC_FireEvent(server.s, &gone, "OnNothing", nullptr), RPC_ERR_NO_EVENT);
  EXPECT_TRUE(
      log.contains("libRPC_FireEvent::libRPC 에러 메시지 : 서버 및 클라이언트로 부터 소켓 연결이 "
                   "끊어 졌습니다. EVENT=[OnHangup]"));
}

TEST(ServerSession, ModesAreExclusive) {
  Server server;
  EXPECT_EQ(libRPC_StartService(server.s, 0, "127.0.0.1"), RPC_ERR_SESSION_MODE);
  EXPECT_EQ(libRPC_RemoteConnect(server.s, "127.0.0.1", 1), RPC_ERR_SESSION_MODE);
  EXPECT_EQ(libRPC_StopService(server.s), 1);
  // A second stop finds no listening socket and reports RPC_ERR_NO_SERVER_SOCKET instead of
  // succeeding again.
  EXPECT_EQ(libRPC_StopService(server.s), RPC_ERR_NO_SERVER_SOCKET);
}

TEST(ServerSession, RequestsArrivingInOneSegmentAreAllAnswered) {
  Server server;
  const int fd = test_Connect(libRPC_GetServicePort(server.s));
  server.pump();
  Bytes both;
  for (uint32_t id : {11u, 12u, 13u}) {
    int length = 0;
    unsigned char* call = libRPC_Message_PackMethod(RPC_MSG_CALL, "Answer", nullptr, nullptr,
                                                    nullptr, id, 0, &length);
    both.insert(both.end(), call, call + length);
    libRPC_Message_FreeBuffer(call);
  }
  // All three calls go out in one send, so one read on the server may hold several messages. Each
  // must be parsed and answered in order.
  test_Send(fd, both.data(), static_cast<int>(both.size()));
  server.pump();
  for (uint32_t id : {11u, 12u, 13u}) {
    Bytes reply;
    S_RPC_MESSAGE_HEADER h{};
    ASSERT_TRUE(test_ReadMessage(fd, &reply, &h)) << id;
    EXPECT_EQ(h.transactionId, id);
  }
  close(fd);
}
