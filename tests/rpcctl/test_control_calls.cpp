// The control against our serving session over loopback: scripts and sessions, staging and
// calls, events, text conversion, reconnecting.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "control_support.h"
#include "rpc/errors.h"
#include "rpc/message.h"

using namespace ctltest;

namespace {

// The code the parser gives a script, computed by our own copy of the library.
int parserCode(const char* script) {
  S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
  const int rc = libRPC_SetScript(f, script);
  libRPC_IFFormat_Release(f);
  return rc;
}

int serverClientCount(ServerThread& server) {
  return server.run([](S_RPC_SESSION* s) { return libRPC_GetClientCount(s); });
}

// Waits up to about three seconds for the serving session to hold `n` clients.
bool waitForClients(ServerThread& server, int n) {
  for (int i = 0; i < 3000; ++i) {
    if (serverClientCount(server) == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

TEST(ControlWithoutScript, SessionMethodsAnswerMinusOne) {
  rpcctl::Control control;
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(test_FreePort());
  struct Case {
    const char* name;
    std::function<int()> run;
  } cases[] = {
      {"RemoteConnect", [&] { return control.RemoteConnect(); }},
      {"RemoteClose", [&] { return control.RemoteClose(); }},
      {"IsConnected", [&] { return control.IsConnected(); }},
      {"CallMethod", [&] { return control.CallMethod("Answer"); }},
      {"Dispatch", [&] { return control.Dispatch(); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), RPCCTL_ERR_NO_SESSION) << c.name;
}

TEST_F(ServedControl, FaultyScriptReturnsParserCodeAndKeepsTheConnection) {
  const char* faulty = "interface RPCCTLTEST { methods: int Answer(void); ";
  const int expected = parserCode(faulty);
  ASSERT_LT(expected, 0);
  EXPECT_EQ(control.SetScript(faulty), expected);
  EXPECT_EQ(control.IsConnected(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
  EXPECT_EQ(control.GetReturnDataInt(), kAnswerResult);
}

TEST_F(ServedControl, NewScriptReplacesTheSessionWithoutOnRemoteClosed) {
  ASSERT_TRUE(waitForClients(*server, 1));
  events.seen.clear();
  ASSERT_EQ(control.SetScript(kScript), 1);
  EXPECT_EQ(control.IsConnected(), 0) << "a fresh session";
  EXPECT_EQ(control.CallMethod("Answer"), RPC_ERR_SESSION_MODE);
  EXPECT_TRUE(waitForClients(*server, 0)) << "the old connection was closed";
  EXPECT_TRUE(events.seen.empty());
  ASSERT_EQ(control.RemoteConnect(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}

TEST_F(ServedControl, AddingAKeyTwiceLeavesOneElementWithTheSecondValue) {
  const int16_t id = control.TKVListCreate();
  ASSERT_EQ(id, 1);
  EXPECT_EQ(control.TKVListAddInt(id, "n", 1), 1);
  EXPECT_EQ(control.TKVListAddInt(id, "n", 2), 1);
  EXPECT_EQ(control.TKVListAddString(id, "name", "first"), 1);
  EXPECT_EQ(control.TKVListAddString(id, "name", "second"), 1);
  EXPECT_EQ(control.TKVListGetInt(id, "n"), 2);
  EXPECT_EQ(control.TKVListGetString(id, "name"), "second");

  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  ASSERT_EQ(control.CallMethod("Count"), 1);
  std::lock_guard<std::mutex> lock(gInbox.mutex);
  EXPECT_EQ(gInbox.listCount, 2) << "one element per key reached the server";
  EXPECT_EQ(gInbox.listN, 2);
  EXPECT_EQ(gInbox.listName, "second");
}

TEST_F(ServedControl, SecondCallWithTheSameMappedListNeedsAReset) {
  const int16_t id = control.TKVListCreate();
  control.TKVListAddInt(id, "n", 5);
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 1);
  EXPECT_EQ(control.CallMethod("Count"), RPC_ERR_SCRIPT_DUP_PARAM);
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 0) << "the failed call cleared the results";

  EXPECT_EQ(control.InputParamReset(), 1);
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 1);
}

TEST_F(ServedControl, StagedListFreedBeforeTheCallIsNotSent) {
  const int16_t id = control.TKVListCreate();
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  ASSERT_EQ(control.TKVListFree(id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  std::lock_guard<std::mutex> lock(gInbox.mutex);
  EXPECT_EQ(gInbox.listCount, -1) << "no varList parameter";
}

TEST_F(ServedControl, KoreanTextTravelsAsCp949AndReturnsAsUtf8) {
  // Host to server: a string parameter and a staged list's key and string.
  ASSERT_EQ(control.SetInputParamString("text", kAgent), 1);
  ASSERT_EQ(control.CallMethod("Echo"), 1);
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    EXPECT_EQ(gInbox.echoText, kAgentCp949);
  }
  // Server to host: an output string, a return string, a list from an output variant.
  EXPECT_EQ(control.GetOutputParamString("back"), kAgent);
  ASSERT_EQ(control.CallMethod("Greet"), 1);
  EXPECT_EQ(control.GetReturnDataString(), kHong);
  EXPECT_EQ(control.GetReturnDataInt(), 0) << "not an int";

  control.InputParamReset();
  const int16_t sent = control.TKVListCreate();
  control.TKVListAddString(sent, "name", kKim);
  ASSERT_EQ(control.SetInputParamTKVList("varList", sent), 1);
  ASSERT_EQ(control.CallMethod("Count"), 1);
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    EXPECT_EQ(gInbox.listName, kKimCp949);
  }
  const int16_t back = control.TKVListCreateFromOutputParam("varBack");
  ASSERT_GT(back, 0);
  EXPECT_EQ(control.TKVListGetString(back, kCustomerKey), kKim);
  EXPECT_EQ(control.TKVListGetInt(back, "n"), 5);
}

TEST_F(ServedControl, OutputVariantLookupFailures) {
  ASSERT_EQ(control.CallMethod("Count"), 1);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("missing"), RPC_ERR_PARAM_NOT_FOUND);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("iCount"), RPC_ERR_DATA_TYPE_MISMATCH);
  for (int i = 0; i < RPCCTL_TKVLIST_MAX; ++i) ASSERT_GT(control.TKVListCreate(), 0);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("varBack"), RPCCTL_ERR_TKVLIST_TABLE_FULL);
}

TEST_F(ServedControl, EventParametersAreReadableOnlyInsideOnRPCEvent) {
  EXPECT_EQ(control.GetEventParamString("strANI"), "");
  EXPECT_EQ(control.GetEventParamInt("iLine"), RPC_ERR_PARAM_NOT_FOUND);
  EXPECT_EQ(control.TKVListCreateFromEventParam("varData"), RPC_ERR_PARAM_NOT_FOUND);

  std::string ani, missing;
  int line = 0, missingInt = -1;
  int16_t copied = 0;
  events.onRpc = [&](const std::string&) {
    ani = control.GetEventParamString("strANI");
    line = control.GetEventParamInt("iLine");
    missing = control.GetEventParamString("nothing");
    missingInt = control.GetEventParamInt("nothing");
    copied = control.TKVListCreateFromEventParam("varData");
  };
  S_RPC_PARAMS params{};
  libRPC_SetParamString(&params, "strANI", kHongCp949);
  libRPC_SetParamInt(&params, "iLine", 3);
  const std::vector<unsigned char> data = packedCustomer();
  libRPC_SetParamVariant(&params, "varData", data.data(), static_cast<int>(data.size()));
  EXPECT_EQ(fireWhilePumping(*server, control, "OnRing", &params), 1);
  libRPC_Params_Release(&params);

  EXPECT_EQ(events.count("rpc:OnRing"), 1);
  EXPECT_EQ(ani, kHong) << "a CP949 event string reaches the host as UTF-8";
  EXPECT_EQ(line, 3);
  EXPECT_EQ(missing, "");
  EXPECT_EQ(missingInt, 0) << "inside the event a missing int reads 0";
  ASSERT_GT(copied, 0);
  EXPECT_EQ(control.TKVListGetString(copied, kCustomerKey), kKim) << "the copy outlives the event";
  EXPECT_EQ(control.GetEventParamString("strANI"), "") << "cleared after the handler";
}

TEST(ControlCall, EventFiredWhileTheCallWaitsReachesTheHostInsideTheCall) {
  // Our serving session answers a call before it can fire anything, so a raw peer plays the
  // server here: it holds the answer back until its event has been acknowledged.
  std::atomic<int> ackResult{0};
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    const uint32_t callId = h.transactionId;
    S_RPC_PARAMS params{};
    libRPC_SetParamString(&params, "strANI", kAgentCp949);
    int length = 0;
    test_SendAndFree(fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &params, 1, 1, &length),
                     length);
    libRPC_Params_Release(&params);
    test_ReadUntil(fd, RPC_OBJ_EVENT, &m, &h);
    ackResult = h.result;
    test_SendReturn(fd, "Answer", callId, kAnswerResult);
  });

  rpcctl::Control control;
  EventLog events;
  control.SetEvents(&events);
  bool inCall = false;
  bool sawInsideCall = false;
  std::string ani;
  events.onRpc = [&](const std::string&) {
    sawInsideCall = inCall;
    ani = control.GetEventParamString("strANI");
  };
  ASSERT_EQ(control.SetScript(kScript), 1);
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(peer.port());
  ASSERT_EQ(control.RemoteConnect(), 1);
  inCall = true;
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
  inCall = false;
  EXPECT_TRUE(sawInsideCall);
  EXPECT_EQ(ani, kAgent);
  EXPECT_EQ(ackResult, 1);
  EXPECT_EQ(control.GetReturnDataInt(), kAnswerResult) << "the outer call's own result";
}

TEST(ControlCall, ServerRestartGivesOnRemoteClosedThenOnRemoteConnectedByItself) {
  Format format;
  FakeClock clock;
  auto server = std::make_unique<ServerThread>(format.f, installHandlers);
  ASSERT_EQ(server->started(), 1);
  const int port = server->port();

  rpcctl::Control control;
  EventLog events;
  control.SetEvents(&events);
  control.SetSessionClock(FakeClock::read, &clock);
  ASSERT_EQ(control.SetScript(kScript), 1);
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(port);
  ASSERT_EQ(control.RemoteConnect(), 1);
  control.Dispatch();  // the first pass sends a heartbeat, which stamps the fake time

  server.reset();
  server = std::make_unique<ServerThread>(format.f, installHandlers, port);
  ASSERT_EQ(server->started(), 1);
  ASSERT_TRUE(pumpUntil(control, [&] { return events.count("closed") == 1; }));
  EXPECT_EQ(control.IsConnected(), 0);
  EXPECT_EQ(control.CallMethod("Answer"), RPC_ERR_NOT_OPEN);
  for (int i = 0; i < 20; ++i) control.Dispatch();
  EXPECT_EQ(events.count("connected"), 1) << "no new attempt before 30 s";

  clock.advance(RPC_RECONNECT_SECONDS);
  ASSERT_TRUE(pumpUntil(control, [&] { return events.count("connected") == 2; }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"connected", "closed", "connected"}));
  EXPECT_EQ(control.IsConnected(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}

TEST_F(ServedControl, ARemappedNameSendsTheNewList) {
  const int16_t first = control.TKVListCreate();
  const int16_t second = control.TKVListCreate();
  control.TKVListAddInt(first, "n", 1);
  control.TKVListAddInt(second, "n", 2);
  ASSERT_EQ(control.SetInputParamTKVList("varList", first), 1);
  ASSERT_EQ(control.SetInputParamTKVList("varList", second), 1);
  ASSERT_EQ(control.CallMethod("Count"), 1);
  std::lock_guard<std::mutex> lock(gInbox.mutex);
  EXPECT_EQ(gInbox.listN, 2);
}

TEST_F(ServedControl, WireCodePageDecidesTheBytesOnTheWire) {
  struct Case {
    const char* codePage;
    std::string wire;
  } cases[] = {
      {"UTF-8", kAgent},
      {"EUC-KR", kAgentCp949},
      {"CP949", kAgentCp949},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(control.SetWireCodePage(c.codePage), 1);
    control.InputParamReset();
    control.SetInputParamString("text", kAgent);
    ASSERT_EQ(control.CallMethod("Echo"), 1);
    {
      std::lock_guard<std::mutex> lock(gInbox.mutex);
      EXPECT_EQ(gInbox.echoText, c.wire) << c.codePage;
    }
    EXPECT_EQ(control.GetOutputParamString("back"), kAgent) << c.codePage;
  }
}

TEST_F(ServedControl, NewScriptFromInsideAnEventHandlerIsSafe) {
  // The pass that runs the handler still works on the old session when the handler
  // returns; the old session must stay alive until then (the sanitizers would tell).
  int replaced = 0;
  events.onRpc = [&](const std::string&) { replaced = control.SetScript(kScript); };
  EXPECT_EQ(fireWhilePumping(*server, control, "OnHangup", nullptr), RPC_ERR_DISCONNECTED)
      << "the old connection closed before it acknowledged";
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(control.IsConnected(), 0);
  EXPECT_EQ(events.count("closed"), 0);
  ASSERT_EQ(control.RemoteConnect(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}
