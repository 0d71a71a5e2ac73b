/*
 * Reads call-history rows for either the missed-call log or the full call log. The search is
 * turned into named parameters, the matching catalogue statement runs through RunQuery, and each
 * result row is mapped into a CallRecordRow. The two logs share the row type but fill different
 * fields: missed rows carry a status and a fixed call type, while full rows carry an agent id. The
 * connection is closed after every search, and the caller's rows are replaced only when a
 * connection was made.
 */
#include "agentdesk/data/history_queries.h"

#include "agentdesk/data/db_catalogue.h"

namespace agentdesk {
namespace {

const QString kEmpty;  // binds as an empty string

// Both statements get the same nine leading parameters. Only the full call log also binds the memo
// and call-type filters, so those two filters have no effect on a missed-call search.
DbParams paramsOf(HistoryLog log, const HistorySearch& s) {
  // The limit is widened to qint64 so it binds as an integer. varAdmin_id is always bound as an
  // empty string, never as NULL.
  DbParams params{{QStringLiteral("varServiceStart"), s.serviceStart},
                  {QStringLiteral("varServiceEnd"), s.serviceEnd},
                  {QStringLiteral("varGroup_id"), s.groupId},
                  {QStringLiteral("varAgent_id"), s.agentId},
                  {QStringLiteral("varCaller_id"), s.callerId},
                  {QStringLiteral("varDnis_id"), s.dnisId},
                  {QStringLiteral("varAdmin_id"), kEmpty},
                  {QStringLiteral("varLimit"), qint64{s.limit}},
                  {QStringLiteral("varComp_id"), s.companyId}};
  if (log != HistoryLog::MissedCalls) {
    params.push_back({QStringLiteral("varCon_memo"), s.memo});
    params.push_back({QStringLiteral("varCall_type"), s.callType});
  }
  return params;
}

CallRecordRow callRowOf(const DbRow& r) {
  CallRecordRow row;
  row.serviceName = r.text("buz_name");
  row.groupName = r.text("group_name");
  row.agentName = r.text("agent_name");
  row.inTime = r.text("service_in_time");
  row.callType = r.text("call_type");
  row.callerId = r.text("caller_id");
  row.serviceNo = r.text("service_no");
  row.dnisId = r.text("dnis_id");
  row.memo = r.text("con_memo");
  row.callNo = r.text("call_no");
  row.agentId = r.text("agent_id");
  return row;
}

CallRecordRow missedRowOf(const DbRow& r) {
  CallRecordRow row;
  row.serviceName = r.text("buz_name");
  row.inTime = r.text("service_in_time");
  // Every missed-call row gets call type "1" whatever the database holds, and no agent id is read
  // for it.
  row.callType = QStringLiteral("1");
  row.callerId = r.text("caller_id");
  row.serviceNo = r.text("service_no");
  row.dnisId = r.text("dnis_id");
  row.status = r.text("status");
  row.memo = r.text("con_memo");
  row.agentName = r.text("agent_name");
  row.groupName = r.text("group_name");
  row.callNo = r.text("call_no");
  return row;
}

}  // namespace

DbOutcome SearchCallRecords(DbConnection& db, UserPrompts& prompts, HistoryLog log,
                            const HistorySearch& search, QVector<CallRecordRow>* rows) {
  const bool missed = log == HistoryLog::MissedCalls;
  QVector<CallRecordRow> read;
  DbOutcome outcome =
      RunQuery(db, prompts,
               {QStringLiteral("DB 연결 ERROR......"), QStringLiteral("사용자 검색  ERROR......")},
               missed ? sql::Orvanta_Log_misscall_result : sql::Orvanta_Log_Calldata_result,
               paramsOf(log, search), [&](const DbRow& r) {
                 CallRecordRow row = missed ? missedRowOf(r) : callRowOf(r);
                 // The row is mapped before the check, so the check sees any failure recorded
                 // while the row's fields were read.
                 if (r.failure().isEmpty())
                   read.push_back(std::move(row));  // a broken row ends the read
               });
  db.disconnect();
  // After a query error that follows a successful connect, the rows read before the error still
  // replace *rows. Only a failed connect leaves *rows with its old contents.
  if (outcome.status != DbStatus::ConnectFailed) *rows = std::move(read);
  return outcome;
}

}  // namespace agentdesk
