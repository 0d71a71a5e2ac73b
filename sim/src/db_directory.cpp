// The procedures are called as prepared "CALL name(?, ...)" statements; a procedure that
// returns rows also returns a status result afterwards, which is drained before the
// statement is closed.
#include "sim/db_directory.h"

#include <mysql.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace ctisim {

namespace {

using Param = std::optional<std::string>;  // nullopt goes as NULL

// Holds one result set as text: the column names and each row's cells in column order. NULL cells
// become empty strings.
struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> values;

  // Finds a column by name, ignoring case, and returns -1 when it is absent, so Cell reads a
  // missing column as empty.
  int Column(const char* name) const {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (strcasecmp(columns[i].c_str(), name) == 0) return static_cast<int>(i);
    }
    return -1;
  }
};

// The time limit, in seconds, on each read from and write to the server once connected.
constexpr unsigned int kReadWriteTimeoutSeconds = 30;

class Connection {
 public:
  // Connects in the constructor, with bounded connect, read and write waits over TCP. A failure is
  // not reported here; it is kept in open_ for Open to report. The multi-results flag lets a CALL
  // return its rows and then its status result.
  explicit Connection(const DbSettings& s) : db_(mysql_init(nullptr)) {
    if (db_ == nullptr) return;
    // Every wait on the server is bounded: a stalled database must not stall the service.
    const unsigned int timeout = static_cast<unsigned int>(s.connectTimeoutSeconds);
    const unsigned int ioTimeout = kReadWriteTimeoutSeconds;
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(db_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(db_, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_options(db_, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    mysql_options(db_, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(db_, MYSQL_SET_CHARSET_NAME, "euckr");
    open_ = mysql_real_connect(db_, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                               s.database.c_str(), static_cast<unsigned int>(s.port), nullptr,
                               CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS) != nullptr;
  }
  ~Connection() {
    if (db_ != nullptr) mysql_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(std::string* error) const {
    if (open_) return true;
    *error = std::string("cannot connect to the database: ") +
             (db_ != nullptr ? mysql_error(db_) : "out of memory");
    return false;
  }

  // Runs the procedure with the parameters bound and returns the rows of its first result.
  bool Call(const char* procedure, const std::vector<Param>& params, Rows* rows,
            std::string* error) {
    // Builds "CALL name(?, ?, ...)" with one placeholder per parameter, so two parameters give
    // "CALL p(?, ?)". The values are bound, not written into the text.
    std::string sql = std::string("CALL ") + procedure + "(";
    for (size_t i = 0; i < params.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    MYSQL_STMT* stmt = mysql_stmt_init(db_);
    if (stmt == nullptr) {
      *error = "out of memory";
      return false;
    }
    const bool ok = Run(stmt, sql, params, rows);
    // Reads the error text from the statement before the statement is closed; the statement is
    // closed whether the call succeeded or not.
    if (!ok) *error = std::string(procedure) + ": " + mysql_stmt_error(stmt);
    mysql_stmt_close(stmt);
    return ok;
  }

 private:
  static bool Run(MYSQL_STMT* stmt, const std::string& sql, const std::vector<Param>& params,
                  Rows* rows) {
    if (mysql_stmt_prepare(stmt, sql.c_str(), sql.size()) != 0) return false;
    // The bindings point into these vectors and into the callers' strings, so all of them stay as
    // they are until the statement has run.
    std::vector<MYSQL_BIND> in(params.size());
    std::vector<unsigned long> inLength(params.size());
    std::vector<my_bool> inNull(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      std::memset(&in[i], 0, sizeof in[i]);
      in[i].buffer_type = MYSQL_TYPE_STRING;
      // A nullopt parameter is bound as SQL NULL with no buffer.
      inNull[i] = params[i] ? 0 : 1;
      in[i].is_null = &inNull[i];
      if (params[i]) {
        in[i].buffer = const_cast<char*>(params[i]->data());
        inLength[i] = params[i]->size();
        in[i].buffer_length = params[i]->size();
        in[i].length = &inLength[i];
      }
    }
    // Binding is skipped for a procedure with no parameters.
    if (!in.empty() && mysql_stmt_bind_param(stmt, in.data()) != 0) return false;
    if (mysql_stmt_execute(stmt) != 0) return false;
    // Keeps only the first result set that has columns. Later ones, such as the status result, are
    // fetched with rows null and discarded, which drains them before the statement is closed.
    bool first = true;
    for (;;) {
      const unsigned int fields = mysql_stmt_field_count(stmt);
      if (fields > 0) {
        if (!Fetch(stmt, fields, first ? rows : nullptr)) return false;
        first = false;
      }
      // mysql_stmt_next_result returns 0 when another result follows, -1 when none is left, and a
      // positive value on error.
      const int next = mysql_stmt_next_result(stmt);
      if (next > 0) return false;
      if (next < 0) return true;
    }
  }

  static bool Fetch(MYSQL_STMT* stmt, unsigned int fields, Rows* rows) {
    // Reads each cell into a 2048-byte buffer. A longer value is cut to 2048 bytes, and a
    // truncated fetch still counts as a row.
    constexpr size_t kCell = 2048;
    std::vector<MYSQL_BIND> out(fields);
    std::vector<std::vector<char>> cells(fields, std::vector<char>(kCell));
    std::vector<unsigned long> length(fields);
    std::vector<my_bool> isNull(fields);
    for (unsigned int i = 0; i < fields; ++i) {
      std::memset(&out[i], 0, sizeof out[i]);
      out[i].buffer_type = MYSQL_TYPE_STRING;
      out[i].buffer = cells[i].data();
      out[i].buffer_length = kCell;
      out[i].length = &length[i];
      out[i].is_null = &isNull[i];
    }
    if (mysql_stmt_bind_result(stmt, out.data()) != 0) return false;
    if (mysql_stmt_store_result(stmt) != 0) return false;
    // Column names are read only for the result that is kept.
    if (rows != nullptr) {
      MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
      for (unsigned int i = 0; meta != nullptr && i < fields; ++i) {
        rows->columns.emplace_back(mysql_fetch_field_direct(meta, i)->name);
      }
      if (meta != nullptr) mysql_free_result(meta);
    }
    int rc;
    while ((rc = mysql_stmt_fetch(stmt)) == 0 || rc == MYSQL_DATA_TRUNCATED) {
      if (rows == nullptr) continue;
      std::vector<std::string> row;
      for (unsigned int i = 0; i < fields; ++i) {
        row.emplace_back(isNull[i]
                             ? std::string()
                             : std::string(cells[i].data(), std::min<size_t>(length[i], kCell)));
      }
      rows->values.push_back(std::move(row));
    }
    mysql_stmt_free_result(stmt);
    // Succeeds only when the fetch loop stopped because the rows ran out, not because of an error.
    return rc == MYSQL_NO_DATA;
  }

  MYSQL* db_;
  bool open_ = false;
};

// Returns an empty string for an absent column; `row` must be in range.
std::string Cell(const Rows& rows, size_t row, const char* column) {
  const int c = rows.Column(column);
  return c < 0 ? std::string() : rows.values[row][static_cast<size_t>(c)];
}

// The agent's queues and services from its inbound list.
bool ReadServices(Connection& db, const DbSettings& s, AgentInfo* agent,
                  std::vector<ServiceInfo>* services, std::string* error) {
  Rows rows;
  // Passes the agent id and the company setting. Each returned row names a service number, its
  // dialled number and its queue.
  if (!db.Call("Orvanta_Login_Agent_Inbound_List_Result", {agent->id, s.company}, &rows, error)) {
    return false;
  }
  // Rebuilds the queue list from scratch, without duplicates, in the order first seen. Services
  // are appended with duplicates included.
  agent->queues.clear();
  for (size_t r = 0; r < rows.values.size(); ++r) {
    const std::string queue = Cell(rows, r, "acd_group_dn");
    if (std::find(agent->queues.begin(), agent->queues.end(), queue) == agent->queues.end()) {
      agent->queues.push_back(queue);
    }
    services->push_back({Cell(rows, r, "service_no"), Cell(rows, r, "dnis_no"), queue});
  }
  return true;
}

// Appends only the services whose dnis, queue and service number do not all match a service
// already in the list.
void AddDistinct(std::vector<ServiceInfo>* all, const std::vector<ServiceInfo>& more) {
  for (const ServiceInfo& s : more) {
    const bool known = std::any_of(all->begin(), all->end(), [&](const ServiceInfo& t) {
      return t.dnis == s.dnis && t.queue == s.queue && t.serviceNo == s.serviceNo;
    });
    if (!known) all->push_back(s);
  }
}

}  // namespace

// Splits at the last ':', so "db:3307" gives host "db" and port 3307, while "db" keeps
// kDefaultDbPort. ":3307", "db:" and "db:70000" are refused, and `settings` is left unchanged on
// failure.
bool ParseDbAddress(const std::string& text, DbSettings* settings) {
  const size_t colon = text.rfind(':');
  const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
  if (host.empty()) return false;
  int port = kDefaultDbPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    port = std::stoi(digits);
    if (port < 1 || port > 65535) return false;
  }
  settings->host = host;
  settings->port = port;
  return true;
}

DbDirectory::DbDirectory(DbSettings settings) : settings_(std::move(settings)) {}

int DbDirectory::Load(std::vector<AgentInfo>* agents, std::vector<ServiceInfo>* services,
                      std::string* error) {
  // Each Load opens its own connection, which closes when db goes out of scope.
  Connection db(settings_);
  if (!db.Open(error)) return -2;
  Rows list, extensions;
  // Reads two lists with the same arguments, the third going as NULL. The first gives each agent's
  // group and type; the second gives an extension for each agent id.
  if (!db.Call("Orvanta_List_Agent_result",
               {std::string(), std::string(), std::nullopt, settings_.company}, &list, error) ||
      !db.Call("Orvanta_List_Agent_Only_result",
               {std::string(), std::string(), std::nullopt, settings_.company}, &extensions,
               error)) {
    return -2;
  }
  agents->clear();
  services->clear();
  for (size_t r = 0; r < list.values.size(); ++r) {
    AgentInfo a;
    a.id = Cell(list, r, "agent_id");
    a.group = Cell(list, r, "group_id");
    a.type = Cell(list, r, "agent_type");
    // Scans every extension row. When an agent id appears more than once, the last row wins; no
    // match leaves homeExtension empty.
    for (size_t e = 0; e < extensions.values.size(); ++e) {
      if (Cell(extensions, e, "agent_id") == a.id) a.homeExtension = Cell(extensions, e, "ext_no");
    }
    std::vector<ServiceInfo> own;
    // A failure while reading any agent's services ends the load with -2, and the output lists
    // keep what had been added so far.
    if (!ReadServices(db, settings_, &a, &own, error)) return -2;
    AddDistinct(services, own);
    agents->push_back(std::move(a));
  }
  return 1;
}

// Returns -2 when the database cannot be reached or a call fails, -3 when the login procedure
// returns no row for this id and password, and 1 with the agent and its services filled in.
int DbDirectory::CheckLogin(const std::string& id, const std::string& password, AgentInfo* agent,
                            std::vector<ServiceInfo>* services, std::string* error) {
  Connection db(settings_);
  if (!db.Open(error)) return -2;
  Rows login;
  if (!db.Call("Orvanta_Login_Agent",
               {std::nullopt, id, password, std::string("N"), std::nullopt, settings_.company},
               &login, error)) {
    return -2;
  }
  if (login.values.empty()) return -3;
  *agent = AgentInfo{};
  agent->id = id;
  // Only the group comes from the login row; the extension and type keep their defaults.
  agent->group = Cell(login, 0, "group_id");
  services->clear();
  if (!ReadServices(db, settings_, agent, services, error)) return -2;
  return 1;
}

}  // namespace ctisim
