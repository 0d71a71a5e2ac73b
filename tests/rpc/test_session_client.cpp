// The client session against raw peers and against our serving session, over loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/param.h"
#include "rpc/socket.h"
#include "session_support.h"

namespace {

// Declares NAME and LEVEL with initial values. Answer has no handler on the serving side, which
// gives RPC_ERR_NO_HANDLER; OnHangup is declared but never given a client handler, which the
// refusal test relies on.
constexpr const char* kScript = R"(interface T {
  properties: string NAME = "init"; int LEVEL = 5;
  methods:
    int Answer(void);
    int Add(IN int a, IN int b, OUT int sum);
    int Echo(IN string text, OUT string back);
  events:
    void OnRing(IN string strANI);
    void OnHangup(void);
})";

// Parses the script into a format on construction and releases the format on destruction.
struct Format {
  S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
  Format() { libRPC_SetScript(f, kScript); }
  ~Format() { libRPC_IFFormat_Release(f); }
};

// The members are declared so that format and clock exist before s is created from the parsed
// format. The user data points at this Client, so the capture-less connect and close callbacks can
// count into connected and closed.
struct Client {
  Format format;
  FakeClock clock;
  S_RPC_SESSION* s = libRPC_CreateSession(format.f);
  std::atomic<int> connected{0}, closed{0};
  Client() {
    libRPC_SetClock(s, FakeClock::read, &clock);
    libRPC_SetUserData(s, this);
    libRPC_SetCallbacks(
        s,
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, void* u) { ++static_cast<Client*>(u)->connected; },
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, void* u) { ++static_cast<Client*>(u)->closed; });
  }
  // Only the session is released here; the format member is destroyed after this body runs.
  ~Client() { libRPC_ReleaseSession(s); }
  // Gives the library a throwaway out-params block when the caller passes none, releases the
  // return data and that block, and returns the library's code unchanged.
  int call(const char* method, S_RPC_PARAMS* in = nullptr, S_RPC_PARAMS* out = nullptr) {
    S_RPC_DATA ret{};
    S_RPC_PARAMS none{};
    const int rc = libRPC_CallMethod(s, method, &ret, in, out != nullptr ? out : &none);
    libRPC_Data_Release(&ret);
    libRPC_Params_Release(&none);
    return rc;
  }
};

// Shared by onRing across tests: each test that checks rings resets gRings first, while gLastAni
// is only ever overwritten.
std::atomic<int> gRings{0};
std::string gLastAni;

// Stores the event's strANI and counts the ring; returning 1 is the result the tests later see in
// the acknowledgement.
int onRing(S_RPC_SESSION*, const char*, S_RPC_PARAMS* params) {
  int status = 0;
  gLastAni = libRPC_GetParamString(params, "strANI", nullptr, &status);
  ++gRings;
  return 1;
}

int addHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS* in,
               S_RPC_PARAMS* out) {
  int status = 0;
  const int sum = libRPC_GetParamInt(in, "a", &status) + libRPC_GetParamInt(in, "b", &status);
  libRPC_SetParamInt(out, "sum", sum);
  libRPC_Data_SetInt(ret, sum);
  // Returns 7 rather than the sum, so the test can tell the call's result, which is the handler's
  // return, apart from the sum that comes back in out.
  return 7;
}

int echoHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  int status = 0;
  libRPC_SetParamString(out, "back", libRPC_GetParamString(in, "text", nullptr, &status));
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

std::string gStoredName = "server";
// A get copies gStoredName into request, and a set stores request's string. The global keeps its
// value after the test ends.
int nameHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA*, S_RPC_DATA* request,
                int isGet) {
  if (isGet) {
    libRPC_Data_SetString(request, gStoredName.c_str());
  } else {
    gStoredName = request->value.p;
  }
  return 1;
}

}  // namespace

TEST(ClientSession, CallsPropertiesAndEventsAgainstServingSession) {
  Format format;
  ServerThread server(format.f, [](S_RPC_SESSION* s) {
    libRPC_SetMethodHandler(s, "Add", addHandler);
    libRPC_SetMethodHandler(s, "Echo", echoHandler);
    libRPC_SetPropertyHandler(s, "NAME", nameHandler);
  });
  ASSERT_EQ(server.started(), 1);
  Client client;
  libRPC_SetEventHandler(client.s, "OnRing", onRing);
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", server.port()), 1);
  EXPECT_EQ(client.connected, 1);
  EXPECT_EQ(libRPC_IsConnected(client.s), 1);

  S_RPC_PARAMS in{}, out{};
  libRPC_SetParamInt(&in, "a", 40);
  libRPC_SetParamInt(&in, "b", 2);
  // 40 + 2 comes back as sum = 42 in out, while the call itself returns the handler's 7.
  EXPECT_EQ(client.call("Add", &in, &out), 7) << "the handler's result";
  int status = 0;
  EXPECT_EQ(libRPC_GetParamInt(&out, "sum", &status), 42);
  libRPC_Params_Release(&in);

  // A multibyte UTF-8 text, to check that Echo returns it byte for byte.
  libRPC_SetParamString(&in, "text", "상담원");
  EXPECT_EQ(client.call("Echo", &in, &out), 1);
  EXPECT_STREQ(libRPC_GetParamString(&out, "back", nullptr, &status), "상담원");
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);

  // Answer is declared but unhandled on the server, while Nope is not in the script at all.
  EXPECT_EQ(client.call("Answer"), RPC_ERR_NO_HANDLER);
  EXPECT_EQ(client.call("Nope"), RPC_ERR_NO_METHOD);

  S_RPC_DATA value{};
  EXPECT_EQ(libRPC_GetProperty(client.s, "NAME", &value), 1);
  EXPECT_STREQ(value.value.p, "server");
  libRPC_Data_SetString(&value, "changed");
  EXPECT_EQ(libRPC_SetProperty(client.s, "NAME", &value), 1);
  EXPECT_EQ(libRPC_GetProperty(client.s, "NAME", &value), 1);
  EXPECT_STREQ(value.value.p, "changed");
  // Without a handler: a get returns the script's initial value, a set is refused.
  EXPECT_EQ(libRPC_GetProperty(client.s, "LEVEL", &value), 0);
  EXPECT_EQ(value.type, RPC_TYPE_INT);
  EXPECT_EQ(value.value.i, 5);
  EXPECT_EQ(libRPC_SetProperty(client.s, "LEVEL", &value), RPC_ERR_NO_HANDLER);
  EXPECT_EQ(libRPC_GetProperty(client.s, "MISSING", &value), RPC_ERR_NO_PROPERTY);
  libRPC_Data_Release(&value);

  // Events: fired by the server's thread, handled by the client's passes.
  gRings = 0;
  // Holds the result of FireEvent as the server sees it; 0 means not yet returned.
  std::atomic<int> ack{0};
  std::thread fire([&] {
    ack = server.run([](S_RPC_SESSION* s) {
      S_RPC_PARAMS params{};
      libRPC_SetParamString(&params, "strANI", "0212345678");
      const int rc = libRPC_FireEvent(s, libRPC_NextClient(s, nullptr), "OnRing", &params);
      libRPC_Params_Release(&params);
      return rc;
    });
  });
  // The server waits for the acknowledgement, which the client writes in the pass that
  // runs the handler: pump until the server has it. Without it, closing the connection
  // ends the server's wait, so the test fails instead of hanging.
  if (!test_PumpUntil(client.s, [&] { return ack != 0; })) libRPC_RemoteClose(client.s);
  fire.join();
  EXPECT_EQ(ack, 1) << "the fire message's result comes back";
  EXPECT_EQ(gRings, 1);
  EXPECT_EQ(gLastAni, "0212345678");

  // A copy of the first client record, taken on the server's side, so its counters can be read
  // after run returns.
  const S_RPC_SOCKET_CLIENT stats =
      server.run([](S_RPC_SESSION* s) { return *libRPC_NextClient(s, nullptr); });
  EXPECT_EQ(stats.callCount, 3);  // an unknown method is refused before sending
  // The three gets are NAME twice and LEVEL; by these counts MISSING, like Nope, never reaches the
  // server.
  EXPECT_EQ(stats.getCount, 3);
  EXPECT_EQ(stats.setCount, 2);
  EXPECT_EQ(stats.eventCount, 1);
  // The first client the server accepted carries id 1.
  EXPECT_EQ(stats.clientId, 1);
}

TEST(ClientSession, FirstRequestCarriesTransactionOneAndStrayResponsesAreDropped) {
  std::atomic<uint32_t> firstId{0};
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    // Heartbeats are skipped, so h holds the first real request.
    while (test_ReadMessage(fd, &m, &h) && h.objectType == RPC_OBJ_HEARTBEAT) {
    }
    firstId = h.transactionId;
    // A return whose id matches no request: the client has to drop it, or the call would return 99
    // instead of 5.
    test_SendReturn(fd, "Answer", h.transactionId + 100, 99);  // answers nothing
    test_SendReturn(fd, "Answer", h.transactionId, 5);
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  EXPECT_EQ(client.call("Answer"), 5);
  EXPECT_EQ(firstId, 1u);
}

// The heartbeat goes out after exactly 30 s without a write, counted from the last write
// of any kind. What the peer received is read at a call of the test's own: a call returns
// only once the peer has answered it, so every heartbeat written before it has been seen,
// and a heartbeat too early shows as an 'H' before that call's 'C'.
TEST(ClientSession, HeartbeatInFirstPassAndAfterThirtySecondsWithoutWrites) {
  std::mutex lock;
  // Written by the peer thread and read by the test, hence the mutex.
  std::string received;  // 'H' a heartbeat, 'C' a call, '?' anything else
  auto seen = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return received;
  };
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    while (test_ReadMessage(fd, &m, &h)) {
      // A heartbeat is recognized as a header-only 24-byte message with transaction id 0.
      const bool beat = h.objectType == RPC_OBJ_HEARTBEAT && h.messageType == RPC_MSG_HEARTBEAT &&
                        h.transactionId == 0 && m.size() == 24;
      const bool call = h.objectType == RPC_OBJ_METHOD && h.messageType == RPC_MSG_CALL;
      {
        std::lock_guard<std::mutex> hold(lock);
        received += beat ? 'H' : call ? 'C' : '?';
      }
      if (call) test_SendReturn(fd, "Answer", h.transactionId, 1);
    }
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  // The first pass after connecting sends the heartbeat, which the peer may read only later, hence
  // the pump.
  libRPC_DispatchEvent(client.s, -1, -1);
  ASSERT_TRUE(test_PumpUntil(client.s, [&] { return !seen().empty(); }));
  EXPECT_EQ(seen(), "H") << "lastSendTime starts at 0: a heartbeat in the first pass";

  struct Step {
    int advance;            // seconds of the clock before the pass
    const char* afterCall;  // what the peer has received once the call that follows returns
    const char* why;
  } steps[] = {
      {29, "HC", "29 s after the heartbeat: none yet"},
      {29, "HCC", "58 s after the heartbeat but 29 s after the call: a write defers it"},
      {30, "HCCHC", "30 s after the last call: the heartbeat"},
  };
  // Worked through: a heartbeat at 0, calls at 29 and 58, and at 88 it is 30 s after the last
  // call, so the pass sends H before the call.
  for (const Step& step : steps) {
    client.clock.advance(step.advance);
    libRPC_DispatchEvent(client.s, -1, -1);
    ASSERT_EQ(client.call("Answer"), 1) << step.why;
    EXPECT_EQ(seen(), step.afterCall) << step.why;
  }
  libRPC_RemoteClose(client.s);
}

// The silence watch: a get of the probe property after a silence, answered it keeps the
// connection; a peer that holds everything back from then on loses it a silence later.
TEST(ClientSession, ASilentConnectionIsProbedAndGivenUpWhenTheProbeGoesUnanswered) {
  LogCapture log;
  std::atomic<bool> answering{true};
  std::atomic<int> probes{0}, answers{0};
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    while (test_ReadMessage(fd, &m, &h)) {
      if (h.objectType != RPC_OBJ_PROPERTY || h.messageType != RPC_MSG_GET) continue;
      ++probes;
      if (!answering) continue;
      S_RPC_DATA value{};
      libRPC_Data_SetString(&value, "x");
      int length = 0;
      test_SendAndFree(fd,
                       libRPC_Message_PackProperty(RPC_MSG_RESPONSE, "NAME", &value,
                                                   h.transactionId, 1, &length),
                       length);
      libRPC_Data_Release(&value);
      ++answers;
    }
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  // Sets NAME as the probe property and 10 s as the silence limit.
  libRPC_SetSilenceLimit(client.s, "NAME", 10);
  const auto passAfter = [&](int seconds) {
    client.clock.advance(seconds);
    libRPC_DispatchEvent(client.s, -1, -1);
  };

  // 9 s of silence, then 1 more reaches the 10 s limit and sends the first probe.
  passAfter(9);
  EXPECT_EQ(probes, 0) << "9 s of silence: no probe yet";
  passAfter(1);
  ASSERT_TRUE(test_PumpUntil(client.s, [&] { return answers == 1; }));
  // Reading the answer is what resets the silence, so the next probe again needs 10 s.
  libRPC_DispatchEvent(client.s, -1, -1);  // reads the answer
  passAfter(9);
  passAfter(1);
  ASSERT_TRUE(test_PumpUntil(client.s, [&] { return answers == 2; }))
      << "the answer restarted the silence";
  libRPC_DispatchEvent(client.s, -1, -1);
  EXPECT_EQ(client.closed, 0);

  // From here the peer still counts probes but answers none: the third probe goes out at 10 s, and
  // the connection is dropped 10 s later, 20 s in all, as the log line states.
  answering = false;
  passAfter(10);
  ASSERT_TRUE(test_PumpUntil(client.s, [&] { return probes == 3; }));
  passAfter(9);
  EXPECT_EQ(client.closed, 0) << "the probe has a silence's time to be answered";
  passAfter(1);
  EXPECT_EQ(client.closed, 1);
  EXPECT_EQ(libRPC_IsConnected(client.s), 0);
  EXPECT_TRUE(
      log.contains("libRPC_DispatchEvent_ForClient::Connection silent for 20 s, taken as "
                   "lost HostIP=[127.0.0.1]"));
  libRPC_RemoteClose(client.s);
}

TEST(ClientSession, CallWithoutConnectionFailsWithinOnePass) {
  LogCapture log;
  Client client;
  // Nothing listens on the free port, so the connect fails and the session has no open connection.
  EXPECT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", test_FreePort()), RPC_ERR_CLIENT_SOCKET);
  EXPECT_EQ(client.call("Answer"), RPC_ERR_NOT_OPEN);
  EXPECT_TRUE(
      log.contains("libRPC_CallMethod::libRPC 에러 메시지 : 소켓 통신을 위한 연결이 개방 되어 "
                   "있지 않거나, 네트웍 장애가 발생하였습니다. METHOD=[Answer]"));
}

// The session was neither connected nor started as a service, so each entry point refuses with a
// code instead of queueing work.
TEST(ClientSession, IdleSessionRefusesWithoutQueueing) {
  Client client;
  EXPECT_EQ(client.call("Answer"), RPC_ERR_SESSION_MODE);
  EXPECT_EQ(libRPC_DispatchEvent(client.s, -1, -1), RPC_ERR_SESSION_MODE);
  EXPECT_EQ(libRPC_RemoteClose(client.s), RPC_ERR_NO_CLIENT_SOCKET);
}

TEST(ClientSession, NoResponseTimesOutAfter180Seconds) {
  std::atomic<bool> done{false};
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    while (!done && test_ReadMessage(fd, &m, &h)) {
    }
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  const int64_t start = client.clock.now;
  // Each read of the clock moves it one second, so the 180 s wait passes in about 180 readings of
  // the clock, without real waiting, and the bounds allow a few extra readings.
  client.clock.step = 1;  // every reading of the clock moves it a second
  EXPECT_EQ(client.call("Answer"), RPC_ERR_TIMEOUT);
  EXPECT_GT(client.clock.now - start, 180);
  EXPECT_LT(client.clock.now - start, 200);
  done = true;
  libRPC_RemoteClose(client.s);
}

TEST(ClientSession, EventDuringCallIsHandledBeforeTheCallReturns) {
  std::atomic<int> ackResult{0};
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    // The peer waits for the call, then fires an event before answering, so the event arrives
    // while the client is inside libRPC_CallMethod.
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    const uint32_t callId = h.transactionId;
    S_RPC_PARAMS params{};
    libRPC_SetParamString(&params, "strANI", "01099998888");
    int length = 0;
    test_SendAndFree(fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &params, 1, 1, &length),
                     length);
    libRPC_Params_Release(&params);
    test_ReadUntil(fd, RPC_OBJ_EVENT, &m, &h);
    // The acknowledgement's result is onRing's return, which the peer records before it answers
    // the call.
    ackResult = h.result;
    test_SendReturn(fd, "Answer", callId, 1);
  });
  Client client;
  libRPC_SetEventHandler(client.s, nullptr, onRing);
  gRings = 0;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  EXPECT_EQ(client.call("Answer"), 1);
  EXPECT_EQ(gRings, 1);
  EXPECT_EQ(gLastAni, "01099998888");
  EXPECT_EQ(ackResult, 1);
}

TEST(ClientSession, EventsWithoutHandlerOrDeclarationAreRefused) {
  // Indexed by transaction id minus 1, so events 1 and 2 land in slots 0 and 1.
  std::atomic<int> acks[2] = {0, 0};
  RawServer peer([&](int fd) {
    int length = 0;
    test_SendAndFree(fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnHangup", nullptr, 1, 1, &length),
                     length);
    test_SendAndFree(
        fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnUnknown", nullptr, 2, 1, &length), length);
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    for (int got = 0; got < 2 && test_ReadMessage(fd, &m, &h);) {
      if (h.objectType == RPC_OBJ_EVENT && h.messageType == RPC_MSG_ACK)
        acks[h.transactionId - 1] = h.result, ++got;
    }
  });
  Client client;
  libRPC_SetEventHandler(client.s, "OnRing", onRing);
  gRings = 0;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  test_PumpUntil(client.s, [&] { return acks[0] != 0 && acks[1] != 0; });
  // OnHangup is declared but has no handler, and OnUnknown is not declared; both come back with
  // RPC_ERR_NO_HANDLER, and onRing never runs.
  EXPECT_EQ(acks[0], RPC_ERR_NO_HANDLER);
  EXPECT_EQ(acks[1], RPC_ERR_NO_HANDLER);
  EXPECT_EQ(gRings, 0);
}

TEST(ClientSession, PeerDyingDuringCallGivesDisconnectedAndOnClosed) {
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    // The peer closes both directions right after it reads the call, so the client loses the
    // connection while it waits for the answer.
    shutdown(fd, SHUT_RDWR);
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  EXPECT_EQ(client.call("Answer"), RPC_ERR_DISCONNECTED);
  EXPECT_EQ(client.closed, 1);
  EXPECT_EQ(libRPC_IsConnected(client.s), 0);
}

TEST(ClientSession, WrongStxIsDroppedAndReadingGoesOn) {
  LogCapture log;
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    unsigned char bad[24];
    libRPC_Message_PackHeader(bad, RPC_OBJ_METHOD, RPC_MSG_RESPONSE, h.transactionId, 9, 0);
    // Overwrites the header's second byte, so the client reads a bad STX; the bad message carries
    // result 9, and a call returning 3 shows the message was dropped.
    bad[1] = 4;
    test_Send(fd, bad, 24);
    test_SendReturn(fd, "Answer", h.transactionId, 3);
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  EXPECT_EQ(client.call("Answer"), 3);
  EXPECT_TRUE(
      log.contains("libRPC_DispatchEvent_ForClient::libRPC 에러 메시지 : 소켓 인터페이스 통신에 "
                   "대한 프로토콜 에러 입니다. Invalid STX !!! HostIP=[127.0.0.1], ServicePort=["));
}

TEST(ClientSession, ReconnectsByItselfWhenTheServerComesUp) {
  Format format;
  const int port = test_FreePort();
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", port), RPC_ERR_CLIENT_SOCKET);
  // After the failed connect the session stays in client mode and retries by itself, so a second
  // connect is refused.
  EXPECT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", port), RPC_ERR_SESSION_MODE);
  EXPECT_EQ(client.connected, 0);

  ServerThread server(
      format.f, [](S_RPC_SESSION* s) { libRPC_SetMethodHandler(s, "Echo", echoHandler); }, port);
  ASSERT_EQ(server.started(), 1);
  libRPC_DispatchEvent(client.s, -1, -1);  // the failed connect counted as the last attempt
  EXPECT_EQ(client.connected, 1) << "first pass retries at once: lastSendTime was 0";

  // A server restart: the loss is seen, then the next attempt after 30 s connects again.
  client.clock.advance(5);
  ASSERT_TRUE(server.awaitClient());
  server.run([](S_RPC_SESSION* s) {
    S_RPC_SOCKET_CLIENT* c = libRPC_NextClient(s, nullptr);
    // Closes the server's end of the client connection, which the client sees as a loss in a later
    // pass.
    shutdown(c->socket->GetConnSocket(), SHUT_RDWR);
    return 0;
  });
  test_PumpUntil(client.s, [&] { return client.closed > 0; });
  EXPECT_EQ(client.closed, 1);
  libRPC_DispatchEvent(client.s, -1, -1);
  EXPECT_EQ(client.connected, 1) << "no attempt before 30 s have passed";
  client.clock.advance(30);
  libRPC_DispatchEvent(client.s, -1, -1);
  EXPECT_EQ(client.connected, 2);
  S_RPC_PARAMS in{}, out{};
  libRPC_SetParamString(&in, "text", "again");
  EXPECT_EQ(client.call("Echo", &in, &out), 1);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
}

TEST(ClientSession, DispatchLimitsAndResults) {
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    while (test_ReadMessage(fd, &m, &h)) {
    }
  });
  Client client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  // Only a heartbeat went out, and no transaction was dispatched.
  EXPECT_EQ(libRPC_DispatchEvent(client.s, -1, -1), RPC_DISPATCH_NONE)
      << "a heartbeat is no transaction";
  // With a limit of 3 and the peer answering nothing, the pass stops at the limit and reports
  // RPC_DISPATCH_MAX_WAITS.
  EXPECT_EQ(libRPC_DispatchEvent(client.s, -1, 3), RPC_DISPATCH_MAX_WAITS);
  libRPC_RemoteClose(client.s);
}

TEST(ClientSession, MethodHandlerMayFireAnEventToItsCaller) {
  Format format;
  ServerThread server(format.f, [](S_RPC_SESSION* s) {
    libRPC_SetMethodHandler(s, "Answer",
                            [](S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* caller, const char*,
                               S_RPC_DATA* ret, S_RPC_PARAMS*, S_RPC_PARAMS*) {
                              S_RPC_PARAMS params{};
                              libRPC_SetParamString(&params, "strANI", "01055556666");
                              // Fires to the client that is blocked in this very call; a result of
                              // 1 shows the client acknowledged the event while waiting.
                              const int ack = libRPC_FireEvent(session, caller, "OnRing", &params);
                              libRPC_Params_Release(&params);
                              libRPC_Data_SetInt(ret, ack);
                              return ack == 1 ? 1 : -1;
                            });
  });
  Client client;
  libRPC_SetEventHandler(client.s, "OnRing", onRing);
  gRings = 0;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", server.port()), 1);
  EXPECT_EQ(client.call("Answer"), 1) << "the event was acknowledged while the call waited";
  EXPECT_EQ(gRings, 1);
  EXPECT_EQ(gLastAni, "01055556666");
}

TEST(ClientSession, MessagesArrivingInOneSegmentAreAllTaken) {
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    // An event and the call's answer in one write: the second is read ahead with the first.
    S_RPC_PARAMS params{};
    libRPC_SetParamString(&params, "strANI", "0311112222");
    int eventLength = 0, replyLength = 0;
    unsigned char* event =
        libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &params, 1, 1, &eventLength);
    S_RPC_DATA ret{};
    libRPC_Data_SetInt(&ret, 8);
    unsigned char* reply = libRPC_Message_PackMethod(RPC_MSG_RESPONSE, "Answer", &ret, nullptr,
                                                     nullptr, h.transactionId, 8, &replyLength);
    // The event and the answer go out as one buffer in a single send, so the client receives both
    // in one read.
    Bytes both(event, event + eventLength);
    both.insert(both.end(), reply, reply + replyLength);
    test_Send(fd, both.data(), static_cast<int>(both.size()));
    libRPC_Message_FreeBuffer(event);
    libRPC_Message_FreeBuffer(reply);
    libRPC_Params_Release(&params);
    while (test_ReadMessage(fd, &m, &h)) {
    }
  });
  Client client;
  libRPC_SetEventHandler(client.s, "OnRing", onRing);
  gRings = 0;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  // A step of 1 makes each clock reading advance a second, so if the answer were lost the call
  // would end in a timeout.
  client.clock.step = 1;  // a lost answer would time out instead of hanging the test
  EXPECT_EQ(client.call("Answer"), 8);
  EXPECT_EQ(gRings, 1);
  EXPECT_EQ(gLastAni, "0311112222");
  libRPC_RemoteClose(client.s);
}
