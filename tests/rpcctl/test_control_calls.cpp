// The control against our serving session over loopback: scripts and sessions, staging and
// calls, events, text conversion, reconnecting, calls from inside a handler, and a control
// destroyed from inside one.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "control_support.h"
#include "rpc/errors.h"
#include "rpc/message.h"

using namespace ctltest;

namespace {

// The code the parser gives a script, computed by our own copy of the library.
int parserCode(const char* script) {
  // Parses on a format object of its own, apart from any control, so the expected code comes from
  // the library itself; the object is released before the code is returned, whether parsing failed
  // or not.
  S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
  const int rc = libRPC_SetScript(f, script);
  libRPC_IFFormat_Release(f);
  return rc;
}

}  // namespace

// Every session method on a control that was never given a script must answer
// RPCCTL_ERR_NO_SESSION, even though an address and a port are set.
TEST(ControlWithoutScript, SessionMethodsAnswerMinusOne) {
  rpcctl::Control control;
  control.SetmServerIP("127.0.0.1");
  control.SetmServerPort(test_FreePort());
  // Each call is wrapped in a lambda that captures the one scriptless control by reference; the
  // name only labels a failing expectation.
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

// The faulty text lacks the closing brace of its interface. The control must return exactly the
// parser's negative code, and keep its old session, connection and script, as the Answer call
// shows.
TEST_F(ServedControl, FaultyScriptReturnsParserCodeAndKeepsTheConnection) {
  const char* faulty = "interface RPCCTLTEST { methods: int Answer(void); ";
  const int expected = parserCode(faulty);
  // Guards the premise: if this text parsed, the test would compare two success codes and prove
  // nothing.
  ASSERT_LT(expected, 0);
  EXPECT_EQ(control.SetScript(faulty), expected);
  EXPECT_EQ(control.IsConnected(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
  EXPECT_EQ(control.GetReturnDataInt(), kAnswerResult);
}

// A script that parses builds a fresh, unconnected session. Calls fail with RPC_ERR_SESSION_MODE
// until RemoteConnect, the old connection is closed, and no event at all is raised for it.
TEST_F(ServedControl, NewScriptReplacesTheSessionWithoutOnRemoteClosed) {
  // Waiting for the server to count the client first means the later drop to zero shows a close,
  // not a connection that never arrived.
  ASSERT_TRUE(waitForClients(*server, 1));
  // The fixture's connect already logged "connected"; clearing leaves only what the replacement
  // raises.
  events.seen.clear();
  ASSERT_EQ(control.SetScript(kScript), 1);
  EXPECT_EQ(control.IsConnected(), 0) << "a fresh session";
  EXPECT_EQ(control.CallMethod("Answer"), RPC_ERR_SESSION_MODE);
  EXPECT_TRUE(waitForClients(*server, 0)) << "the old connection was closed";
  EXPECT_TRUE(events.seen.empty());
  ASSERT_EQ(control.RemoteConnect(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}

// A second Add under an existing key replaces the value instead of appending. This is checked
// through the getters and on the server, where countHandler unpacks the list and records its
// count, n and name.
TEST_F(ServedControl, AddingAKeyTwiceLeavesOneElementWithTheSecondValue) {
  const int16_t id = control.TKVListCreate();
  // The first list of a fresh control gets handle 1.
  ASSERT_EQ(id, 1);
  EXPECT_EQ(control.TKVListAddInt(id, "n", 1), 1);
  EXPECT_EQ(control.TKVListAddInt(id, "n", 2), 1);
  EXPECT_EQ(control.TKVListAddString(id, "name", "first"), 1);
  EXPECT_EQ(control.TKVListAddString(id, "name", "second"), 1);
  EXPECT_EQ(control.TKVListGetInt(id, "n"), 2);
  EXPECT_EQ(control.TKVListGetString(id, "name"), "second");

  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  ASSERT_EQ(control.CallMethod("Count"), 1);
  // Pairs with the lock countHandler took on the serving thread; the call has returned, so the
  // values are final.
  std::lock_guard<std::mutex> lock(gInbox.mutex);
  EXPECT_EQ(gInbox.listCount, 2) << "one element per key reached the server";
  EXPECT_EQ(gInbox.listN, 2);
  EXPECT_EQ(gInbox.listName, "second");
}

// Staging outlives a call. A second Count with the list still mapped fails with
// RPC_ERR_SCRIPT_DUP_PARAM, and only InputParamReset followed by a new mapping sends the same list
// again.
TEST_F(ServedControl, SecondCallWithTheSameMappedListNeedsAReset) {
  const int16_t id = control.TKVListCreate();
  control.TKVListAddInt(id, "n", 5);
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  // The list holds one element, n, so the server counts 1.
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 1);
  EXPECT_EQ(control.CallMethod("Count"), RPC_ERR_SCRIPT_DUP_PARAM);
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 0) << "the failed call cleared the results";

  EXPECT_EQ(control.InputParamReset(), 1);
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  EXPECT_EQ(control.GetOutputParamInt("iCount"), 1);
}

// Freeing a mapped handle drops it from the staging. The call still succeeds, and countHandler
// finds no varList, so listCount keeps the -1 that SetUp's reset left.
TEST_F(ServedControl, StagedListFreedBeforeTheCallIsNotSent) {
  const int16_t id = control.TKVListCreate();
  ASSERT_EQ(control.SetInputParamTKVList("varList", id), 1);
  ASSERT_EQ(control.TKVListFree(id), 1);
  EXPECT_EQ(control.CallMethod("Count"), 1);
  std::lock_guard<std::mutex> lock(gInbox.mutex);
  EXPECT_EQ(gInbox.listCount, -1) << "no varList parameter";
}

// Strings leave the control in the wire code page and come back as UTF-8. Echo covers a string
// parameter both ways, Greet a return string, and Count a list's key and value each way.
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

  // Echo's text is still staged. The reset keeps it from going out with Count and from colliding
  // later.
  control.InputParamReset();
  const int16_t sent = control.TKVListCreate();
  control.TKVListAddString(sent, "name", kKim);
  ASSERT_EQ(control.SetInputParamTKVList("varList", sent), 1);
  ASSERT_EQ(control.CallMethod("Count"), 1);
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    EXPECT_EQ(gInbox.listName, kKimCp949);
  }
  // varBack is packedCustomer's list with CP949 key and value. It is read here with the UTF-8 key
  // kCustomerKey, so the lookup works only if keys are converted as well as values.
  const int16_t back = control.TKVListCreateFromOutputParam("varBack");
  ASSERT_GT(back, 0);
  EXPECT_EQ(control.TKVListGetString(back, kCustomerKey), kKim);
  EXPECT_EQ(control.TKVListGetInt(back, "n"), 5);
}

// Three failures: an unknown name, an output that is not a variant, and a full handle table.
TEST_F(ServedControl, OutputVariantLookupFailures) {
  ASSERT_EQ(control.CallMethod("Count"), 1);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("missing"), RPC_ERR_PARAM_NOT_FOUND);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("iCount"), RPC_ERR_DATA_TYPE_MISMATCH);
  // The fixture's control holds no lists yet, so exactly RPCCTL_TKVLIST_MAX creations fill the
  // table.
  for (int i = 0; i < RPCCTL_TKVLIST_MAX; ++i) ASSERT_GT(control.TKVListCreate(), 0);
  EXPECT_EQ(control.TKVListCreateFromOutputParam("varBack"), RPCCTL_ERR_TKVLIST_TABLE_FULL);
}

// Outside a handler, event parameters read as "" or RPC_ERR_PARAM_NOT_FOUND. Inside one, a missing
// int reads 0. The parameters are cleared after the handler, but a list copied from them keeps its
// own handle.
TEST_F(ServedControl, EventParametersAreReadableOnlyInsideOnRPCEvent) {
  EXPECT_EQ(control.GetEventParamString("strANI"), "");
  EXPECT_EQ(control.GetEventParamInt("iLine"), RPC_ERR_PARAM_NOT_FOUND);
  EXPECT_EQ(control.TKVListCreateFromEventParam("varData"), RPC_ERR_PARAM_NOT_FOUND);

  std::string ani, missing;
  int line = 0, missingInt = -1;
  int16_t copied = 0;
  // Everything is read inside the handler, the only place the event's parameters exist.
  events.onRpc = [&](const std::string&) {
    ani = control.GetEventParamString("strANI");
    line = control.GetEventParamInt("iLine");
    missing = control.GetEventParamString("nothing");
    missingInt = control.GetEventParamInt("nothing");
    copied = control.TKVListCreateFromEventParam("varData");
  };
  // Built on the test thread and released only after fireWhilePumping has joined its firing
  // thread, so the serving side never reads them after release.
  S_RPC_PARAMS params{};
  libRPC_SetParamString(&params, "strANI", kHongCp949);
  libRPC_SetParamInt(&params, "iLine", 3);
  const std::vector<unsigned char> data = packedCustomer();
  libRPC_SetParamVariant(&params, "varData", data.data(), static_cast<int>(data.size()));
  // 1 is the client's acknowledgement as seen by the server's FireEvent.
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
  // The peer reads the call and keeps its id, fires OnRing with a CP949 strANI, and waits for the
  // acknowledgement and records its result. Only then does it answer the call with kAnswerResult.
  RawServer peer([&](int fd) {
    Bytes m;
    S_RPC_MESSAGE_HEADER h{};
    test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h);
    // Saved now, because the header is overwritten when the acknowledgement is read.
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
  // Plain bools suffice if the handler runs inside CallMethod on this thread, which is what
  // sawInsideCall checks.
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

// A FakeClock drives the reconnect timer. After the close is seen, no attempt is made until the
// clock moves by RPC_RECONNECT_SECONDS; then Dispatch reconnects by itself and raises
// onRemoteConnected a second time.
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

  // The first server is destroyed and a new one binds the same port, so the reconnect has a
  // target. The control learns of the close only through Dispatch passes.
  server.reset();
  server = std::make_unique<ServerThread>(format.f, installHandlers, port);
  ASSERT_EQ(server->started(), 1);
  ASSERT_TRUE(pumpUntil(control, [&] { return events.count("closed") == 1; }));
  EXPECT_EQ(control.IsConnected(), 0);
  EXPECT_EQ(control.CallMethod("Answer"), RPC_ERR_NOT_OPEN);
  // Twenty passes with the fake clock standing still must not reconnect.
  for (int i = 0; i < 20; ++i) control.Dispatch();
  EXPECT_EQ(events.count("connected"), 1) << "no new attempt before 30 s";

  // Moving the fake clock is what allows the next attempt; real time alone is not enough here.
  clock.advance(RPC_RECONNECT_SECONDS);
  ASSERT_TRUE(pumpUntil(control, [&] { return events.count("connected") == 2; }));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"connected", "closed", "connected"}));
  EXPECT_EQ(control.IsConnected(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}

// Mapping a name a second time before a call replaces the earlier list. The call succeeds and the
// server sees second's n, 2.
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

// The wire code page alone picks the bytes sent. UTF-8 sends the text unchanged, while EUC-KR and
// CP949 both give kAgentCp949 for this text. With every page, back returns to the host as kAgent.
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
    // Staging persists, so without the reset the second round's text would be a duplicate.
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
  // SetScript inside the handler replaces the session and closes its connection before the
  // acknowledgement is sent. The server's FireEvent therefore ends with RPC_ERR_DISCONNECTED, no
  // onRemoteClosed follows, and the new session needs its own RemoteConnect.
  events.onRpc = [&](const std::string&) { replaced = control.SetScript(kScript); };
  EXPECT_EQ(fireWhilePumping(*server, control, "OnHangup", nullptr), RPC_ERR_DISCONNECTED)
      << "the old connection closed before it acknowledged";
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(control.IsConnected(), 0);
  EXPECT_EQ(events.count("closed"), 0);
  ASSERT_EQ(control.RemoteConnect(), 1);
  EXPECT_EQ(control.CallMethod("Answer"), kAnswerResult);
}

namespace {

// The text parameter of a method call the raw peer read.
std::string callText(const Bytes& message) {
  // Unpacks a raw method message into local sets and copies out the text parameter, or "(none)"
  // when the lookup status is not 1. The copy is made before every unpacked part is released.
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA ignored{};
  S_RPC_PARAMS in{};
  S_RPC_PARAMS out{};
  libRPC_Message_UnpackMethod(message.data(), static_cast<int>(message.size()), &header, name,
                              &ignored, &in, &out);
  int status = 0;
  const char* text = libRPC_GetParamString(&in, "text", nullptr, &status);
  std::string result = status == 1 ? text : "(none)";
  libRPC_Data_Release(&ignored);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
  return result;
}

// An Echo answer with its own result, return value and `back`.
void sendEchoAnswer(int fd, uint32_t transactionId, int result, const char* back) {
  // result goes into both the return value and the message's result field. back is sent as given,
  // so callers pass wire bytes.
  S_RPC_DATA ret{};
  libRPC_Data_SetInt(&ret, result);
  S_RPC_PARAMS out{};
  libRPC_SetParamString(&out, "back", back);
  int length = 0;
  test_SendAndFree(fd,
                   libRPC_Message_PackMethod(RPC_MSG_RESPONSE, "Echo", &ret, nullptr, &out,
                                             transactionId, result, &length),
                   length);
  libRPC_Params_Release(&out);
}

}  // namespace

// In the first order, the peer answers the handler's call, waits for the acknowledgement, then
// answers the host's call. In the second, the host's answer arrives before the handler's, so the
// control must keep it until the handler's call and the event are done.
TEST(ControlCall, CallFromAnEventHandlerWhileTheHostsCallWaitsGetsItsOwnResults) {
  // The peer fires an event while it holds the host's call; the host's handler makes a
  // call of its own. The answers come in either order.
  constexpr int kOuterResult = 11;
  constexpr int kInnerResult = 22;
  struct Order {
    const char* what;
    bool outerAnsweredFirst;
  } orders[] = {
      {"the handler's call answered, the event acknowledged, then the host's call", false},
      {"the host's call answered while the handler's call still waits", true},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    std::string outerSent, innerSent;  // what each call carried, as the peer read it
    int ackResult = 0;
    // Held on the heap so it can be reset before the checks; the strings and ackResult it writes
    // are read only after that.
    auto peer = std::make_unique<RawServer>([&](int fd) {
      Bytes m;
      S_RPC_MESSAGE_HEADER h{};
      if (!test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h)) return;
      const uint32_t outerId = h.transactionId;
      outerSent = callText(m);
      S_RPC_PARAMS params{};
      libRPC_SetParamString(&params, "strANI", kKimCp949);
      int length = 0;
      test_SendAndFree(fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnRing", &params, 1, 1, &length),
                       length);
      libRPC_Params_Release(&params);
      // The handler calls once, so the next method message is its call.
      if (!test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h)) return;
      const uint32_t innerId = h.transactionId;
      innerSent = callText(m);
      if (order.outerAnsweredFirst) sendEchoAnswer(fd, outerId, kOuterResult, kAgentCp949);
      sendEchoAnswer(fd, innerId, kInnerResult, kHongCp949);
      if (!test_ReadUntil(fd, RPC_OBJ_EVENT, &m, &h)) return;
      ackResult = h.result;
      if (!order.outerAnsweredFirst) sendEchoAnswer(fd, outerId, kOuterResult, kAgentCp949);
    });

    rpcctl::Control control;
    EventLog events;
    control.SetEvents(&events);
    std::vector<std::string> returned;
    int innerRc = 0, innerReturn = 0;
    std::string innerBack, aniAfterInner;
    // Clears the staging before its own call. Afterwards the results must be that call's, while
    // the event parameters must still be the event's, although a call ran in between.
    events.onRpc = [&](const std::string&) {
      control.InputParamReset();
      control.SetInputParamString("text", "inner");
      innerRc = control.CallMethod("Echo");
      returned.push_back("inner");
      innerReturn = control.GetReturnDataInt();
      innerBack = control.GetOutputParamString("back");
      aniAfterInner = control.GetEventParamString("strANI");
    };
    ASSERT_EQ(control.SetScript(kScript), 1);
    control.SetmServerIP("127.0.0.1");
    control.SetmServerPort(peer->port());
    ASSERT_EQ(control.RemoteConnect(), 1);
    ASSERT_EQ(control.SetInputParamString("text", "outer"), 1);
    const int outerRc = control.CallMethod("Echo");
    returned.push_back("outer");
    peer.reset();  // the peer's thread has finished

    // The handler's call returned first, inside the host's call, in both orders.
    EXPECT_EQ(returned, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_EQ(outerSent, "outer");
    EXPECT_EQ(innerSent, "inner");
    EXPECT_EQ(ackResult, 1);
    // Inside the handler, once its call returned: that call's results, the event's params.
    EXPECT_EQ(innerRc, kInnerResult);
    EXPECT_EQ(innerReturn, kInnerResult);
    EXPECT_EQ(innerBack, kHong);
    EXPECT_EQ(aniAfterInner, kKim);
    // After the host's call: its own results replaced the handler's.
    EXPECT_EQ(outerRc, kOuterResult);
    EXPECT_EQ(control.GetReturnDataInt(), kOuterResult);
    EXPECT_EQ(control.GetOutputParamString("back"), kAgent);
    // The staging is one set: the handler's "text" is still staged.
    EXPECT_EQ(control.SetInputParamString("text", "outer again"), RPC_ERR_SCRIPT_DUP_PARAM);
  }
}

namespace {

// A control on the heap whose handler of the event `trigger` destroys it; later events
// are recorded in `after` (there must be none).
struct Doomed {
  // A raw pointer so a handler can delete the control in the middle of a dispatch. It is set to
  // null there, so the destructor's delete does nothing; if no handler fired, the destructor frees
  // the control.
  rpcctl::Control* control = new rpcctl::Control;
  EventLog events;
  std::string trigger;
  bool destroyed = false;
  std::vector<std::string> after;

  explicit Doomed(std::string event) : trigger(std::move(event)) {
    control->SetEvents(&events);
    // onAny runs last in every event. After the deletion, any entry lands in after, which would
    // mean a deleted control still raised events; the events member outlives the control.
    events.onAny = [this](const std::string& entry) {
      if (destroyed) {
        after.push_back(entry);
      } else if (entry == trigger) {
        delete control;
        control = nullptr;
        destroyed = true;
      }
    };
  }
  ~Doomed() { delete control; }
  Doomed(const Doomed&) = delete;
  Doomed& operator=(const Doomed&) = delete;

  // SetScript's result is ignored; callers check only RemoteConnect's.
  int connect(int port) {
    control->SetScript(kScript);
    control->SetmServerIP("127.0.0.1");
    control->SetmServerPort(port);
    return control->RemoteConnect();
  }
  // Dispatch passes until the control is gone or about three seconds passed.
  // Pumps until a handler destroyed the control (true) or about three seconds passed.
  bool pumpUntilDestroyed() {
    // destroyed is checked before each pass, so Dispatch is never called through a deleted
    // control.
    for (int i = 0; i < 3000 && !destroyed; ++i) {
      control->Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return destroyed;
  }
};

}  // namespace

// The sanitizers watch for the rest: no freed memory touched on the way out of the call,
// and no leak of what the control held.
TEST(ControlLife, DestroyedFromInsideAHandlerTheCallInProgressStillReturns) {
  // Each trigger destroys the control from a different point: init from FireInitializeEvent,
  // connected inside RemoteConnect, rpc:OnHangup inside a Dispatch pass, and closed when the
  // server goes away.
  Format format;
  struct Case {
    const char* trigger;
    bool clientLeaves;  // the serving side sees the connection close
    std::function<void(Doomed&, std::unique_ptr<ServerThread>&)> run;
  } cases[] = {
      {"init", false, [](Doomed& d, auto&) { d.control->FireInitializeEvent(); }},
      {"connected", true, [](Doomed& d, auto& server) { d.connect(server->port()); }},
      {"rpc:OnHangup", true,
       [](Doomed& d, auto& server) {
         ASSERT_EQ(d.connect(server->port()), 1);
         std::atomic<int> ack{0};
         // FireEvent blocks until it is acknowledged or the connection ends, so it runs on its own
         // thread; the join comes before ack is read.
         std::thread fire([&] {
           ack = server->run([](S_RPC_SESSION* s) {
             return libRPC_FireEvent(s, libRPC_NextClient(s, nullptr), "OnHangup", nullptr);
           });
         });
         // Still alive, the control closes its connection: that ends the server's wait for
         // the acknowledgement, so the case fails instead of hanging.
         if (!d.pumpUntilDestroyed()) d.control->RemoteClose();
         fire.join();
         // The destroyed control closed its connection without acknowledging.
         EXPECT_EQ(ack, RPC_ERR_DISCONNECTED) << "closed before it acknowledged";
       }},
      {"closed", false,
       [](Doomed& d, auto& server) {
         ASSERT_EQ(d.connect(server->port()), 1);
         // Destroying the server gives the control a close to notice, which a Dispatch pass turns
         // into onRemoteClosed.
         server.reset();
         d.pumpUntilDestroyed();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    // A fresh server for each case, so waitForClients counts only this case's client.
    auto server = std::make_unique<ServerThread>(format.f, installHandlers);
    ASSERT_EQ(server->started(), 1);
    // Declared inside the loop, so whatever a case left is freed before the next case starts.
    Doomed doomed(c.trigger);
    c.run(doomed, server);
    EXPECT_TRUE(doomed.destroyed);
    EXPECT_EQ(doomed.after, std::vector<std::string>{});
    if (c.clientLeaves) {
      EXPECT_TRUE(waitForClients(*server, 0));
    }
  }
}

// FiringPeer never answers the call. The OnHangup it fires runs a handler that deletes the control
// while CallMethod waits, so the call must end with the connection, well before its time-out.
TEST(ControlLife, DestroyedFromOnRPCEventDuringCallMethodTheCallEndsAtOnce) {
  FiringPeer peer("OnHangup");
  Doomed doomed("rpc:OnHangup");
  ASSERT_EQ(doomed.connect(peer.port()), 1);
  const auto start = std::chrono::steady_clock::now();
  // The pointer is read before the call; by the time the call returns, doomed.control is null.
  const int rc = doomed.control->CallMethod("Answer");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
      << "the call ended with the connection, not at its time-out";
  EXPECT_LT(rc, 0) << "no answer came";
  EXPECT_TRUE(doomed.destroyed);
  EXPECT_EQ(doomed.after, std::vector<std::string>{});
  // sawClose and acknowledged each wait for the peer's thread to finish before reading.
  EXPECT_TRUE(peer.sawClose()) << "the control closed its connection";
  EXPECT_FALSE(peer.acknowledged()) << "the closed connection carried no acknowledgement";
}
