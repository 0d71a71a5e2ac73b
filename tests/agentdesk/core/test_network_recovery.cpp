// A desktop that recovers by itself after a network fault (AUTO_RECOVER): the schedule of
// attempts with the test's timers, and the desk with the real control against the
// simulator, which drops every connection and takes the desktops back.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/network_recovery.h"
#include "db_test_support.h"
#include "desk_fixture.h"
#include "holding_proxy.h"

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

namespace {

// ---- the schedule ----------------------------------------------------------------------

struct Schedule {
  ManualTimerFactory timers;
  NetworkRecovery recovery{timers};
  std::vector<int> attempts;
  std::vector<std::pair<int, bool>> countdowns;

  Schedule() {
    QObject::connect(&recovery, &NetworkRecovery::attemptDue,
                     [this](int attempt) { attempts.push_back(attempt); });
    QObject::connect(&recovery, &NetworkRecovery::countdown,
                     [this](int left, bool busy) { countdowns.emplace_back(left, busy); });
  }
  // Fires the second timer until an attempt is due; the number of seconds waited.
  int secondsToNextAttempt() {
    const size_t before = attempts.size();
    int seconds = 0;
    while (attempts.size() == before && timers.find("timerRecover")->isActive() && seconds < 100) {
      timers.fire("timerRecover");
      ++seconds;
    }
    return attempts.size() > before ? seconds : -1;
  }
};

TEST(NetworkRecoverySchedule, WaitsGrowToThirtySecondsAndCountDown) {
  for (const auto& [attempt, seconds] :
       std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 15}, {5, 30}, {9, 30}})
    EXPECT_EQ(NetworkRecovery::BackOffSeconds(attempt), seconds) << attempt;

  Schedule s;
  s.recovery.start();
  std::vector<int> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(s.secondsToNextAttempt());
    s.recovery.attemptFailed();
  }
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 15, 30, 30}));
  EXPECT_EQ(s.attempts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // The panel counts down each wait: 30, 29, ... 1 before the sixth attempt.
  EXPECT_EQ(s.countdowns.front(), std::make_pair(1, false));
  EXPECT_EQ(s.countdowns.back(), std::make_pair(30, false)) << "the eighth wait has begun";

  s.recovery.stop();
  EXPECT_FALSE(s.recovery.active());
  EXPECT_FALSE(s.timers.find("timerRecover")->isActive());
}

TEST(NetworkRecoverySchedule, ABusyPhoneIsTriedEveryFiveSeconds) {
  Schedule s;
  s.recovery.start();
  for (int i = 0; i < 4; ++i) {
    ASSERT_GT(s.secondsToNextAttempt(), 0);
    s.recovery.attemptFailed();
  }
  s.recovery.phoneBusy();
  EXPECT_TRUE(s.recovery.waitingForPhone());
  EXPECT_EQ(s.countdowns.back(), std::make_pair(5, true));
  EXPECT_EQ(s.secondsToNextAttempt(), 5);
  s.recovery.phoneBusy();
  EXPECT_EQ(s.secondsToNextAttempt(), 5);
  // Free again but not yet back: the schedule goes on where it was.
  s.recovery.attemptFailed();
  EXPECT_FALSE(s.recovery.waitingForPhone());
  EXPECT_EQ(s.secondsToNextAttempt(), 30);
}

TEST(NetworkRecoverySchedule, TheNetworksReturnBringsOneAttemptForwardAfterAQuietSecond) {
  Schedule s;
  s.recovery.networkOnline();
  EXPECT_FALSE(s.timers.find("timerOnline")->isActive()) << "no recovery, nothing to bring forward";

  s.recovery.start();
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(s.secondsToNextAttempt(), 0);
    s.recovery.attemptFailed();
  }
  ASSERT_EQ(s.recovery.secondsLeft(), 8);
  // A flapping link: every report starts the quiet second again, none attempts.
  for (int i = 0; i < 5; ++i) s.recovery.networkOnline();
  EXPECT_EQ(s.attempts.size(), 3u);
  EXPECT_TRUE(s.timers.fire("timerOnline"));
  EXPECT_EQ(s.attempts.size(), 4u) << "one attempt when the reports are quiet";
  EXPECT_FALSE(s.timers.find("timerRecover")->isActive());

  // An attempt that is due within the quiet second anyway keeps its time, and so does a
  // phone still in a call.
  s.recovery.attemptFailed();  // 15 s
  for (int i = 0; i < 14; ++i) s.timers.fire("timerRecover");
  ASSERT_EQ(s.recovery.secondsLeft(), 1);
  s.recovery.networkOnline();
  s.timers.fire("timerOnline");
  EXPECT_EQ(s.attempts.size(), 4u);
  s.recovery.phoneBusy();
  s.recovery.networkOnline();
  s.timers.fire("timerOnline");
  EXPECT_EQ(s.attempts.size(), 4u);
}

// ---- the desk against the simulator ----------------------------------------------------

// Logged in again, with the state of the login received (as it is a second later, when
// the desk asks for the state to restore).
bool loggedInAgain(const Desk& d) {
  return d.desk->cti().isPhoneConnected() && d.desk->agentState() > 0;
}

// A desk with the option on, logged in and in `state`.
struct RecoveringDesk {
  SimDesk t;
  Desk& d = t.d;
  std::vector<bool> links;

  explicit RecoveringDesk(int state) {
    d.session.AutoRecover = true;
    QObject::connect(d.desk.get(), &AgentDesk::serverLinkChanged,
                     [this](bool up) { links.push_back(up); });
    EXPECT_TRUE(d.loginAndWait());
    if (state == 11) d.desk->mRestClick();
    if (state == 15) d.desk->mWorkClick();
    EXPECT_TRUE(d.until([&] { return d.desk->agentState() == state; }));
  }
  bool dropped() {
    t.console("drop");
    return d.until([&] { return d.desk->isRecovering(); });
  }
  // Fires the second timer until the next attempt has been made.
  void attempt() {
    const int before = d.desk->recovery().attempts();
    for (int i = 0; i < 40 && d.desk->recovery().attempts() == before; ++i)
      d.timers.fire("timerRecover");
  }
};

TEST(DeskRecovery, ADropIsRiddenOutAndTheStateHeldBeforeComesBack) {
  for (const int state : {3, 11, 15}) {
    SCOPED_TRACE(state);
    RecoveringDesk r(state);
    Desk& d = r.d;
    ASSERT_TRUE(r.dropped());
    EXPECT_TRUE(d.prompts.prompts().isEmpty()) << "no network-fault box";
    EXPECT_EQ(d.closes + d.quits, 0);
    EXPECT_EQ(d.messagePanel, QStringLiteral("네트워크 장애 - 재접속 중 (1초)"));
    EXPECT_EQ(r.links, std::vector<bool>{false});

    // What needs the server says so instead of trying.
    d.desk->mWaitCallClick();
    d.desk->bAnswerClick();
    EXPECT_TRUE(d.logged(QStringLiteral("재접속 중 - 요청을 보내지 않음")));
    EXPECT_TRUE(d.desk->isRecovering());

    r.attempt();
    ASSERT_TRUE(d.until([&] { return loggedInAgain(d); }));
    EXPECT_FALSE(d.desk->isRecovering());
    EXPECT_TRUE(d.logged(QStringLiteral("재접속 시도 (1번째)")));
    EXPECT_TRUE(d.logged(QStringLiteral("재접속 완료 (1번째 시도)")));
    EXPECT_EQ(r.links, (std::vector<bool>{false, true}));
    EXPECT_TRUE(d.messagePanel.isEmpty());
    ASSERT_TRUE(d.timers.find("timerAutoChangeState")->isActive());
    EXPECT_EQ(d.timers.find("timerAutoChangeState")->interval(), 0) << "asked for at once";
    d.timers.fire("timerAutoChangeState");
    EXPECT_TRUE(d.until([&] { return d.desk->agentState() == state; }));
    EXPECT_TRUE(d.prompts.prompts().isEmpty());
  }
}

TEST(DeskRecovery, AServerThatStaysDownIsTriedOnTheSchedule) {
  RecoveringDesk r(11);
  Desk& d = r.d;
  ASSERT_TRUE(r.dropped());
  // The desktop's attempts go to a port where nothing listens.
  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(closedPort()));
  for (int i = 1; i <= 3; ++i) {
    r.attempt();
    EXPECT_TRUE(d.logged(QStringLiteral("재접속 시도 (%1번째)").arg(i)));
  }
  EXPECT_TRUE(d.desk->isRecovering());
  EXPECT_EQ(d.desk->recovery().secondsLeft(), 8);
  EXPECT_TRUE(d.logged(QStringLiteral("재접속 실패 - RemoteConnect")));
  EXPECT_TRUE(d.prompts.prompts().isEmpty()) << "a failed attempt shows no box";

  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(r.t.sim.rpcPort()));
  r.attempt();
  ASSERT_TRUE(d.until([&] { return loggedInAgain(d); }));
  d.timers.fire("timerAutoChangeState");
  EXPECT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));
}

// A link that stays open but carries nothing (through a relay that holds the bytes):
// the silence watch finds it within two silences and the desk recovers through a new
// connection.
TEST(DeskRecovery, ALinkThatStopsCarryingTrafficIsFoundAndRecovered) {
  simtest::SimThread sim;
  simtest::Control console{sim.controlPort()};
  testsupport::HoldingProxy relay(sim.rpcPort());
  Desk d(relay.port());
  d.session.AutoRecover = true;
  ASSERT_TRUE(d.loginAndWait());
  d.desk->mRestClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));

  relay.hold();
  d.sessionClock.advance(CtiClient::kSilenceSeconds);
  d.pump();  // the probe, which the relay keeps
  EXPECT_FALSE(d.desk->isRecovering());
  d.sessionClock.advance(CtiClient::kSilenceSeconds);
  ASSERT_TRUE(d.until([&] { return d.desk->isRecovering(); }));
  EXPECT_TRUE(d.prompts.prompts().isEmpty());

  // The server still holds the old connection, and the agent on it: the login is refused
  // as "logged in already" until the server lets that connection go.
  const auto attempt = [&] {
    const int before = d.desk->recovery().attempts();
    for (int i = 0; i < 40 && d.desk->recovery().attempts() == before; ++i)
      d.timers.fire("timerRecover");
  };
  attempt();
  EXPECT_TRUE(d.logged(QStringLiteral("재접속 - 이전 접속이 서버에 남아 있음")));
  EXPECT_TRUE(d.desk->isRecovering());
  EXPECT_EQ(d.quits + d.closes, 0);
  relay.closeHeld();
  ASSERT_TRUE(d.until([&] {
    return console("agents").find("AG01 ext=2001 out") != std::string::npos;
  })) << console("agents");
  attempt();
  ASSERT_TRUE(d.until([&] { return loggedInAgain(d); }));
  EXPECT_EQ(relay.accepted(), 3) << "the desk came back through a new connection";
  d.timers.fire("timerAutoChangeState");
  EXPECT_TRUE(d.until([&] {
    return console("agents").find("AG01 ext=2001 in state=11") != std::string::npos;
  })) << console("agents");
}

TEST(DeskRecovery, APhoneStillInItsCallWaitsAndAnotherRefusalEndsAsWithoutRecovery) {
  RecoveringDesk r(3);
  Desk& d = r.d;
  const std::string rang = r.t.console("ring 0270001000 01012345678");
  ASSERT_NE(rang.find("rings AG01"), std::string::npos) << rang;
  const std::string callId = rang.substr(8, rang.find(' ', 8) - 8);
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kRinging; }));
  d.desk->bAnswerClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 4; }));

  // The link drops while the customer stays on the phone: the server refuses the login
  // as busy until the call ends.
  EXPECT_EQ(r.t.console("drop calls"), "ok dropped 1 connection, 1 call kept");
  ASSERT_TRUE(d.until([&] { return d.desk->isRecovering(); }));
  r.attempt();
  EXPECT_TRUE(d.desk->recovery().waitingForPhone());
  EXPECT_EQ(d.messagePanel, QStringLiteral("통화 종료 후 자동 재접속"));
  EXPECT_EQ(d.desk->recovery().secondsLeft(), NetworkRecovery::kBusyPhoneSeconds);
  r.attempt();
  EXPECT_TRUE(d.desk->recovery().waitingForPhone()) << "still in the call";
  EXPECT_TRUE(d.prompts.prompts().isEmpty());

  EXPECT_EQ(r.t.console("hangup " + callId), "ok call " + callId + " ended");
  r.attempt();
  ASSERT_TRUE(d.until([&] { return loggedInAgain(d); }));
  EXPECT_FALSE(d.desk->isRecovering());
  d.timers.fire("timerAutoChangeState");
  EXPECT_TRUE(d.until([&] { return d.desk->agentState() == state::kWaiting; }));

  // The agent's ID logged in elsewhere: taken for the server holding the old connection
  // while it may, then the server's message, and the program ends.
  ASSERT_TRUE(r.dropped());
  Desk elsewhere(r.t.sim.rpcPort());
  elsewhere.session.ExtensionNo = QStringLiteral("2002");
  ASSERT_TRUE(elsewhere.loginAndWait());
  r.attempt();
  EXPECT_TRUE(d.desk->isRecovering());
  for (int i = 0; i < 20 && d.quits == 0; ++i) r.attempt();
  ASSERT_TRUE(d.until([&] { return d.quits == 1; }));
  EXPECT_GE(d.desk->recovery().secondsWaited(), 180);
  EXPECT_FALSE(d.desk->isRecovering());
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  EXPECT_EQ(d.prompts.prompts().front().title, QStringLiteral("로그인 실패"));
  EXPECT_TRUE(
      d.prompts.prompts().front().text.contains(QStringLiteral("이미 로그인된 상담원아이디")));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
