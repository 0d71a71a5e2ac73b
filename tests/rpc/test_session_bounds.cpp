// What a session does with peers that stall, send too much or send what cannot be meant:
// every wait has a bound and every oversized or malformed message its own answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "full_listener.h"
#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/param.h"
#include "rpc/socket.h"
#include "session_support.h"

namespace {

// The interface each session in this file parses: Add and Echo are the methods the tests call, and
// OnHangup is the one declared event, which the long-name test fires right after its 129-byte
// event name.
constexpr const char* kScript = R"(interface T {
  methods: int Add(IN int a, IN int b, OUT int sum); int Echo(IN string text, OUT string back);
  events: void OnHangup(void);
})";

// The expected log line of the stalled-body test is built from the library's own text for
// RPC_ERR_PROTOCOL rather than from a literal, so the check follows whatever wording the library
// uses.
const std::string kProtocolText = libRPC_ErrorText(RPC_ERR_PROTOCOL);

// Owns a format and a session built from it: the member initializer creates the format, the
// constructor sets the script on it, and only then is the session created from the format.
struct Session {
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  S_RPC_SESSION* s;
  Session() {
    libRPC_SetScript(format, kScript);
    s = libRPC_CreateSession(format);
  }
  // Releases in reverse order of creation, so the session is gone before the format it was built
  // from.
  ~Session() {
    libRPC_ReleaseSession(s);
    libRPC_IFFormat_Release(format);
  }
};

// Returning the sum itself lets a test read from the reply header's result that both values were
// decoded: addCall sends 2 and 3, so a result of 5 shows that a and b both arrived.
int addHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS* in,
               S_RPC_PARAMS* out) {
  int status = 0;
  const int sum = libRPC_GetParamInt(in, "a", &status) + libRPC_GetParamInt(in, "b", &status);
  libRPC_SetParamInt(out, "sum", sum);
  libRPC_Data_SetInt(ret, sum);
  return sum;
}

// Answers with a text one byte over the size bound.
int hugeEchoHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                    S_RPC_PARAMS*, S_RPC_PARAMS* out) {
  // The text alone is already one byte past RPC_MAX_BODY_LENGTH, so the packed answer, with its
  // name and framing added, exceeds the bound whatever those add.
  const std::string huge(static_cast<size_t>(RPC_MAX_BODY_LENGTH) + 1, 'x');
  libRPC_SetParamString(out, "back", huge.c_str());
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

// A session listening on loopback with port 0, so each test gets a free port, read back with
// libRPC_GetServicePort; Add is handled here, and Echo's handler is set only by the test that
// needs it.
struct Server : Session {
  Server() {
    libRPC_SetMethodHandler(s, "Add", addHandler);
    EXPECT_EQ(libRPC_StartService(s, 0, "127.0.0.1"), 1);
  }
  void pump(int passes = 10) {
    for (int i = 0; i < passes; ++i) libRPC_DispatchEvent(s, -1, 1);
  }
  // Pumps at most 200 single passes until the session counts a client, so the test writes only
  // after the accept. The raw fd is returned even if the count never rose, and the tests' later
  // checks then fail.
  int connect() {
    const int fd = test_Connect(libRPC_GetServicePort(s));
    for (int i = 0; i < 200 && libRPC_GetClientCount(s) == 0; ++i) pump(1);
    return fd;
  }
};

// Packs a complete Add call with a = 2 and b = 3 under the given transaction id, copies it into
// Bytes, and frees both the library buffer and the params.
Bytes addCall(uint32_t id) {
  S_RPC_PARAMS in{};
  libRPC_SetParamInt(&in, "a", 2);
  libRPC_SetParamInt(&in, "b", 3);
  int length = 0;
  unsigned char* call =
      libRPC_Message_PackMethod(RPC_MSG_CALL, "Add", nullptr, &in, nullptr, id, 0, &length);
  Bytes bytes(call, call + length);
  libRPC_Message_FreeBuffer(call);
  libRPC_Params_Release(&in);
  return bytes;
}

// Rewrites the body length of a message in place.
void setBodyLength(Bytes& message, uint32_t bodyLength) {
  // Writes the length big-endian into header bytes 20 to 23; for example, 259 (0x103) becomes 00
  // 00 01 03.
  for (int i = 0; i < 4; ++i)
    message[20 + i] = static_cast<unsigned char>(bodyLength >> (24 - 8 * i));
}

}  // namespace

TEST(SessionBounds, StalledBodyIsGivenUpAtOneDeadlineForTheWholeBody) {
  LogCapture log;
  Server server;
  const int fd = server.connect();
  // A 100-byte body has 100 / 4096 + 1 = 1 s in all. The peer sends a byte every 100 ms,
  // so no single wait ever runs out; only the deadline for the whole body can end it.
  Bytes header(RPC_HEADER_SIZE);
  // The header announces 100 body bytes, none of which has been sent when the server's pass
  // starts.
  libRPC_Message_PackHeader(header.data(), RPC_OBJ_METHOD, RPC_MSG_CALL, 1, 0, 100);
  test_Send(fd, header.data(), RPC_HEADER_SIZE);
  std::atomic<int> sent{0};
  // The trickle sends at most 60 bytes, about 6 s, and stops early once a send fails, which
  // happens after the server has dropped the connection.
  std::thread trickle([&] {
    const unsigned char byte = 0;
    for (int i = 0; i < 60 && send(fd, &byte, 1, MSG_NOSIGNAL) == 1; ++i) {
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Only one pass: the server has to give up on the body inside it, and the count read right after
  // it returns measures how long that took.
  server.pump(1);
  const int sentWhenDropped = sent;
  trickle.join();
  EXPECT_EQ(libRPC_GetClientCount(server.s), 0);
  // With one byte per 100 ms, 40 bytes is about 4 s, well past the 1 s bound for the whole body.
  EXPECT_LT(sentWhenDropped, 40) << "the body was waited for byte after byte";
  EXPECT_TRUE(log.contains("libRPC_DispatchEvent_ForServer_ClientRequest::" + kProtocolText +
                           "(Body Packet) Client IP=[127.0.0.1]"));
  close(fd);
}

TEST(SessionBounds, ServingSideAnswersOddRequests) {
  struct Case {
    const char* name;
    Bytes request;
    bool staysConnected;
    const char* logged;
  };
  // The body grows by three bytes and the header is set to match, so the framing stays intact and
  // only the method decoding meets the extra bytes.
  Bytes withTail = addCall(21);  // three bytes more than the call's values
  withTail.insert(withTail.end(), {1, 2, 3});
  setBodyLength(withTail, static_cast<uint32_t>(withTail.size() - RPC_HEADER_SIZE));
  // The header claims one byte over the bound while far fewer bytes follow, so the server's answer
  // rests on the announced length alone.
  Bytes oversized = addCall(22);
  setBodyLength(oversized, static_cast<uint32_t>(RPC_MAX_BODY_LENGTH) + 1);
  const Case cases[] = {
      {"size mismatch keeps the decoded values", withTail, true,
       "libRPC_Message_UnpackMethod::Buffer size not matched ! METHOD=[Add]"},
      {"body over the bound", oversized, false, "(Body Packet) Client IP=[127.0.0.1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Server server;
    const int fd = server.connect();
    test_Send(fd, c.request.data(), static_cast<int>(c.request.size()));
    server.pump();
    EXPECT_EQ(libRPC_GetClientCount(server.s), c.staysConnected ? 1 : 0);
    EXPECT_TRUE(log.contains(c.logged));
    // In neither case may the server take the rest of a body for the start of a new message, which
    // would show as an STX error.
    EXPECT_FALSE(log.contains("Invalid STX"));
    if (c.staysConnected) {
      Bytes reply;
      S_RPC_MESSAGE_HEADER h{};
      ASSERT_TRUE(test_ReadMessage(fd, &reply, &h));
      EXPECT_EQ(h.result, 5) << "the handler ran with a and b";
    }
    close(fd);
  }
}

TEST(SessionBounds, EventNameOver128BytesIsAProtocolErrorWithoutAcknowledgement) {
  Session client;
  std::atomic<int> handled{0};
  libRPC_SetUserData(client.s, &handled);
  // A handler registered with a null name; it counts each event it handles through the session's
  // user data, since the lambda captures nothing.
  libRPC_SetEventHandler(client.s, nullptr, [](S_RPC_SESSION* s, const char*, S_RPC_PARAMS*) {
    ++*static_cast<std::atomic<int>*>(libRPC_GetUserData(s));
    return 1;
  });
  std::atomic<uint32_t> firstAcked{0};
  RawServer peer([&](int fd) {
    const std::string longName(129, 'E');
    // The 129-byte name is sent first with transaction id 1, then the declared OnHangup with id 2.
    for (const auto& [name, id] : {std::pair{longName.c_str(), 1u}, std::pair{"OnHangup", 2u}}) {
      int length = 0;
      test_SendAndFree(fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, name, nullptr, id, 1, &length),
                       length);
    }
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    // Only the first event acknowledgement the peer reads is kept, so firstAcked tells which event
    // was answered first.
    if (test_ReadUntil(fd, RPC_OBJ_EVENT, &m, &h)) firstAcked = h.transactionId;
  });
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", peer.port()), 1);
  int first = 0;
  // Passes until one returns a negative code, at most 2000, so a library that never reports the
  // error cannot hang the test.
  for (int i = 0; i < 2000 && first == 0; ++i) {
    const int rc = libRPC_DispatchEvent(client.s, -1, -1);
    if (rc < 0) first = rc;
  }
  EXPECT_EQ(first, RPC_ERR_PROTOCOL);
  EXPECT_EQ(handled, 0);
  // After the error pass the connection is still read, and OnHangup is handled in later passes.
  test_PumpUntil(client.s, [&] { return handled == 1; });
  peer.finish();
  libRPC_RemoteClose(client.s);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(firstAcked, 2u) << "the first acknowledgement is the second event's";
}

TEST(SessionBounds, SendersRefuseBodiesOverTheBound) {
  Server server;
  libRPC_SetMethodHandler(server.s, "Echo", hugeEchoHandler);
  std::atomic<bool> stop{false};
  // The client's calls block the test thread, so the server dispatches on its own thread until
  // stop is set.
  std::thread serving([&] {
    while (!stop) libRPC_DispatchEvent(server.s, -1, 1);
  });
  Session client;
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", libRPC_GetServicePort(server.s)), 1);
  S_RPC_DATA ret{};
  S_RPC_PARAMS in{}, out{};
  // A text of exactly the bound, which the call's name and framing push past it, so the client
  // refuses to send the call.
  const std::string huge(static_cast<size_t>(RPC_MAX_BODY_LENGTH), 'y');
  libRPC_SetParamString(&in, "text", huge.c_str());
  EXPECT_EQ(libRPC_CallMethod(client.s, "Echo", &ret, &in, &out), RPC_ERR_BUFFER_TOO_BIG)
      << "a call too big to send";
  libRPC_Params_Release(&in);
  libRPC_SetParamString(&in, "text", "small");
  // The call itself is small, but hugeEchoHandler's answer exceeds the bound; the serving side
  // refuses to send it, and that refusal is what the client's call returns.
  EXPECT_EQ(libRPC_CallMethod(client.s, "Echo", &ret, &in, &out), RPC_ERR_BUFFER_TOO_BIG)
      << "an answer too big to send comes back as the refusal";
  // No out parameters arrive from the refused answer.
  EXPECT_EQ(out.count, 0);
  stop = true;
  serving.join();
  libRPC_Data_Release(&ret);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
}

namespace {

// A clock that runs 100 times faster than real time: 10 ms make a second.
struct FastClock {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Returns a fixed base plus the elapsed real milliseconds divided by 10; for example, 250 ms
  // after construction it reads the base plus 25.
  static int64_t read(void* self) {
    const auto elapsed = std::chrono::steady_clock::now() - static_cast<FastClock*>(self)->start;
    return 1'700'000'000 +
           std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  }
};

}  // namespace

TEST(SessionBounds, ReconnectWaitsAFullPeriodAfterASlowAttempt) {
  LogCapture log;
  FullListener unanswering;
  ASSERT_TRUE(unanswering.full);
  Session client;
  FastClock clock;
  libRPC_SetClock(client.s, FastClock::read, &clock);
  libRPC_SetConnectTimeout(client.s, 500);  // 50 s of the fast clock
  ASSERT_EQ(libRPC_RemoteConnect(client.s, "127.0.0.1", unanswering.port), RPC_ERR_CLIENT_SOCKET);
  // Counts each occurrence of the failure line in the whole captured log, moving one character
  // past each hit so that every occurrence is counted once.
  auto attempts = [&] {
    const std::string all = log.text();
    int n = 0;
    for (size_t at = 0; (at = all.find("connect to server failed", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  ASSERT_EQ(attempts(), 1);
  libRPC_DispatchEvent(client.s, -1, -1);  // never sent: tries at once
  EXPECT_EQ(attempts(), 2);
  // The attempt took 50 s of the clock; the next one is due 30 s after it ended, not before.
  libRPC_DispatchEvent(client.s, -1, -1);
  // This pass comes right after the previous one, so the fast clock has moved far less than 30 s
  // since the second attempt ended.
  EXPECT_EQ(attempts(), 2);
}
