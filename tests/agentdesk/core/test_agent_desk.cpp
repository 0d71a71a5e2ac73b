// The desktop's CTI core with the real control: against the simulator for the agent's
// day, and against a serving session of our own where the server must act in a way the
// simulator does not (events inside a call's wait, a crafted agent list).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include <memory>
#include <stdexcept>
#include <thread>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/intercept_pickup.h"
#include "agentdesk/core/queue_monitor.h"
#include "cti/ivxcti_script.h"
#include "desk_fixture.h"
#include "desk_probe.h"
#include "fake_sound_player.h"
#include "rpc/param.h"
#include "rpc/tkvlist.h"
#include "sim_support.h"

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

// Walks one call from start to end against the simulator: login, waiting, a ring, auto-answer
// fired by hand, a hang-up from the console, and the auto-wait timer that sends the agent back to
// waiting. AutoWaitSeconds of 5 is what later gives timeAutoWait its 5000 ms interval.
TEST(AgentDesk, TheCallRoadFromLoginToWaitingAgain) {
  SimDesk t;
  Desk& d = t.d;
  d.session.AutoWait = true;
  d.session.AutoWaitSeconds = 5;
  d.desk->onInitializeEvent();
  EXPECT_TRUE(d.logged(QStringLiteral("CTI 서버와 전화연결 시도중입니다!!!!")));
  // Both conditions are needed: the phone connection and a positive agent state come from separate
  // server answers, and until() runs the dispatch passes that deliver them.
  ASSERT_TRUE(
      d.until([&] { return d.desk->cti().isPhoneConnected() && d.desk->agentState() > 0; }));
  d.desk->mWaitCallClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kWaiting; }));
  // The interim caption is shown when the request is sent; the server's report then replaces it,
  // so it is looked for anywhere in the list, not as the last caption.
  EXPECT_TRUE(d.captions.contains(QStringLiteral("상태변경중...")));
  EXPECT_EQ(d.captions.last(), QStringLiteral("상담대기"));
  // A second click while already waiting is expected only to change the caption, which makes it
  // the third caption seen.
  d.desk->mWaitCallClick();
  EXPECT_EQ(d.captions.last(), QStringLiteral("상담대기중")) << "already waiting: caption only";

  // The ring uses the DNIS that the fixture registered, so the desk resolves it to service number
  // 15881000 through the service list.
  t.console("ring 0270001000 01012345678");
  ASSERT_TRUE(d.until([&] { return d.desk->isRinging(); }));
  EXPECT_EQ(d.desk->call().ANI, QStringLiteral("01012345678"));
  EXPECT_EQ(d.desk->call().DNIS, QStringLiteral("0270001000"));
  EXPECT_EQ(d.desk->call().ServiceNo, QStringLiteral("15881000"));
  EXPECT_FALSE(d.desk->call().CallID.isEmpty());
  // Waiting when the call came, auto-answer on: answered after AutoAnswerSeconds.
  DeskTimer* autoAnswer = d.timers.find("timerAutoAnswer");
  ASSERT_TRUE(autoAnswer->isActive());
  EXPECT_EQ(autoAnswer->interval(), 1000);
  EXPECT_EQ(d.timers.find("timerRinging")->interval(), 500);
  // isRinging is set by the ring handler itself; the ringing state code comes later from the
  // server's state report, so it is awaited separately.
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kRinging; }));
  EXPECT_EQ(d.panel, CallPanel::Answer);
  // Firing by hand stands in for the second passing. The desk answers and drops its ringing flag
  // at once, before the server reports the talking state.
  d.timers.fire("timerAutoAnswer");
  EXPECT_TRUE(d.logged(QStringLiteral("Auto CTIAnswer Timer.....Continue")));
  EXPECT_FALSE(d.desk->isRinging());
  // Either 4 or 5 is accepted as the answered call's state code.
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 4 || d.desk->agentState() == 5; }));
  EXPECT_EQ(d.panel, CallPanel::CallControl);

  // 2001 is the fixture's extension, so this ends the desk's own call.
  t.console("hangup 2001");
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kAfterWork; }));
  EXPECT_TRUE(d.logged(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!")));
  EXPECT_TRUE(d.desk->callEnded());
  // The auto-wait timer is named timeAutoWait, not timer..., and its interval is AutoWaitSeconds ×
  // 1000 = 5 × 1000 = 5000 ms.
  DeskTimer* autoWait = d.timers.find("timeAutoWait");
  ASSERT_TRUE(autoWait->isActive());
  EXPECT_EQ(autoWait->interval(), 5000);
  d.timers.fire("timeAutoWait");
  EXPECT_TRUE(d.logged(QStringLiteral("타임어... 상담대기!!!")));
  EXPECT_TRUE(d.until([&] { return d.desk->agentState() == state::kWaiting; }));
}

// What the call's end asks of the windows: the ring popup closed (when the option says
// so), the map windows ended (only when a map was shown and its auto-close is on).
TEST(AgentDesk, TheCallsEndClosesThePopupAndTheMapsItIsToldTo) {
  // Counts each CallWindows call. showRingPopup reports a popup as shown, and closeRingPopup
  // returns 1 for one closed popup.
  struct Windows final : CallWindows {
    int popupsShown = 0, popupCloses = 0, mapEnds = 0;
    bool showRingPopup(const CurrentCall&) override {
      ++popupsShown;
      return true;
    }
    int closeRingPopup() override {
      ++popupCloses;
      return 1;
    }
    void endMapWindows() override { ++mapEnds; }
  };
  SimDesk t;
  Desk& d = t.d;
  Windows windows;
  d.desk->setCallWindows(&windows);
  // This is the option that makes a call's end close the ring popup; without it popupCloses would
  // not advance and the wait below would time out.
  d.session.CallPopupAutoClose = true;
  ASSERT_TRUE(d.loginAndWait());
  struct Case {
    bool mapShown, mapAutoClose;
    int mapEnds;
  } const cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}};
  int calls = 0;
  for (const Case& c : cases) {
    t.console("ring 0270001000 01012345678");
    // popupsShown accumulates across cases, so each ring waits for one more popup than the calls
    // already counted.
    ASSERT_TRUE(d.until([&] { return windows.popupsShown == calls + 1; }));
    ++calls;
    // The map flag is set through the probe, because no map window is really opened in this test.
    DeskProbe::setMapShown(*d.desk, c.mapShown);
    d.desk->setMapAutoClose(c.mapAutoClose);
    // mapEnds is compared as a difference, so each case sees only what its own hang-up caused.
    const int ends = windows.mapEnds;
    t.console("hangup 2001");
    ASSERT_TRUE(d.until([&] { return windows.popupCloses == calls; }));
    EXPECT_EQ(windows.mapEnds - ends, c.mapEnds) << c.mapShown << c.mapAutoClose;
    EXPECT_TRUE(d.logged(QStringLiteral("팝업창 닫기.....")));
    // The agent returns to waiting before the next ring, because the simulator offers calls to
    // waiting agents only.
    d.desk->mWaitCallClick();
    ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kWaiting; }));
  }
}

// A ring's handler only changes the state and fills the call: the records and the popup
// come from the event loop once the handler has returned and the server has its answer,
// so that nothing they show or wait for holds the control inside the event.
TEST(AgentDesk, ARingsRecordsAndPopupComeAfterItsHandlerHasReturned) {
  struct Watch final : CtiControlEvents {
    AgentDesk* desk = nullptr;
    bool inside = false;
    void onInitializeEvent() override { desk->onInitializeEvent(); }
    void onRemoteConnected() override { desk->onRemoteConnected(); }
    void onRemoteClosed() override { desk->onRemoteClosed(); }
    void onRPCEvent(const QString& name) override {
      inside = true;
      desk->onRPCEvent(name);
      inside = false;
    }
    QString where() const { return inside ? QStringLiteral("inside ") : QStringLiteral("after "); }
  };
  struct Crm final : CrmEvents {
    const Watch* watch = nullptr;
    QStringList seen;
    void forwardRing(const CurrentCall& call) override { seen << watch->where() + call.ANI; }
  };
  struct Windows final : CallWindows {
    const Watch* watch = nullptr;
    QStringList seen;
    bool showRingPopup(const CurrentCall& call) override {
      seen << watch->where() + call.ANI;
      return true;
    }
  };
  SimDesk t;
  Desk& d = t.d;
  Watch watch;
  watch.desk = d.desk.get();
  // Replaces the control's event target with the Watch; the three lifecycle events pass through to
  // the desk unchanged.
  d.control.setEvents(&watch);
  Crm crm;
  crm.watch = &watch;
  Windows windows;
  windows.watch = &watch;
  d.desk->setCrmEvents(&crm);
  d.desk->setCallWindows(&windows);
  // Both options are switched on so that the CRM forward and the popup each happen once for the
  // ring.
  d.session.PersonCallServer = true;
  d.session.CallPopup = true;
  ASSERT_TRUE(d.loginAndWait());
  t.console("ring 0270001000 01012345678");
  ASSERT_TRUE(d.until([&] { return windows.seen.size() == 1; }));
  // Exact lists: one entry each, both prefixed "after". This proves neither call ran while
  // onRPCEvent was still on the stack.
  EXPECT_EQ(crm.seen, QStringList{QStringLiteral("after 01012345678")});
  EXPECT_EQ(windows.seen, QStringList{QStringLiteral("after 01012345678")});
  EXPECT_TRUE(d.desk->isRinging());
}

TEST(AgentDesk, ATimerIsFoundByItsNameAndAnUnknownNameFails) {
  // Port 1 is never reached, so only the desk and its named timers exist; no server event arrives.
  Desk d(1);  // never connects
  EXPECT_EQ(&d.desk->timer("timerRinging"), d.timers.find("timerRinging"));
  EXPECT_EQ(&d.desk->timer("timeAutoWait"), d.timers.find("timeAutoWait"));
  // A misspelled name throws std::invalid_argument instead of handing back a null or default
  // timer.
  EXPECT_THROW(d.desk->timer("timerMonitr"), std::invalid_argument);
}

TEST(AgentDesk, ARingWhileRestingRingsWithoutAnswering) {
  SimDesk t;
  Desk& d = t.d;
  ASSERT_TRUE(d.loginAndWait());
  // 11 is the code that this test and the later ones treat as the resting state reached through
  // the rest button.
  d.desk->mRestClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));
  // The resting state is kept as the state to restore, for use after a reconnection.
  EXPECT_EQ(d.desk->restoreState(), 11);
  // The simulator offers calls to waiting agents only; the ring arrives as an event.
  ASSERT_EQ(d.desk->lastNonRingingState(), 11);
  // Called directly rather than from the control's event, so the ring has no parameters and no
  // call ID. The ring timer runs at 1000 ms, auto-answer stays off, and no popup starts.
  d.desk->onRPCEvent(QStringLiteral("OnRing"));  // outside an event: empty parameters
  EXPECT_FALSE(d.timers.find("timerAutoAnswer")->isActive());
  EXPECT_EQ(d.timers.find("timerRinging")->interval(), 1000);
  EXPECT_TRUE(d.logged(QStringLiteral("[EVENT]OnRing timerRinging Timer..!!!!")));
  EXPECT_FALSE(d.logged(QStringLiteral("[EVENT]Popup 시작..!!!!"))) << "no call ID, no popup";
}

TEST(AgentDesk, WrongPasswordEndsTheProgramAfterItsMessage) {
  SimDesk t;
  Desk& d = t.d;
  d.session.AgentPassword = QStringLiteral("9999");
  // The login happens synchronously inside onInitializeEvent: the quit request and the single
  // prompt are counted right after it returns, with no pump.
  d.desk->onInitializeEvent();
  EXPECT_EQ(d.quits, 1);
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  const Prompt p = d.prompts.prompts().first();
  EXPECT_EQ(p.title, QStringLiteral("로그인 실패"));
  EXPECT_TRUE(p.text.startsWith(QStringLiteral(
      "CTILogin() - 로그인이 실패하였습니다. 시스템 관리자에게 문의바랍니다.\r\n\r\n메시지상세 : ")));
  EXPECT_FALSE(d.desk->cti().isLoggedIn());
  // 200 dispatch passes give a late OnLoginFail event the chance to arrive; the prompt count must
  // still be 1.
  for (int i = 0; i < 200; ++i) d.pump();
  EXPECT_EQ(d.prompts.prompts().size(), 1) << "a refused login fires no OnLoginFail as well";
}

TEST(AgentDesk, GuardedWrappersRefuseWhileThePhoneIsDown) {
  SimDesk t;
  Desk& d = t.d;
  d.desk->cti().CTIConnect();
  struct Case {
    const char* line;
    std::function<int(CtiClient&)> call;
  };
  const Case cases[] = {
      {"CTIChangeState() - 전화 끊어저서 리턴 !!!",
       [](CtiClient& c) { return c.CTIChangeState(3); }},
      {"CTIMakecall() - 전화 끊어저서 리턴 !!!",
       [](CtiClient& c) { return c.CTIMakecall(QStringLiteral("010"), 1, 0, 0); }},
      {"CTIHold() - 전화 끊어저서 리턴 !!!", [](CtiClient& c) { return c.CTIHold(); }},
      {"CTIHangup() - 전화 끊어저서 리턴 !!!", [](CtiClient& c) { return c.CTIHangup(); }},
      {"ForceHangup() - 전화 끊어저서 리턴 !!!",
       [](CtiClient& c) { return c.CTIForceHangup(QStringLiteral("AG02")); }},
  };
  // Each of the three codes counts as the phone being down. Every guarded wrapper returns -1 and
  // logs its own line without sending anything to the server.
  for (int code : {state::kNone, state::kLoggedOut, state::kPhoneLost}) {
    DeskProbe::setAgentState(*d.desk, code);
    for (const Case& c : cases) {
      EXPECT_EQ(c.call(d.desk->cti()), -1) << c.line;
      EXPECT_TRUE(d.logged(QString::fromUtf8(c.line))) << c.line;
    }
  }
  // The rest button goes through the same guard and logs the shared return line.
  d.desk->mRestClick();
  EXPECT_TRUE(d.logged(QStringLiteral(">>>>>>>>>> 전화 끊어저서 리턴 !!!")));
}

TEST(AgentDesk, ServerRefusalsAreLoggedWithTheirTexts) {
  SimDesk t;
  Desk& d = t.d;
  ASSERT_TRUE(d.loginAndWait());
  // The simulator refuses code 99 with -14. The logged text embeds the server's detail, and its \n
  // appears as a literal backslash-n, not a line break.
  EXPECT_EQ(d.desk->cti().CTIChangeState(99), -14);
  EXPECT_TRUE(d.logged(QStringLiteral(
      "CTIChangeState(99) - 상담원의 상태변경 작업이 실패하였습니다.\\n시스템 관리자에게 "
      "문의바랍니다.\\n메시지상세 :유효하지 않은 상담원 상태코드")));
  // With no call to hold, the exact refusal code is left open. The log's detail text is checked
  // against whatever CTIErrorToText returns for that code.
  const int hold = d.desk->cti().CTIHold();  // no call to hold
  EXPECT_LT(hold, 1);
  EXPECT_TRUE(
      d.logged(QStringLiteral("CTIHold() - 전화홀드 작업이 실패하였습니다.\\n시스템 관리자에게 "
                              "문의바랍니다.\\n메시지상세 :") +
               CTIErrorToText(hold)));
}

// A desktop left alone in its event loop handles a server event when it arrives: the
// control watches its connection, so neither the test nor the 500 ms dispatch tick (never
// fired here) has to run a pass for the login's answers, the state reports or a ring.
TEST(AgentDesk, AServerEventIsHandledWhenItArrivesWithoutTheDispatchTick) {
  SimDesk t;
  Desk& d = t.d;
  d.control.setVisible(true);  // as the main window shows it
  // The control draws its timers from the same ManualTimerFactory, so its dispatch tick can be
  // found here and then left unfired.
  ManualTimerFactory::Timer* tick = d.timers.find("controlDispatch");
  ASSERT_NE(tick, nullptr);
  EXPECT_FALSE(tick->isActive()) << "the tick starts with the initialisation a second later";
  // fire() returns whether the timer fired. The initialisation does not rearm, so a second fire
  // returns false.
  ASSERT_TRUE(d.timers.fire("controlInitialize"));  // connects and logs in
  EXPECT_TRUE(tick->isActive());
  EXPECT_EQ(tick->interval(), 500);
  EXPECT_FALSE(d.timers.fire("controlInitialize")) << "the initialisation fires once";

  // idleUntil never calls dispatch, so each state reached below shows that the control's own
  // connection watch ran the pass that delivered the event.
  ASSERT_TRUE(
      d.idleUntil([&] { return d.desk->cti().isPhoneConnected() && d.desk->agentState() > 0; }));
  d.desk->mWaitCallClick();
  ASSERT_TRUE(d.idleUntil([&] { return d.desk->agentState() == state::kWaiting; }));
  t.console("ring 0270001000 01055556666");
  ASSERT_TRUE(d.idleUntil([&] { return d.desk->isRinging(); }));
  EXPECT_EQ(d.desk->call().ANI, QStringLiteral("01055556666"));
  EXPECT_TRUE(d.idleUntil([&] { return d.desk->agentState() == state::kRinging; }));
}

TEST(AgentDesk, PhoneLostLogsInAgainTwoSecondsLater) {
  SimDesk t;
  Desk& d = t.d;
  ASSERT_TRUE(d.loginAndWait());
  // The console forces AG01 into state 31, which the desk reads as kPhoneLost. rfind("ok", 0) == 0
  // checks that the reply starts with "ok".
  EXPECT_EQ(t.console("state AG01 31").rfind("ok", 0), 0u);
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kPhoneLost; }));
  EXPECT_EQ(d.messagePanel, QStringLiteral("전화기와 연결이 끊어졌습니다. 잠시만 기다려주세요!"));
  // A lost phone arms a one-off 2000 ms relogin; once it fires the timer is no longer active.
  DeskTimer* relogin = d.timers.find("timerAuto_Login");
  ASSERT_TRUE(relogin->isActive());
  EXPECT_EQ(relogin->interval(), 2000);
  d.timers.fire("timerAuto_Login");
  EXPECT_FALSE(relogin->isActive());
  // The relogin's reset clears the state to restore back to kNone, so no earlier state is asked
  // for again afterwards.
  EXPECT_EQ(d.desk->restoreState(), state::kNone) << "the reset forgets the state to restore";
  EXPECT_TRUE(
      d.until([&] { return d.desk->cti().isPhoneConnected() && d.desk->agentState() > 0; }));
  EXPECT_TRUE(d.messagePanel.isEmpty());
}

TEST(AgentDesk, ALostConnectionShowsTheNetworkFaultThenRestoresTheStateOnReturn) {
  SimDesk t;
  Desk& d = t.d;
  ASSERT_TRUE(d.loginAndWait());
  d.desk->mRestClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));
  // Drops the simulator's connection. The desk asks once for its window to close, shows the
  // network-fault panel and records a prompt, and the phone counts as disconnected.
  t.console("drop");
  ASSERT_TRUE(d.until([&] { return d.closes == 1; }));
  EXPECT_TRUE(d.logged(QStringLiteral("onRemoteClosed!!!!")));
  EXPECT_EQ(d.messagePanel, QStringLiteral("네트워크 장애가 발생하였습니다!!!"));
  ASSERT_FALSE(d.prompts.prompts().isEmpty());
  EXPECT_EQ(d.prompts.prompts().last().title, QStringLiteral("네트워크 장애"));
  EXPECT_FALSE(d.desk->cti().isPhoneConnected());

  // The agent kept the window: the control reconnects by itself 30 s later, logs in
  // again and, once the phone is back, asks for the state the agent had.
  d.sessionClock.advance(31);
  ASSERT_TRUE(d.until([&] { return d.desk->cti().isPhoneConnected(); }));
  EXPECT_FALSE(d.desk->cti().isNetworkFaultShown());
  // After reconnecting, the desk arms timerAutoChangeState; firing it asks the server again for
  // the kept resting state 11.
  ASSERT_TRUE(d.timers.find("timerAutoChangeState")->isActive());
  d.timers.fire("timerAutoChangeState");
  EXPECT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));
}

TEST(AgentDesk, WorkStateKeepsTheAgentInAfterWorkOrSendsItThereLater) {
  Desk d(1);  // no server: only the desk's own decisions are looked at
  d.session.AutoWait = true;
  d.session.AutoWaitSeconds = 7;
  // State 4 makes the direct OnHangup count as the end of a talking call.
  DeskProbe::setAgentState(*d.desk, 4);
  d.session.WorkState = true;
  // With WorkState on, the hang-up neither arms the auto-wait timer nor logs its start line.
  d.desk->onRPCEvent(QStringLiteral("OnHangup"));
  EXPECT_FALSE(d.timers.find("timeAutoWait")->isActive()) << "Work_State on: the agent stays in 15";
  EXPECT_FALSE(d.logged(QStringLiteral("전화 끊고, 자동 대기상태 timer 작동!!!!")));

  d.session.WorkState = false;
  // With WorkState off, the timer is armed at 7 × 1000 = 7000 ms.
  d.desk->onRPCEvent(QStringLiteral("OnHangup"));
  DeskTimer* autoWait = d.timers.find("timeAutoWait");
  ASSERT_TRUE(autoWait->isActive());
  EXPECT_EQ(autoWait->interval(), 7000);
  // The setting is read again when the timer fires: with WorkState now on, the desk logs the
  // work-processing line instead of going to waiting.
  d.session.WorkState = true;  // switched on in the settings meanwhile
  d.timers.fire("timeAutoWait");
  EXPECT_FALSE(autoWait->isActive());
  EXPECT_TRUE(d.logged(QStringLiteral("타임어... 업무처리!!!")));
}

TEST(AgentDesk, TheQueuePanelAndTheAlarmFollowTheServersQueue) {
  SimDesk t;
  Desk& d = t.d;
  // The alarm file only has to exist and open; checkAlarmFile is run on it before the login.
  QTemporaryFile alarmFile;
  ASSERT_TRUE(alarmFile.open());
  d.session.QueueAlarm = true;
  d.session.QueueAlarmFile = alarmFile.fileName();
  FakeSoundPlayer player;
  QueueMonitor monitor(*d.desk, d.session, d.services, d.deskLog, d.timers, &player);
  monitor.checkAlarmFile();
  ASSERT_TRUE(d.loginAndWait());
  // While resting, the queued call is not offered to the agent and stays in the queue.
  d.desk->mRestClick();  // a resting agent leaves the call in the queue
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));

  // The console answers "ok call <id>"; section 2 is the queued call's ID, used later to hang that
  // caller up.
  const QString reply = QString::fromStdString(t.console("queue 0270001000 01099998888"));
  ASSERT_TRUE(reply.startsWith(QStringLiteral("ok call "))) << reply.toStdString();
  const QString callId = reply.section(QLatin1Char(' '), 2, 2);
  // The monitor polls only when timerMonitor fires, so each attempt fires it before asking about
  // the alarm.
  ASSERT_TRUE(d.until([&] {
    d.timers.fire("timerMonitor");
    return monitor.alarmOn();
  }));
  // The first row shows the waiting count padded to two digits: one caller gives 01.
  EXPECT_EQ(monitor.rows().value(0), QStringLiteral(" 대기고객:  01 명  "));
  EXPECT_EQ(player.played, QStringList{alarmFile.fileName()});
  EXPECT_TRUE(d.logged(QStringLiteral("알람을 Play .....PLAY")));
  const auto errorLines = [&] {
    return d.deskLog.screenLines().filter(QStringLiteral("--- ERROR ")).size();
  };
  // A failure is logged with the line of the step it belongs to.
  player.fail();
  EXPECT_TRUE(d.logged(QStringLiteral("알람을 Play--- ERROR unsupported format")));
  EXPECT_FALSE(d.logged(QStringLiteral("[mp_pm62Notify]")));
  // The alarm loops: 500 ms after a normal end it plays again.
  player.end();
  ASSERT_TRUE(d.timers.find("timerAlarmReplay")->isActive());
  EXPECT_EQ(d.timers.find("timerAlarmReplay")->interval(), 500);
  d.timers.fire("timerAlarmReplay");
  EXPECT_EQ(player.played.size(), 2);
  player.fail();
  EXPECT_TRUE(d.logged(QStringLiteral("[mp_pm62Notify] 알람을 Play--- ERROR unsupported format")));
  EXPECT_EQ(errorLines(), 2);

  // Hanging up the queued call empties the queue: the row reads 00, the stop is logged with the
  // queue size, and the player is stopped at least once.
  t.console("hangup " + callId.toStdString());  // the caller gives up
  ASSERT_TRUE(d.until([&] {
    d.timers.fire("timerMonitor");
    return !monitor.alarmOn();
  }));
  EXPECT_EQ(monitor.rows().value(0), QStringLiteral(" 대기고객:  00 명  "));
  EXPECT_TRUE(d.logged(QStringLiteral("알람을 STOP .....STOP ( Queue = 0 )")));
  EXPECT_GE(player.stops, 1);
  // A failure reported after the stop adds no error line; the count stays at 2.
  player.fail();
  EXPECT_EQ(errorLines(), 2) << "the emptied queue's stop swallows its errors";
}

TEST(AgentDesk, AWaitingCustomerIsPickedUpOnceWithTheAgentsId) {
  SimDesk t;
  Desk& d = t.d;
  // Both options are set so that the monitor emits the waiting list when a caller is queued.
  d.session.UseVMS = 1;
  d.session.WaitCallAutoDisplay = true;
  QueueMonitor monitor(*d.desk, d.session, d.services, d.deskLog, d.timers, nullptr);
  WaitingList shown;
  int closed = 0;
  QObject::connect(&monitor, &QueueMonitor::waitingShown, [&](const WaitingList& l) { shown = l; });
  QObject::connect(&monitor, &QueueMonitor::waitingClosed, [&] { ++closed; });
  // The delay source returns 3, and the log then reports a 300 ms sleep before the pick-up.
  InterceptPickup pickup(*d.desk, d.session, d.deskLog, d.prompts, d.timers, [] { return 3; });
  int done = 0;
  QObject::connect(&pickup, &InterceptPickup::done, [&] { ++done; });
  ASSERT_TRUE(d.loginAndWait());
  d.desk->mRestClick();
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == 11; }));
  t.console("queue 0270001000 01099998888");
  ASSERT_TRUE(d.until([&] {
    d.timers.fire("timerMonitor");
    return !shown.rows.isEmpty();
  }));
  ASSERT_EQ(shown.rows.size(), 1);
  EXPECT_EQ(shown.rows[0].customer, QStringLiteral("01099998888"));

  pickup.pick(shown.rows[0].customer);
  // The second click comes while the first pick-up is running. done stays at 1, and the intercept
  // timer fires only once.
  pickup.pick(shown.rows[0].customer);  // a second click while the first runs
  EXPECT_TRUE(d.logged(QStringLiteral("[Intercept]Sleep Time:300")));
  ASSERT_TRUE(d.timers.find("timerIntercept")->isActive());
  d.timers.fire("timerIntercept");
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(d.logged(QStringLiteral("당겨받기시작 ==> 01099998888[AG01]")));
  // Once the timer fires, the pick-up request is logged with the customer and the agent ID. The
  // desk marks a pending pick-up and sets the call kind to PickingUp.
  EXPECT_TRUE(d.desk->isPickUpPending());
  EXPECT_EQ(d.desk->callKind(), CallKind::PickingUp);
  EXPECT_FALSE(d.timers.fire("timerIntercept")) << "one pick-up only";
  // The server hands the call over; the queue is empty at the next poll.
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() != 11; }));
  ASSERT_TRUE(d.until([&] {
    d.timers.fire("timerMonitor");
    return closed > 0;
  }));
}

TEST(AgentDesk, PickingUpWhileTalkingOnlyOffersToEndTheCall) {
  Desk d(1);
  // Port 1 never connects; the delay source returns 0.
  InterceptPickup pickup(*d.desk, d.session, d.deskLog, d.prompts, d.timers, [] { return 0; });
  // While talking (state 4), pick only asks about ending the call. The queued No answer declines,
  // so the queue window is shut, no intercept timer starts and nothing is left running.
  DeskProbe::setAgentState(*d.desk, 4);
  d.prompts.queueAnswer(PromptAnswer::No);
  pickup.pick(QStringLiteral("01011112222"));
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  EXPECT_EQ(d.prompts.prompts().first().title, QStringLiteral("당겨받기 안내"));
  EXPECT_TRUE(d.desk->isQueueWindowShut());
  EXPECT_FALSE(d.timers.find("timerIntercept")->isActive());
  EXPECT_FALSE(pickup.running());
  // State 25 is met with a different prompt, which is checked as the last one recorded.
  DeskProbe::setAgentState(*d.desk, 25);
  pickup.pick(QStringLiteral("01011112222"));
  EXPECT_EQ(d.prompts.prompts().last().text,
            QStringLiteral("현재 녹음 청취 중 입니다.\r\n\r\n녹음 청취를 취소해주세요"));
}

namespace {

// A serving session of our own for the IVXCTI interface; `setup` installs handlers.
struct OwnServer {
  // The format is built once by an immediately invoked lambda, with the IVXCTI script loaded
  // before the server thread is given it.
  S_RPC_IF_FORMAT* format = [] {
    S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
    libRPC_SetScript(f, kIvxctiScript);
    return f;
  }();
  std::unique_ptr<ServerThread> server;
  explicit OwnServer(std::function<void(S_RPC_SESSION*)> setup)
      : server(std::make_unique<ServerThread>(format, std::move(setup))) {}
  // The server is reset before the format is released, so its thread is gone before the format it
  // uses is freed.
  ~OwnServer() {
    server.reset();
    libRPC_IFFormat_Release(format);
  }
};

// The handlers capture nothing, so they record the requests they see, in order, in this global;
// each test clears it first.
std::vector<std::string> gStateRequests;

// Answers 1 both as the return data and as the handler's result. The tests register it under a
// null method name before their own handlers.
int returnOne(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS*,
              S_RPC_PARAMS*) {
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

}  // namespace

// The Hangup handler fires OnHangup to the caller before answering. The desk's hang-up handling
// then asks for ChangeState, which is refused with -10. The test expects that request to run only
// after Hangup's answer, and Hangup to read its own 1 and not the -10.
TEST(AgentDesk, AWrapperAskedForInsideAWaitingCallRunsAfterItAndTheCallReadsItsOwnResult) {
  gStateRequests.clear();
  OwnServer own([](S_RPC_SESSION* s) {
    libRPC_SetMethodHandler(s, nullptr, returnOne);
    libRPC_SetMethodHandler(
        s, "ChangeState",
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS* in,
           S_RPC_PARAMS*) {
          int status = 0;
          gStateRequests.push_back(std::string("ChangeState ") +
                                   libRPC_GetParamString(in, "strStateCode", nullptr, &status));
          // The refusal is set both as the data and as the handler's result.
          libRPC_Data_SetInt(ret, -10);  // refused: a Hangup that read this would fail
          return -10;
        });
    // The call ends while the desktop's Hangup waits for its answer.
    libRPC_SetMethodHandler(s, "Hangup",
                            [](S_RPC_SESSION* session, S_RPC_SOCKET_CLIENT* caller, const char*,
                               S_RPC_DATA* ret, S_RPC_PARAMS*, S_RPC_PARAMS*) {
                              libRPC_FireEvent(session, caller, "OnHangup", nullptr);
                              gStateRequests.push_back("Hangup answered");
                              libRPC_Data_SetInt(ret, 1);
                              return 1;
                            });
  });
  Desk d(own.server->port());
  d.session.AutoWait = true;
  d.desk->onInitializeEvent();
  // The login completes inside onInitializeEvent against this server, with no pump in between.
  ASSERT_TRUE(d.desk->cti().isLoggedIn());
  // State 4 puts the desk in a talking call, so the hang-up button sends Hangup.
  DeskProbe::setAgentState(*d.desk, 4);
  d.desk->bAgent_HangupClick();
  EXPECT_TRUE(d.logged(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!")));
  EXPECT_TRUE(d.logged(QStringLiteral("전화 끊기 성공!!!!")))
      << "Hangup read another call's result";
  // The order shows the after-call request for state 15 was sent only once Hangup had its answer,
  // and the auto-wait timer is armed afterwards.
  EXPECT_EQ(gStateRequests, (std::vector<std::string>{"Hangup answered", "ChangeState 15"}))
      << "the after-call request runs once the hang-up has its answer";
  EXPECT_TRUE(d.timers.find("timeAutoWait")->isActive());
}

TEST(AgentDesk, TheDirectoryTakesTheServersAgentsThatTheDatabaseKnows) {
  OwnServer own([](S_RPC_SESSION* s) {
    libRPC_SetMethodHandler(s, nullptr, returnOne);
    libRPC_SetMethodHandler(
        s, "GetAgentListV2",
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS*,
           S_RPC_PARAMS* out) {
          TKVList* list = libTKVList_Create();
          const char* entries[][3] = {{"AG01", "G100", "2001"},
                                      {"AG02", "administrators", "2002"},
                                      {"AG09", "G100", "2009"},
                                      {"AG03", "G200", "2003"}};
          // Four entries, k = 1..4, keyed s_<k>_agent_id, s_<k>_group_id, s_<k>_extension and
          // i_<k>_current_state. Only the fourth (AG03) gets state 5; the others get 3.
          for (int k = 1; k <= 4; ++k) {
            const std::string n = std::to_string(k);
            libTKVList_AddString(list, ("s_" + n + "_agent_id").c_str(), entries[k - 1][0]);
            libTKVList_AddString(list, ("s_" + n + "_group_id").c_str(), entries[k - 1][1]);
            libTKVList_AddString(list, ("s_" + n + "_extension").c_str(), entries[k - 1][2]);
            libTKVList_AddInt(list, ("i_" + n + "_current_state").c_str(), k == 4 ? 5 : 3);
          }
          int length = 0;
          unsigned char* packed = libTKVList_Pack(list, 0, &length);
          // The count claims 9 entries while only four are packed; the directory must still hold
          // only real entries.
          libRPC_SetParamInt(out, "iNumOfList", 9);  // more than the list holds
          libRPC_SetParamVariant(out, "varTKVList_AgentList", packed, length);
          std::free(packed);
          libTKVList_Free(list);
          libRPC_Data_SetInt(ret, 1);
          return 1;
        });
  });
  Desk d(own.server->port());
  // The database knows AG01 to AG03. The server also sends AG09, which the database lacks, and
  // AG02 in group administrators; only AG01 and AG03 end up in the directory.
  AgentDirectory db;
  for (const char* id : {"AG01", "AG02", "AG03"}) {
    TAgent_List2 e;
    e.AgentID = QString::fromLatin1(id);
    e.AgentName = QStringLiteral("상담원 ") + e.AgentID;
    db.append(e);
  }
  d.desk->cti().setDatabaseAgents(&db);
  d.desk->onInitializeEvent();
  EXPECT_EQ(d.desk->cti().GetAgentListV2(), 1);
  const AgentDirectory& dir = d.desk->cti().directory();
  ASSERT_EQ(dir.count(), 2);
  // The directory is indexed from 1: two entries sit at [1] and [2]. The name comes from the
  // database, and the extension and state come from the server.
  EXPECT_EQ(dir[1].AgentID, QStringLiteral("AG01"));
  EXPECT_EQ(dir[1].AgentName, QStringLiteral("상담원 AG01"));
  EXPECT_EQ(dir[1].Extension, QStringLiteral("2001"));
  EXPECT_EQ(dir[2].AgentID, QStringLiteral("AG03"));
  EXPECT_EQ(dir[2].CurrentState, 5);
  EXPECT_TRUE(d.logged(QStringLiteral("전화걸기(상담원리스트)...")));
}

int main(int argc, char** argv) {
  // The application object is created before any test, so the fixture's processEvents calls and
  // the desk's signal connections have a Qt application to run against.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
