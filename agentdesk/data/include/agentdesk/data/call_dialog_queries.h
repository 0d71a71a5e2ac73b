// The database reads and writes of the call dialogs: the service search (make-call and
// transfer dialogs), the agent's speed dials, the branches of call routing and the
// click-to-dial campaign numbers. Each opens the dialog's private connection, runs one
// procedure of the catalogue, shows the failure message it is given and closes the
// connection again, as every dialog's query does.
#pragma once

#include <QString>
#include <QVector>

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/db_query.h"

namespace agentdesk {

// The connection settings of the data module for this session: the database on the CTI
// server's host at the session's port.
DbSettings DialogDbSettings(const AgentSession& session);

struct ServiceRow {
  QString name;    // buz_name
  QString number;  // service_no
};
// Services whose name (byName) or number contains the text, in the order returned.
DbOutcome SearchServices(DbConnection& db, UserPrompts& prompts, const DbMessages& messages,
                         const QString& companyId, const QString& text, bool byName,
                         QVector<ServiceRow>* rows);

struct SpeedDial {
  int hotkey = 0;  // 1 to 9
  QString phone;
  QString name;
  QString callback;  // the CID (service number); empty: the default
};
// The agent's speed dials ("DB 연결 ERROR...... 10" / "사용자 검색  ERROR...... 10").
DbOutcome LoadSpeedDials(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                         const QString& companyId, QVector<SpeedDial>* dials);
// Stores one speed dial ("입력  ERROR......!!!!! 11" / "입력  ERROR......!!!!!!!!! 1").
DbOutcome SaveSpeedDial(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                        const QString& companyId, const SpeedDial& dial);

struct BranchRow {
  QString name;      // branch_name
  QString targetNo;  // branch_target_no
  QString code;      // branch_code
};
// The valid branches of a service's queue extension (cti_q_exten).
DbOutcome LoadBranches(DbConnection& db, UserPrompts& prompts, const QString& serviceExten,
                       const QString& companyId, QVector<BranchRow>* rows);

// One number of an outbound campaign. A customer number "END" closes the agent's list
// and is never dialled.
struct CampaignNumber {
  QString campaign;  // Campain_name
  QString customer;  // Customer_no
  QString dnis;      // Dnis: the caller ID to send with the call
};
// The agent's next `count` campaign numbers: those handed out before and not dialled yet,
// then new ones ("DB 연결 ERROR...... 10" / "사용자 검색  ERROR...... 10"). `rows` is
// replaced only once the procedure ran.
DbOutcome LoadCampaignNumbers(DbConnection& db, UserPrompts& prompts, const QString& agentId,
                              const QString& companyId, int count, QVector<CampaignNumber>* rows);
// Marks a handed-out number as dialled, so that no later load offers it again. No
// message: affectedRows is 1 when a number was marked, 0 when there was none to mark.
DbOutcome MarkCampaignNumberDialled(DbConnection& db, const QString& customer,
                                    const QString& agentId, const QString& companyId);

// ---- the ring popup ----------------------------------------------------------------

// One of the customer's calls of the business day.
struct TodaysCall {
  QString callNo;
  QString inTime;
  QString agentName;
  QString direction;  // "I" (call_type "1") or "O"
  QString caller;
  QString serviceOrDnis;  // service_no, or dnis_id when it is empty
  QString memo;
};
// Calls from and to the customer (digits) between the two times, newest first. A
// customer without digits (an empty or withheld number) has no calls: nothing is asked,
// since the procedure's empty number filters match every call. No message; the
// connection stays as it is (the ring's lookups share one).
DbOutcome ReadTodaysCalls(DbConnection& db, const QString& start, const QString& end,
                          const QString& customer, const QString& companyId,
                          QVector<TodaysCall>* calls);

// The location-app row of a call (the address decoded).
struct LocationRow {
  QString ani;  // m_ani
  QString dnis;
  QString latitude;
  QString longitude;
  QString address;
  QString date;
  QString stats;
  QString mileage;
  QString company;  // the provider's code
};
// The call's location rows: `last` is the last row read (the popup's), `newestRecord` the
// first row's location record (FormatDreamJoinRecord; the "ext10" record's), `found`
// whether there was one. No message; the connection stays as it is.
DbOutcome ReadLocationRows(DbConnection& db, const QString& callNo, const QString& companyId,
                           LocationRow* last, QString* newestRecord, bool* found);

// The service of a dialled number, read again (the ring popup's reload).
struct ServiceLookup {
  QString name;
  QString serviceNo;
  QString queueExten;  // cti_q_exten
  QString dbRoutingYN;
  QString guidance;
  QString cidServer;
};
DbOutcome LookUpService(DbConnection& db, UserPrompts& prompts, const QString& dnis,
                        const QString& companyId, ServiceLookup* service, bool* found);

}  // namespace agentdesk
