// The queue monitor: its decision from one answer (a table), and the panel and the alarm
// following ctisim's queue through the real control.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryFile>

#include "agentdesk/core/queue_monitor.h"

using namespace agentdesk;

namespace {

// Builds a one-item service collection whose DnisNo is the given number, so a queued call to that
// number matches service index 0 and the waiting list can name the service.
TMyCollection ServicesWithDnis(const QString& dnis) {
  TMyCollection services;
  TMyCollectionItem item;
  item.DnisNo = dnis;
  item.ServiceName = QStringLiteral("대표번호");
  services.add(item);
  return services;
}

}  // namespace

// Each case runs DecideQueue once; the base input is a connected agent AG01 in state 3 with the
// alarm option on and the alarm file present.
TEST(QueueDecision, EdgeCasesOfThePoll) {
  const TMyCollection services = ServicesWithDnis(QStringLiteral("0233334444"));
  using Alarm = QueueOutcome::Alarm;
  // The firstRow field is checked only when rowsChanged is true, and an empty logged string skips
  // the log check.
  struct Case {
    const char* name;
    QueueSummary summary;
    QueueInputs in;
    bool rowsChanged;
    const char* firstRow;
    Alarm alarm;
    bool alarmOn;
    int serviceIndex;
    const char* logged;
  };
  QueueInputs base;
  base.connected = true;
  base.currentState = 3;
  base.agentId = QStringLiteral("AG01");
  base.services = &services;
  base.alarmOption = true;
  base.alarmFileExists = true;
  // Copies the base and applies one change, so each case differs from the base in a single field.
  auto with = [&](auto change) {
    QueueInputs in = base;
    change(in);
    return in;
  };
  // Ready and logged-in counts are fixed at 4 and 12, which is why every changed case expects rows
  // reading 04 and 12.
  auto summary = [](int queued, const char* dnis, const char* agentIds = "") {
    QueueSummary s;
    s.queued = queued;
    s.agentsReady = 4;
    s.agentsLoggedIn = 12;
    s.dnisNumbers = QString::fromUtf8(dnis);
    s.agentIds = QString::fromUtf8(agentIds);
    return s;
  };
  // The blank after the bar in the first case still matches the service, giving index 0;
  // "AG01|AG02| AG01" counts two own customers because the leading blank is dropped; 123 is shown
  // with all three digits.
  const Case cases[] = {
      {"a call for the agent's service", summary(3, "0211112222| 0233334444"), base, true,
       " 대기고객:  03 명  ", Alarm::Start, true, 0, "알람을 Play .....PLAY"},
      {"already ringing the alarm: once", summary(3, "0233334444"),
       with([](QueueInputs& i) { i.alarmOn = true; }), true, " 대기고객:  03 명  ", Alarm::Keep,
       true, 0, ""},
      {"calls for other services only", summary(2, "0211112222|0299990000"),
       with([](QueueInputs& i) { i.alarmOn = true; }), true, " 대기고객:  02 명  ", Alarm::Stop,
       false, -1, "알람을 STOP .....STOP ( Queue > 0 )"},
      {"the queue emptied after an alarm", summary(0, ""),
       with([](QueueInputs& i) { i.alarmOn = true; }), true, " 대기고객:  00 명  ", Alarm::Stop,
       false, -1, "알람을 STOP .....STOP ( Queue = 0 )"},
      {"the agent's own customers", summary(0, "", "AG01|AG02| AG01"),
       with([](QueueInputs& i) { i.useVMS = 1; }), true, " 내  고객:  02 명  ", Alarm::Start, true,
       -1, "알람을 Play .....PLAY"},
      {"own customers count only with the queue feature", summary(0, "", "AG01"), base, true,
       " 대기고객:  00 명  ", Alarm::Keep, false, -1, ""},
      {"ringing keeps the rows", summary(3, "0233334444"),
       with([](QueueInputs& i) { i.currentState = 7; }), false, "", Alarm::Keep, false, -1, ""},
      {"alarm file missing: no sound, still on", summary(1, "0233334444"),
       with([](QueueInputs& i) { i.alarmFileExists = false; }), true, " 대기고객:  01 명  ",
       Alarm::Keep, true, 0, ""},
      {"the phone not connected: nothing", summary(5, "0233334444"),
       with([](QueueInputs& i) { i.connected = false; }), false, "", Alarm::Keep, false, -1, ""},
      {"three digits", summary(123, "0211112222"), base, true, " 대기고객:  123 명  ", Alarm::Keep,
       false, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QueueOutcome out = DecideQueue(c.summary, c.in);
    EXPECT_EQ(out.rowsChanged, c.rowsChanged);
    // Three rows are expected whenever they change: the waiting or own-customer row, then ready,
    // then logged in.
    if (c.rowsChanged) {
      ASSERT_EQ(out.rows.size(), 3);
      EXPECT_EQ(out.rows[0], QString::fromUtf8(c.firstRow));
      EXPECT_EQ(out.rows[1], QStringLiteral(" 상담대기:  04 명  "));
      EXPECT_EQ(out.rows[2], QStringLiteral(" 로 그 인 :  12 명  "));
    }
    EXPECT_EQ(out.alarm, c.alarm);
    EXPECT_EQ(out.alarmOn, c.alarmOn);
    EXPECT_EQ(out.serviceIndex, c.serviceIndex);
    // The log need only contain the expected text, not equal it.
    if (*c.logged != '\0') {
      EXPECT_TRUE(out.log.contains(QString::fromUtf8(c.logged)));
    }
  }
}

// Only leading blanks go, so "c " keeps its trailing blank; the ID count needs exact matches, so
// "AG011" is not counted and " AG01" is, giving 2.
TEST(QueueDecision, ListsSplitAtBarsWithLeadingBlanksDropped) {
  EXPECT_EQ(SplitQueueList(QStringLiteral(" a|  b|c ")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c ")}));
  EXPECT_TRUE(SplitQueueList(QString()).isEmpty());
  EXPECT_EQ(Divide_AgentIDS_Search_Data(QStringLiteral("AG01|AG011| AG01"), QStringLiteral("AG01")),
            2);
}

// The panel's double click opens the waiting window only when its rows show customers of
// the queue waiting; the agent's own customers' row and an empty queue do not.
TEST(QueueDecision, OnlyWaitingCustomersInThePanelsRowsOpenTheWaitingWindow) {
  // The ready row alone never opens the window, as the last two checks show with no waiting row or
  // no rows.
  const QString ready = QStringLiteral(" 상담대기:  05 명  ");
  EXPECT_TRUE(WaitingCustomersShown({QStringLiteral(" 대기고객:  03 명  "), ready}));
  EXPECT_FALSE(WaitingCustomersShown({QStringLiteral(" 대기고객:  00 명  "), ready}));
  EXPECT_FALSE(WaitingCustomersShown({QStringLiteral(" 내  고객:  02 명  "), ready}));
  EXPECT_FALSE(WaitingCustomersShown({ready}));
  EXPECT_FALSE(WaitingCustomersShown({}));
}

TEST(QueueDecision, TheWaitingWindowListsTheAgentsCustomersLastFirst) {
  TMyCollection services = ServicesWithDnis(QStringLiteral("0233334444"));
  QueueSummary s;
  s.queued = 3;
  // Three waiting calls; the ANI list is one entry short (it reads as empty).
  s.dnisNumbers = QStringLiteral("02-3333-4444|0211112222|0233334444");
  s.aniNumbers = QStringLiteral("01011110000|01022220000");
  s.serviceNumbers = QStringLiteral("1588|1577|1588");
  const WaitingList list = BuildWaitingList(s, services);
  EXPECT_EQ(list.total, 3);
  ASSERT_EQ(list.rows.size(), 2);
  EXPECT_EQ(list.rows[0].customer, QString()) << "the last call first; its ANI is missing";
  EXPECT_EQ(list.rows[1].customer, QStringLiteral("01011110000"));
  EXPECT_EQ(list.rows[1].serviceName, QStringLiteral("대표번호"));

  // The queue feature (useVMS 1) and automatic display are on, so a nonempty queue shows the
  // window.
  QueueInputs in;
  in.connected = true;
  in.currentState = 3;
  in.useVMS = 1;
  in.services = &services;
  in.waitCallAutoDisplay = true;
  EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Show);
  // While dialling, choosing an agent or picking up, the window closes; a manual wait shows it.
  for (const CallKind kind : {CallKind::Dialling, CallKind::ChoosingAgent, CallKind::PickingUp}) {
    in.callKind = kind;
    EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Close) << static_cast<int>(kind);
  }
  in.callKind = CallKind::ManualWait;
  EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Show) << "waiting by hand";
  in.callKind = CallKind::None;
  // A window the agent closed is kept shut and the suppression is not cleared while customers
  // still wait.
  in.queueWindowSuppressed = true;
  EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Keep);
  EXPECT_FALSE(DecideQueue(s, in).clearQueueWindowSuppressed) << "closed by the agent: stays shut";
  // With the queue at zero the window closes, and the suppression is cleared whether or not the
  // alarm was on.
  s.queued = 0;
  EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Close) << "the queue emptied";
  // An empty queue ends the agent's dismissal, with or without the alarm (the window may
  // show again for the next caller).
  for (const bool alarmOn : {true, false}) {
    in.alarmOn = alarmOn;
    EXPECT_TRUE(DecideQueue(s, in).clearQueueWindowSuppressed) << "alarm on: " << alarmOn;
  }
  // Without the queue feature the window is left as it is, even with the queue empty.
  in.useVMS = 0;
  EXPECT_EQ(DecideQueue(s, in).window, QueueOutcome::Window::Keep) << "no queue feature";
}

// The QCoreApplication is created before the tests run, so the Qt types they use have an
// application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
