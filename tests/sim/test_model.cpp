// The call-centre model on its own: routing, the call flows between agents, time-driven
// progress and the queue's lists, with a clock the test moves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/cti_lists.h"
#include "sim/model.h"
#include "sim_support.h"

namespace {

using ctisim::CallCentre;
using ctisim::Event;
using ctisim::EventKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sessions are numbered after the agent: AG01 on 1, AG02 on 2, AG03 on 3.
struct Centre {
  // Milliseconds; tests move it by hand, as when 999 ms and then 1 ms more are added to cross a
  // 1000 ms step.
  int64_t now = 1'000'000;
  std::unique_ptr<ctisim::Directory> directory = simtest::SeedDirectory();
  std::unique_ptr<CallCentre> model;

  explicit Centre(ctisim::ModelOptions options = {}) {
    std::vector<ctisim::AgentInfo> agents;
    std::vector<ctisim::ServiceInfo> services;
    std::string error;
    directory->Load(&agents, &services, &error);
    model = std::make_unique<CallCentre>(
        directory.get(), agents, services, [this] { return now; }, options);
  }
  // Logs the agent in at its own extension on its own session, in `state`.
  void Ready(int agent, int state = ctisim::kStateWaiting) {
    const std::string n = std::to_string(agent);
    // Credentials come from the roster's pattern: agent 2 is "AG02", password "2222", extension
    // "2002"; this holds only for single-digit agent numbers.
    ASSERT_EQ(model->Login(agent, "AG0" + n, n + n + n + n, "200" + n), 1);
    ASSERT_EQ(model->ChangeState(agent, std::to_string(state)), 1);
    // Each Ready advances the clock by 1000 ms, so agents readied later have waited less; the
    // longest-waiting routing test depends on this order.
    now += 1000;
    // Discards the login and state events, so a test's first look starts after the agent is ready.
    Events();
  }
  // The events since the last look, as "<session> <event> [detail]".
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const Event& e : model->TakeEvents()) {
      std::string s = std::to_string(e.session) + " ";
      switch (e.kind) {
        case EventKind::LoginOk:
          s += "LoginOk";
          break;
        case EventKind::LoginFail:
          s += "LoginFail " + std::to_string(e.code);
          break;
        case EventKind::Ring:
          s += "Ring " + e.ring.ani + ">" + e.ring.dnis;
          break;
        case EventKind::Hangup:
          s += "Hangup";
          break;
        case EventKind::ChangeState:
          s += "State " + std::to_string(e.code);
          break;
        case EventKind::LbsResp:
          s += "Lbs " + e.text;
          break;
        case EventKind::HangupNotice:
          // A notice is written without the session prefix, as "notice <extension>".
          s = "notice " + e.text;
          break;
      }
      out.push_back(s);
    }
    return out;
  }
  std::string RingAgent(const std::string& dnis, const std::string& ani) {
    // An empty class; the result is the agent the call rings, or "" when the call waits in its
    // queue.
    return model->Ring(dnis, ani, "").agent;
  }
};

TEST(Model, KnownStateCodesAreExactlyTheDesktopsOnes) {
  std::vector<int> known;
  // Scans a range wider than any desktop code on both sides, so an extra known code anywhere in
  // -2..40 fails the test.
  for (int code = -2; code <= 40; ++code) {
    if (ctisim::IsKnownStateCode(code)) known.push_back(code);
  }
  EXPECT_EQ(known, (std::vector<int>{0,  1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13,
                                     14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 31}));
}

TEST(Model, RingsTheLongestWaitingAgentThatAnswersTheNumber) {
  Centre c;
  c.Ready(2);  // AG02 waits longest, then AG01, then AG03
  c.Ready(1);
  c.Ready(3);
  EXPECT_EQ(c.RingAgent("0270001000", "0101"), "AG02");  // queue 5001: AG01 or AG02
  EXPECT_EQ(c.RingAgent("0270003000", "0102"), "AG01");  // queue 5002: AG01 or AG03
  // AG01 and AG02 already ring, and AG03 answers only queue 5002, so this call waits for queue
  // 5001.
  EXPECT_EQ(c.RingAgent("0270001000", "0103"), "");      // AG03 is free but not on 5001
  // A number that no service has goes to any free agent, and AG03 is the only one left.
  EXPECT_EQ(c.RingAgent("0999", "0104"), "AG03");        // a number of no service: anyone
  c.Events();
  // AG02 rejects its ring; back in 3, it gets the call that waited for queue 5001 once its
  // wrap-up has passed.
  ASSERT_EQ(c.model->Hangup(2), 1);
  // Hanging up a ringing call sends AG02 into state 3 for its wrap-up; the waiting 0103 call is
  // held until that wrap-up has passed.
  EXPECT_THAT(c.Events(), ElementsAre("2 Hangup", "2 State 3"));
  c.now += ctisim::ModelOptions{}.wrapUpMs;
  c.model->Tick();
  EXPECT_THAT(c.Events(), ElementsAre("2 State 7", "2 Ring 0103>0270001000"));
}

TEST(Model, AStateChangeWaitsForTheEndOfTheCall) {
  Centre c;
  c.Ready(1);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  // State 11 is refused while the call rings and while it is talked, and accepted once it is over.
  EXPECT_EQ(c.model->ChangeState(1, "11"), ctisim::kErrStateChange);
  ASSERT_EQ(c.model->Answer(1), 1);
  EXPECT_EQ(c.model->ChangeState(1, "11"), ctisim::kErrStateChange);
  ASSERT_EQ(c.model->Hangup(1), 1);
  EXPECT_EQ(c.model->ChangeState(1, "11"), 1);
}

TEST(Model, ARingingAgentThatLogsOutGivesTheCallBackToTheHeadOfTheQueue) {
  Centre c;
  c.Ready(1);
  // The parked 0109 call waits in queue 5001 ahead of the ring below; the ringing 0101 call goes
  // back in front of it when AG01's session closes.
  c.model->Park("0270001000", "0109", "", "");
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  c.Events();
  c.model->SessionClosed(1);
  EXPECT_THAT(c.Events(), IsEmpty());  // nothing goes to a closed connection
  EXPECT_EQ(c.model->Summary().ani, (std::vector<std::string>{"0101", "0109"}));
  c.Ready(2);
  for (const ctisim::CallView& call : c.model->Calls()) {
    // Readying AG02 takes only the head call, 0101; 0109 keeps waiting with no agent.
    EXPECT_EQ(call.agent, call.ani == "0101" ? "AG02" : "") << call.ani;
  }
}

TEST(Model, TransferRingsTheTargetHoldTakesItBackHangupHandsItOver) {
  Centre c;
  c.Ready(1);
  // AG02 sits in state 11, yet a transfer to its extension still rings it.
  c.Ready(2, 11);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  ASSERT_EQ(c.model->Answer(1), 1);
  c.Events();

  EXPECT_EQ(c.model->Transfer(1, "2002"), 1);
  EXPECT_THAT(c.Events(), ElementsAre("2 State 7", "2 Ring 0101>0270001000"));
  EXPECT_EQ(c.model->Calls().front().status, "consulting");
  // Hold while the consultation rings cancels the ring on AG02 and returns it to 11, leaving AG01
  // talking.
  EXPECT_EQ(c.model->Hold(1), 1);  // takes the call back
  EXPECT_THAT(c.Events(), ElementsAre("2 Hangup", "2 State 11"));
  EXPECT_EQ(c.model->Calls().front().status, "talking");

  ASSERT_EQ(c.model->Transfer(1, "2002"), 1);
  ASSERT_EQ(c.model->Answer(2), 1);
  c.Events();
  // After AG02 answers the consultation, AG01's hang-up hands the call to AG02 instead of ending
  // it, and AG01 goes to wrap-up.
  EXPECT_EQ(c.model->Hangup(1), 1);  // completes the transfer
  EXPECT_THAT(c.Events(), ElementsAre("1 Hangup", "1 State 3"));
  ASSERT_EQ(c.model->Calls().size(), 1u);
  const ctisim::CallView handed = c.model->Calls().front();
  EXPECT_EQ(handed.agent, "AG02");
  EXPECT_EQ(handed.status, "talking");
  // Ending by extension returns the ended call's id; the notice comes before AG02's own events.
  EXPECT_EQ(c.model->FarEndHangup("2002"), handed.id);
  EXPECT_THAT(c.Events(), ElementsAre("notice 2002", "2 Hangup", "2 State 11"));
}

TEST(Model, TransferToAnAgentsQueueRingsThatAgentWhenItIsFree) {
  Centre c;
  c.Ready(1);
  c.Ready(2);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  ASSERT_EQ(c.RingAgent("0270001000", "0102"), "AG02");
  ASSERT_EQ(c.model->Answer(1), 1);
  ASSERT_EQ(c.model->Answer(2), 1);
  c.Events();

  // The call leaves AG01 and is queued at high priority for AG02 alone.
  EXPECT_EQ(c.model->TransferToAgentQueue(1, "2002", "AG02"), 1);
  EXPECT_THAT(c.Events(), ElementsAre("1 Hangup", "1 State 3"));
  const ctisim::QueueSummary q = c.model->Summary();
  EXPECT_EQ(q.agentIds, (std::vector<std::string>{"AG02"}));
  EXPECT_EQ(q.highPriority, 1);
  ASSERT_EQ(c.model->Hangup(2), 1);  // AG01 waits too, but the call is kept for AG02
  EXPECT_THAT(c.Events(), ElementsAre("2 Hangup", "2 State 3"));
  c.now += ctisim::ModelOptions{}.wrapUpMs;
  c.model->Tick();
  EXPECT_THAT(c.Events(), ElementsAre("2 State 7", "2 Ring 0101>0270001000"));
}

TEST(Model, InterceptPicksTheWaitingCallOfTheCallerNumber) {
  Centre c;
  c.Ready(1, 11);
  c.model->Park("0270001000", "0101", "", "");
  c.model->Park("0270003000", "0102", "", "");
  // No call waits from 0109; the 0102 call in queue 5002 is taken even though AG01 is in state 11
  // and does not stand ready.
  EXPECT_EQ(c.model->Intercept(1, "0109", "AG01"), ctisim::kErrQueueCallGone);
  EXPECT_EQ(c.model->Intercept(1, "0102", "AG01"), 1);
  EXPECT_THAT(c.Events(), ElementsAre("1 State 7", "1 Ring 0102>0270003000"));
  EXPECT_EQ(c.model->Summary().ani, (std::vector<std::string>{"0101"}));
  // AG01 is ringing now, so it cannot take the second call.
  EXPECT_EQ(c.model->Intercept(1, "0101", "AG01"), ctisim::kErrCannotTakeCall);
}

TEST(Model, ForceInterceptMovesTheCallToTheAskingExtension) {
  Centre c;
  c.Ready(1);
  c.Ready(2, 12);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  ASSERT_EQ(c.model->Answer(1), 1);
  c.Events();
  // 2009 is no extension in the roster, so the intercept is refused with no events.
  EXPECT_EQ(c.model->ForceIntercept(2, "AG01", "2009"), ctisim::kErrNoPhone);
  EXPECT_EQ(c.model->ForceIntercept(2, "AG01", "2002"), 1);
  EXPECT_THAT(c.Events(),
              ElementsAre("1 Hangup", "1 State 3", "2 State 7", "2 Ring 0101>0270001000"));
  // AG01 has no call left, yet the force hang-up still returns 1 and fires nothing.
  EXPECT_EQ(c.model->ForceHangup(2, "AG01"), 1);  // nothing left to hang up there
  EXPECT_THAT(c.Events(), IsEmpty());
}

TEST(Model, DiallingOutGoesThroughTheOutboundStatesAsTimePasses) {
  Centre c;
  c.Ready(1, 15);
  ASSERT_EQ(c.model->SetCallerId(1, "15881000"), 1);
  ASSERT_EQ(c.model->MakeCall(1, "01012345678"), 1);
  // Dialling out moves to 22 at once, 23 exactly 1000 ms later, and 24 after 2000 ms more.
  EXPECT_THAT(c.Events(), ElementsAre("1 State 22"));
  c.now += 999;
  c.model->Tick();
  EXPECT_THAT(c.Events(), IsEmpty());
  c.now += 1;
  c.model->Tick();
  EXPECT_THAT(c.Events(), ElementsAre("1 State 23"));
  c.now += 2000;
  c.model->Tick();
  EXPECT_THAT(c.Events(), ElementsAre("1 State 24"));
  // The outbound call carries the caller id set before dialling as its ani.
  EXPECT_EQ(c.model->Calls().front().ani, "15881000");
  ASSERT_EQ(c.model->Hangup(1), 1);
  // The hang-up returns the agent to 15, the state it dialled from.
  EXPECT_THAT(c.Events(), ElementsAre("1 Hangup", "1 State 15"));
}

TEST(Model, ACallToAColleaguesExtensionIsInternalOnBothSides) {
  Centre c;
  c.Ready(1);
  c.Ready(2, 11);
  EXPECT_EQ(c.model->MakeCall(1, "2002"), 1);
  // The caller goes to 21; the callee rings with the caller's extension as ani and its own as
  // dnis.
  EXPECT_THAT(c.Events(), ElementsAre("1 State 21", "2 State 7", "2 Ring 2001>2002"));
  ASSERT_EQ(c.model->Answer(2), 1);
  EXPECT_THAT(c.Events(), ElementsAre("2 State 21"));
  // Session 3 is not logged in yet; once it is, 2002 is busy with the internal call.
  EXPECT_EQ(c.model->MakeCall(3, "2002"), ctisim::kErrNotLoggedIn);
  c.Ready(3);
  EXPECT_EQ(c.model->MakeCall(3, "2002"), ctisim::kErrExtensionBusy);
  ASSERT_EQ(c.model->Hangup(2), 1);  // either side ends it for both
  // Events come for the caller first, and each side returns to its own prior kind of state: 3 for
  // AG01, 11 for AG02.
  EXPECT_THAT(c.Events(), ElementsAre("1 Hangup", "1 State 3", "2 Hangup", "2 State 11"));
}

TEST(Model, FarSideEndsTalkingCallsAfterTheTalkTime) {
  ctisim::ModelOptions options;
  options.farEndHangupMs = 5000;
  Centre c(options);
  c.Ready(1);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  // The talk time counts from the answer, so 10000 ms of ringing ends nothing.
  c.now += 10000;  // ringing does not count
  c.model->Tick();
  ASSERT_EQ(c.model->Answer(1), 1);
  c.Events();
  c.now += 4999;
  c.model->Tick();
  EXPECT_THAT(c.Events(), IsEmpty());
  c.now += 1;
  c.model->Tick();
  EXPECT_THAT(c.Events(), ElementsAre("notice 2001", "1 Hangup", "1 State 3"));
}

TEST(Model, LocationRequestsAreAnsweredOncePerCall) {
  Centre c;
  c.Ready(1);
  // Without a call, a location request is refused.
  EXPECT_EQ(c.model->RequestLocation(1), ctisim::kErrCannotTakeCall);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  ASSERT_EQ(c.model->Answer(1), 1);
  c.Events();
  // With no request waiting, AnswerLocation returns 0 and sends nothing.
  EXPECT_EQ(c.model->AnswerLocation(true), 0);
  ASSERT_EQ(c.model->RequestLocation(1), 1);
  EXPECT_EQ(c.model->AnswerLocation(true), 1);
  EXPECT_THAT(c.Events(), ElementsAre("1 Lbs 1"));
  // The desktop asks again after the answer; that one is not answered a second time.
  ASSERT_EQ(c.model->RequestLocation(1), 1);
  // The second request is accepted, but the request already answered is not answered again, so
  // this answer returns 0.
  EXPECT_EQ(c.model->AnswerLocation(false), 0);
}

TEST(Model, AfterACallTheAgentWrapsUpBeforeTheNextQueuedCallRings) {
  struct Case {
    const char* what;
    int64_t wrapUpMs;
    const char* request;  // the desktop's state request right after the call, or nullptr
    // Expected right after the hang-up, with `now` unchanged.
    std::vector<std::string> atOnce;  // events from the hang-up (and the request)
    std::vector<std::string> late;    // events once the wrap-up has passed
  };
  const std::vector<std::string> rings = {"1 State 7", "1 Ring 0102>0270001000"};
  const Case cases[] = {
      {"no request: the waiting call rings after the wrap-up",
       2000,
       nullptr,
       {"1 Hangup", "1 State 3"},
       rings},
      {"the after-call state lands and keeps the call waiting",
       2000,
       "15",
       {"1 Hangup", "1 State 3", "1 State 15"},
       {}},
      {"ready again at once ends the wrap-up",
       2000,
       "3",
       {"1 Hangup", "1 State 3", "1 State 3", "1 State 7", "1 Ring 0102>0270001000"},
       {}},
      {"without a wrap-up the call rings at once",
       0,
       nullptr,
       {"1 Hangup", "1 State 3", "1 State 7", "1 Ring 0102>0270001000"},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ctisim::ModelOptions options;
    options.wrapUpMs = k.wrapUpMs;
    Centre c(options);
    c.Ready(1);
    ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
    ASSERT_EQ(c.model->Answer(1), 1);
    // With AG01 talking and no other agent ready for 5001, the second call waits.
    ASSERT_EQ(c.RingAgent("0270001000", "0102"), "");  // waits for AG01
    c.Events();

    ASSERT_EQ(c.model->Hangup(1), 1);
    if (k.request != nullptr) {
      EXPECT_EQ(c.model->ChangeState(1, k.request), 1);
    }
    // A tick at the same time as the hang-up, so only events due at once appear in `atOnce`.
    c.model->Tick();
    EXPECT_EQ(c.Events(), k.atOnce);
    // Only the case with a wrap-up and no request checks that the whole wrap-up is left, that no
    // agent stands ready, and that 1 ms short of its end nothing rings.
    if (k.wrapUpMs > 0 && k.request == nullptr) {
      EXPECT_EQ(c.model->Agents().front().wrapUpLeftMs, k.wrapUpMs);
      EXPECT_EQ(c.model->Summary().ready, 0);
      c.now += k.wrapUpMs - 1;
      c.model->Tick();
      EXPECT_THAT(c.Events(), IsEmpty());
      c.now += 1;
    } else {
      // The other cases pass the wrap-up by 1 ms and expect only `late`.
      c.now += k.wrapUpMs + 1;
    }
    c.model->Tick();
    EXPECT_EQ(c.Events(), k.late);
  }
}

TEST(Model, RefusedLoginsFireNothingAndAPhoneThatFailsUndoesTheLogin) {
  Centre c;
  // A wrong password and a malformed extension are refused with different codes, and neither fires
  // events.
  EXPECT_EQ(c.model->Login(2, "AG02", "9999", "2002"), ctisim::kErrLogin);
  EXPECT_EQ(c.model->Login(2, "AG02", "2222", "20x2"), ctisim::kErrPhone);
  EXPECT_THAT(c.Events(), IsEmpty());
  c.Ready(1);
  ASSERT_EQ(c.RingAgent("0270001000", "0101"), "AG01");
  ASSERT_EQ(c.model->Login(2, "AG02", "2222", "2002"), 1);
  // AG01's ring events are still pending from the earlier Ring, so they come before AG02's login
  // events, which leave it in state 1.
  EXPECT_THAT(c.Events(),
              ElementsAre("1 State 7", "1 Ring 0101>0270001000", "2 LoginOk", "2 State 1"));

  const std::pair<const char*, const char*> refused[] = {
      {"AG09", "unknown agent AG09"},
      {"AG03", "agent AG03 is not logged in"},
      {"AG01", "agent AG01 has a call"},
  };
  // Each refusal returns its reason text; only a success returns "".
  for (const auto& [agent, why] : refused) {
    EXPECT_EQ(c.model->PhoneAttachFailed(agent, -7), why);
  }
  // Only negative codes are taken; a refused report fires no events.
  EXPECT_EQ(c.model->PhoneAttachFailed("AG02", 1), "the error code must be negative");
  EXPECT_THAT(c.Events(), IsEmpty());

  EXPECT_EQ(c.model->PhoneAttachFailed("AG02", -9), "");
  EXPECT_THAT(c.Events(), ElementsAre("2 LoginFail -9"));
  // Agents() follows the roster's order, so index 1 is AG02.
  const ctisim::AgentView ag02 = c.model->Agents()[1];
  EXPECT_FALSE(ag02.loggedIn);
  // The failed phone leaves the agent logged out in kStatePhoneLost, the state 31 the console
  // listing shows.
  EXPECT_EQ(ag02.state, ctisim::kStatePhoneLost);
  EXPECT_EQ(c.model->ChangeState(2, "3"), ctisim::kErrNotLoggedIn);
  // The extension is free again, and the agent may try anew.
  EXPECT_EQ(c.model->Login(2, "AG02", "2222", "2002"), 1);
  EXPECT_THAT(c.Events(), ElementsAre("2 LoginOk", "2 State 1"));
}

TEST(Model, QueueListsAreCutIntoFivePiecesAndKeepTheCallsAligned) {
  ctisim::QueueSummary q;
  for (int i = 0; i < 6; ++i) {
    q.dnis.push_back("02700010" + std::to_string(10 + i));
    q.ani.push_back("0101234");
    q.serviceNo.push_back("1588");
  }
  q.queued = 6;
  // 12 bytes a piece, 60 in all: five 10-digit numbers and their separators (54 bytes)
  // fit, the sixth (65) does not, so it is left out of every list.
  TKVList* list = ctisim::BuildQueueSummary(q, 12);
  std::string dnis, ani;
  // The first piece has no suffix and the other four are numbered _1 to _4; concatenated, they
  // rebuild each list.
  for (const char* suffix : {"", "_1", "_2", "_3", "_4"}) {
    const char* d = libTKVList_GetString(list, (std::string("s_dnis_numbers") + suffix).c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_LE(std::string(d).size(), 12u);
    dnis += d;
    ani += libTKVList_GetString(list, (std::string("s_ani_numbers") + suffix).c_str());
  }
  EXPECT_EQ(dnis, "0270001010|0270001011|0270001012|0270001013|0270001014");
  EXPECT_EQ(ani, "0101234|0101234|0101234|0101234|0101234");
  // The count still reports all 6 queued calls, though each list holds only 5.
  EXPECT_EQ(libTKVList_GetInt(list, "i_num_of_queue"), 6);
  libTKVList_Free(list);
}

}  // namespace
