// The login's logic without its window: the agent check against the database, the
// session values the login loads (agent options, inbound services, system information,
// CRM call servers, agent directory), the clock taken from the database server, the
// extension recorded in the database, and the sequence of the OK button that ties them
// together with the checks of the typed fields and the saved login data.
//
// The login window (TfrmLogin_PM62_Agent) holds one LoginSteps and calls it; it keeps
// only its fields, its cursor and its test sound. Every message goes through the
// UserPrompts given, with the warning icon, above every window of the desktop.
//
// The steps share one database connection (the window's own): its host is the server
// address exactly as typed (blanks around it are left out only for the resolver), its
// port the session's DBPort, everything else from the DbSettings given (the desktop's
// account and its password setting). Each step connects when the connection is not
// open; the agent check and the steps up to the clock leave it open, the clock step and
// the last two steps close it.
//
// User-interface thread only; the steps block for the duration of their statements
// (every connection has its time-outs, see db_connection.h).
#pragma once

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/db_connection.h"
#include "agentdesk/data/db_query.h"
#include "common/prompts.h"

#include "platform/system_clock.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace agentdesk {

struct StartFile;

// The fields of the login window.
struct LoginForm {
  QString id;               // eID
  QString password;         // ePWD
  QString phone;            // ePhone
  QString serverIp;         // eCTIServerIP, as typed
  bool soundCheck = false;  // cbSound_Check
  QString soundFile;        // eSoundFile
};

// When the window is created: Config.ini may put an ID (ID_FLAG "1") and a password
// (PWD_FLAG "1") into the fields.
void ApplyStartFile(const StartFile& start, LoginForm& form);

// When the window is shown, after ReadSessionSettings: the ID field takes the last
// login ID (replacing what Config.ini put there), the extension the last extension,
// the server the CTI server address, the sound fields the queue alarm settings. The
// password stays as it is.
void ApplySavedLogin(const AgentSession& session, LoginForm& form);

// The database's "YYYY-MM-DD hh:mm:ss" (optionally with up to six digits of a second's
// fraction) as local time. Never the locale's form, which may swap day and month.
// Nothing for any other text or an impossible date or time.
std::optional<QDateTime> ParseDatabaseTime(const QString& text);

// Starts a program of the installation that the login window starts ("agentupdate.exe",
// "remotehelp.exe") from `folder` with RunExeFile, mode "ONE", no parameters. A program
// that is not there is not fatal: the log says so and false comes back.
bool RunLoginCompanion(const QString& folder, const QString& exeName);

// Sets the machine's clock; platform::clock_set unless a test gives its own.
using ClockSetter = std::function<platform::ClockSetResult(std::chrono::system_clock::time_point)>;

// How the OK button ended.
enum class LoginResult {
  Ok,             // logged in: the window closes with OK
  MissingId,      // eID empty
  MissingPhone,   // ePhone empty
  MissingServer,  // eCTIServerIP empty (the window folds its settings panel out)
  Rejected,       // no such agent or a wrong password
  Failed,         // the agent check failed (no database, a query error); it told the user
};

// What the window does around the steps of the OK button.
struct LoginHooks {
  std::function<void()> foldOutSettings;  // the server address is missing
  std::function<void(bool)> busy;         // hourglass on (true) and off around the agent check
  std::function<void()> stopTestSound;    // before the extension is recorded
};

class LoginSteps {
 public:
  // The session values, the inbound services, the CRM call servers and the agent
  // directory belong to the main window; the steps fill them.
  LoginSteps(AgentSession& session, TMyCollection& services, CrmCompanyTable& crmServers,
             AgentDirectory& directory, UserPrompts& prompts);
  LoginSteps(const LoginSteps&) = delete;
  LoginSteps& operator=(const LoginSteps&) = delete;

  // The account, the password, the database name and the time-outs of the connection;
  // host and port are the login's own. DbSettings{} by default.
  void setDbSettings(const DbSettings& settings);
  void setClockSetter(ClockSetter setter);

  // Sets the connection up for the server address as typed and the session's port.
  // An open connection is closed first.
  void setServerAddress(const QString& typed);
  // The settings the next connect uses.
  const DbSettings& connectionSettings() const { return connection_.settings(); }
  bool isConnected() const { return connection_.isConnected(); }

  // The agent check: 1 the agent was found (its options are in the session and its
  // inbound services in the collection), 0 no such agent or a wrong password, -1 a
  // query failed, -9 no database connection. Logs its progress.
  int CTILogin(const QString& id, const QString& password);
  // System information (row "01"): 1 row found, 0 no row, 255 failed.
  int SELECT_System_Info();
  // The CRM call servers in use: their number, or -1. Rows beyond the table's 50 are
  // left out.
  int SELECT_Tel_Server();
  // Sets the machine's clock to the database server's time. A user who may not set
  // the clock is left alone without a message.
  void SetLocalSytemTime();
  // The agent directory from slot 1 on: the number of agents read. Rows beyond the
  // directory's 1024 slots are left out.
  int SELECT_AgentList();
  // Records the extension as the agent's: the number of rows changed, -1 without a
  // connection.
  int UPDATE_Agent_Info(const QString& extension);

  // The OK button: checks the fields, checks the agent, saves the login data to the
  // registry, fills the session and loads the rest. The steps after a successful agent
  // check report their own failures and never stop the login.
  LoginResult bOKClick(const LoginForm& form, const LoginHooks& hooks = {});

 private:
  // Connects when not connected (see open()) and runs the statement.
  bool open();
  DbOutcome run(const DbStatement& statement, const DbParams& params,
                const DbRowHandler& onRow = {}, const DbOpenHandler& onOpen = {});
  void warn(const QString& text, const QString& title);

  AgentSession& session_;
  TMyCollection& services_;
  CrmCompanyTable& crmServers_;
  AgentDirectory& directory_;
  UserPrompts& prompts_;
  DbSettings base_;
  DbConnection connection_;
  ClockSetter setClock_;
};

}  // namespace agentdesk
