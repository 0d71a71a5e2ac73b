/*
 * Drives an agent's login against the database. bOKClick checks the form, points the connection at
 * the typed server and verifies the agent with CTILogin. On success it saves the login to the
 * settings store and the session, then runs follow-up reads for system options, CRM servers, the
 * clock, the agent directory and the extension update. LoginSteps keeps one connection shared by
 * all these steps: run opens it lazily through open, and several later steps disconnect it when
 * done. Each step reports its own failure through UserPrompts message boxes and writes its results
 * into the session or into the collections given to the constructor. Free helpers prefill the
 * form, start a companion program and parse the server's time text.
 */
#include "agentdesk/data/login_steps.h"

#include "agentdesk/data/config_ini.h"
#include "agentdesk/data/db_catalogue.h"
#include "agentdesk/data/db_query.h"
#include "common/config_keys.h"
#include "common/log_file.h"
#include "common/process_helpers.h"
#include "common/text_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace agentdesk {
namespace {

const QString kEmpty;  // binds as an empty string; only DbNull binds as NULL

// Titles of the login's message boxes.
const QString kInputError = QStringLiteral("입력 오류");
const QString kLoginFailure = QStringLiteral("로그인 장애");
const QString kAdminError = QStringLiteral("관리자 오류");
const QString kDbError = QStringLiteral("DB 오류");

// The login's messages.
const QString kMissingId = QStringLiteral("ID를 입력해 주세요!!!!!");
const QString kMissingPhone = QStringLiteral("내선번호를 입력해 주세요!!!!!");
const QString kMissingServer = QStringLiteral("서버 IP 주소를 입력해 주세요!!!!!\r\n\r\n");
const QString kAccountWrong = QStringLiteral(
    "계정정보가 정확하지 않습니다!!!!!\r\n\r\n아이디, 비밀번호, 내선번호 를 확인해 주시고,       \r\n\r\n다시 로그인 해주세요!!                            \r\n\r\n\r\n\r\n");
const QString kServerWrong = QStringLiteral(
    "\"서버 IP 주소\"가 정확하지 않습니다.!!!\r\n\r\n\"서버 IP 주소\"를 확인해주시고,            \r\n\r\n다시 로그인 해주십시요!!!!!               ");
const QString kNoService = QStringLiteral(
    "전화 받을수 있는 권한이 하나도 없네요?????\r\n\r\n귀사 관리자분한테 \"관리자프로그램\"에서 호분배권한을 주세요..\r\n\r\n\"관리자프로그램\" -> \"설정\" -> \"호분배설정\" -> \"호분배 권한 설정\" 에서 설정됩니다\r\n\r\n");
const QString kUserSearchError = QStringLiteral("사용자 검색  ERROR......");
const QString kServiceSearchError = QStringLiteral("사용자 검색  ERROR......!!!!!");
const QString kSystemInfoConnect =
    QStringLiteral("DB 연결할수 없습니다.\r\n\r\n관리자에게 문의하시기 바랍니다!!!!!\r\n");
const QString kTelServerConnect =
    QStringLiteral("DB 연결할수 없습니다.\r\n\r\n관리자에게 문의하시기 바랍니다. ttt!!!!!\r\n");
const QString kTelServerError = QStringLiteral("사용자 검색  ERROR.ttt.....");
const QString kClockConnect = QStringLiteral("DB 연결 ERROR......SetLocalSytemTime");
const QString kClockFailed = QStringLiteral("#### SetLocalSytemTime\r\n");
const QString kAgentListConnect = QStringLiteral("DB 연결 ERROR......");
const QString kAgentListError = QStringLiteral("SELECT_Tb_buz_contact_info  ERROR......");
const QString kExtensionConnect = QStringLiteral("사용자 검색  ERROR......!!!!! system");
const QString kExtensionError = QStringLiteral("사용자 검색  ERROR......!!!!!!!!! system 1");

// Only an exact upper-case "Y" counts as set; "y", "N" and an empty text are all false.
bool isY(const QString& flag) { return flag == QLatin1String("Y"); }

}  // namespace

// The id and the password are each copied only where their own flag is "1"; otherwise the form
// keeps what it had.
void ApplyStartFile(const StartFile& start, LoginForm& form) {
  if (start.ID_FLAG == QLatin1String("1")) form.id = start.SMS_ID;
  if (start.PWD_FLAG == QLatin1String("1")) form.password = start.SMS_PWD;
}

// Prefills the form from the last login saved in the session; no password is restored here.
void ApplySavedLogin(const AgentSession& session, LoginForm& form) {
  form.id = session.LastLoginID;
  form.phone = session.LastLoginExt;
  form.serverIp = session.CTIServerIP;
  form.soundCheck = session.QueueAlarm;
  form.soundFile = session.QueueAlarmFile;
}

bool RunLoginCompanion(const QString& folder, const QString& exeName) {
  // The executable "x" stands for "x.exe"; names are compared without case, as RunExeFile does.
  QString file = exeName;
  // Stripping the suffix lets "x" and "x.exe" name the same file in both checks below.
  if (file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) file.chop(4);
  bool present = QFileInfo(QDir(folder).filePath(file)).isFile();
  // The listing scan finds the file where the direct lookup is case-sensitive, so "Tool" is found
  // when the folder holds "tool".
  for (const QString& entry : QDir(folder).entryList(QDir::Files))
    present = present || entry.compare(file, Qt::CaseInsensitive) == 0;
  if (!present) {
    WriteLogFile(0, QStringLiteral("%1: not found in %2, not started").arg(exeName, folder));
    return false;
  }
  // Returns true once the start is requested; the result of RunExeFile is not looked at.
  RunExeFile(folder, exeName, QString(), QStringLiteral("ONE"));
  return true;
}

std::optional<QDateTime> ParseDatabaseTime(const QString& text) {
  // The server's own form, whatever the client's locale: digits in fixed places.
  static const QRegularExpression form(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,6}))?$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The fraction is padded with zeros and cut to three digits. So ".5" gives 500 ms, ".05" gives
  // 50 ms and ".123456" gives 123 ms.
  const int milliseconds =
      m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                   milliseconds);
  // Text such as month 13 or hour 25 passes the pattern but gives an invalid QDate or QTime, so it
  // is rejected here instead of becoming an invalid QDateTime.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  // The server's time is taken as the client's local time, with no zone conversion.
  return QDateTime(date, time, Qt::LocalTime);
}

// The clock setter starts as the platform's clock_set; setClockSetter can replace it.
LoginSteps::LoginSteps(AgentSession& session, TMyCollection& services, CrmCompanyTable& crmServers,
                       AgentDirectory& directory, UserPrompts& prompts)
    : session_(session),
      services_(services),
      crmServers_(crmServers),
      directory_(directory),
      prompts_(prompts),
      setClock_(platform::clock_set) {}

void LoginSteps::setDbSettings(const DbSettings& settings) { base_ = settings; }

void LoginSteps::setClockSetter(ClockSetter setter) {
  // An empty setter restores the platform default, so setClock_ is never empty when
  // SetLocalSytemTime calls it.
  setClock_ = setter ? std::move(setter) : ClockSetter(platform::clock_set);
}

// Drops any open connection first so that the next open() connects to the new host. The port
// always comes from the session, and every other setting comes from base_, so setDbSettings must
// be called before this.
void LoginSteps::setServerAddress(const QString& typed) {
  connection_.disconnect();
  DbSettings settings = base_;
  settings.host = typed;
  settings.port = session_.DBPort;
  connection_.setSettings(settings);
}

bool LoginSteps::open() {
  if (connection_.isConnected()) return true;
  // The settings keep the address exactly as typed. The agents' original platform
  // resolved an address with blanks around it as the address itself; this platform's
  // resolver refuses it, so the blanks are left out for the resolver alone.
  const DbSettings typed = connection_.settings();
  DbSettings resolvable = typed;
  resolvable.host = typed.host.trimmed();
  connection_.setSettings(resolvable);
  const bool connected = connection_.connect();
  // The typed settings are put back whether or not connect succeeded.
  connection_.setSettings(typed);
  return connected;
}

DbOutcome LoginSteps::run(const DbStatement& statement, const DbParams& params,
                          const DbRowHandler& onRow, const DbOpenHandler& onOpen) {
  // A failed lazy open becomes a ConnectFailed outcome carrying the connection's last error, the
  // same status the callers test for a lost server.
  if (!open()) {
    DbOutcome outcome;
    outcome.status = DbStatus::ConnectFailed;
    outcome.error = connection_.lastError();
    return outcome;
  }
  return RunQuery(connection_, statement, params, onRow, onOpen);
}

// Takes the text first and the title second, the reverse of UserPrompts::warning.
void LoginSteps::warn(const QString& text, const QString& title) { prompts_.warning(title, text); }

// Returns 1 for a known agent whose service list was read, 0 when no agent row matched, -1 on a
// query error in either read and -9 when the server cannot be reached. The agent's options go into
// the session from the first usable row. The inbound service list is reloaded only when the agent
// was found, and an empty list gets a warning but still returns 1.
int LoginSteps::CTILogin(const QString& id, const QString& password) {
  WriteLogFile(0, QStringLiteral("시작.....CTILogin"));
  int result = 0;
  if (!open()) {
    warn(kServerWrong, kLoginFailure);
    result = -9;
  } else {
    bool found = false;
    const DbOutcome agent = run(
        sql::Orvanta_Login_Agent,
        {{QStringLiteral("varGroup_id"), kEmpty},
         {QStringLiteral("varAgent_id"), id},
         {QStringLiteral("varAgent_Pass"), password},
         {QStringLiteral("varD_Yn"), QStringLiteral("N")},
         {QStringLiteral("varAdmin_id"), kEmpty},
         {QStringLiteral("varComp_id"), session_.CompanyID}},
        [&](const DbRow& row) {
          if (found) return;  // one agent; a second row changes nothing
          AgentSession& s = session_;
          s.AutoAnswer = isY(row.text("auto_answer_yn"));
          // Both delays are floored, auto answer at 1 second and auto wait at 5, so a stored 0
          // becomes 1 and 5.
          s.AutoAnswerSeconds =
              std::max<int>(1, static_cast<int>(row.integer("auto_answer_seconds")));
          s.CallerIDPrefixUse = isY(row.text("callerid_prefix_yn"));
          s.CallerIDPrefix = row.text("callerid_prefix");
          s.GroupID = row.text("group_id");
          s.NumberMarking = isY(row.text("number_marking_yn"));
          s.AutoWait = isY(row.text("auto_wait_yn"));
          s.AutoWaitSeconds = std::max<int>(5, static_cast<int>(row.integer("auto_wait_seconds")));
          s.AgentLevel = static_cast<int>(row.integer("agent_level"));
          s.RecListen = isY(row.text("rec_listen"));
          s.RecListenAnMsg = isY(row.text("rec_listen_an_msg"));
          s.RejectUse = isY(row.text("reject_yn"));
          // A row whose fields failed to read leaves found false. A later row is then taken
          // instead, and if none follows the result is 0.
          found = row.failure().isEmpty();
        });
    // A lost connection during the read is reported the same way as an unreachable server.
    if (agent.status == DbStatus::ConnectFailed) {
      warn(kServerWrong, kLoginFailure);
      result = -9;
    } else if (!agent.ok()) {
      warn(kUserSearchError, kLoginFailure);
      result = -1;
    } else {
      result = found ? 1 : 0;
    }
  }

  if (result == 1) {
    WriteLogFile(0, QStringLiteral("시작....."));
    // The list is cleared before the read, so after a failed read it holds only the rows added so
    // far.
    services_.clear();
    const DbOutcome inbound = run(
        sql::Orvanta_Login_Agent_Inbound_List_Result,
        {{QStringLiteral("varAdmin_id"), id}, {QStringLiteral("varComp_id"), session_.CompanyID}},
        [&](const DbRow& row) {
          TMyCollectionItem item;
          item.Dns = row.text("acd_group_dn");
          item.DnisNo = OnlyNumber(row.text("dnis_no"));
          // DnisNo_Four keeps the last four characters of the cleaned number, or the whole number
          // when it is shorter.
          item.DnisNo_Four = item.DnisNo.right(4);
          item.ServiceNo = OnlyNumber(row.text("service_no"));
          item.ServiceName = row.text("buz_name");
          item.CIDServer = row.text("cid_server");
          item.DBRoutingYN = row.text("db_routing_yn");
          item.Guidance = row.text("guidance");
          item.CellColors = static_cast<int>(row.integer("color"));
          item.Apple_Link = row.text("apple_link");
          // Items whose fields failed to read are skipped; the read goes on with the next row.
          if (row.failure().isEmpty()) services_.add(item);
        },
        [] { WriteLogFile(0, QStringLiteral("시작 open .....")); });
    if (!inbound.ok()) {
      warn(kServiceSearchError, kLoginFailure);
      result = -1;
    } else {
      WriteLogFile(0, QStringLiteral("Group_List Count: %1").arg(services_.count()));
      // An agent with no services still gets result 1; only a warning is shown.
      if (services_.count() == 0) warn(kNoService, kAdminError);
    }
  }

  WriteLogFile(0, QStringLiteral("끝....."));
  return result;
}

// Returns 1 when a system row was read, 0 when none matched and 255 on any error. The LTapi
// settings are reset first, so a missing row leaves LTapi off, while UseVMS and C2DAllowed keep
// their earlier values.
int LoginSteps::SELECT_System_Info() {
  session_.LTapiUse = 0;
  session_.LTapiPrefix.clear();
  bool found = false;
  const DbOutcome outcome = run(sql::Orvanta_SystemInfo_result,
                                {{QStringLiteral("varSystem_id"), QStringLiteral("01")},
                                 {QStringLiteral("varAdmin_id"), kEmpty},
                                 {QStringLiteral("varComp_id"), session_.CompanyID}},
                                [&](const DbRow& row) {
                                  if (found) return;
                                  // Every field is read before failure() is checked, so a row with
                                  // any bad field changes no session value.
                                  const int useVms = static_cast<int>(row.integer("use_vms"));
                                  const int ltapiUse = static_cast<int>(row.integer("ltapi_use"));
                                  const QString ltapiPrefix = row.text("ltapi_prefix");
                                  const int c2d = static_cast<int>(row.integer("c2d"));
                                  if (!row.failure().isEmpty()) return;
                                  session_.UseVMS = useVms;
                                  session_.LTapiUse = ltapiUse;
                                  session_.LTapiPrefix = ltapiPrefix;
                                  session_.C2DAllowed = c2d;
                                  found = true;
                                });
  if (outcome.status == DbStatus::ConnectFailed) {
    warn(kSystemInfoConnect, kDbError);
    return 255;
  }
  if (!outcome.ok()) {
    warn(kUserSearchError, kDbError);
    return 255;
  }
  return found ? 1 : 0;
}

// Returns the number of CRM server entries kept, or -1 on error. The table is cleared first, so
// after an error it holds the rows read before it. Unlike the later steps, this one leaves the
// connection open.
int LoginSteps::SELECT_Tel_Server() {
  crmServers_.clear();
  const DbOutcome outcome = run(
      sql::Orvanta_Tel_Server_result,
      {{QStringLiteral("varFlag"), qint64{1}}, {QStringLiteral("varComp_id"), session_.CompanyID}},
      [&](const DbRow& row) {
        TTel_Client entry;
        entry.Code = row.text("t_code");
        entry.Name = row.text("t_name");
        entry.Flag = static_cast<int>(row.integer("t_flag"));
        // A company beyond the table's room is left out rather than written past it.
        if (row.failure().isEmpty()) crmServers_.add(entry);
      });
  if (outcome.status == DbStatus::ConnectFailed) {
    warn(kTelServerConnect, kDbError);
    return -1;
  }
  if (!outcome.ok()) {
    warn(kTelServerError, kDbError);
    return -1;
  }
  return crmServers_.count();
}

// Sets the local clock to the database server's current time, taken from the first row's mytime. A
// NotPermitted result leaves the clock unchanged without a message, while a connect, query, parse
// or set failure is warned about. The connection is closed at the end whatever happened.
void LoginSteps::SetLocalSytemTime() {
  QString text;
  const DbOutcome outcome = run(sql::SelectNow, {}, [&](const DbRow& row) {
    // The first non-empty value wins; later rows are ignored.
    if (text.isEmpty()) text = row.text("mytime");
  });
  if (outcome.status == DbStatus::ConnectFailed) {
    warn(kClockConnect, {});
  } else {
    QString error;
    if (!outcome.ok()) {
      error = outcome.error;
    } else if (const std::optional<QDateTime> when = ParseDatabaseTime(text); !when) {
      error = QStringLiteral("'%1' is not a valid date and time").arg(text);
    } else {
      // toMSecsSinceEpoch turns the local time into an absolute instant, so the setter gets the
      // same moment whatever the client's time zone.
      const std::chrono::system_clock::time_point point{
          std::chrono::milliseconds(when->toMSecsSinceEpoch())};
      switch (setClock_(point)) {
        case platform::ClockSetResult::Set:
        case platform::ClockSetResult::NotPermitted:  // the clock stays as it is, silently
          break;
        case platform::ClockSetResult::Failed:
          error = QStringLiteral("the clock could not be set to %1").arg(text);
          break;
      }
    }
    // The detail follows the fixed heading text, and the box has no title.
    if (!error.isEmpty()) warn(kClockFailed + error, {});
  }
  connection_.disconnect();
}

// Returns how many agents the directory holds after the read, which is a partial count after an
// error. The directory is cleared first.
int LoginSteps::SELECT_AgentList() {
  directory_.clear();
  const DbOutcome outcome =
      run(sql::Orvanta_List_Agent_result,
          {{QStringLiteral("varGroup_id"), kEmpty},
           {QStringLiteral("varAgent_id"), kEmpty},
           {QStringLiteral("varComp_id"), session_.CompanyID}},  // varAdmin_id: NULL
          [&](const DbRow& row) {
            TAgent_List2 agent;
            agent.AgentID = row.text("agent_id");
            agent.AgentName = row.text("agent_name");
            agent.GroupID = row.text("group_id");
            agent.GroupName = row.text("group_name");
            agent.AgentType = row.text("agent_type");
            // Agents beyond the directory's room are left out.
            if (row.failure().isEmpty()) directory_.append(agent);
          });
  if (outcome.status == DbStatus::ConnectFailed)
    warn(kAgentListConnect, {});
  else if (!outcome.ok())
    warn(kAgentListError, {});
  connection_.disconnect();
  return directory_.count();
}

// Returns the affected-row count, or -1 when the server cannot be reached. A query error is warned
// about, and the call still returns whatever affectedRows holds. The connection is closed either
// way.
int LoginSteps::UPDATE_Agent_Info(const QString& extension) {
  const DbOutcome outcome =
      run(sql::Orvanta_Login_Agent_Update, {{QStringLiteral("varAgent_id"), session_.AgentID},
                                            {QStringLiteral("varExt_No"), extension},
                                            {QStringLiteral("varComp_id"), session_.CompanyID}});
  int changed = static_cast<int>(outcome.affectedRows);
  if (outcome.status == DbStatus::ConnectFailed) {
    warn(kExtensionConnect, kDbError);
    changed = -1;
  } else if (!outcome.ok()) {
    warn(kExtensionError, kDbError);
  }
  connection_.disconnect();
  return changed;
}

// Checks the id, phone and server in that order and stops at the first empty one; only a missing
// server folds out the settings panel. The busy hook brackets CTILogin alone. A rejected or failed
// check closes the connection and saves nothing, so the settings store and the session change only
// after a successful check.
LoginResult LoginSteps::bOKClick(const LoginForm& form, const LoginHooks& hooks) {
  if (form.id.isEmpty()) {
    warn(kMissingId, kInputError);
    return LoginResult::MissingId;
  }
  if (form.phone.isEmpty()) {
    warn(kMissingPhone, kInputError);
    return LoginResult::MissingPhone;
  }
  if (form.serverIp.isEmpty()) {
    warn(kMissingServer, kInputError);
    if (hooks.foldOutSettings) hooks.foldOutSettings();
    return LoginResult::MissingServer;
  }
  // The password may be empty: whether it matches is the database's decision.

  setServerAddress(form.serverIp);  // as typed, blanks included
  if (hooks.busy) hooks.busy(true);
  const int checked = CTILogin(form.id, form.password);
  if (hooks.busy) hooks.busy(false);
  if (checked == 0) {
    warn(kAccountWrong, kInputError);
    connection_.disconnect();
    return LoginResult::Rejected;
  }
  if (checked != 1) {
    connection_.disconnect();
    return LoginResult::Failed;
  }

  // The connection used the untrimmed address, but the saved and session values are trimmed, so "
  // host " is stored as "host".
  const QString extension = OnlyNumber(form.phone.trimmed());
  const QString server = form.serverIp.trimmed();
  WriteText(reg::LAST_LOGIN_ID, form.id);
  WriteText(reg::LAST_LOGIN_EXT, extension);
  WriteText(reg::CTI_SERVER_IP_ADDRESS, server);
  // The one typed address is saved as both the CTI server and the database server.
  WriteText(reg::DB_SERVER_IP_ADDRESS, server);
  WriteFlag(reg::QUEUE_ALARM_RING_YN, form.soundCheck);
  WriteText(reg::QUEUE_ALARM_RING_FILE, form.soundFile);

  session_.AgentID = form.id;
  session_.AgentPassword = form.password;
  session_.ExtensionNo = extension;
  session_.CTIServerIP = server;
  session_.DBHost = server;
  session_.QueueAlarm = form.soundCheck;
  session_.QueueAlarmFile = form.soundFile;
  session_.LastLoginID = form.id;
  session_.LastLoginExt = extension;

  // From here on every step reports its own failure and the login goes on.
  SELECT_System_Info();
  SELECT_Tel_Server();
  SetLocalSytemTime();
  SELECT_AgentList();
  // The sound hook runs before the extension update, the last step. Whatever these steps return,
  // bOKClick returns Ok once the agent check passed.
  if (hooks.stopTestSound) hooks.stopTestSound();
  UPDATE_Agent_Info(session_.ExtensionNo);
  return LoginResult::Ok;
}

}  // namespace agentdesk
