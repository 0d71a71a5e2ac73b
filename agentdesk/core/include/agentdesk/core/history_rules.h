// The rules of the history windows (call log "개인내역", customer log "전체내역",
// missed-call log "미연결콜 내역") that hold without a window: how a record's numbers
// are shown and dialled, the period and the row limit of a search with its filters, the
// questions before a large search and before listening to a colleague's recording, when
// the grid's buttons are ignored, and where the memo window opens.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

#include "agentdesk/data/history_queries.h"

namespace agentdesk {

class UserPrompts;
struct AgentSession;

// What the history windows share for the whole run of the program, also with the
// windows the separate history window creates in their place.
struct HistorySession {
  // The agent confirmed a search of more than kLargeSearchLimit rows; no window asks
  // again until the program ends (the grids then draw their buttons as letters).
  bool LargeSearchConfirmed = false;
  // How often the agent said Yes to listening to another agent's recording.
  int OthersRecordingYes = 0;
};

inline constexpr int kDefaultRowLimit = 200;      // the row limit at start
inline constexpr int kLargeSearchLimit = 500;     // a larger limit asks first
inline constexpr int kUnreadableRowLimit = 1000;  // a limit that is not a number
inline constexpr int kRowLimitLength = 5;         // digits of the row limit field

// NumberMarking: the number without its last two characters, followed by "**" (a number
// of one character, or none, becomes "**").
QString MaskedNumber(const QString& number);

// A record's two numbers as its row shows them and as its "T" buttons dial them.
struct RecordNumbers {
  QString caller;      // shown
  QString called;      // shown
  QString callerFull;  // dialled by the "T" beside the caller
  QString calledFull;  // dialled by the "T" beside the called number
};
inline bool IsInbound(const CallRecordRow& row) { return row.callType == QLatin1String("1"); }
// Call log and customer log. The called number of an inbound call is its service number
// (the dialled number when it has none) and is never masked; masking hides the
// customer's side: the caller of an inbound call, the called number of an outbound one.
RecordNumbers CallLogNumbers(const CallRecordRow& row, bool numberMarking);
// Missed-call log: the caller (masked with NumberMarking) and the service number, or the
// dialled number when it has none.
RecordNumbers MissedCallNumbers(const CallRecordRow& row, bool numberMarking);

// The period a window shows when it opens (and when the main window opens its history
// area): from the day before `now` to the day of `now`.
struct SearchDates {
  QDate start;
  QDate end;
};
SearchDates InitialSearchDates(const QDateTime& now);
// "YYYY-MM-DD 00:00:00" and "YYYY-MM-DD 23:59:59": whole days.
QString PeriodStart(const QDate& day);
QString PeriodEnd(const QDate& day);

// The row limit as typed: its number; empty means the starting limit (200); text that
// is not a number searches 1000 rows.
int RowLimitOf(const QString& text);

// Before a search: with more than 500 rows and large-result mode off, asks "검색 안내"
// (warning, Yes and No). Yes switches large-result mode on for the rest of the run.
// False when the agent said No.
bool LargeSearchAllowed(HistorySession& history, UserPrompts& prompts, int limit);

// Before playing a recording of the customer log. A recording of the agent's own call
// plays without a question. Another agent's asks "경고- 안내" (Yes and No, No
// preselected): always with `alwaysAsk` (RecListenAnMsg), otherwise until the agent has
// said Yes twice in this run. False when the agent said No.
bool OthersRecordingAllowed(HistorySession& history, UserPrompts& prompts, bool alwaysAsk,
                            bool ownCall);

// The call log and the customer log ignore their buttons while the agent is on a call
// (states 4 and 24); the missed-call log never does.
bool HistoryButtonsIgnored(HistoryLog log, int agentState);

// The company whose agents see only their own group: its group filter is locked to the
// agent's group (compared without regard to case).
bool LocksGroupFilter(const QString& companyId);

// The call-type filter's entries and their parameter values.
inline constexpr const char* kCallTypeAll = "모든콜";
inline constexpr const char* kCallTypeInbound = "착신콜";
inline constexpr const char* kCallTypeOutbound = "발신콜";
QString CallTypeParameter(const QString& choice);

// What the filter bar holds when the agent searches.
struct HistoryFilter {
  QDate start;
  QDate end;
  QString groupId;  // the selected entry's ID; empty for "(전체)"
  QString agentId;  // likewise
  QString callerText;
  QString dnisText;
  QString memo;
  QString callType;  // the call-type filter's text
  int limit = kDefaultRowLimit;
};
// The bound values: the call log searches the agent's own calls of every group; the
// customer and missed-call logs the selected group and agent (the locked company always
// its own group); the numbers by their digits; memo and call type only where the log has
// them.
HistorySearch BuildHistorySearch(HistoryLog log, const HistoryFilter& filter,
                                 const AgentSession& session);

// What a "T" button hands the make-call dialog: the caller ID it opens with
// (PresetCID), the number dialled (DialNumber) and the number it shows.
struct CallBack {
  QString presetCid;
  QString dialNumber;
  QString display;
};
// The "T" beside the caller. In the call and customer logs the caller ID is the shown
// called number when the hidden called number is a service of the company
// (`serviceCount` tells how many services carry it, asked only then); in the missed-call
// log always the shown called number.
CallBack CallerCallBack(HistoryLog log, const RecordNumbers& numbers,
                        const std::function<int(const QString&)>& serviceCount);
// The "T" beside the called number: no caller ID given.
CallBack CalledCallBack(const RecordNumbers& numbers);

// The memo window: centred on the screen when the history opens as a window of its own
// (CALL_LOG_DIV), otherwise 530 pixels below and 387 pixels right of the main window's
// top left corner.
QPoint MemoWindowPlace(bool callLogDiv, const QRect& mainWindow, const QRect& screen,
                       const QSize& memo);

}  // namespace agentdesk
