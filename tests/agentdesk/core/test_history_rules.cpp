// The history windows' rules without a window: masking and the numbers a row shows and
// dials, the search period, the row limit, the questions before a large search and
// before a colleague's recording, the search's bound values, the buttons' guard, the
// "T" buttons' caller ID and the memo window's place.
#include "agentdesk/core/history_rules.h"

#include <gtest/gtest.h>

#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"

using namespace agentdesk;

namespace {

// Builds a call-log row from the four fields the number rules read; in the cases below the type is
// "1" for an inbound call and "2" for an outbound one.
CallRecordRow record(const char* type, const char* caller, const char* serviceNo,
                     const char* dnis) {
  CallRecordRow row;
  row.callType = QString::fromUtf8(type);
  row.callerId = QString::fromUtf8(caller);
  row.serviceNo = QString::fromUtf8(serviceNo);
  row.dnisId = QString::fromUtf8(dnis);
  return row;
}

}  // namespace

TEST(HistoryRules, MaskingReplacesTheLastTwoCharacters) {
  const struct {
    const char* number;
    const char* masked;
  } cases[] = {{"0212345678", "02123456**"},
               {"01012345678", "010123456**"},
               {"123", "1**"},
               {"12", "**"},
               {"5", "**"}};
  // Two asterisks replace the last two characters. A number of two characters or fewer becomes
  // just "**", so "5" grows to two characters.
  for (const auto& c : cases) {
    EXPECT_EQ(MaskedNumber(QString::fromUtf8(c.number)), QString::fromUtf8(c.masked)) << c.number;
  }
}

TEST(HistoryRules, ARowMasksTheCustomersSideAndDialsTheFullNumbers) {
  struct Case {
    const char* name;
    CallRecordRow row;
    bool marking;
    RecordNumbers want;  // caller, called, callerFull, calledFull
  };
  // An inbound row shows its service number as the called side when it has one and falls back to
  // the DNIS when it is empty; an outbound row shows the customer's DNIS as called.
  const CallRecordRow inbound = record("1", "0212345678", "15881000", "0270001000");
  const CallRecordRow noService = record("1", "0212345678", "", "0270001000");
  const CallRecordRow outbound = record("2", "15881000", "15881000", "01012345678");
  const Case cases[] = {
      {"inbound", inbound, false, {"0212345678", "15881000", "0212345678", "15881000"}},
      {"inbound masked", inbound, true, {"02123456**", "15881000", "0212345678", "15881000"}},
      {"no service number",
       noService,
       false,
       {"0212345678", "0270001000", "0212345678", "0270001000"}},
      {"outbound", outbound, false, {"15881000", "01012345678", "15881000", "01012345678"}},
      {"outbound masked", outbound, true, {"15881000", "010123456**", "15881000", "01012345678"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With marking on, only the customer's side is masked: the caller of an inbound row, the
    // called number of an outbound one. The Full fields keep every digit, because they are what a
    // call back dials.
    const RecordNumbers n = CallLogNumbers(c.row, c.marking);
    EXPECT_EQ(n.caller, c.want.caller);
    EXPECT_EQ(n.called, c.want.called);
    EXPECT_EQ(n.callerFull, c.want.callerFull);
    EXPECT_EQ(n.calledFull, c.want.calledFull);
  }

  // A missed call masks its caller and shows the service number (or the dialled one).
  const RecordNumbers missed = MissedCallNumbers(noService, true);
  EXPECT_EQ(missed.caller, QStringLiteral("02123456**"));
  EXPECT_EQ(missed.callerFull, QStringLiteral("0212345678"));
  EXPECT_EQ(missed.called, QStringLiteral("0270001000"));
  // Without marking the missed call's caller stays whole, and a row that has a service number
  // shows it as the called side instead of the DNIS.
  EXPECT_EQ(MissedCallNumbers(inbound, false).caller, QStringLiteral("0212345678"));
  EXPECT_EQ(MissedCallNumbers(inbound, false).called, QStringLiteral("15881000"));
}

TEST(HistoryRules, ThePeriodCoversYesterdayFromMidnightToTheEndOfToday) {
  const struct {
    QDateTime now;
    const char* start;
    const char* end;
  } cases[] = {
      {QDateTime(QDate(2024, 5, 10), QTime(12, 0)), "2024-05-09 00:00:00", "2024-05-10 23:59:59"},
      {QDateTime(QDate(2024, 3, 1), QTime(0, 0, 30)), "2024-02-29 00:00:00", "2024-03-01 23:59:59"},
      {QDateTime(QDate(2025, 1, 1), QTime(23, 59, 59)), "2024-12-31 00:00:00",
       "2025-01-01 23:59:59"},
  };
  // The first period runs from yesterday's midnight to today's last second, even across a leap day
  // or a year end. For example, 2024-03-01 00:00:30 gives 2024-02-29 00:00:00 to 2024-03-01
  // 23:59:59.
  for (const auto& c : cases) {
    const SearchDates dates = InitialSearchDates(c.now);
    EXPECT_EQ(PeriodStart(dates.start), QString::fromUtf8(c.start));
    EXPECT_EQ(PeriodEnd(dates.end), QString::fromUtf8(c.end));
  }
}

TEST(HistoryRules, RowLimitAsTyped) {
  const struct {
    const char* text;
    int limit;
  } cases[] = {{"200", 200}, {"00500", 500}, {"99999", 99999}, {"", 200},
               {"  ", 200},  {"abc", 1000},  {"12a", 1000},    {"0", 0}};
  // Digits are read as a number with leading zeros dropped ("00500" gives 500). Empty or blank
  // text gives the default 200, text with any non-digit gives 1000, and "0" stays 0 rather than
  // taking a default.
  for (const auto& c : cases) EXPECT_EQ(RowLimitOf(QString::fromUtf8(c.text)), c.limit) << c.text;
}

TEST(HistoryRules, ALargeSearchAsksOnceUntilTheAgentSaysYes) {
  const struct {
    int limit;
    bool confirmedBefore;
    PromptAnswer answer;
    bool asked;
    bool searches;
    bool confirmedAfter;
  } cases[] = {
      {500, false, PromptAnswer::Yes, false, true, false},
      {501, false, PromptAnswer::No, true, false, false},
      {501, false, PromptAnswer::Yes, true, true, true},
      {99999, true, PromptAnswer::No, false, true, true},
      {200, false, PromptAnswer::No, false, true, false},
  };
  // Each case starts from a fresh session and a fresh prompt log with one queued answer, so the
  // prompt count tells whether this one call asked.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.limit << " confirmed " << c.confirmedBefore);
    HistorySession history;
    history.LargeSearchConfirmed = c.confirmedBefore;
    RecordingPrompts prompts;
    prompts.queueAnswer(c.answer);
    // Above 500 rows a search asks first. A Yes sets LargeSearchConfirmed so later large searches
    // skip the question; a No refuses the search and leaves the flag clear. A limit of 500 or less
    // never asks.
    EXPECT_EQ(LargeSearchAllowed(history, prompts, c.limit), c.searches);
    EXPECT_EQ(prompts.prompts().size(), c.asked ? 1 : 0);
    EXPECT_EQ(history.LargeSearchConfirmed, c.confirmedAfter);
  }

  // Same rule, checked here for the text, icon and buttons the question carries, then for the
  // flag's effect on a later large search.
  HistorySession history;
  RecordingPrompts prompts;
  prompts.queueAnswer(PromptAnswer::Yes);
  ASSERT_TRUE(LargeSearchAllowed(history, prompts, 501));
  const Prompt asked = prompts.prompts().at(0);
  EXPECT_EQ(asked.title, QStringLiteral("검색 안내"));
  EXPECT_EQ(
      asked.text,
      QStringLiteral("조회 수가 너무 큽니다. \r\n\r\n그래도 검색하시겠습니까?              \r\n"));
  EXPECT_EQ(asked.icon, PromptIcon::Warning);
  EXPECT_EQ(asked.buttons, PromptButtons::YesNo);
  EXPECT_TRUE(LargeSearchAllowed(history, prompts, 99999));
  EXPECT_EQ(prompts.prompts().size(), 1) << "never again after a Yes";
}

TEST(HistoryRules, AColleaguesRecordingAsksUntilTwoYesOrAlwaysWithTheOption) {
  // Each step: the answer queued (if asked) and whether it was asked and plays.
  struct Step {
    PromptAnswer answer;
    bool asked;
    bool plays;
  };
  const struct {
    const char* name;
    bool alwaysAsk;
    std::vector<Step> steps;
  } cases[] = {
      {"until two Yes",
       false,
       {{PromptAnswer::Yes, true, true},
        {PromptAnswer::No, true, false},
        {PromptAnswer::Yes, true, true},
        {PromptAnswer::No, false, true},
        {PromptAnswer::No, false, true}}},
      {"always",
       true,
       {{PromptAnswer::Yes, true, true},
        {PromptAnswer::Yes, true, true},
        {PromptAnswer::Yes, true, true},
        {PromptAnswer::No, true, false}}},
  };
  // The HistorySession lives across the steps: without the option, the question repeats until the
  // agent has said Yes twice, and a No in between does not reset the count. After that every play
  // goes ahead unasked. With the option each play asks, and a No refuses it.
  for (const auto& c : cases) {
    HistorySession history;
    int step = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(::testing::Message() << c.name << " step " << step++);
      // A fresh prompt log per step holds that step's queued answer, so each step's question count
      // is counted alone.
      RecordingPrompts prompts;
      prompts.queueAnswer(s.answer);
      EXPECT_EQ(OthersRecordingAllowed(history, prompts, c.alwaysAsk, false), s.plays);
      EXPECT_EQ(prompts.prompts().size(), s.asked ? 1 : 0);
    }
  }

  // One's own call plays without a question, whatever the option.
  HistorySession history;
  RecordingPrompts prompts;
  EXPECT_TRUE(OthersRecordingAllowed(history, prompts, true, true));
  EXPECT_TRUE(prompts.prompts().isEmpty());
  // The question as the agent sees it; No is preselected.
  EXPECT_FALSE(OthersRecordingAllowed(history, prompts, true, false));
  const Prompt asked = prompts.prompts().at(0);
  EXPECT_EQ(asked.title, QStringLiteral("경고- 안내"));
  EXPECT_EQ(asked.text, QStringLiteral("타 상담원 녹음내용 청취시 \r\n\r\n법적 모든 책임은 물을 수 "
                                       "있습니다!! \r\n\r\n\r\n그래도 청취하시겠습니까? "));
  EXPECT_EQ(asked.preselected, PromptAnswer::No);
}

TEST(HistoryRules, TheSearchBindsWhatEachLogFiltersBy) {
  AgentSession session;
  session.AgentID = QStringLiteral("AG01");
  session.GroupID = QStringLiteral("G100");
  HistoryFilter filter;
  filter.start = QDate(2024, 5, 9);
  filter.end = QDate(2024, 5, 10);
  filter.groupId = QStringLiteral("G200");
  filter.agentId = QStringLiteral("AG03");
  filter.callerText = QStringLiteral("010-1234-56**");
  filter.dnisText = QStringLiteral(" 1588 1000 ");
  filter.memo = QStringLiteral("주문");
  filter.callType = QString::fromUtf8(kCallTypeOutbound);
  filter.limit = 300;

  struct Case {
    HistoryLog log;
    const char* company;
    const char* group;
    const char* agent;
    const char* memo;
    const char* type;
  };
  // The call log binds no group and the session's own agent. The customer log and missed calls
  // bind the filter's group and agent, except that company PM331003, in any letter case, gets the
  // session's group. Only missed calls bind no memo and no call type.
  const Case cases[] = {
      {HistoryLog::CallLog, "DEMO01", "", "AG01", "", "2"},
      {HistoryLog::CallLog, "PM331003", "", "AG01", "", "2"},
      {HistoryLog::CustomerLog, "DEMO01", "G200", "AG03", "주문", "2"},
      {HistoryLog::CustomerLog, "pm331003", "G100", "AG03", "주문", "2"},
      {HistoryLog::MissedCalls, "DEMO01", "G200", "AG03", "", ""},
      {HistoryLog::MissedCalls, "Pm331003", "G100", "AG03", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.log) << " " << c.company);
    session.CompanyID = QString::fromUtf8(c.company);
    // The period comes from the filter's dates: from the start day's midnight to the end day's
    // last second.
    const HistorySearch s = BuildHistorySearch(c.log, filter, session);
    EXPECT_EQ(s.serviceStart, QStringLiteral("2024-05-09 00:00:00"));
    EXPECT_EQ(s.serviceEnd, QStringLiteral("2024-05-10 23:59:59"));
    EXPECT_EQ(s.groupId, QString::fromUtf8(c.group));
    EXPECT_EQ(s.agentId, QString::fromUtf8(c.agent));
    // The typed numbers keep only their digits here: "010-1234-56**" binds as 010123456, and "
    // 1588 1000 " as 15881000.
    EXPECT_EQ(s.callerId, QStringLiteral("010123456"));
    EXPECT_EQ(s.dnisId, QStringLiteral("15881000"));
    EXPECT_EQ(s.memo, QString::fromUtf8(c.memo));
    EXPECT_EQ(s.callType, QString::fromUtf8(c.type));
    EXPECT_EQ(s.limit, 300);
    // The company ID is bound exactly as the session holds it, whatever its case.
    EXPECT_EQ(s.companyId, session.CompanyID);
  }

  // "(전체)" sends empty IDs; the call types by their entries.
  session.CompanyID = QStringLiteral("DEMO01");
  filter.groupId.clear();
  filter.agentId.clear();
  const HistorySearch all = BuildHistorySearch(HistoryLog::CustomerLog, filter, session);
  EXPECT_TRUE(all.groupId.isEmpty());
  EXPECT_TRUE(all.agentId.isEmpty());
  EXPECT_EQ(CallTypeParameter(QString::fromUtf8(kCallTypeInbound)), QStringLiteral("1"));
  EXPECT_EQ(CallTypeParameter(QString::fromUtf8(kCallTypeOutbound)), QStringLiteral("2"));
  EXPECT_EQ(CallTypeParameter(QString::fromUtf8(kCallTypeAll)), QString());
}

TEST(HistoryRules, TheCallAndCustomerLogsIgnoreTheirButtonsDuringACall) {
  // Only states 4 and 24 make the call and customer logs ignore their buttons; the missed-calls
  // window never does, whatever the state.
  for (int state : {-1, 0, 3, 4, 5, 7, 15, 22, 24, 25, 33}) {
    const bool onCall = state == 4 || state == 24;
    EXPECT_EQ(HistoryButtonsIgnored(HistoryLog::CallLog, state), onCall) << state;
    EXPECT_EQ(HistoryButtonsIgnored(HistoryLog::CustomerLog, state), onCall) << state;
    EXPECT_FALSE(HistoryButtonsIgnored(HistoryLog::MissedCalls, state)) << state;
  }
}

TEST(HistoryRules, TheCallerButtonPresetsTheServiceAsCallerId) {
  const RecordNumbers n{QStringLiteral("010123456**"), QStringLiteral("15881000"),
                        QStringLiteral("01012345678"), QStringLiteral("15881000")};
  QStringList asked;
  // services(count) builds a lookup that records each number it is asked about and answers with
  // count, so the test sees both whether a lookup happened and with which number.
  auto services = [&](int count) {
    return [&asked, count](const QString& number) {
      asked << number;
      return count;
    };
  };
  const struct {
    HistoryLog log;
    int services;
    const char* cid;
    bool lookedUp;
  } cases[] = {{HistoryLog::CallLog, 1, "15881000", true},
               {HistoryLog::CustomerLog, 2, "15881000", true},
               {HistoryLog::CallLog, 0, "", true},
               {HistoryLog::MissedCalls, 0, "15881000", false}};
  // The call and customer logs look the called number up. They preset it as the caller ID when the
  // lookup gives one or more, and leave it empty on zero. The missed-calls window presets it
  // without asking. Every case dials the full caller number and shows the masked one.
  for (const auto& c : cases) {
    asked.clear();
    const CallBack back = CallerCallBack(c.log, n, services(c.services));
    EXPECT_EQ(back.presetCid, QString::fromUtf8(c.cid));
    EXPECT_EQ(back.dialNumber, QStringLiteral("01012345678"));
    EXPECT_EQ(back.display, QStringLiteral("010123456**"));
    EXPECT_EQ(asked, c.lookedUp ? QStringList{QStringLiteral("15881000")} : QStringList{});
  }

  const RecordNumbers out{QStringLiteral("15881000"), QStringLiteral("010123456**"),
                          QStringLiteral("15881000"), QStringLiteral("01012345678")};
  // The called-side button presets no caller ID and dials the full called number while showing the
  // masked one.
  const CallBack called = CalledCallBack(out);
  EXPECT_TRUE(called.presetCid.isEmpty());
  EXPECT_EQ(called.dialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(called.display, QStringLiteral("010123456**"));
}

TEST(HistoryRules, TheMemoWindowOpensBelowTheBarOrCentred) {
  // A bar of 704 by 56 at (100, 40) on one 1920 by 1080 screen, with a memo window of 326 by 203.
  const QRect main(100, 40, 704, 56);
  const QRect screen(0, 0, 1920, 1080);
  const QSize memo(326, 203);
  EXPECT_EQ(MemoWindowPlace(false, main, screen, memo), QPoint(487, 570));
  // With true the window is centred on the given screen, rounding down: (1920 - 326) / 2 = 797 and
  // (1080 - 203) / 2 = 438. On a second screen at x 1920 it is 1920 + (1280 - 326) / 2 = 2397 and
  // (1024 - 203) / 2 = 410.
  EXPECT_EQ(MemoWindowPlace(true, main, screen, memo), QPoint(797, 438));
  EXPECT_EQ(MemoWindowPlace(true, main, QRect(1920, 0, 1280, 1024), memo), QPoint(2397, 410));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
