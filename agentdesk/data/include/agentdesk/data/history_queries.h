// The searches of the history windows (call log, customer log, missed-call log). Each
// window holds a connection of its own; a search connects, runs its procedure of the
// catalogue with every filter bound as a parameter, hands the rows over and closes the
// connection again. A failure shows "DB 연결 ERROR......" (connecting) or
// "사용자 검색  ERROR......" (running or reading).
#pragma once

#include <QString>
#include <QVector>

#include "agentdesk/data/db_query.h"

namespace agentdesk {

// Which procedure a search runs and which filters it takes: the call log and the
// customer log read every call record (Orvanta_Log_Calldata_result, with the memo and the
// call-type filters), the missed-call log the calls that were not connected
// (Orvanta_Log_misscall_result, without those two).
enum class HistoryLog { CallLog, CustomerLog, MissedCalls };

// The bound values of one search, exactly as they go to the procedure.
struct HistorySearch {
  QString serviceStart;  // "YYYY-MM-DD 00:00:00"
  QString serviceEnd;    // "YYYY-MM-DD 23:59:59"
  QString groupId;       // empty: every group
  QString agentId;       // empty: every agent
  QString callerId;      // digits, part of the caller number; empty: any
  QString dnisId;        // digits, part of the called or the service number; empty: any
  QString memo;          // part of the memo; empty: any (not for missed calls)
  QString callType;      // "1" inbound, "2" the others, empty: all (not for missed calls)
  int limit = 200;       // rows at most
  QString companyId;
};

// One call record as the procedures give it. The call log's procedure leaves `status`
// empty; the missed-call procedure leaves `callType` and `agentId` empty (its calls are
// inbound).
struct CallRecordRow {
  QString serviceName;  // buz_name
  QString groupName;
  QString agentName;
  QString inTime;    // service_in_time
  QString callType;  // "1" inbound
  QString callerId;
  QString serviceNo;
  QString dnisId;
  QString memo;  // con_memo
  QString callNo;
  QString agentId;
  QString status;  // the handling state of a missed call ("접수대기", ...)
};

// Runs the search of `log`. `rows` receives the rows read, newest first, also those read
// before a failure; it is left alone when the connection fails. The connection is closed
// afterwards.
DbOutcome SearchCallRecords(DbConnection& db, UserPrompts& prompts, HistoryLog log,
                            const HistorySearch& search, QVector<CallRecordRow>* rows);

}  // namespace agentdesk
