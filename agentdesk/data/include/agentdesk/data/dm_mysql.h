// TdmMySql_PM62: the database operations that several windows share. Created at program
// start; after login the main window copies the connection settings into it
// (DatabaseOpen). Every operation opens its own connection, runs one statement of the
// catalogue through the query cycle (db_query.h), shows its failure message through
// the prompts and disconnects; nothing is held open between operations.
//
// Thread-safe: the location-push thread calls SELECT_Dream_Join and
// SELECT_CallMart_Auth while the user-interface thread may call any operation. Each
// call has a connection of its own, and the module's own state (settings, credentials)
// is guarded by a lock. The lists and the directory passed in belong to the caller.
#pragma once

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/db_connection.h"
#include "common/prompts.h"

#include <QString>
#include <QVector>

#include <mutex>

namespace agentdesk {

// The make-call dialog's two-column list of calling-line services. The first item is
// the default line: number empty, name "기본 발신번호".
struct ServiceDropDown {
  static constexpr int kNumberColumnWidth = 140;  // column 0, bold
  static constexpr int kNameColumnWidth = 75;     // column 1
  struct Item {
    QString serviceNo;
    QString name;
  };
  QVector<Item> items;
};

// A filter drop-down of the history windows: each entry shows a name and carries an ID.
// Entry 0 is "(전체)" with an empty ID. The list grows with the rows (no limit of 50).
struct FilterList {
  struct Entry {
    QString name;
    QString id;
  };
  QVector<Entry> entries;
};

// Credentials of the location-push service.
struct CallMartAuth {
  QString authKey;
  QString surl;
};

// Call numbers travel as integers; text that is not a number asks for call 0.
qint64 CallNumberOf(const QString& text);
// A location row's address (m_addr): standard Base64 of the address's CP949 bytes.
QString DecodeLocationAddress(const QString& base64);

// The location record of a call: "%13s%13s%16s%16s%128s%32s%1s%8s", each field right-
// aligned and padded with blanks on the left, widths counted in CP949 bytes (a Korean
// character takes two); a longer value is not cut.
QString FormatDreamJoinRecord(const QString& ani, const QString& dnis, const QString& lat,
                              const QString& lon, const QString& address, const QString& date,
                              const QString& stats, const QString& bal);

// How a memo's save ended.
enum class MemoSaved {
  Saved,         // the call's record holds the text (also when it held it already)
  NoCallRecord,  // the call has no record yet (the server writes it during the call)
  NotStorable,   // characters the database connection's code page lacks: nothing written
  Failed,        // the database could not be reached or refused the statement
};
struct MemoSave {
  MemoSaved outcome = MemoSaved::Failed;
  QString unstorable;  // NotStorable: the characters, each once
};
// What the agent is told when a memo was not saved (empty when it was). The text stays
// where the agent typed it in every case.
QString MemoSaveMessage(const MemoSave& save, const QString& callNo);

class TdmMySql_PM62 {
 public:
  explicit TdmMySql_PM62(UserPrompts& prompts);

  // Copies host (the CTI server's address), port, company ID and agent ID from the
  // session. Does not connect. Always true.
  bool DatabaseOpen(const AgentSession& session);
  // The client character set is always "euckr"; kept for the main window's start-up.
  void DB_Init() {}

  // Fills the make-call dialog's service list. 1 when at least one service was
  // listed, else 0.
  int SELECET_tb_buz_contact_info(ServiceDropDown& list);
  // Stores each agent's database extension (ext_no) into the directory entry with that
  // agent ID. 1 when at least one agent row came back, else 0.
  int SELECT_cti_agent_list(const QString& groupId, AgentDirectory& directory);
  // The group filter (without the group "administrators") and the agent filter of a
  // group (empty: all). 1 when at least one row came back, else 0.
  int SELECT_cti_group_list_ComboBox(FilterList& list);
  int SELECT_cti_agent_list_ComboBox(const QString& groupId, FilterList& list);
  // Routes this customer's calls of the service to the branch. 0, or -1 when the
  // connection fails.
  int SELECT_INSERT_UPDATE_tb_buz_customer_info(const QString& serviceExten,
                                                const QString& customerId,
                                                const QString& customerType, int branchCode,
                                                const QString& userId);
  // The newest location record of the call (call number as text; 0 when it is not a
  // number). `record` is emptied first. 1 when a record was found, else 0.
  int SELECT_Dream_Join(const QString& callNo, QString& record);
  // How many services carry that service number (0 when none or on failure).
  int SELECT_Tb_buz_contact_info_Count(const QString& serviceNo);
  // Sets the memo of a call record: the number of call records found (1 also when the
  // memo was the same already), 0 when the call has no record, -1 when the statement
  // failed (the connection's failure shows its message).
  int UPDATE_CTI_Call_Log_Memo(const QString& callNo, const QString& memo);
  // The memo's save as the windows do it: a text with characters that CP949 lacks is
  // not written (it would be stored with '?' in their place), else
  // UPDATE_CTI_Call_Log_Memo.
  MemoSave SaveCallMemo(const QString& callNo, const QString& memo);
  // Reads the newest location-push credentials into callMartAuth(). 1 when found.
  int SELECT_CallMart_Auth();
  CallMartAuth callMartAuth() const;
  // Blocks the caller's number for the dialled number (digits of both); the number of
  // rows changed (0 on failure).
  int INSERT_BlackList(const QString& callerNo, const QString& dialledNo);

 private:
  struct Context {
    DbSettings settings;
    QString companyId;
    QString agentId;
  };
  Context context() const;

  UserPrompts& prompts_;
  mutable std::mutex mutex_;
  Context context_;
  CallMartAuth callMartAuth_;
};

}  // namespace agentdesk
