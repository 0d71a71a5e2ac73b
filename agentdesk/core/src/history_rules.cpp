/*
 * Holds the rules behind the call-history screens: which numbers a record shows and dials, the
 * search built from the filter, the row limit, the two confirmation prompts and where the memo
 * window goes. The functions are free and mostly pure; the prompts store their answers in
 * HistorySession so a confirmed large search and repeated consent to hear others' recordings are
 * not asked again.
 */
#include "agentdesk/core/history_rules.h"

#include "agentdesk/core/outgoing_call.h"
#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"
#include "common/text_helpers.h"

namespace agentdesk {
namespace {

// Prefers the service number and falls back to the dialled number when it is empty.
QString serviceOrDialled(const CallRecordRow& row) {
  return row.serviceNo.isEmpty() ? row.dnisId : row.serviceNo;
}

}  // namespace

// One masking for the whole desktop: the dial requests of customer-management programs
// show their numbers the same way.
QString MaskedNumber(const QString& number) { return DialRequestDisplay(number, true); }

// Masking applies only to the far party, the caller on inbound records and the dialled number on
// outbound ones; the Full fields keep the raw numbers for dialling.
RecordNumbers CallLogNumbers(const CallRecordRow& row, bool numberMarking) {
  RecordNumbers n;
  n.callerFull = row.callerId;
  if (IsInbound(row)) {
    n.caller = numberMarking ? MaskedNumber(row.callerId) : row.callerId;
    n.called = serviceOrDialled(row);
    n.calledFull = n.called;
  } else {
    n.caller = row.callerId;
    n.called = numberMarking ? MaskedNumber(row.dnisId) : row.dnisId;
    n.calledFull = row.dnisId;
  }
  return n;
}

// Missed calls are handled like inbound ones: the caller may be masked and the called side is the
// service or dialled number.
RecordNumbers MissedCallNumbers(const CallRecordRow& row, bool numberMarking) {
  RecordNumbers n;
  n.caller = numberMarking ? MaskedNumber(row.callerId) : row.callerId;
  n.callerFull = row.callerId;
  n.called = serviceOrDialled(row);
  n.calledFull = n.called;
  return n;
}

SearchDates InitialSearchDates(const QDateTime& now) {
  // The range starts on the day before now's date and ends on that date.
  return {now.addDays(-1).date(), now.date()};
}

QString PeriodStart(const QDate& day) {
  // PeriodStart and PeriodEnd bound a search to whole days, from midnight to the last second.
  return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString PeriodEnd(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

int RowLimitOf(const QString& text) {
  // Blank text gives the default limit and non-numeric text gives kUnreadableRowLimit; any
  // integer, even zero or negative, is returned as typed.
  if (text.trimmed().isEmpty()) return kDefaultRowLimit;
  bool ok = false;
  const int limit = text.trimmed().toInt(&ok);
  return ok ? limit : kUnreadableRowLimit;
}

bool LargeSearchAllowed(HistorySession& history, UserPrompts& prompts, int limit) {
  // Limits up to kLargeSearchLimit, or any limit once confirmed in this session, pass without a
  // prompt.
  if (history.LargeSearchConfirmed || limit <= kLargeSearchLimit) return true;
  if (!prompts.question(
          QStringLiteral("검색 안내"),
          QStringLiteral(
              "조회 수가 너무 큽니다. \r\n\r\n그래도 검색하시겠습니까?              \r\n"),
          PromptIcon::Warning, PromptAnswer::Yes, false))
    return false;
  // Remembered so later large searches in the same session pass without asking.
  history.LargeSearchConfirmed = true;
  return true;
}

bool OthersRecordingAllowed(HistorySession& history, UserPrompts& prompts, bool alwaysAsk,
                            bool ownCall) {
  // Own recordings never prompt.
  if (ownCall) return true;
  // After two accepted warnings the prompt stops, unless alwaysAsk forces it every time.
  if (!alwaysAsk && history.OthersRecordingYes >= 2) return true;
  if (!prompts.question(QStringLiteral("경고- 안내"),
                        QStringLiteral("타 상담원 녹음내용 청취시 \r\n\r\n법적 모든 책임은 물을 수 "
                                       "있습니다!! \r\n\r\n\r\n그래도 청취하시겠습니까? "),
                        PromptIcon::Warning, PromptAnswer::No, false))
    return false;
  // Only accepted warnings are counted.
  ++history.OthersRecordingYes;
  return true;
}

bool HistoryButtonsIgnored(HistoryLog log, int agentState) {
  // In agent state 4 or 24 only the missed-call log reacts to its buttons.
  return log != HistoryLog::MissedCalls && (agentState == 4 || agentState == 24);
}

bool LocksGroupFilter(const QString& companyId) {
  return companyId.compare(QLatin1String("PM331003"), Qt::CaseInsensitive) == 0;
}

QString CallTypeParameter(const QString& choice) {
  // Any other choice, including an empty one, leaves the call type unset.
  if (choice == QString::fromUtf8(kCallTypeInbound)) return QStringLiteral("1");
  if (choice == QString::fromUtf8(kCallTypeOutbound)) return QStringLiteral("2");
  return {};
}

HistorySearch BuildHistorySearch(HistoryLog log, const HistoryFilter& filter,
                                 const AgentSession& session) {
  HistorySearch s;
  s.serviceStart = PeriodStart(filter.start);
  s.serviceEnd = PeriodEnd(filter.end);
  // The own call log is limited to the signed-in agent; other logs take group and agent from the
  // filter, except that LocksGroupFilter forces the session's group for one company.
  if (log == HistoryLog::CallLog) {
    s.agentId = session.AgentID;
  } else {
    s.groupId = LocksGroupFilter(session.CompanyID) ? session.GroupID : filter.groupId;
    s.agentId = filter.agentId;
  }
  // Only the digits of the typed numbers are sent.
  s.callerId = OnlyNumber(filter.callerText);
  s.dnisId = OnlyNumber(filter.dnisText);
  // The memo filter applies to the customer log only, and the call type to every log but missed
  // calls.
  if (log == HistoryLog::CustomerLog) s.memo = filter.memo;
  if (log != HistoryLog::MissedCalls) s.callType = CallTypeParameter(filter.callType);
  s.limit = filter.limit;
  s.companyId = session.CompanyID;
  return s;
}

CallBack CallerCallBack(HistoryLog log, const RecordNumbers& numbers,
                        const std::function<int(const QString&)>& serviceCount) {
  CallBack c;
  // For missed calls, or when serviceCount finds the called number at least once, that number is
  // preset as caller ID for the callback; a null serviceCount skips the check.
  if (log == HistoryLog::MissedCalls || (serviceCount && serviceCount(numbers.calledFull) >= 1))
    c.presetCid = numbers.called;
  c.dialNumber = numbers.callerFull;
  c.display = numbers.caller;
  return c;
}

CallBack CalledCallBack(const RecordNumbers& numbers) {
  // Dials the full called number and shows its possibly masked form, with no preset caller ID.
  return {QString(), numbers.calledFull, numbers.called};
}

QPoint MemoWindowPlace(bool callLogDiv, const QRect& mainWindow, const QRect& screen,
                       const QSize& memo) {
  // With callLogDiv the memo is centred on the screen: a 1920x1080 screen at 0,0 and a 400x300
  // memo give 760,390; otherwise it sits at a fixed offset from the main window's top left.
  if (callLogDiv) {
    return screen.topLeft() +
           QPoint((screen.width() - memo.width()) / 2, (screen.height() - memo.height()) / 2);
  }
  return mainWindow.topLeft() + QPoint(387, 530);
}

}  // namespace agentdesk
