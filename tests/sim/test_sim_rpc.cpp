// The simulator's CTI service as a desktop sees it: our client session on loopback, the
// operator's commands on the control port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim_support.h"

namespace {

using simtest::Control;
using simtest::Desktop;
using simtest::SimThread;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Turns literals into a vector<string>, so that EXPECT_EQ can compare it whole with the event
// names that Next and WaitEvents return.
std::vector<std::string> Strings(std::initializer_list<const char*> items) {
  return std::vector<std::string>(items.begin(), items.end());
}

TEST(SimService, AgentLogsInTakesARingAnswersAndHangsUp) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  Desktop desk(sim.rpcPort());

  // A login answers 1 and fires OnLoginOk, then OnChangeState with the starting state 1; each
  // accepted ChangeState fires OnChangeState with the new code.
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_EQ(desk.Next(2), Strings({"OnLoginOk", "OnChangeState 1"}));
  EXPECT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), 1);
  EXPECT_EQ(desk.Next(1), Strings({"OnChangeState 3"}));

  // The ring command takes a DNIS, an ANI and a further value that comes back in the ring's user
  // data; its reply names the call and whom it rings.
  const std::string reply = control("ring 0270001000 01012345678 100");
  ASSERT_THAT(reply, StartsWith("ok call "));
  EXPECT_THAT(reply, HasSubstr("rings AG01 at 2001"));
  // The call ID is the word after "ok call ", which is 8 characters long: "ok call 100001 rings
  // AG01 at 2001" gives "100001".
  const std::string callId = reply.substr(8, reply.find(' ', 8) - 8);
  // The ring first moves the agent to state 7; then OnRing carries the call ID.
  EXPECT_EQ(desk.WaitEvents(2), Strings({"OnChangeState 7", ("OnRing " + callId).c_str()}));
  const simtest::Received ring = desk.events[1];
  // Fields are each ended by '~': ANI second, DNIS third, the ring command's "100" sixth, and "x"
  // in the others.
  EXPECT_EQ(ring.texts.at("strUserData"), "x~01012345678~0270001000~x~x~100~");
  EXPECT_EQ(ring.texts.at("strANI"), "01012345678");
  EXPECT_EQ(ring.texts.at("strDNIS"), "0270001000");
  ASSERT_EQ(ring.variants.count("varTKVList_CallAttachedData"), 1u);
  const std::vector<unsigned char>& attached = ring.variants.at("varTKVList_CallAttachedData");
  // The attached data arrives as a packed TKV list; it is unpacked to read service_no and freed
  // with libTKVList_Free afterwards.
  TKVList* data =
      libTKVList_Unpack(attached.data(), static_cast<int>(attached.size()), TKV_FORMAT_DEFAULT);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(libTKVList_GetString(data, "service_no"), "15881000");
  libTKVList_Free(data);
  desk.events.clear();

  // Answering moves the agent to state 4 and the call to talking; hanging up fires OnHangup,
  // returns the agent to state 3 and removes the call from the list.
  EXPECT_EQ(desk.Call("Answer"), 1);
  EXPECT_EQ(desk.Next(1), Strings({"OnChangeState 4"}));
  EXPECT_THAT(control("calls"), HasSubstr(callId + " talking agent=AG01"));
  EXPECT_EQ(desk.Call("Hangup"), 1);
  EXPECT_EQ(desk.Next(2), Strings({"OnHangup", "OnChangeState 3"}));
  EXPECT_EQ(control("calls"), "ok 0 calls");
}

TEST(SimService, LoginRefusalsAnswerTheirCodeAndFireNothing) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  // This desktop keeps AG01 logged in at 2001 for the whole test, so the cases for an agent logged
  // in elsewhere and for an extension in use have something to collide with.
  Desktop first(sim.rpcPort());
  ASSERT_EQ(first.Login("AG01", "1111", "2001"), 1);

  struct Case {
    const char* what;
    const char* id;
    const char* password;
    const char* extension;
    int code;
  };
  // -3 covers an unknown agent, a wrong password and an ID in another case; -4 is AG01 at a second
  // extension, -5 is AG01's own 2001, and -7 is an extension with a letter in it.
  const Case cases[] = {
      {"unknown agent", "ZZ99", "1111", "2009", -3},
      {"wrong password", "AG02", "1111", "2002", -3},
      {"ID in another case", "ag02", "2222", "2002", -3},
      {"empty extension", "AG02", "2222", "", -1},
      {"agent logged in elsewhere", "AG01", "1111", "2009", -4},
      {"extension in use by another agent", "AG02", "2222", "2001", -5},
      {"extension that is no phone", "AG02", "2222", "20a2", -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh desktop, so the refused login is the first thing its session does.
    Desktop desk(sim.rpcPort());
    EXPECT_EQ(desk.Login(c.id, c.password, c.extension), c.code);
    // A desktop's events keep their order: one for the refusal would come before these.
    ASSERT_EQ(desk.Login("AG03", "3333", "2003"), 1);
    EXPECT_EQ(desk.Next(2), Strings({"OnLoginOk", "OnChangeState 1"}));
    // Each case ends with AG03 put in state 0 before its desktop goes out of scope, and the next
    // case expects AG03's login at 2003 to succeed again.
    ASSERT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "0")}), 1);
  }
}

TEST(SimService, MethodsAnswerTheResultCodesOfTheirSituation) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Desktop desk(sim.rpcPort());
  // Before the login every agent method is refused as "not logged in".
  EXPECT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), -8);
  EXPECT_EQ(desk.Call("Answer"), -8);
  ASSERT_EQ(desk.Login("AG01", "1111", "2001"), 1);

  struct Case {
    const char* method;
    std::vector<Desktop::Arg> args;
    int code;
  };
  // The cases run in order on one desktop, so each sees what the ones before it left. After "11"
  // is accepted there is no call: Answer, Hold and Mute answer -11, yet Hangup answers 1. State
  // codes "9" and "abc" both give -14, and a missing argument gives -1. ForceHangup on AG02, who
  // is not logged in, gives -8.
  const Case cases[] = {
      {"ChangeState", {Desktop::Text("strStateCode", "9")}, -14},
      {"ChangeState", {Desktop::Text("strStateCode", "abc")}, -14},
      {"ChangeState", {}, -1},
      {"ChangeState", {Desktop::Text("strStateCode", "11")}, 1},
      {"Answer", {}, -11},
      {"Hold", {}, -11},
      {"Mute", {}, -11},
      {"Hangup", {}, 1},
      {"SetCallerID", {Desktop::Text("strCallerID", "0212345678")}, 1},
      {"SetCallerID", {Desktop::Text("strCallerID", "02-1234")}, -1},
      {"InterceptQx",
       {Desktop::Text("strAgentID", "AG01"), Desktop::Text("strTarget", "01099998888"),
        Desktop::Int("iMode", 1)},
       -13},
      {"ForceHangup", {Desktop::Text("strAgentID", "AG02")}, -8},
      {"AgentRecordFile",
       {Desktop::Text("AgentID", "AG01"), Desktop::Text("Exten", "2001"),
        Desktop::Text("Ridx", "7")},
       1},
      {"AgentPlayStop", {Desktop::Text("AgentID", "AG01"), Desktop::Text("Exten", "2001")}, 1},
      {"PlayDTMF", {Desktop::Text("strDigits", "1")}, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(desk.Call(c.method, c.args), c.code);
  }
  // Only the accepted state changes and the recording reached the desktop.
  EXPECT_EQ(desk.WaitEvents(5), Strings({"OnLoginOk", "OnChangeState 1", "OnChangeState 11",
                                         "OnChangeState 25", "OnChangeState 11"}));
}

TEST(SimService, AgentListCarriesTheDocumentedKeys) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Desktop desk(sim.rpcPort());
  ASSERT_EQ(desk.Login("AG01", "1111", "2001"), 1);

  struct Filter {
    const char* group;
    const char* queue;
    int loggedInOnly;
    std::vector<std::string> agents;
  };
  // Empty group and queue filter nothing. iIsLogined 1 keeps only AG01, the one agent logged in.
  // The listed agents are expected in the order given here.
  const Filter filters[] = {
      {"", "", 0, {"AG01", "AG02", "AG03"}},
      {"", "", 1, {"AG01"}},
      {"G200", "", 0, {"AG03"}},
      {"", "5001", 0, {"AG01", "AG02"}},
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(std::string(f.group) + "/" + f.queue + "/" + std::to_string(f.loggedInOnly));
    ASSERT_EQ(desk.Call("GetAgentListV2", {Desktop::Text("strGroupID", f.group),
                                           Desktop::Text("strACDGroupDN", f.queue),
                                           Desktop::Int("iIsLogined", f.loggedInOnly)}),
              1);
    EXPECT_EQ(desk.OutInt("iNumOfList"), static_cast<int>(f.agents.size()));
    TKVList* list = desk.OutList("varTKVList_AgentList");
    ASSERT_NE(list, nullptr);
    // There are seven keys per agent (agent_id, four more strings and two ints), so three agents
    // give 21 entries.
    EXPECT_EQ(libTKVList_Count(list), 7 * static_cast<int>(f.agents.size()));
    for (size_t n = 1; n <= f.agents.size(); ++n) {
      // Agents are numbered from 1. String keys start with "s_" and int keys with "i_", as in
      // "s_2_agent_id" and "i_2_current_state".
      const std::string s = "s_" + std::to_string(n) + "_", i = "i_" + std::to_string(n) + "_";
      int found = 0;
      EXPECT_EQ(libTKVList_GetString(list, (s + "agent_id").c_str(), &found), f.agents[n - 1]);
      for (const char* key : {"group_id", "extension", "agent_type", "logined"}) {
        // Only presence is checked inside the loop; the values are checked after it.
        libTKVList_GetString(list, (s + key).c_str(), &found);
        EXPECT_EQ(found, 1) << s + key;
      }
      for (const char* key : {"current_state", "state_keep_time"}) {
        libTKVList_GetInt(list, (i + key).c_str(), &found);
        EXPECT_EQ(found, 1) << i + key;
      }
    }
    // Each list that OutList hands back is freed here, once per filter.
    libTKVList_Free(list);
  }

  ASSERT_EQ(desk.Call("GetAgentListV2",
                      {Desktop::Text("strGroupID", ""), Desktop::Text("strACDGroupDN", ""),
                       Desktop::Int("iIsLogined", 0)}),
            1);
  TKVList* list = desk.OutList("varTKVList_AgentList");
  ASSERT_NE(list, nullptr);
  // Logged in at 2001 in state 1; AG03 logged out, shown at its own extension.
  EXPECT_STREQ(libTKVList_GetString(list, "s_1_extension"), "2001");
  EXPECT_STREQ(libTKVList_GetString(list, "s_1_logined"), "Y");
  EXPECT_EQ(libTKVList_GetInt(list, "i_1_current_state"), 1);
  EXPECT_STREQ(libTKVList_GetString(list, "s_3_group_id"), "G200");
  EXPECT_STREQ(libTKVList_GetString(list, "s_3_extension"), "2003");
  EXPECT_STREQ(libTKVList_GetString(list, "s_3_agent_type"), "2");
  EXPECT_STREQ(libTKVList_GetString(list, "s_3_logined"), "N");
  EXPECT_EQ(libTKVList_GetInt(list, "i_3_current_state"), 0);
  libTKVList_Free(list);
}

// Rebuilds a value split over five keys, base and then base_1 to base_4, joined in that order.
// Each key must be present, and a missing piece adds nothing to the result.
std::string Joined(const TKVList* list, const std::string& base) {
  std::string out;
  for (int i = 0; i < 5; ++i) {
    const std::string key = i == 0 ? base : base + "_" + std::to_string(i);
    int found = 0;
    const char* piece = libTKVList_GetString(list, key.c_str(), &found);
    EXPECT_EQ(found, 1) << key;
    out += piece != nullptr ? piece : "";
  }
  return out;
}

TEST(SimService, QueueSummaryCarriesTheDocumentedKeys) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  Desktop desk(sim.rpcPort());
  ASSERT_EQ(desk.Login("AG02", "2222", "2002"), 1);
  ASSERT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), 1);
  // The second call names AG01 as its fourth word, and that comes back in s_agent_ids. Both calls
  // stay queued even though AG02 is ready.
  ASSERT_THAT(control("queue 0270001000 01011112222"), StartsWith("ok call "));
  ASSERT_THAT(control("queue 0270003000 01033334444 200 AG01"), StartsWith("ok call "));

  ASSERT_EQ(desk.Call("GetQueueSimpleInfoV1"), 1);
  TKVList* q = desk.OutList("varTKVList_QueueSimpleInfoV1");
  ASSERT_NE(q, nullptr);
  // Six counters, i_psn_of_queue, s_agent_ids and three values split over five keys each: 6 + 1 +
  // 1 + 15 = 23.
  EXPECT_EQ(libTKVList_Count(q), 6 + 5 + 1 + 5 + 1 + 5);
  const std::pair<const char*, int> counts[] = {
      {"i_num_of_agent", 3}, {"i_num_of_agent_login", 1},         {"i_num_of_agent_ready", 1},
      {"i_num_of_queue", 2}, {"i_num_of_high_priority_queue", 0}, {"i_num_of_queue_pertime", 2},
  };
  for (const auto& [key, value] : counts) {
    int found = 0;
    EXPECT_EQ(libTKVList_GetInt(q, key, &found), value) << key;
    EXPECT_EQ(found, 1) << key;
  }
  int found = 0;
  libTKVList_GetInt(q, "i_psn_of_queue", &found);
  EXPECT_EQ(found, 1);
  // The queued calls' values are joined with '|' in the order the calls were queued.
  EXPECT_EQ(Joined(q, "s_dnis_numbers"), "0270001000|0270003000");
  EXPECT_EQ(Joined(q, "s_ani_numbers"), "01011112222|01033334444");
  EXPECT_EQ(Joined(q, "s_srv_numbers"), "15881000|16443000");
  EXPECT_STREQ(libTKVList_GetString(q, "s_agent_ids"), "AG01");
  libTKVList_Free(q);
}

TEST(SimService, DropIsSeenAsAClosedConnectionAndTheDesktopComesBack) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  Desktop desk(sim.rpcPort());
  ASSERT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  desk.Next(2);

  // drop closes the desktop connections, here one, and the logged-in agent is then shown as out in
  // state 0.
  EXPECT_EQ(control("drop"), "ok dropped 1 connection");
  // PumpUntil's result is asserted, so a condition that is never met fails the test instead of
  // hanging it.
  ASSERT_TRUE(simtest::PumpUntil([&] { return desk.closed.load() == 1; }));
  EXPECT_EQ(libRPC_IsConnected(desk.session()), 0);
  EXPECT_THAT(control("agents"), HasSubstr("AG01 ext=2001 out state=0"));

  // The session tries again once the reconnect wait has passed.
  const int connectedBefore = desk.connected.load();
  // The session's clock is moved one second past RPC_RECONNECT_SECONDS, and that lets the session
  // try again.
  desk.clock().advance(RPC_RECONNECT_SECONDS + 1);
  ASSERT_TRUE(simtest::PumpUntil([&] { return desk.connected.load() > connectedBefore; }));
  // After reconnecting the agent is still out, so it logs in again and gets the same two events as
  // a first login.
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_EQ(desk.Next(2), Strings({"OnLoginOk", "OnChangeState 1"}));
}

TEST(SimService, ACallKeptAcrossADropKeepsTheExtensionBusyUntilItEnds) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  Desktop desk(sim.rpcPort());
  ASSERT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  ASSERT_EQ(desk.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), 1);
  const std::string reply = control("ring 0270001000 01012345678");
  ASSERT_THAT(reply, HasSubstr("rings AG01"));
  const std::string callId = reply.substr(8, reply.find(' ', 8) - 8);
  desk.WaitEvents(4);
  ASSERT_EQ(desk.Call("Answer"), 1);
  desk.Next(1);

  // "drop calls" closes the connection but keeps the call: AG01 goes out while the call stays
  // talking.
  EXPECT_EQ(control("drop calls"), "ok dropped 1 connection, 1 call kept");
  ASSERT_TRUE(simtest::PumpUntil([&] { return desk.closed.load() == 1; }));
  // The agent list is polled until AG01 shows as out, because it is read through the control port
  // after the desktop has seen the close.
  ASSERT_TRUE(simtest::PumpUntil(
      [&] { return control("agents").find("AG01 ext=2001 out state=0") != std::string::npos; }));
  EXPECT_THAT(control("calls"), HasSubstr(callId + " talking agent=AG01"));

  const int connectedBefore = desk.connected.load();
  desk.clock().advance(RPC_RECONNECT_SECONDS + 1);
  ASSERT_TRUE(simtest::PumpUntil([&] { return desk.connected.load() > connectedBefore; }));
  desk.events.clear();
  // The call kept across the drop still holds 2001, so the login gets the code of an extension in
  // use.
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), -5) << "the phone is still in the call";
  // Here control's hangup takes a call ID; ending the call frees the extension but does not log
  // AG01 in.
  EXPECT_EQ(control("hangup " + callId), "ok call " + callId + " ended");
  EXPECT_EQ(control("calls"), "ok 0 calls");
  EXPECT_THAT(control("agents"), HasSubstr("AG01 ext=2001 out state=0"));
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_EQ(desk.Next(2), Strings({"OnLoginOk", "OnChangeState 1"}));

  // drop accepts no word but "calls".
  EXPECT_EQ(control("drop now"), "err usage: drop [calls]");
}

TEST(SimService, TransferRingsTheTargetAndTheTransferringHangupHandsTheCallOver) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  Control control(sim.controlPort());
  Desktop a(sim.rpcPort()), b(sim.rpcPort());
  ASSERT_EQ(a.Login("AG01", "1111", "2001"), 1);
  ASSERT_EQ(b.Login("AG02", "2222", "2002"), 1);
  ASSERT_EQ(b.Call("ChangeState", {Desktop::Text("strStateCode", "11")}), 1);
  ASSERT_EQ(a.Call("ChangeState", {Desktop::Text("strStateCode", "3")}), 1);
  ASSERT_THAT(control("ring 0270001000 01012345678"), HasSubstr("rings AG01"));
  a.WaitEvents(5);
  ASSERT_EQ(a.Call("Answer"), 1);
  a.Next(6);
  b.Next(3);

  // A transfer to extension 2002 with iMode 1 rings AG02 while AG01 still holds the call.
  ASSERT_EQ(a.Call("TransferEx", {Desktop::Text("strTarget", "2002"), Desktop::Int("iMode", 1)}),
            1);
  const std::vector<std::string> ringing = b.Next(2);
  EXPECT_EQ(ringing.front(), "OnChangeState 7");
  EXPECT_THAT(ringing.back(), StartsWith("OnRing "));
  // AG01 hanging up hands the call over: AG01 gets OnHangup and state 3, and the call then waits
  // for AG02 to answer.
  EXPECT_EQ(a.Call("Hangup"), 1);
  EXPECT_EQ(a.Next(2), Strings({"OnHangup", "OnChangeState 3"}));
  EXPECT_EQ(b.Call("Answer"), 1);
  EXPECT_EQ(b.Next(1), Strings({"OnChangeState 4"}));
  EXPECT_THAT(control("calls"), HasSubstr("talking agent=AG02"));
  // The far side ends it: AG02 goes back to the rest it was in before the transfer rang.
  EXPECT_THAT(control("hangup 2002"), StartsWith("ok call "));
  EXPECT_EQ(b.Next(2), Strings({"OnHangup", "OnChangeState 11"}));
}

}  // namespace
