// Passing a call on against the simulator: the consult transfer with its wait, completion
// and take-back, the busy target (refused, or queued by a forced transfer), a hand-over
// the server refuses, the call-routing question after the dialog with its database row,
// and the supervisor's forced hang-up and pick-up.
//
// AG01 (this desk, extension 2001) talks with a customer; colleagues log in through
// sessions of their own. A colleague's own customer is rung before AG01 waits, so that
// the simulator cannot offer it to AG01.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/call_transfer.h"
#include "agentdesk/core/supervisor_actions.h"
#include "agentdesk/data/dm_mysql.h"
#include "db_test_support.h"
#include "desk_fixture.h"
#include "desk_probe.h"
#include "sim_support.h"

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

namespace {

// The warning a refused transfer to a busy target must show, compared whole including its CR-LF
// line breaks.
const QString kRefusal =
    QStringLiteral("상대방이 통화중입니다.!\r\n\r\n잠시 후 다시 호전환해주시기 바랍니다!!!");

// Holds one test's setup: the simulator desk, the directory the CTI client reads as its database
// rows, the colleague sessions, and counters for the transfer's signals.
struct Scene {
  SimDesk t;
  // This is a reference into t. It binds correctly only because t is declared, and so initialised,
  // before it.
  Desk& d = t.d;
  // Kept as a member so the pointer handed to setDatabaseAgents stays valid for as long as the
  // Scene lives.
  AgentDirectory dbAgents;
  // unique_ptr keeps each session at a fixed address, so a reference returned by colleague()
  // survives later push_backs that reallocate the vector.
  std::vector<std::unique_ptr<simtest::Desktop>> colleagues;
  int buttonChanges = 0;
  int closes = 0;

  Scene() {
    agentdesk::testing::AddRosterAgents(dbAgents);
    d.desk->cti().setDatabaseAgents(&dbAgents);
  }

  // A colleague logged in through a session of its own (not waiting).
  simtest::Desktop& colleague(const char* id, const char* password, const char* extension) {
    // Each colleague is a separate client on the simulator's RPC port. A failed login is recorded
    // as a test failure naming the id, but the session is still returned.
    colleagues.push_back(std::make_unique<simtest::Desktop>(t.sim.rpcPort()));
    EXPECT_EQ(colleagues.back()->Login(id, password, extension), 1) << id;
    return *colleagues.back();
  }
  // The colleague answers a customer of `dnis` (one of its queues).
  void colleagueTalks(simtest::Desktop& c, const char* id, const char* dnis) {
    // rfind("ok", 0) == 0 is a prefix test: each console reply must begin with "ok". The colleague
    // goes to state 3 first, so the ring on its number is offered to it.
    ASSERT_EQ(t.console(std::string("state ") + id + " 3").rfind("ok", 0), 0u);
    ASSERT_EQ(t.console(std::string("ring ") + dnis + " 01055556666").rfind("ok", 0), 0u);
    ASSERT_EQ(c.Call("Answer"), 1);
  }
  // AG01 waits and answers a customer of 15881000.
  void agentTalks() {
    ASSERT_TRUE(d.loginAndWait());
    // The auto-answer timer is fired by hand instead of waiting for its real interval. The helper
    // then waits until the simulator reports state 4.
    t.console("ring 0270001000 01012345678");
    ASSERT_TRUE(d.until([&] { return d.desk->isRinging(); }));
    ASSERT_TRUE(d.timers.fire("timerAutoAnswer"));
    ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 4; }));
  }
  // The simulator's line of an agent ("AG01 ext=2001 in state=4 keep=0s call=...").
  std::string agent(const char* id) {
    // Cuts this agent's entry from the console's agent list, from "<id> ext=" up to the next ';'.
    // An unknown id gives an empty string, so hasCall is false for it. With no ';' after the
    // entry, find returns npos and substr keeps the rest of the list.
    const std::string all = t.console("agents");
    const std::string key = std::string(id) + " ext=";
    const size_t at = all.find(key);
    if (at == std::string::npos) return {};
    return all.substr(at, all.find(';', at) - at);
  }
  bool hasCall(const char* id) { return agent(id).find(" call=") != std::string::npos; }

  // The lambdas capture this, so a transfer built here must not outlive its Scene or its signals
  // would write to freed counters.
  std::unique_ptr<CallTransfer> transfer() {
    auto tr = std::make_unique<CallTransfer>(*d.desk, d.session, d.deskLog, d.prompts, d.timers);
    QObject::connect(tr.get(), &CallTransfer::buttonsChanged, [this] { ++buttonChanges; });
    QObject::connect(tr.get(), &CallTransfer::closeRequested, [this] { ++closes; });
    return tr;
  }
};

}  // namespace

// start rings the target using the given caller id, and the buttons switch only when Timer_wait
// (1300 ms) fires. takeBack ends the target's leg and restores the buttons. A second start
// followed by complete hangs up this desk and closes the dialog once, leaving the customer with
// the target.
TEST(CallTransfer, AConsultTransferIsTakenBackOrCompletedAfterTheWait) {
  Scene s;
  s.colleague("AG02", "2222", "2002");
  s.agentTalks();
  auto tr = s.transfer();
  EXPECT_TRUE(tr->transferEnabled());
  EXPECT_FALSE(tr->completionEnabled());

  tr->start(QStringLiteral("2002"), QStringLiteral("15881000"));
  EXPECT_EQ(s.d.desk->cti().outboundCid(), QStringLiteral("15881000"));
  EXPECT_TRUE(s.d.logged(QStringLiteral("==>강제 호전환 미사용 // 일반 호전환")));
  EXPECT_TRUE(s.d.logged(QStringLiteral("[IN] 호전환 >> 수신: 2002, 발신: 15881000, Mode:1")));
  EXPECT_NE(s.t.console("calls").find("other=AG02"), std::string::npos) << "rings AG02";
  // The test fires the timers by hand, which decides exactly when the wait ends without sleeping.
  DeskTimer* wait = s.d.timers.find("Timer_wait");
  ASSERT_TRUE(wait->isActive());
  EXPECT_EQ(wait->interval(), 1300);
  EXPECT_TRUE(tr->transferEnabled()) << "the buttons change only when the wait is over";
  s.d.timers.fire("Timer_wait");
  EXPECT_FALSE(wait->isActive());
  EXPECT_FALSE(tr->transferEnabled());
  EXPECT_TRUE(tr->completionEnabled());
  // Exactly one buttonsChanged so far, and it comes from the timer; start itself emitted none.
  EXPECT_EQ(s.buttonChanges, 1);

  tr->takeBack();
  EXPECT_TRUE(tr->transferEnabled());
  EXPECT_FALSE(tr->completionEnabled());
  EXPECT_EQ(s.t.console("calls").find("other=AG02"), std::string::npos);
  EXPECT_FALSE(s.hasCall("AG02")) << "the target's leg ended";
  EXPECT_TRUE(s.hasCall("AG01"));

  tr->start(QStringLiteral("2002"), QStringLiteral("15881000"));
  s.d.timers.fire("Timer_wait");
  ASSERT_TRUE(tr->completionEnabled());
  EXPECT_EQ(s.closes, 0);
  tr->complete();
  EXPECT_TRUE(s.d.logged(QStringLiteral("==>DB라우팅 후 전화끊기----")));
  EXPECT_TRUE(s.d.logged(QStringLiteral("전화 끊기 성공!!!!")));
  EXPECT_EQ(s.closes, 1);
  EXPECT_FALSE(s.hasCall("AG01"));
  EXPECT_TRUE(s.hasCall("AG02")) << "the customer stays with the target";
  // No prompt appears in either round of the transfer.
  EXPECT_TRUE(s.d.prompts.prompts().isEmpty());
}

TEST(CallTransfer, ABusyTargetIsRefusedOrQueuedByAForcedTransfer) {
  struct Case {
    int useVms;
    bool busyQueue;
    bool forced;
  };
  // Each case runs in a fresh Scene. SCOPED_TRACE adds the settings to every failure, so a failing
  // case can be told apart.
  for (const Case c : {Case{0, true, false}, Case{2, false, false}, Case{1, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "UseVMS " << c.useVms << " BUSY_QUEUE " << c.busyQueue);
    Scene s;
    s.colleagueTalks(s.colleague("AG03", "3333", "2003"), "AG03", "0270003000");
    s.agentTalks();
    s.d.session.UseVMS = c.useVms;
    s.d.session.BusyQueue = c.busyQueue;
    auto tr = s.transfer();
    int rebuilds = 0;
    // The hook counts its calls and refills the client's directory from the server. Because the
    // directory starts empty, the busy check in start can see AG03 busy only after this refresh.
    tr->setDirectoryRebuild([&] {
      ++rebuilds;
      s.d.desk->cti().GetAgentListV2();
    });
    // An extension: the directory is read again, and only then is AG03 seen busy.
    ASSERT_EQ(s.d.desk->cti().directory().count(), 0);
    tr->start(QStringLiteral("2003"), QStringLiteral("15881000"));
    // Looking up the extension triggers exactly one rebuild.
    EXPECT_EQ(rebuilds, 1);
    const QString sent = QStringLiteral("[IN] 강제 호전환 >> 수신: 2003, 발신: 15881000, Mode:1");
    if (c.forced) {
      EXPECT_TRUE(s.d.logged(QStringLiteral("==>강제 호전환 사용 // 강제 호전환")));
      EXPECT_TRUE(s.d.logged(sent));
      EXPECT_NE(s.t.console("calls").find("for=AG03"), std::string::npos) << "queued for AG03";
      EXPECT_TRUE(s.d.logged(QStringLiteral("[전화끊기 버튼!!!!]")));
      EXPECT_FALSE(s.hasCall("AG01"));
      EXPECT_EQ(s.closes, 1);
      EXPECT_TRUE(s.d.prompts.prompts().isEmpty());
    } else {
      EXPECT_TRUE(s.d.logged(
          QStringLiteral("==>강제 호전환 미사용 // 일반 호전환 ===> 상대방 통화중. 실패 처리")));
      ASSERT_EQ(s.d.prompts.prompts().size(), 1);
      const Prompt p = s.d.prompts.prompts().first();
      EXPECT_EQ(p.title, QStringLiteral("호전환 실패"));
      EXPECT_EQ(p.text, kRefusal);
      EXPECT_EQ(p.icon, PromptIcon::Warning);
      // Any "[IN] " log line would mean a request reached the server, so none may appear on a
      // refusal.
      EXPECT_FALSE(s.d.logged(QStringLiteral("[IN] "))) << "nothing is sent";
      const std::string calls = s.t.console("calls");
      EXPECT_EQ(calls.find("other="), std::string::npos);
      EXPECT_EQ(calls.find("for="), std::string::npos);
      EXPECT_TRUE(s.hasCall("AG01"));
      EXPECT_EQ(s.closes, 0);
      EXPECT_TRUE(tr->transferEnabled());
      EXPECT_FALSE(tr->completionEnabled());
    }
    // An outside number is not looked up again, and no entry makes it busy.
    tr->start(QStringLiteral("0234561111"), QStringLiteral("15881000"));
    EXPECT_EQ(rebuilds, 1);
  }
}

// Forced transfer is on and the target is this desk's own extension. The plan and the request are
// logged, then the server's failure is logged. There is no hang-up, no close and no button change,
// the call stays here, and nothing is queued.
TEST(CallTransfer, AForcedTransferTheServerRefusesKeepsTheCallAndTheDialog) {
  Scene s;
  s.agentTalks();
  s.d.session.UseVMS = 1;
  s.d.session.BusyQueue = true;
  auto tr = s.transfer();
  // The agent's own node: busy (talking), and the server will not queue the call at the
  // agent who holds it.
  tr->start(QStringLiteral("2001"), QStringLiteral("15881000"));
  EXPECT_TRUE(s.d.logged(QStringLiteral("==>강제 호전환 사용 // 강제 호전환")));
  EXPECT_TRUE(s.d.logged(QStringLiteral("[IN] 강제 호전환 >> 수신: 2001")));
  EXPECT_TRUE(s.d.logged(QStringLiteral("CTITransferCall_Qx() - 호전환 작업이 실패하였습니다.")));
  EXPECT_FALSE(s.d.logged(QStringLiteral("[전화끊기 버튼!!!!]"))) << "no hang-up";
  EXPECT_EQ(s.closes, 0);
  EXPECT_EQ(s.buttonChanges, 0);
  EXPECT_TRUE(tr->transferEnabled());
  EXPECT_TRUE(s.hasCall("AG01")) << s.agent("AG01");
  EXPECT_EQ(s.t.console("calls").find("for="), std::string::npos);
}

TEST(CallTransfer, AChosenBranchLeadsToTheRoutingQuestionAndItsRow) {
  REQUIRE_TEST_DB();
  // Putting the process id in the company id keeps the rows of parallel runs apart. removeRows
  // clears them before each answer and once more at the end.
  const QString company = QStringLiteral("CT%1").arg(::getpid());
  const QString customer = QStringLiteral("01033334444");
  // Reads back the routing rows for this company, service 5001 and customer. removeRows deletes
  // every row of the company.
  auto rows = [&] {
    return testQuery(
        "SELECT customer_type, cti_branch_code, u_user FROM tb_buz_customer_info "
        "WHERE comp_id = :comp AND cti_q_exten = '5001' AND customer_id = :id",
        "customer_type, cti_branch_code, u_user",
        {{QStringLiteral("comp"), company}, {QStringLiteral("id"), customer}});
  };
  auto removeRows = [&] {
    testQuery("DELETE FROM tb_buz_customer_info WHERE comp_id = :comp", "",
              {{QStringLiteral("comp"), company}});
  };
  const QString question = QStringLiteral(
      "고객 전화번호 \"01033334444\" 를 항상 \"부산지점\" (쪽)으로 Call 라우팅 하시겠습니까?");

  for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
    SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
    removeRows();
    Scene s;
    Desk& d = s.d;
    const DbSettings db = testDbSettings();
    d.session.DBHost = db.host;
    d.session.DBPort = db.port;
    d.session.CompanyID = company;
    TdmMySql_PM62 dm(d.prompts);
    dm.DatabaseOpen(d.session);
    ASSERT_TRUE(d.loginAndWait());
    QVector<int> states;
    QObject::connect(d.desk.get(), &AgentDesk::stateLookChanged, [&](int code) { states << code; });
    int done = 0;
    TransferSequence sequence(*d.desk, d.session, d.prompts, dm, d.timers);
    QObject::connect(&sequence, &TransferSequence::routingDone, [&] { ++done; });

    // Simulates a branch choice left over from an earlier transfer. beforeTransferDialog must
    // clear it, so RoutingChosen reads false and the first afterTransferDialog schedules nothing.
    d.desk->routingBranchChosen(QString(), 0);  // left over from an earlier transfer
    sequence.beforeTransferDialog();
    EXPECT_FALSE(d.desk->outgoing().RoutingChosen);
    EXPECT_EQ(d.desk->callKind(), CallKind::ChoosingAgent);
    sequence.afterTransferDialog();
    EXPECT_FALSE(sequence.routingPending()) << "no branch chosen: nothing follows";

    // The dialog: a branch was clicked (the call's service and caller as the ring set them).
    DeskProbe::call(*d.desk).ANI = customer;
    DeskProbe::call(*d.desk).Dns = QStringLiteral("5001");
    d.desk->routingBranchChosen(QStringLiteral("부산지점"), 12);
    sequence.afterTransferDialog();
    // With a branch chosen, afterTransferDialog starts timerRoutingWait (500 ms) and asks nothing
    // until the timer fires.
    ASSERT_TRUE(sequence.routingPending());
    EXPECT_EQ(d.timers.find("timerRoutingWait")->interval(), 500);
    EXPECT_TRUE(d.prompts.prompts().isEmpty()) << "asked only after the wait";
    // The answer is queued before the timer fires, because the question is shown from the timer's
    // handler.
    d.prompts.queueAnswer(answer);
    d.timers.fire("timerRoutingWait");
    EXPECT_EQ(done, 1);
    ASSERT_TRUE(d.until([&] { return states.size() >= 2; }));
    // Whatever the answer, the desk passes through state 15 and back to 3, and routingDone fires
    // once.
    EXPECT_EQ(states, (QVector<int>{15, 3}));

    ASSERT_EQ(d.prompts.prompts().size(), 1);
    const Prompt p = d.prompts.prompts().first();
    EXPECT_EQ(p.title, QStringLiteral("Call 라우팅 저장 안내"));
    EXPECT_EQ(p.text, question);
    EXPECT_EQ(p.icon, PromptIcon::Question);
    EXPECT_EQ(p.buttons, PromptButtons::YesNo);
    EXPECT_TRUE(p.systemModal);
    if (answer == PromptAnswer::Yes) {
      // Yes saves one row: customer type "3", branch code 12 as text, and AG01 as the user. No
      // saves nothing.
      EXPECT_EQ(rows(), (QVector<QStringList>{{"3", "12", "AG01"}}));
    } else {
      EXPECT_TRUE(rows().isEmpty());
    }
  }
  removeRows();
}

TEST(SupervisorActions, AForcedPickUpEndsTheColleaguesLegOnlyWhenTheTakeOverSucceeded) {
  // The confirmation is compared whole, including its CR-LF breaks and 20 trailing spaces.
  const QString confirmation = QStringLiteral(
                                   "상담원이름: 이서연\r\n\r\n상담원 ID  : AG02\r\n\r\n내선번호   "
                                   ": 2002\r\n\r\n강제로 전화를 당겨 받으시겠습니까???") +
                               QString(20, u' ');
  // Before login, forcePickup does nothing. After login and a directory read, a Yes starts
  // timerSupervisorWait at 200 ms. If the colleague is still dialling, the take-over fails, the
  // failure is logged, no further wait starts, the dialog closes, and the colleague keeps the
  // call. If the colleague is talking, the customer rings here and the wait restarts at 1100 ms.
  // Only when that second wait fires is the colleague's leg ended and the dialog closed.
  for (const bool dialling : {false, true}) {
    SCOPED_TRACE(dialling ? "the colleague is still dialling out" : "the colleague talks");
    Scene s;
    simtest::Desktop& ag02 = s.colleague("AG02", "2222", "2002");
    if (dialling) {
      // Starts an outgoing call from the colleague's session, so the take-over meets a leg that is
      // still dialling.
      ASSERT_EQ(ag02.Call("MakeCallEx",
                          {simtest::Desktop::Text("strTarget", "0311112222"),
                           simtest::Desktop::Int("iMode", 4), simtest::Desktop::Int("iDoRecord", 1),
                           simtest::Desktop::Int("iOutboundType", 3)}),
                1);
    } else {
      s.colleagueTalks(ag02, "AG02", "0270001000");
    }
    SupervisorActions sup(*s.d.desk, s.d.session, s.d.prompts, s.d.timers);
    int closes = 0;
    QObject::connect(&sup, &SupervisorActions::closeRequested, [&] { ++closes; });

    sup.forcePickup(QStringLiteral("이서연"), QStringLiteral("2002"));
    EXPECT_TRUE(s.d.prompts.prompts().isEmpty()) << "not logged in: nothing happens";

    ASSERT_TRUE(s.d.loginAndWait());
    // forcePickup looks the colleague up in the directory read here.
    ASSERT_EQ(s.d.desk->cti().GetAgentListV2(), 1);  // the chart the menu was opened on
    s.d.prompts.queueAnswer(PromptAnswer::Yes);
    sup.forcePickup(QStringLiteral("이서연"), QStringLiteral("2002"));
    ASSERT_EQ(s.d.prompts.prompts().size(), 1);
    const Prompt p = s.d.prompts.prompts().first();
    EXPECT_EQ(p.title, QStringLiteral("강제 당겨받기"));
    EXPECT_EQ(p.text, confirmation);
    EXPECT_EQ(p.buttons, PromptButtons::YesNo);
    DeskTimer* wait = s.d.timers.find("timerSupervisorWait");
    ASSERT_TRUE(wait->isActive());
    EXPECT_EQ(wait->interval(), 200);
    s.d.timers.fire("timerSupervisorWait");

    if (dialling) {
      EXPECT_TRUE(
          s.d.logged(QStringLiteral("CTIForceIntercept() - 호전환 작업이 실패하였습니다.")));
      EXPECT_FALSE(wait->isActive()) << "no hang-up follows";
      EXPECT_EQ(closes, 1);
      EXPECT_TRUE(s.hasCall("AG02")) << "the colleague's call goes on: " << s.agent("AG02");
      EXPECT_FALSE(s.hasCall("AG01"));
    } else {
      EXPECT_TRUE(s.hasCall("AG01")) << "the customer rings here";
      ASSERT_TRUE(wait->isActive());
      EXPECT_EQ(wait->interval(), 1100);
      EXPECT_EQ(closes, 0);
      s.d.timers.fire("timerSupervisorWait");
      EXPECT_EQ(closes, 1);
      EXPECT_FALSE(s.hasCall("AG02"));
      EXPECT_TRUE(s.hasCall("AG01"));
    }
  }
}

TEST(SupervisorActions, AForcedHangUpEndsTheCallOnYesAndTheChartIsRebuilt) {
  const QString confirmation =
      QStringLiteral(
          "상담원이름: 이서연\r\n\r\n상담원 ID  : AG02\r\n\r\n내선번호   : 2002\r\n\r\n강제로 "
          "전화를 끊으시겠습니까?") +
      QString(21, u' ');
  // On Yes, the colleague's call ends at once, but treeRebuildRequested waits for
  // timerSupervisorWait (200 ms). On No, the call goes on and the rebuild is requested without a
  // wait. Either way there is exactly one rebuild.
  for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
    SCOPED_TRACE(answer == PromptAnswer::Yes ? "Yes" : "No");
    Scene s;
    s.colleagueTalks(s.colleague("AG02", "2222", "2002"), "AG02", "0270001000");
    ASSERT_TRUE(s.d.loginAndWait());
    ASSERT_EQ(s.d.desk->cti().GetAgentListV2(), 1);
    SupervisorActions sup(*s.d.desk, s.d.session, s.d.prompts, s.d.timers);
    int rebuilds = 0;
    QObject::connect(&sup, &SupervisorActions::treeRebuildRequested, [&] { ++rebuilds; });
    s.d.prompts.queueAnswer(answer);
    sup.forceHangup(QStringLiteral("이서연"), QStringLiteral("2002"));
    ASSERT_EQ(s.d.prompts.prompts().size(), 1);
    EXPECT_EQ(s.d.prompts.prompts().first().title, QStringLiteral("강제 전화끊기"));
    EXPECT_EQ(s.d.prompts.prompts().first().text, confirmation);
    if (answer == PromptAnswer::Yes) {
      EXPECT_FALSE(s.hasCall("AG02"));
      EXPECT_EQ(rebuilds, 0) << "after the wait";
      EXPECT_EQ(s.d.timers.find("timerSupervisorWait")->interval(), 200);
      s.d.timers.fire("timerSupervisorWait");
    } else {
      EXPECT_TRUE(s.hasCall("AG02"));
    }
    EXPECT_EQ(rebuilds, 1);
  }
}

int main(int argc, char** argv) {
  // Created before any test runs, so the Qt objects, signals and event-driven waits in the tests
  // have an application instance.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
