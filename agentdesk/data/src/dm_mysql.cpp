/*
 * Provides the desktop's database operations for one agent session, built on RunQuery.
 * DatabaseOpen stores the host, port, company id and agent id under a mutex. Each operation takes
 * a copy of that context, opens its own DbConnection and runs one catalogued statement with named
 * parameters, collecting rows through a handler. Failures reach the user through the shared
 * prompts with operation-specific messages. Also holds helpers for call numbers, location
 * addresses, fixed-width location records and the checks and messages around saving a call memo.
 */
#include "agentdesk/data/dm_mysql.h"

#include "agentdesk/data/read_replica.h"

#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/db_catalogue.h"
#include "agentdesk/data/db_query.h"
#include "common/text_helpers.h"

#include "platform/codepage.h"

#include <QList>
#include <QStringList>

namespace agentdesk {
namespace {

const QString kEmpty;  // binds as an empty string; only DbNull binds as NULL

// The messages of the operations.
const QString kDbConnectError = QStringLiteral("DB 연결 ERROR......");
const QString kUserSearchError = QStringLiteral("사용자 검색  ERROR......");

// Pads on the left with spaces up to the width that cp949_width measures; a value already as wide
// or wider comes back unchanged, not cut. Example: "ab" at width 5 gives "   ab".
QString padLeft(const QString& value, std::size_t width) {
  const std::size_t used = platform::cp949_width(value.toStdString());
  return used >= width ? value
                       : QString(static_cast<qsizetype>(width - used), QLatin1Char(' ')) + value;
}

}  // namespace

// Text that is not a whole number after trimming, including an empty string, gives 0; " 1234 "
// gives 1234.
qint64 CallNumberOf(const QString& text) {
  bool ok = false;
  const qint64 number = text.trimmed().toLongLong(&ok);
  return ok ? number : 0;
}

// Invalid base64 is not reported: whatever bytes fromBase64 produces are converted from CP949 to
// UTF-8.
QString DecodeLocationAddress(const QString& base64) {
  const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
  return QString::fromStdString(platform::utf8_from_cp949(bytes.toStdString()));
}

QString FormatDreamJoinRecord(const QString& ani, const QString& dnis, const QString& lat,
                              const QString& lon, const QString& address, const QString& date,
                              const QString& stats, const QString& bal) {
  // Fields are right-aligned in widths 13, 13, 16, 16, 128, 32, 1 and 8, giving 227 in all when no
  // value overflows; an overlong value shifts every later field.
  return padLeft(ani, 13) + padLeft(dnis, 13) + padLeft(lat, 16) + padLeft(lon, 16) +
         padLeft(address, 128) + padLeft(date, 32) + padLeft(stats, 1) + padLeft(bal, 8);
}

TdmMySql_PM62::TdmMySql_PM62(UserPrompts& prompts) : prompts_(prompts) {}

// Only stores the session's settings and makes no connection, so it returns true and any
// connection error shows up at the first query.
bool TdmMySql_PM62::DatabaseOpen(const AgentSession& session) {
  std::lock_guard guard(mutex_);
  context_.settings.host = session.DBHost;
  context_.settings.port = session.DBPort;
  context_.companyId = session.CompanyID;
  context_.agentId = session.AgentID;
  return true;
}

// Returns a copy so that a query runs on consistent settings without holding the mutex while it
// waits on the server.
TdmMySql_PM62::Context TdmMySql_PM62::context() const {
  std::lock_guard guard(mutex_);
  return context_;
}

int TdmMySql_PM62::SELECET_tb_buz_contact_info(ServiceDropDown& list) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  int listed = 0;
  // kEmpty binds as an empty string, so these filters are sent blank rather than NULL.
  RunQuery(
      connection, prompts_,
      {QStringLiteral("DB 연결 ERROR......SELECET_tb_buz_contact_info__1"),
       QStringLiteral("SELECET_tb_buz_contact_info__1.:"), true},
      sql::Orvanta_List_Inbound_result,
      {{QStringLiteral("varExten"), kEmpty},
       {QStringLiteral("varServiceNo"), kEmpty},
       {QStringLiteral("varDnis_id"), kEmpty},
       {QStringLiteral("varBizname"), kEmpty},
       {QStringLiteral("varAdmin_id"), kEmpty},
       {QStringLiteral("varComp_id"), ctx.companyId}},
      [&](const DbRow& row) {
        list.items.push_back({row.text("service_no"), row.text("buz_name")});
        ++listed;
      },
      [&] {
        // When the result opens, the list is replaced by one entry with an empty service number,
        // and the rows are appended after it. A failure before any result leaves the list as it
        // was.
        list.items = {{QString(), QStringLiteral("기본 발신번호")}};
      });
  // The placeholder entry is not counted, so 1 needs at least one row from the server.
  return listed > 0 ? 1 : 0;
}

int TdmMySql_PM62::SELECT_cti_agent_list(const QString& groupId, AgentDirectory& directory) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  const DbOutcome outcome =
      RunQuery(connection, prompts_, {kDbConnectError, kUserSearchError},
               sql::Orvanta_List_Agent_Only_result_Ext,
               {{QStringLiteral("varGroup_id"), groupId},
                {QStringLiteral("varAgent_id"), kEmpty},
                {QStringLiteral("varComp_id"), ctx.companyId}},  // varAdmin_id goes as NULL
               [&](const DbRow& row) {
                 const QString extension = row.text("ext_no");
                 // Only agents whose find result is above 0 get the extension, but outcome.rows
                 // counts every row read, matched or not.
                 if (const int slot = directory.find(row.text("agent_id")); slot > 0)
                   directory[slot].DBExtension = extension;
               });
  return outcome.rows > 0 ? 1 : 0;
}

int TdmMySql_PM62::SELECT_cti_group_list_ComboBox(FilterList& list) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  const DbOutcome outcome = RunQuery(
      connection, prompts_, {kDbConnectError, kUserSearchError},
      sql::Orvanta_List_AgentGroup_result,
      {{QStringLiteral("varGroup_id"), kEmpty},
       {QStringLiteral("varGroup_Id_Name"), kEmpty},
       {QStringLiteral("varComp_id"), ctx.companyId}},
      [&](const DbRow& row) {
        const QString id = row.text("group_id");
        const QString name = row.text("group_name");
        // The administrators group is left out, compared case-insensitively, but it still counts
        // in outcome.rows.
        if (id.compare(QLatin1String("administrators"), Qt::CaseInsensitive) != 0)
          list.entries.push_back({name, id});
      },
      [&] {
        // The empty-id entry is placed first when the result opens, before any group rows.
        list.entries = {{QStringLiteral("(전체)"), QString()}};
      });
  return outcome.rows > 0 ? 1 : 0;
}

int TdmMySql_PM62::SELECT_cti_agent_list_ComboBox(const QString& groupId, FilterList& list) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  const DbOutcome outcome = RunQuery(
      connection, prompts_, {kDbConnectError, kUserSearchError},
      sql::Orvanta_List_Agent_Only_result_Name,
      {{QStringLiteral("varGroup_id"), groupId},
       {QStringLiteral("varAgent_id"), kEmpty},
       {QStringLiteral("varComp_id"), ctx.companyId}},  // varAdmin_id goes as NULL
      [&](const DbRow& row) {
        const QString id = row.text("agent_id");
        list.entries.push_back({row.text("agent_name"), id});
      },
      [&] {
        // The empty-id entry is placed first when the result opens, before any agent rows.
        list.entries = {{QStringLiteral("(전체)"), QString()}};
      });
  return outcome.rows > 0 ? 1 : 0;
}

int TdmMySql_PM62::SELECT_INSERT_UPDATE_tb_buz_customer_info(const QString& serviceExten,
                                                             const QString& customerId,
                                                             const QString& customerType,
                                                             int branchCode,
                                                             const QString& userId) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  // The customer id is also sent as the customer name, and the index, call count and flag go as 0.
  const DbOutcome outcome =
      RunQuery(connection, prompts_,
               {QStringLiteral("SELECT_INSERT_UPDATE_tb_buz_customer_info ERROR......"),
                QStringLiteral("SELECT_INSERT_UPDATE_tb_buz_customer_info  ERROR....1..")},
               sql::Orvanta_Setting_Customer_IUD,
               {{QStringLiteral("varIDX"), qint64{0}},
                {QStringLiteral("varCti_q_exten"), serviceExten},
                {QStringLiteral("varCustomer_id"), customerId},
                {QStringLiteral("varCustomer_name"), customerId},
                {QStringLiteral("varCustomer_desc"), kEmpty},
                {QStringLiteral("varCustomer_type"), customerType},
                {QStringLiteral("varCall_cnt"), qint64{0}},
                {QStringLiteral("varU_user"), userId},
                {QStringLiteral("varU_time"), kEmpty},
                {QStringLiteral("varD_yn"), QStringLiteral("N")},
                {QStringLiteral("varCti_branch_code"), qint64{branchCode}},
                {QStringLiteral("varCustomer_hash"), kEmpty},
                {QStringLiteral("varAdmin_id"), kEmpty},
                {QStringLiteral("varComp_id"), ctx.companyId},
                {QStringLiteral("varFlag"), qint64{0}}});
  // Returns -1 only when the connection fails; a query failure, already shown to the user, still
  // returns 0.
  return outcome.status == DbStatus::ConnectFailed ? -1 : 0;
}

int TdmMySql_PM62::SELECT_Dream_Join(const QString& callNo, QString& record) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  LocationRow last;
  bool found = false;
  const DbOutcome outcome =
      ReadLocationRows(connection, callNo, ctx.companyId, &last, &record, &found);
  ShowDbFailure(prompts_,
                {QStringLiteral("DB 연결 ERROR......SELECT_Dream_Join"),
                 QStringLiteral("SELECT_Dream_Join  ERROR......")},
                outcome);
  return found ? 1 : 0;
}

int TdmMySql_PM62::SELECT_Tb_buz_contact_info_Count(const QString& serviceNo) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  qint64 count = 0;
  // Only the first row's cnt is taken. A cnt that is not an integer sets the row failure, which
  // stops the reading and shows the query error, so count stays 0.
  bool first = true;
  RunQuery(connection, prompts_,
           {kDbConnectError, QStringLiteral("SELECT_Tb_buz_contact_info  ERROR......")},
           sql::Orvanta_List_Inbound_Count,
           {{QStringLiteral("varServiceNo"), serviceNo},
            {QStringLiteral("varAdmin_id"), kEmpty},
            {QStringLiteral("varComp_id"), ctx.companyId}},
           [&](const DbRow& row) {
             const qint64 cnt = row.integer("cnt");
             if (first && row.failure().isEmpty()) count = cnt;
             first = false;
           });
  // The qint64 count is narrowed to int.
  return static_cast<int>(count);
}

int TdmMySql_PM62::UPDATE_CTI_Call_Log_Memo(const QString& callNo, const QString& memo) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  // With an empty query-failure message, only connection failures are shown to the user.
  const DbOutcome outcome = RunQuery(connection, prompts_, {kDbConnectError, {}},
                                     sql::Orvanta_Log_Calldata_RingPopup_Update,
                                     {{QStringLiteral("varCall_No"), CallNumberOf(callNo)},
                                      {QStringLiteral("varCon_memo"), memo},
                                      {QStringLiteral("varAdmin_id"), kEmpty},
                                      {QStringLiteral("varComp_id"), ctx.companyId}});
  if (!outcome.ok()) return -1;
  ReadRoute::shared().wrote();  // reading the memo back must see it
  // With CLIENT_FOUND_ROWS set on the connection, this counts the matching call rows even when the
  // memo is unchanged, so 0 means there is no call record.
  return static_cast<int>(outcome.affectedRows);
}

MemoSave TdmMySql_PM62::SaveCallMemo(const QString& callNo, const QString& memo) {
  MemoSave save;
  // Characters that CP949 cannot hold are caught before any database call, since the memo is sent
  // in that code page.
  save.unstorable = CharactersCp949Lacks(memo);
  if (!save.unstorable.isEmpty()) {
    save.outcome = MemoSaved::NotStorable;
    return save;
  }
  const int found = UPDATE_CTI_Call_Log_Memo(callNo, memo);
  // Example: 1 matched row gives Saved, 0 gives NoCallRecord, and -1 from a failed connection or
  // query gives Failed.
  save.outcome = found > 0    ? MemoSaved::Saved
                 : found == 0 ? MemoSaved::NoCallRecord
                              : MemoSaved::Failed;
  return save;
}

// Saved gives an empty string. Every other outcome gives a message: NotStorable lists the
// offending characters, and the others include the call number.
QString MemoSaveMessage(const MemoSave& save, const QString& callNo) {
  switch (save.outcome) {
    case MemoSaved::Saved:
      return {};
    case MemoSaved::NoCallRecord:
      return QStringLiteral(
                 "이 통화의 기록이 아직 없어 메모를 저장하지 못했습니다.\r\n\r\n통화 기록이 "
                 "만들어진 뒤 다시 저장해 주세요. (접수번호: %1)")
          .arg(callNo);
    case MemoSaved::NotStorable: {
      QStringList shown;
      // Going through UCS-4 keeps a character outside the basic plane, held as two UTF-16 units,
      // as one shown character.
      const QList<uint> codes = save.unstorable.toUcs4();
      for (const uint code : codes) {
        const auto c = static_cast<char32_t>(code);
        shown << QString::fromUcs4(&c, 1);
      }
      return QStringLiteral(
                 "메모에 저장할 수 없는 문자가 있습니다: %1\r\n\r\n이 문자를 지우거나 다른 "
                 "문자로 바꾼 뒤 다시 저장해 주세요.")
          .arg(shown.join(QLatin1Char(' ')));
    }
    case MemoSaved::Failed:
      // Failed falls through to the generic retry message after the switch.
      break;
  }
  return QStringLiteral(
             "메모가 저장되지 않았습니다.\r\n\r\n잠시 후 다시 저장해 주세요. (접수번호: %1)")
      .arg(callNo);
}

int TdmMySql_PM62::SELECT_CallMart_Auth() {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  bool found = false;
  // No parameters are bound, and every valid row overwrites the stored pair, so the last valid row
  // wins.
  RunQuery(connection, prompts_, {kDbConnectError, kUserSearchError}, sql::SelectCallMartAuth, {},
           [&](const DbRow& row) {
             CallMartAuth auth{row.text("auth_key"), row.text("surl")};
             // A missing auth_key or surl column sets the failure, so nothing is stored and
             // readRows stops with an error.
             if (!row.failure().isEmpty()) return;
             // Written under the mutex because callMartAuth reads the pair under the same lock.
             std::lock_guard guard(mutex_);
             callMartAuth_ = auth;
             found = true;
           });
  return found ? 1 : 0;
}

CallMartAuth TdmMySql_PM62::callMartAuth() const {
  std::lock_guard guard(mutex_);
  return callMartAuth_;
}

int TdmMySql_PM62::INSERT_BlackList(const QString& callerNo, const QString& dialledNo) {
  const Context ctx = context();
  DbConnection connection(ctx.settings);
  // Both numbers pass through OnlyNumber before binding. Query errors are not shown, only
  // connection failures.
  const DbOutcome outcome = RunQuery(connection, prompts_, {kDbConnectError, {}},
                                     sql::Orvanta_Setting_Agent_BlackList_Insert,
                                     {{QStringLiteral("varAni_Num"), OnlyNumber(callerNo)},
                                      {QStringLiteral("varDNIS_Num"), OnlyNumber(dialledNo)},
                                      {QStringLiteral("varAgent_id"), ctx.agentId},
                                      {QStringLiteral("varComp_id"), ctx.companyId}});
  // Gives the changed-row count on success and 0 on any failure.
  return outcome.ok() ? static_cast<int>(outcome.affectedRows) : 0;
}

}  // namespace agentdesk
