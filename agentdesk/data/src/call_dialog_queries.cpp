/*
 * Runs the catalogue statements of the call dialogs and the ring: the service search, speed dials,
 * branches, campaign numbers, today's calls, location rows and the service of a dialled number.
 * Each function binds its filters by name and lets RunQuery hand it the rows through a row
 * handler; where it has an output list, it also empties that list in the open handler. Functions
 * holding a ConnectionScope disconnect when they return, on success or failure, while
 * ReadTodaysCalls and ReadLocationRows leave the connection as it is, so a caller can run several
 * reads on one connection. Depending on the function, failures are shown through RunQuery's
 * messages, through warnOnFailure, or not at all.
 */
#include "agentdesk/data/call_dialog_queries.h"

#include "agentdesk/data/db_catalogue.h"
#include "agentdesk/data/dm_mysql.h"

namespace agentdesk {
namespace {

const QString kEmpty;  // binds as an empty string

// The speed-dial and campaign queries report a failure in the system's warning box
// (above every window), titled "DB 오류".
DbOutcome warnOnFailure(const DbOutcome& outcome, UserPrompts& prompts, const char* connect,
                        const char* query) {
  // Only these two statuses show a warning; any other outcome passes through silently, and the
  // outcome is returned unchanged so callers can still branch on it.
  if (outcome.status == DbStatus::ConnectFailed)
    prompts.warning(QStringLiteral("DB 오류"), QString::fromUtf8(connect));
  if (outcome.status == DbStatus::QueryFailed)
    prompts.warning(QStringLiteral("DB 오류"), QString::fromUtf8(query));
  return outcome;
}

// Every dialog query opens the connection and closes it afterwards.
struct ConnectionScope {
  explicit ConnectionScope(DbConnection& db) : db_(db) {}
  // Disconnecting in the destructor closes the connection on every return path, after the query's
  // outcome and any warning are already made.
  ~ConnectionScope() { db_.disconnect(); }
  DbConnection& db_;
};

}  // namespace

// Only host and port come from the session; every other setting keeps its DbSettings default.
DbSettings DialogDbSettings(const AgentSession& session) {
  DbSettings settings;
  settings.host = session.DBHost;
  settings.port = session.DBPort;
  return settings;
}

DbOutcome SearchServices(DbConnection& db, UserPrompts& prompts, const DbMessages& messages,
                         const QString& companyId, const QString& text, bool byName,
                         QVector<ServiceRow>* rows) {
  ConnectionScope scope(db);
  // byName decides which filter takes the text and leaves the other empty: byName false with
  // "1588" binds varServiceNo to "1588" and varBizname to empty. The list is emptied inside the
  // open handler, not before the call.
  return RunQuery(
      db, prompts, messages, sql::Orvanta_List_Administrators_Authority_result,
      {{QStringLiteral("varServiceNo"), byName ? kEmpty : text},
       {QStringLiteral("varBizname"), byName ? text : kEmpty},
       {QStringLiteral("varAdmin_id"), kEmpty},
       {QStringLiteral("varComp_id"), companyId}},
      [&](const DbRow& row) {
        rows->push_back({row.text("buz_name"), row.text("service_no")});
      },
      [&] { rows->clear(); });
}

DbOutcome LoadSpeedDials(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                         const QString& companyId, QVector<SpeedDial>* dials) {
  ConnectionScope scope(db);
  return warnOnFailure(
      RunQuery(
          db, sql::Orvanta_List_Agent_Hotnumber_result,
          {{QStringLiteral("varAgent_id"), agentId}, {QStringLiteral("varComp_id"), companyId}},
          [&](const DbRow& row) {
            // The hotkey column is read as an integer and narrowed to int.
            dials->push_back({static_cast<int>(row.integer("hotkey")), row.text("phoneno"),
                              row.text("name"), row.text("callback")});
          },
          [&] { dials->clear(); }),
      prompts, "DB 연결 ERROR...... 10", "사용자 검색  ERROR...... 10");
}

DbOutcome SaveSpeedDial(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                        const QString& companyId, const SpeedDial& dial) {
  ConnectionScope scope(db);
  // The hotkey is widened to qint64 for binding, like the other integer parameters here.
  return warnOnFailure(RunQuery(db, sql::Orvanta_List_Agent_Hotnumber_SIU,
                                {{QStringLiteral("varAgent_id"), agentId},
                                 {QStringLiteral("varHotkey"), qint64{dial.hotkey}},
                                 {QStringLiteral("varPhoneNo"), dial.phone},
                                 {QStringLiteral("varName"), dial.name},
                                 {QStringLiteral("varCallback"), dial.callback},
                                 {QStringLiteral("varEtc"), kEmpty},
                                 {QStringLiteral("varAdmin_id"), kEmpty},
                                 {QStringLiteral("varComp_id"), companyId}}),
                       prompts, "입력  ERROR......!!!!! 11", "입력  ERROR......!!!!!!!!! 1");
}

DbOutcome LoadBranches(DbConnection& db, UserPrompts& prompts, const QString& serviceExten,
                       const QString& companyId, QVector<BranchRow>* rows) {
  ConnectionScope scope(db);
  // The messages are handed to RunQuery together with the prompts instead of going through
  // warnOnFailure.
  return RunQuery(
      db, prompts,
      {QStringLiteral("호전환 DB 연결 ERROR.....12."),
       QStringLiteral("호전환 검색  ERROR.....34.")},
      sql::Orvanta_Setting_Customer_Branch_Result,
      {{QStringLiteral("varExten"), serviceExten},
       {QStringLiteral("varBranch_valid"), QStringLiteral("1")},
       {QStringLiteral("varAdmin_id"), kEmpty},
       {QStringLiteral("varComp_id"), companyId}},
      [&](const DbRow& row) {
        rows->push_back(
            {row.text("branch_name"), row.text("branch_target_no"), row.text("branch_code")});
      },
      [&] { rows->clear(); });
}

DbOutcome LoadCampaignNumbers(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                              const QString& companyId, int count, QVector<CampaignNumber>* rows) {
  ConnectionScope scope(db);
  const DbOutcome outcome = RunQuery(
      db, sql::Orvanta_CTD_Get_PhoneNo,
      {{QStringLiteral("varDcnt"), qint64{count}},
       {QStringLiteral("varAgent_id"), agentId},
       {QStringLiteral("varComp_id"), companyId}},
      [&](const DbRow& row) {
        rows->push_back({row.text("Campain_name"), row.text("Customer_no"), row.text("Dnis")});
      },
      [&] { rows->clear(); });
  // Any warning shows before the scope closes the connection.
  return warnOnFailure(outcome, prompts, "DB 연결 ERROR...... 10", "사용자 검색  ERROR...... 10");
}

DbOutcome MarkCampaignNumberDialled(DbConnection& db, const QString& customer,
                                    const QString& agentId, const QString& companyId) {
  ConnectionScope scope(db);
  // No prompts are passed: a failure here reaches the caller only through the outcome.
  return RunQuery(db, sql::Orvanta_CTD_Set_Dialed,
                  {{QStringLiteral("varCustomer_no"), customer},
                   {QStringLiteral("varAgent_id"), agentId},
                   {QStringLiteral("varComp_id"), companyId}});
}

DbOutcome ReadTodaysCalls(DbConnection& db, const QString& start, const QString& end,
                          const QString& customer, const QString& companyId,
                          QVector<TodaysCall>* calls) {
  // Cleared before anything else, so calls from an earlier read never remain.
  calls->clear();
  // Without a customer, no statement runs and a default DbOutcome comes back.
  if (customer.isEmpty()) return {};
  // The same customer digits fill both the caller filter and the dnis filter.
  return RunQuery(
      db, sql::Orvanta_Log_Calldata_RingPopup_result,
      {{QStringLiteral("varServiceStart"), start},
       {QStringLiteral("varServiceEnd"), end},
       {QStringLiteral("varGroup_id"), kEmpty},
       {QStringLiteral("varAgent_id"), kEmpty},
       {QStringLiteral("varCaller_id"), customer},
       {QStringLiteral("varDnis_id"), customer},
       {QStringLiteral("varCon_memo"), kEmpty},
       {QStringLiteral("varCall_type"), kEmpty},
       {QStringLiteral("varAdmin_id"), kEmpty},
       {QStringLiteral("varLimit"), qint64{0}},
       {QStringLiteral("varComp_id"), companyId}},
      [&](const DbRow& row) {
        const QString serviceNo = row.text("service_no");
        // A call_type of "1" maps to "I" and every other value, empty included, maps to "O"; an
        // empty service_no falls back to dnis_id.
        calls->push_back({row.text("call_no"), row.text("service_in_time"), row.text("agent_name"),
                          row.text("call_type") == QLatin1String("1") ? QStringLiteral("I")
                                                                      : QStringLiteral("O"),
                          row.text("caller_id"),
                          serviceNo.isEmpty() ? row.text("dnis_id") : serviceNo,
                          row.text("con_memo")});
      },
      [&] { calls->clear(); });
}

DbOutcome ReadLocationRows(DbConnection& db, const QString& callNo, const QString& companyId,
                           LocationRow* last, QString* newestRecord, bool* found) {
  *found = false;
  // found and newestRecord are reset, but last keeps the caller's value when no row qualifies.
  newestRecord->clear();
  return RunQuery(db, sql::Orvanta_List_DreamJoin_Agent_result,
                  {{QStringLiteral("varCallNo"), CallNumberOf(callNo)},
                   {QStringLiteral("varComp_id"), companyId}},
                  [&](const DbRow& r) {
                    r.integer("d_idx");  // read like every listed column, not used further
                    const LocationRow row{r.text("m_ani"),
                                          r.text("m_dnis"),
                                          r.text("m_lat"),
                                          r.text("m_lon"),
                                          DecodeLocationAddress(r.text("m_addr")),
                                          r.text("m_date"),
                                          r.text("m_stats"),
                                          r.text("m_bal"),
                                          r.text("company")};
                    // A row whose failure() is not empty once all its columns were read changes
                    // neither output.
                    if (!r.failure().isEmpty()) return;
                    // Only the first usable row becomes the record, while last is overwritten each
                    // time: with three rows, the record comes from row 1 and last holds row 3.
                    if (!*found) {
                      *newestRecord =
                          FormatDreamJoinRecord(row.ani, row.dnis, row.latitude, row.longitude,
                                                row.address, row.date, row.stats, row.mileage);
                    }
                    *last = row;
                    *found = true;
                  });
}

DbOutcome LookUpService(DbConnection& db, UserPrompts& prompts, const QString& dnis,
                        const QString& companyId, ServiceLookup* service, bool* found) {
  ConnectionScope scope(db);
  *found = false;
  return RunQuery(db, prompts,
                  {QStringLiteral("DB 연결 ERROR......SELECT_Tb_buz_contact_info"),
                   QStringLiteral("SELECT_Tb_buz_contact_info  ERROR......")},
                  sql::Orvanta_List_Inbound_Only_result,
                  {{QStringLiteral("varDnis_id"), dnis},
                   {QStringLiteral("varAdmin_id"), kEmpty},
                   {QStringLiteral("varComp_id"), companyId}},
                  [&](const DbRow& r) {
                    // Later rows are still handed over but change nothing.
                    if (*found) return;  // the first row
                    *service = {r.text("buz_name"),    r.text("service_no"),
                                r.text("cti_q_exten"), r.text("db_routing_yn"),
                                r.text("guidance"),    r.text("cid_server")};
                    *found = true;
                  });
}

}  // namespace agentdesk
