// Tests of the pm62 database through the MariaDB client library, talking to
// it the way the agent desktop does: the desktop's account pm62_adm, client
// character set euckr (texts in CP949), multiple statements and results
// allowed, every value bound as a statement parameter. Set-up and checks of
// rows the desktop may not read run as the administrators' account
// pm62_manager. The server is the private one of the CTest fixture "pm62db"
// (AGENTDESK_TEST_DB_HOST, AGENTDESK_TEST_DB_PORT); the fixture reloads the
// seed data at the start of every run.
//
// Tests run in parallel (ctest -j): a test that writes rows writes rows no
// other test lists, or lists only its own rows.

#include <gtest/gtest.h>
#include <iconv.h>
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Text conversion (the desktop's side of the euckr connection)
// ---------------------------------------------------------------------------

std::string Convert(std::string_view in, const char* to, const char* from) {
  // iconv_open signals an unsupported pair of encodings by returning (iconv_t)-1, which is turned
  // into an exception naming both directions.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
    throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
  // Four output bytes per input byte plus four covers both directions in one call: a two-byte
  // CP949 syllable becomes three UTF-8 bytes. With 10 input bytes the buffer holds 44.
  std::string out(in.size() * 4 + 4, '\0');
  // iconv takes a non-const char** for its input but only advances the pointer; it does not write
  // through it.
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  // The whole text converts in one call. An invalid byte sequence, or a character CP949 cannot
  // represent, makes iconv return -1 and the test fails instead of sending altered text.
  const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1))
    throw std::runtime_error(std::string("cannot convert text from ") + from + " to " + to);
  // dst_left is the room iconv did not use, so trimming it leaves exactly the converted bytes.
  out.resize(out.size() - dst_left);
  return out;
}

// Test texts are written in UTF-8; ToCp949 gives the bytes a euckr connection sends, and FromCp949
// turns received bytes back for comparison.
std::string ToCp949(std::string_view utf8) { return Convert(utf8, "CP949", "UTF-8"); }
std::string FromCp949(std::string_view cp949) { return Convert(cp949, "UTF-8", "CP949"); }

// ---------------------------------------------------------------------------
// Statement parameters and results
// ---------------------------------------------------------------------------

struct Param {
  // Kind chooses the MYSQL_BIND type in Run. Text is converted to CP949 on a euckr connection,
  // Bytes goes out unchanged (for text already in CP949), Int binds as LONGLONG and Null binds as
  // SQL NULL.
  enum class Kind { Text, Bytes, Int, Null } kind;
  std::string text;  // UTF-8 for Text (converted on a euckr connection), sent as is for Bytes
  long long number = 0;
};

// Builders for the four kinds, so catalogue entries read as Text("..."), Int(5) and so on.
Param Text(std::string s) { return {Param::Kind::Text, std::move(s), 0}; }
Param Bytes(std::string s) { return {Param::Kind::Bytes, std::move(s), 0}; }
Param Int(long long n) { return {Param::Kind::Int, {}, n}; }
Param Null() { return {Param::Kind::Null, {}, 0}; }

// For procedures the names are compared in order with the declared parameter list; for other
// statements they only label the values.
struct Arg {
  std::string name;  // the procedure's parameter name
  Param value;
};

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// columns, rows and raw come only from the first result set with columns. result_sets counts every
// set with columns, and affected is overwritten by each status without columns, so it holds the
// last one.
struct Result {
  std::vector<std::string> columns;  // of the first result set
  std::vector<Row> rows;             // texts as UTF-8
  std::vector<Row> raw;              // texts as received
  int result_sets = 0;
  unsigned long long affected = 0;  // row count of the statement's final status
};

// A variable set to the empty string counts as unset, so an empty export does not blank the host
// or a password.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// The accounts of db/server.sh, with their passwords' defaults.
enum class Account {
  Desktop,  // pm62_adm: the Orvanta_ procedures and the desktop's plain statements
  Manager,  // pm62_manager: the rows and every routine
};

// One connection to database pm62 as the account.
class Connection {
 public:
  // The character set is set before connecting so the session uses it from the start, and euckr_
  // decides whether texts are converted. Multiple statements let a prepare string hold several
  // statements separated by semicolons, and multiple results let CALL return its rows followed by
  // a status result.
  explicit Connection(Account account, const char* charset = "euckr")
      : mysql_(mysql_init(nullptr)), euckr_(std::string(charset) == "euckr") {
    if (mysql_ == nullptr) throw std::runtime_error("mysql_init failed");
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, charset);
    const std::string host = EnvOr("AGENTDESK_TEST_DB_HOST", "127.0.0.1");
    // A port variable that is not a number makes stoul throw, which ends the test with that
    // exception.
    const unsigned port =
        static_cast<unsigned>(std::stoul(EnvOr("AGENTDESK_TEST_DB_PORT", "31318")));
    const bool desktop = account == Account::Desktop;
    const std::string user = desktop ? "pm62_adm" : "pm62_manager";
    // Each account's password comes from its own environment variable, falling back to the demo
    // default of the test server.
    const std::string password = desktop ? EnvOr("PM62_DB_PASSWORD", "!ko902#_ctrl9!$%")
                                         : EnvOr("PM62_MANAGER_PASSWORD", "pm62-manager-demo");
    if (mysql_real_connect(mysql_, host.c_str(), user.c_str(), password.c_str(), "pm62", port,
                           nullptr, CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS) == nullptr) {
      // The message is copied before mysql_close frees the handle that owns it. The handle is
      // closed here because a constructor that throws runs no destructor.
      const std::string error = mysql_error(mysql_);
      mysql_close(mysql_);
      throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port) + " as " +
                               user + ": " + error);
    }
  }
  ~Connection() { mysql_close(mysql_); }
  // Copying is refused because two objects would close the same handle twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A plain statement without parameters and without rows (test set-up only).
  void Exec(const std::string& sql) {
    // Like Try, but any error becomes an exception carrying the statement and the server's
    // message, so a failed set-up stops the test.
    if (const unsigned error = Try(sql); error != 0)
      throw std::runtime_error(sql + ": " + mysql_error(mysql_));
  }

  // Runs a plain statement, discarding its rows: 0 when it ran, else the server's error number.
  unsigned Try(const std::string& sql) {
    // An error in the first statement is reported at once with the server's error number, and no
    // results are read.
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) return mysql_errno(mysql_);
    // Every result of a multi-statement text is stored and freed. Leaving one unread would put the
    // connection out of sync for its next command. mysql_next_result returns 0 while more follow,
    // -1 at the end and a positive value on an error in a later statement.
    do {
      if (MYSQL_RES* res = mysql_store_result(mysql_)) mysql_free_result(res);
    } while (mysql_next_result(mysql_) == 0);
    // After a clean end this is 0; when a later statement failed it is that statement's error
    // number.
    return mysql_errno(mysql_);
  }

  // This is the message of the last plain statement, used to explain an unexpected error number.
  std::string Error() const { return mysql_error(mysql_); }

  // Prepares sql, binds params to its ? placeholders, runs it and reads
  // every result it gives.
  Result Run(const std::string& sql, const std::vector<Param>& params) {
    // The statement handle is closed on every exit, including the exceptions Fail throws.
    std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> stmt(mysql_stmt_init(mysql_),
                                                                  mysql_stmt_close);
    if (!stmt) throw std::runtime_error("mysql_stmt_init failed");
    if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) Fail(stmt.get(), sql);
    // A mismatch between the text's placeholders and the values is reported before anything is
    // bound.
    if (mysql_stmt_param_count(stmt.get()) != params.size())
      throw std::runtime_error(sql + ": wrong number of parameters");

    // MYSQL_BIND only points at the data, so the converted texts and numbers live in these vectors
    // until execute. They are sized once, so no reallocation moves them while the binds point into
    // them.
    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<std::string> texts(params.size());
    std::vector<long long> numbers(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      MYSQL_BIND& b = binds[i];
      b = MYSQL_BIND{};
      switch (params[i].kind) {
        case Param::Kind::Text:
        case Param::Kind::Bytes:
          // Only Text is converted, and only on a euckr connection. On a utf8mb4 connection the
          // UTF-8 text goes out unchanged, and Bytes never changes.
          texts[i] = params[i].kind == Param::Kind::Text && euckr_ ? ToCp949(params[i].text)
                                                                   : params[i].text;
          b.buffer_type = MYSQL_TYPE_STRING;
          b.buffer = texts[i].data();
          b.buffer_length = texts[i].size();
          break;
        case Param::Kind::Int:
          numbers[i] = params[i].number;
          b.buffer_type = MYSQL_TYPE_LONGLONG;
          b.buffer = &numbers[i];
          break;
        case Param::Kind::Null:
          // A NULL parameter needs no buffer; its type alone sends SQL NULL.
          b.buffer_type = MYSQL_TYPE_NULL;
          break;
      }
    }
    // Binding is skipped when the statement takes no parameters.
    if (!binds.empty() && mysql_stmt_bind_param(stmt.get(), binds.data()) != 0)
      Fail(stmt.get(), sql);
    if (mysql_stmt_execute(stmt.get()) != 0) Fail(stmt.get(), sql);

    Result result;
    // A CALL can return one result set per SELECT inside the procedure and then a status without
    // columns, while a plain UPDATE returns only a status. Each result is read in turn.
    // mysql_stmt_next_result gives 0 for another result, -1 when there are none and a positive
    // value on error.
    for (;;) {
      const unsigned fields = mysql_stmt_field_count(stmt.get());
      if (fields > 0) {
        ReadRows(stmt.get(), fields, sql, result);
      } else {
        result.affected = mysql_stmt_affected_rows(stmt.get());
      }
      const int next = mysql_stmt_next_result(stmt.get());
      if (next == -1) break;
      if (next > 0) Fail(stmt.get(), sql);
    }
    return result;
  }

 private:
  // Every failure carries the statement text, so the test output shows which call broke.
  [[noreturn]] static void Fail(MYSQL_STMT* stmt, const std::string& sql) {
    throw std::runtime_error(sql + ": " + mysql_stmt_error(stmt));
  }

  // Each result set with columns is stored client-side and bound as strings. Rows are kept only
  // for the first set; later sets are fetched to drain them.
  void ReadRows(MYSQL_STMT* stmt, unsigned fields, const std::string& sql, Result& result) {
    ++result.result_sets;
    // UPDATE_MAX_LENGTH makes store_result record each column's longest value in max_length, which
    // sizes the buffers below.
    my_bool update_max_length = 1;
    mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
    // The whole set has to be stored before max_length is known and before the metadata reflects
    // it.
    if (mysql_stmt_store_result(stmt) != 0) Fail(stmt, sql);
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> meta(mysql_stmt_result_metadata(stmt),
                                                                  mysql_free_result);
    if (!meta) Fail(stmt, sql);
    const MYSQL_FIELD* field = mysql_fetch_fields(meta.get());

    std::vector<std::vector<char>> buffers(fields);
    std::vector<unsigned long> lengths(fields);
    std::vector<my_bool> nulls(fields);
    std::vector<MYSQL_BIND> binds(fields);
    std::vector<std::string> names;
    for (unsigned i = 0; i < fields; ++i) {
      names.emplace_back(field[i].name, field[i].name_length);
      // Each buffer holds the longest value, but at least 64 bytes, plus one. A longest memo of 30
      // bytes gives 65 bytes, and one of 200 bytes gives 201.
      buffers[i].resize(std::max<unsigned long>(field[i].max_length, 64) + 1);
      binds[i] = MYSQL_BIND{};
      binds[i].buffer_type = MYSQL_TYPE_STRING;  // the client library formats numbers and dates
      binds[i].buffer = buffers[i].data();
      binds[i].buffer_length = buffers[i].size();
      binds[i].length = &lengths[i];
      binds[i].is_null = &nulls[i];
    }
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0) Fail(stmt, sql);

    // Only the first set's column names and rows are kept. The catalogue expects at most one set
    // with columns, and the test counts the sets separately.
    const bool first = result.result_sets == 1;
    if (first) result.columns = names;
    int rc;
    // mysql_stmt_fetch returns 0 per row and MYSQL_NO_DATA at the end. Any other code, an error or
    // truncation, throws below.
    while ((rc = mysql_stmt_fetch(stmt)) == 0) {
      if (!first) continue;
      Row raw, text;
      for (unsigned i = 0; i < fields; ++i) {
        if (nulls[i]) {
          raw.emplace_back();
          text.emplace_back();
          continue;
        }
        // The length comes from the bound length and not from a terminator, so a value may hold
        // zero bytes.
        std::string value(buffers[i].data(), lengths[i]);
        // text holds UTF-8 for comparing with the test's literals, and raw keeps the bytes as
        // received so CP949 can be checked byte for byte.
        text.emplace_back(euckr_ ? FromCp949(value) : value);
        raw.emplace_back(std::move(value));
      }
      result.raw.push_back(std::move(raw));
      result.rows.push_back(std::move(text));
    }
    if (rc != MYSQL_NO_DATA)
      throw std::runtime_error(sql + ": reading rows failed (" + std::to_string(rc) + ")");
    // The stored rows are released before mysql_stmt_next_result moves to the next result.
    mysql_stmt_free_result(stmt);
  }

  // Owned by this object and closed in the destructor.
  MYSQL* mysql_;
  // True only when the character set name is exactly "euckr"; any other name turns off all
  // conversion.
  bool euckr_;
};

// The rows of a result reduced to the named columns, NULL shown as "<NULL>".
Rows Project(const Result& result, const std::vector<std::string>& key, bool raw = false) {
  // Each named column maps to its index in the first set. An unknown name records a failure and
  // returns no rows, so the comparison fails as well. With an empty key each row becomes an empty
  // vector, so only the row count is compared: Rows(1) expects exactly one row.
  std::vector<size_t> index;
  for (const std::string& name : key) {
    const auto it = std::find(result.columns.begin(), result.columns.end(), name);
    if (it == result.columns.end()) {
      ADD_FAILURE() << "no column " << name;
      return {};
    }
    index.push_back(static_cast<size_t>(it - result.columns.begin()));
  }
  Rows rows;
  // raw chooses the received bytes instead of the UTF-8 conversion.
  for (const Row& row : raw ? result.raw : result.rows) {
    std::vector<std::string> values;
    // NULL is shown as "<NULL>", which is distinct from an empty string.
    for (size_t i : index) values.push_back(row[i].value_or("<NULL>"));
    rows.push_back(std::move(values));
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Dates relative to the server's today, written "{D0}", "{D-1}", ... in
// parameters (the seed dates its call records relative to the day it is
// loaded).
// ---------------------------------------------------------------------------

std::string ExpandDates(std::string text, std::chrono::sys_days today) {
  // Each "{D<n>}" becomes the date n days from the server's today, written as four-digit year,
  // month and day joined by hyphens, so "{D-1} 00:00:00" becomes yesterday at midnight. The search
  // restarts from the beginning each time, which works because a replacement never contains "{D".
  // A number that does not parse makes stoi throw.
  for (size_t at; (at = text.find("{D")) != std::string::npos;) {
    const size_t end = text.find('}', at);
    const int offset = std::stoi(text.substr(at + 2, end - at - 2));
    // Adding days to sys_days and converting back rolls over month and year ends correctly.
    const std::chrono::year_month_day day{today + std::chrono::days{offset}};
    char buffer[16];
    // The formatted date takes 10 characters, so 16 bytes leave room for the terminator.
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    text.replace(at, end - at + 1, buffer);
  }
  return text;
}

// The seed dates its calls from the server's date, so the server's CURDATE is used rather than the
// client's clock. Anything but one row parsing as three numbers throws.
std::chrono::sys_days ServerToday(Connection& db) {
  const Result r = db.Run("SELECT CURDATE()", {});
  int y = 0;
  unsigned m = 0, d = 0;
  if (r.rows.size() != 1 ||
      std::sscanf(r.rows[0][0].value_or("").c_str(), "%d-%u-%u", &y, &m, &d) != 3)
    throw std::runtime_error("cannot read the server's date");
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// The values are copied in order without their names. Dates are expanded only in Text values;
// Bytes and Int values pass unchanged.
std::vector<Param> Values(const std::vector<Arg>& args, std::chrono::sys_days today) {
  std::vector<Param> values;
  for (const Arg& a : args) {
    Param p = a.value;
    if (p.kind == Param::Kind::Text) p.text = ExpandDates(p.text, today);
    values.push_back(std::move(p));
  }
  return values;
}

// rfind with position 0 only matches at the start, which makes this a prefix test.
bool IsProcedure(const std::string& statement) { return statement.rfind("Orvanta_", 0) == 0; }

// "CALL name(?, ?, ...)" for a procedure; other statements are used as written.
std::string StatementText(const std::string& statement, size_t args) {
  // Other statements are returned unchanged so that their own ? placeholders take the arguments.
  if (!IsProcedure(statement)) return statement;
  std::string sql = "CALL " + statement + "(";
  // Three arguments give "CALL name(?, ?, ?)" and none give "CALL name()".
  for (size_t i = 0; i < args; ++i) sql += i == 0 ? "?" : ", ?";
  return sql + ")";
}

std::vector<std::string> ProcedureParameters(Connection& db, const std::string& procedure) {
  // Parameter names come from information_schema in declaration order, bound as a parameter like
  // every other value. When the query finds no parameters the list is empty.
  const Result r = db.Run(
      "SELECT PARAMETER_NAME FROM information_schema.PARAMETERS "
      "WHERE SPECIFIC_SCHEMA = DATABASE() AND SPECIFIC_NAME = ? AND ROUTINE_TYPE = 'PROCEDURE' "
      "ORDER BY ORDINAL_POSITION",
      {Text(procedure)});
  std::vector<std::string> names;
  for (const Row& row : r.rows) names.push_back(row[0].value_or(""));
  return names;
}

// ---------------------------------------------------------------------------
// The catalogue: one case per statement call, with the desktop's parameters
// ---------------------------------------------------------------------------

// A follow-up query that shows what a statement without rows changed.
struct Check {
  // Either a procedure name, which becomes a CALL, or SQL text with placeholders.
  std::string statement;
  std::vector<Arg> args;
  // These columns are compared row by row with rows.
  std::vector<std::string> key;
  Rows rows;
};

struct Case {
  std::string name;
  std::string statement;             // a procedure, or SQL text with ? placeholders
  std::vector<Arg> args;             // in the catalogue's order, with its names
  // An empty list means the statement must return no result set with columns, which the test
  // checks through result_sets.
  std::vector<std::string> columns;  // exactly, in order; empty: no rows returned
  std::vector<std::string> key;      // columns compared row by row
  Rows rows;                         // expected rows (key columns), in order
  // Checked only when set: the row count of the last status without columns.
  std::optional<unsigned long long> affected = std::nullopt;
  // Runs through Exec as the manager before the statement, and may hold several statements
  // separated by semicolons.
  std::string prepare = {};  // plain SQL putting the rows into a known state first
  // Runs as the manager after the statement to show what it changed.
  std::optional<Check> then = std::nullopt;
};

// With this, gtest prints a case by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// The company most cases use. TEST02 and PWTEST are other companies, used where a test needs rows
// no other test lists.
const char* const kDemo = "DEMO01";

// The six values in the order the login procedure declares them; the names must match that
// declaration for the parameter check to pass.
std::vector<Arg> LoginArgs(const char* id, const char* password, const char* comp = kDemo) {
  return {{"varGroup_id", Text("")}, {"varAgent_id", Text(id)}, {"varAgent_Pass", Text(password)},
          {"varD_Yn", Text("N")},    {"varAdmin_id", Text("")}, {"varComp_id", Text(comp)}};
}

const std::vector<std::string> kLoginColumns = {
    "auto_answer_yn", "auto_answer_seconds", "callerid_prefix_yn", "callerid_prefix",
    "group_id",       "number_marking_yn",   "auto_wait_yn",       "auto_wait_seconds",
    "agent_level",    "rec_listen",          "rec_listen_an_msg",  "reject_yn"};

// Aggregate initialisation is positional, so the braces in the catalogue follow this order: start,
// end, group, agent, caller, dnis, memo, type, limit.
struct CallLogFilter {
  std::string start, end, group, agent, caller, dnis, memo, type;
  long long limit;
};

// The administrator id is always empty and the company is always the demo one; only the filter
// fields vary.
std::vector<Arg> CallLogArgs(const CallLogFilter& f) {
  return {{"varServiceStart", Text(f.start)}, {"varServiceEnd", Text(f.end)},
          {"varGroup_id", Text(f.group)},     {"varAgent_id", Text(f.agent)},
          {"varCaller_id", Text(f.caller)},   {"varDnis_id", Text(f.dnis)},
          {"varCon_memo", Text(f.memo)},      {"varCall_type", Text(f.type)},
          {"varAdmin_id", Text("")},          {"varLimit", Int(f.limit)},
          {"varComp_id", Text(kDemo)}};
}

const std::vector<std::string> kCallLogColumns = {
    "buz_name",   "group_name", "agent_name", "service_in_time", "call_type", "caller_id",
    "service_no", "dnis_id",    "con_memo",   "call_no",         "agent_id"};

// The missed-call procedure takes no memo or call type, so those filter fields are ignored here.
std::vector<Arg> MissedArgs(const CallLogFilter& f) {
  return {{"varServiceStart", Text(f.start)}, {"varServiceEnd", Text(f.end)},
          {"varGroup_id", Text(f.group)},     {"varAgent_id", Text(f.agent)},
          {"varCaller_id", Text(f.caller)},   {"varDnis_id", Text(f.dnis)},
          {"varAdmin_id", Text("")},          {"varLimit", Int(f.limit)},
          {"varComp_id", Text(kDemo)}};
}

const std::vector<std::string> kMissedColumns = {
    "buz_name", "service_in_time", "caller_id",  "service_no", "dnis_id",
    "status",   "con_memo",        "agent_name", "group_name", "call_no"};

const std::vector<std::string> kInboundListColumns = {"acd_group_dn", "dnis_no",    "service_no",
                                                      "buz_name",     "cid_server", "db_routing_yn",
                                                      "guidance",     "color",      "apple_link"};

const std::vector<std::string> kRingPopupLogColumns = {"call_no",   "service_in_time", "agent_name",
                                                       "call_type", "caller_id",       "service_no",
                                                       "dnis_id",   "con_memo"};

// From six days back to the end of today, a seven-day window.
const char* const kWideStart = "{D-6} 00:00:00";
const char* const kTodayEnd = "{D0} 23:59:59";

// The administrator id goes out as SQL NULL here, not as an empty text.
std::vector<Arg> AgentOnlyArgs(const char* group) {
  return {{"varGroup_id", Text(group)},
          {"varAgent_id", Text("")},
          {"varAdmin_id", Null()},
          {"varComp_id", Text(kDemo)}};
}

// The customer id also serves as the customer's name. Index and flag are 0, the type is "3", and
// time and hash are empty.
std::vector<Arg> CustomerArgs(const char* exten, const char* customer, long long branch,
                              const char* user) {
  return {{"varIDX", Int(0)},
          {"varCti_q_exten", Text(exten)},
          {"varCustomer_id", Text(customer)},
          {"varCustomer_name", Text(customer)},
          {"varCustomer_desc", Text("")},
          {"varCustomer_type", Text("3")},
          {"varCall_cnt", Int(0)},
          {"varU_user", Text(user)},
          {"varU_time", Text("")},
          {"varD_yn", Text("N")},
          {"varCti_branch_code", Int(branch)},
          {"varCustomer_hash", Text("")},
          {"varAdmin_id", Text("")},
          {"varComp_id", Text(kDemo)},
          {"varFlag", Int(0)}};
}

// The customer's routing entries for the service: exactly one after a store.
Check CustomerEntry(const char* exten, const char* customer, Rows rows) {
  // All routing rows for the company, service extension and customer are selected, so expecting
  // exactly one row shows a store neither duplicated nor lost the entry.
  return {
      "SELECT cti_branch_code, customer_type, u_user, d_yn FROM tb_buz_customer_info "
      "WHERE comp_id = ? AND cti_q_exten = ? AND customer_id = ?",
      {{"comp", Text(kDemo)}, {"exten", Text(exten)}, {"customer", Text(customer)}},
      {"cti_branch_code", "customer_type", "u_user", "d_yn"},
      std::move(rows)};
}

// Each entry becomes one test named by its name. Expected rows are in the order the statement
// returns them, so that order is part of what is checked. Cases that write rows either reset them
// in prepare or touch rows no other case lists, because the tests run in parallel.
std::vector<Case> Catalogue() {
  return {
      // Login (agent check, services, system row, CRM servers, clock, directory, extension)
      {.name = "Login_Agent_matching_password_gives_the_agents_options",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG01", "1111"),
       .columns = kLoginColumns,
       .key = kLoginColumns,
       .rows = {{"Y", "3", "N", "02", "G100", "N", "Y", "10", "1", "Y", "N", "Y"}}},
      {.name = "Login_Agent_administrator_has_level_6",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("ADMIN", "9999"),
       .columns = kLoginColumns,
       .key = {"group_id", "agent_level", "rec_listen_an_msg"},
       .rows = {{"administrators", "6", "Y"}}},
      {.name = "Login_Agent_wrong_password_gives_no_row",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG01", "1112"),
       .columns = kLoginColumns,
       .key = {},
       .rows = {}},
      {.name = "Login_Agent_empty_password_gives_no_row",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG01", ""),
       .columns = kLoginColumns,
       .key = {},
       .rows = {}},
      {.name = "Login_Agent_deleted_agent_gives_no_row",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG05", "5555"),
       .columns = kLoginColumns,
       .key = {},
       .rows = {}},
      {.name = "Login_Agent_id_in_other_case_gives_no_row",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("ag01", "1111"),
       .columns = kLoginColumns,
       .key = {},
       .rows = {}},
      {.name = "Login_Agent_password_of_another_company_gives_no_row",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG01", "5555"),
       .columns = kLoginColumns,
       .key = {},
       .rows = {}},
      {.name = "Login_Agent_same_id_at_another_company_is_another_agent",
       .statement = "Orvanta_Login_Agent",
       .args = LoginArgs("AG01", "5555", "TEST02"),
       .columns = kLoginColumns,
       .key = {"group_id", "agent_level", "number_marking_yn"},
       .rows = {{"G100", "2", "Y"}}},
      {.name = "Login_Agent_Inbound_List_gives_the_agents_services_highest_number_first",
       .statement = "Orvanta_Login_Agent_Inbound_List_Result",
       .args = {{"varAdmin_id", Text("AG01")}, {"varComp_id", Text(kDemo)}},
       .columns = kInboundListColumns,
       .key = kInboundListColumns,
       .rows = {{"5002", "0270003000", "16443000", "배송문의", "ext8", "Y",
                 "배송 지연 고객에게는 사과 멘트를 먼저 해 주세요.", "16761024", ""},
                {"5001", "0270002000", "15882000", "주문접수", "ext10", "N",
                 "주문 접수 후 배송 예정일을 안내해 주세요.", "12648384", "10"},
                {"5001", "0270001000", "15881000", "대표상담", "mana,ext7", "Y",
                 "본인 확인 후 상담을 시작해 주세요.", "8454143", "01"}}},
      {.name = "Login_Agent_Inbound_List_covers_every_queue_of_the_agent",
       .statement = "Orvanta_Login_Agent_Inbound_List_Result",
       .args = {{"varAdmin_id", Text("ADMIN")}, {"varComp_id", Text(kDemo)}},
       .columns = kInboundListColumns,
       .key = {"service_no", "acd_group_dn"},
       .rows = {{"16443000", "5002"},
                {"15882000", "5001"},
                {"15881000", "5001"},
                {"15881000", "5003"},
                {"0234564000", "5003"}}},
      {.name = "Login_Agent_Inbound_List_is_empty_for_an_agent_without_queues",
       .statement = "Orvanta_Login_Agent_Inbound_List_Result",
       .args = {{"varAdmin_id", Text("AG07")}, {"varComp_id", Text(kDemo)}},
       .columns = kInboundListColumns,
       .key = {},
       .rows = {}},
      {.name = "SystemInfo_gives_row_01",
       .statement = "Orvanta_SystemInfo_result",
       .args = {{"varSystem_id", Text("01")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"use_vms", "ltapi_use", "c2d", "ltapi_prefix"},
       .key = {"use_vms", "ltapi_use", "c2d", "ltapi_prefix"},
       .rows = {{"3", "1", "1", "9"}}},
      {.name = "Tel_Server_gives_the_servers_in_use",
       .statement = "Orvanta_Tel_Server_result",
       .args = {{"varFlag", Int(1)}, {"varComp_id", Text(kDemo)}},
       .columns = {"t_code", "t_name", "t_flag"},
       .key = {"t_code", "t_name", "t_flag"},
       .rows = {{"MANA", "콜마너", "1"},
                {"MOCA", "모카소프트", "1"},
                {"NOWN", "나우온플러스", "1"}}},
      {.name = "Now_gives_the_servers_time",
       .statement = "SELECT NOW() AS mytime",
       .args = {},
       .columns = {"mytime"},
       .key = {},
       .rows = Rows(1)},
      {.name = "List_Agent_gives_live_agents_of_live_groups_by_group_then_name",
       .statement = "Orvanta_List_Agent_result",
       .args = {{"varGroup_id", Text("")},
                {"varAgent_id", Text("")},
                {"varAdmin_id", Null()},
                {"varComp_id", Text(kDemo)}},
       .columns = {"agent_id", "agent_name", "agent_type", "group_id", "group_name"},
       .key = {"agent_id", "agent_name", "group_name"},
       .rows = {{"ADMIN", "관리자", "관리자"},
                {"AG01", "김민준", "상담1팀"},
                {"AG02", "이서연", "상담1팀"},
                {"AG03", "박지훈", "상담2팀"},
                {"AG07", "신입상담", "상담2팀"},
                {"AG04", "최유나", "상담2팀"}}},
      {.name = "Login_Agent_Update_stores_the_extension",
       .statement = "Orvanta_Login_Agent_Update",
       .args = {{"varAgent_id", Text("AG07")},
                {"varExt_No", Text("2107")},
                {"varComp_id", Text(kDemo)}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 1,
       .then = Check{"Orvanta_List_Agent_Only_result",
                     AgentOnlyArgs("G200"),
                     {"agent_id", "ext_no"},
                     {{"AG03", "2003"}, {"AG07", "2107"}, {"AG04", "2004"}}}},

      // Services, agents and groups for the dialogs and the history filters
      {.name = "List_Inbound_gives_all_services_by_queue",
       .statement = "Orvanta_List_Inbound_result",
       .args = {{"varExten", Text("")},
                {"varServiceNo", Text("")},
                {"varDnis_id", Text("")},
                {"varBizname", Text("")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"service_no", "buz_name"},
       .key = {"service_no", "buz_name"},
       .rows = {{"15881000", "대표상담"},
                {"15882000", "주문접수"},
                {"16443000", "배송문의"},
                {"0234564000", "기업상담"},
                {"15881000", "대표상담(야간)"}}},
      {.name = "List_Agent_Only_gives_the_groups_live_agents_by_name",
       .statement = "Orvanta_List_Agent_Only_result",
       .args = AgentOnlyArgs("G100"),
       .columns = {"agent_id", "agent_name", "ext_no"},
       .key = {"agent_id", "agent_name", "ext_no"},
       .rows = {{"AG01", "김민준", "2001"}, {"AG02", "이서연", "2002"}}},
      {.name = "List_Agent_Only_without_group_gives_all_live_agents_by_name",
       .statement = "Orvanta_List_Agent_Only_result",
       .args = AgentOnlyArgs(""),
       .columns = {"agent_id", "agent_name", "ext_no"},
       .key = {"agent_id"},
       .rows = {{"ADMIN"}, {"AG01"}, {"AG03"}, {"AG07"}, {"AG02"}, {"AG04"}, {"AG06"}}},
      {.name = "List_AgentGroup_gives_live_groups_by_name",
       .statement = "Orvanta_List_AgentGroup_result",
       .args = {{"varGroup_id", Text("")},
                {"varGroup_Id_Name", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"group_id", "group_name"},
       .key = {"group_id", "group_name"},
       .rows = {{"administrators", "관리자"}, {"G100", "상담1팀"}, {"G200", "상담2팀"}}},
      {.name = "Setting_Customer_IUD_updates_an_existing_entry",
       .statement = "Orvanta_Setting_Customer_IUD",
       .args = CustomerArgs("5001", "01011112222", 14, "AG02"),
       .columns = {},
       .key = {},
       .rows = {},
       .then = CustomerEntry("5001", "01011112222", {{"14", "3", "AG02", "N"}})},
      {.name = "Setting_Customer_IUD_inserts_a_new_entry",
       .statement = "Orvanta_Setting_Customer_IUD",
       .args = CustomerArgs("5002", "01098765432", 21, "AG03"),
       .columns = {},
       .key = {},
       .rows = {},
       .then = CustomerEntry("5002", "01098765432", {{"21", "3", "AG03", "N"}})},
      {.name = "DreamJoin_gives_the_newest_location_of_the_call",
       .statement = "Orvanta_List_DreamJoin_Agent_result",
       .args = {{"varCallNo", Int(1001)}, {"varComp_id", Text(kDemo)}},
       .columns = {"d_idx", "m_ani", "m_dnis", "m_lat", "m_lon", "m_addr", "m_date", "m_stats",
                   "m_bal", "company"},
       .key = {"d_idx", "m_ani", "m_dnis", "m_lat", "m_lon", "m_addr", "m_stats", "m_bal",
               "company"},
       // m_addr: Base64 of the CP949 bytes of "서울특별시 강남구 강남대로 396"
       .rows = {{"2", "01012345678", "0270001000", "37.4979", "127.0276",
                 "vK2/78avurC9wyCwrbOysbggsK2zsrTrt84gMzk2", "1", "2300", "2"}}},
      {.name = "DreamJoin_for_call_0_gives_no_row",
       .statement = "Orvanta_List_DreamJoin_Agent_result",
       .args = {{"varCallNo", Int(0)}, {"varComp_id", Text(kDemo)}},
       .columns = {"d_idx", "m_ani", "m_dnis", "m_lat", "m_lon", "m_addr", "m_date", "m_stats",
                   "m_bal", "company"},
       .key = {},
       .rows = {}},
      {.name = "Inbound_Count_counts_services_with_the_number",
       .statement = "Orvanta_List_Inbound_Count",
       .args = {{"varServiceNo", Text("15881000")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"cnt"},
       .key = {"cnt"},
       .rows = {{"2"}}},
      {.name = "Inbound_Count_of_another_companys_number_is_0",
       .statement = "Orvanta_List_Inbound_Count",
       .args = {{"varServiceNo", Text("15770000")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"cnt"},
       .key = {"cnt"},
       .rows = {{"0"}}},
      {.name = "RingPopup_Update_sets_the_memo_of_the_call",
       .statement = "Orvanta_Log_Calldata_RingPopup_Update",
       .args = {{"varCall_No", Int(1014)},
                {"varCon_memo", Text("재통화 완료")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 1,
       .prepare =
           "UPDATE cti_call_log SET con_memo = '' WHERE comp_id = 'DEMO01' AND call_no = 1014",
       .then =
           Check{"SELECT comp_id, con_memo FROM cti_call_log WHERE call_no = ? ORDER BY comp_id",
                 {{"call_no", Int(1014)}},
                 {"comp_id", "con_memo"},
                 {{"DEMO01", "재통화 완료"}}}},
      {.name = "CallMart_Auth_gives_the_newest_credentials",
       .statement = "SELECT * FROM tb_callmart_auth ORDER BY idx DESC Limit 1",
       .args = {},
       .columns = {"idx", "comp_id", "surl", "auth_key", "reg_time"},
       .key = {"auth_key", "surl"},
       .rows = {{"demo01-7f3a9c2e", "127.0.0.1:49443"}}},
      {.name = "BlackList_Insert_blocks_a_new_caller",
       .statement = "Orvanta_Setting_Agent_BlackList_Insert",
       .args = {{"varAni_Num", Text("0299998888")},
                {"varDNIS_Num", Text("15881000")},
                {"varAgent_id", Text("AG02")},
                {"varComp_id", Text(kDemo)}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 1,
       .prepare = "DELETE FROM cti_black_list WHERE comp_id = 'DEMO01' AND ani_num = '0299998888'",
       .then =
           Check{"SELECT ani_num, agent_id FROM cti_black_list WHERE comp_id = ? AND dnis_num = ? "
                 "ORDER BY ani_num",
                 {{"comp", Text(kDemo)}, {"dnis", Text("15881000")}},
                 {"ani_num", "agent_id"},
                 {{"0215449999", "AG01"}, {"0299998888", "AG02"}}}},
      {.name = "BlackList_Insert_without_caller_registers_nothing",
       .statement = "Orvanta_Setting_Agent_BlackList_Insert",
       .args = {{"varAni_Num", Text("")},
                {"varDNIS_Num", Text("16443000")},
                {"varAgent_id", Text("AG02")},
                {"varComp_id", Text(kDemo)}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 0},

      // Make-call and transfer dialogs
      {.name = "Administrators_Authority_searches_by_name_ordered_by_name",
       .statement = "Orvanta_List_Administrators_Authority_result",
       .args = {{"varServiceNo", Text("")},
                {"varBizname", Text("상담")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"buz_name", "service_no"},
       .key = {"buz_name", "service_no"},
       .rows = {{"기업상담", "0234564000"},
                {"대표상담", "15881000"},
                {"대표상담(야간)", "15881000"}}},
      {.name = "Administrators_Authority_searches_by_number",
       .statement = "Orvanta_List_Administrators_Authority_result",
       .args = {{"varServiceNo", Text("1588")},
                {"varBizname", Text("")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"buz_name", "service_no"},
       .key = {"buz_name"},
       .rows = {{"대표상담"}, {"대표상담(야간)"}, {"주문접수"}}},
      {.name = "Agent_Hotnumber_gives_the_agents_speed_dials_by_key",
       .statement = "Orvanta_List_Agent_Hotnumber_result",
       .args = {{"varAgent_id", Text("AG01")}, {"varComp_id", Text(kDemo)}},
       .columns = {"hotkey", "phoneno", "name", "callback"},
       .key = {"hotkey", "phoneno", "name", "callback"},
       .rows = {{"1", "01012345678", "김고객", "15881000"},
                {"2", "0212345678", "이거래처", ""},
                {"5", "0319998888", "박협력사", "16443000"}}},
      {.name = "Agent_Hotnumber_SIU_stores_a_speed_dial",
       .statement = "Orvanta_List_Agent_Hotnumber_SIU",
       .args = {{"varAgent_id", Text("AG02")},
                {"varHotkey", Int(9)},
                {"varPhoneNo", Text("0507771234")},
                {"varName", Text("새 거래처")},
                {"varCallback", Text("16443000")},
                {"varEtc", Text("")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {},
       .key = {},
       .rows = {},
       .then = Check{"Orvanta_List_Agent_Hotnumber_result",
                     {{"varAgent_id", Text("AG02")}, {"varComp_id", Text(kDemo)}},
                     {"hotkey", "phoneno", "name", "callback"},
                     {{"1", "01099990000", "최단골", ""},
                      {"9", "0507771234", "새 거래처", "16443000"}}}},
      {.name = "Setting_Customer_Branch_gives_valid_branches_by_target_number",
       .statement = "Orvanta_Setting_Customer_Branch_Result",
       .args = {{"varExten", Text("5001")},
                {"varBranch_valid", Text("1")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"branch_name", "branch_target_no", "branch_code"},
       .key = {"branch_name", "branch_target_no", "branch_code"},
       .rows = {{"강남지점", "0234561111", "11"},
                {"인천지점", "0325554444", "14"},
                {"부산지점", "0519872222", "12"}}},
      {.name = "CTD_Get_PhoneNo_gives_the_agents_undialled_numbers_and_the_END_row",
       .statement = "Orvanta_CTD_Get_PhoneNo",
       .args = {{"varDcnt", Int(5)}, {"varAgent_id", Text("AG02")}, {"varComp_id", Text(kDemo)}},
       .columns = {"Campain_name", "Customer_no", "Dnis"},
       .key = {"Campain_name", "Customer_no", "Dnis"},
       .rows = {{"해지방어 캠페인", "01030000002", "16443000"},
                {"해지방어 캠페인", "01030000003", "16443000"},
                {"해지방어 캠페인", "END", "END"}},
       // The first number was handed out and dialled before.
       .prepare = "UPDATE tb_ctd_phone_list SET hand_time = NULL, hand_token = NULL, "
                  "dial_time = NULL WHERE comp_id = 'DEMO01' AND agent_id = 'AG02'; "
                  "UPDATE tb_ctd_phone_list SET hand_time = NOW(), dial_time = NOW() "
                  "WHERE comp_id = 'DEMO01' AND agent_id = 'AG02' AND customer_no = '01030000001'"},
      // The second company's list, which no other test lists.
      {.name = "CTD_Set_Dialed_stamps_the_agents_handed_number",
       .statement = "Orvanta_CTD_Set_Dialed",
       .args = {{"varCustomer_no", Text("01040000001")},
                {"varAgent_id", Text("AG01")},
                {"varComp_id", Text("TEST02")}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 1,
       .prepare = "UPDATE tb_ctd_phone_list SET hand_time = NOW(), dial_time = NULL "
                  "WHERE comp_id = 'TEST02' AND agent_id = 'AG01'",
       .then = Check{"SELECT customer_no, dial_time IS NOT NULL AS dialled FROM tb_ctd_phone_list "
                     "WHERE comp_id = ? AND agent_id = ? ORDER BY idx",
                     {{"comp", Text("TEST02")}, {"agent", Text("AG01")}},
                     {"customer_no", "dialled"},
                     {{"01040000001", "1"}, {"END", "0"}}}},

      // Ring popup
      {.name = "Inbound_Only_gives_the_service_of_the_DNIS",
       .statement = "Orvanta_List_Inbound_Only_result",
       .args = {{"varDnis_id", Text("0270001000")},
                {"varAdmin_id", Text("")},
                {"varComp_id", Text(kDemo)}},
       .columns = {"buz_name", "service_no", "cti_q_exten", "db_routing_yn", "guidance",
                   "cid_server", "Apple_Link"},
       .key = {"buz_name", "service_no", "cti_q_exten", "db_routing_yn", "guidance", "cid_server",
               "Apple_Link"},
       .rows = {{"대표상담", "15881000", "5001", "Y", "본인 확인 후 상담을 시작해 주세요.",
                 "mana,ext7", "01"}}},
      {.name = "Calldata_RingPopup_gives_calls_from_and_to_the_caller_in_the_period_newest_first",
       .statement = "Orvanta_Log_Calldata_RingPopup_result",
       .args = CallLogArgs(
           {"{D0} 08:00:00", kTodayEnd, "", "", "01012345678", "01012345678", "", "", 0}),
       .columns = kRingPopupLogColumns,
       .key = {"call_no", "agent_name", "call_type"},
       .rows = {{"1002", "김민준", "2"}, {"1001", "김민준", "1"}}},

      // History windows
      {.name = "Calldata_agents_own_calls_of_the_period_newest_first",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({"{D-1} 00:00:00", kTodayEnd, "", "AG01", "", "", "", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no", "buz_name", "group_name", "agent_name", "call_type"},
       .rows = {{"1002", "대표상담", "상담1팀", "김민준", "2"},
                {"1001", "대표상담", "상담1팀", "김민준", "1"},
                {"1015", "대표상담", "상담1팀", "김민준", "1"}}},
      {.name = "Calldata_call_type_1_gives_inbound_calls",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({"{D-1} 00:00:00", kTodayEnd, "", "AG01", "", "", "", "1", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no"},
       .rows = {{"1001"}, {"1015"}}},
      {.name = "Calldata_call_type_2_gives_the_other_calls",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "", "", "", "2", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no"},
       .rows = {{"1002"}, {"1013"}}},
      {.name = "Calldata_group_filter_gives_the_groups_calls",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({"{D-3} 00:00:00", kTodayEnd, "G200", "", "", "", "", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no", "agent_id"},
       .rows = {{"1010", "AG03"}, {"1009", ""}, {"1008", ""}, {"1007", "AG03"}, {"1011", "AG03"}}},
      {.name = "Calldata_memo_filter_matches_part_of_the_memo",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "", "", "주문", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no", "con_memo"},
       .rows = {{"1002", "주문 취소 처리 완료"}, {"1012", "주문 변경"}}},
      {.name = "Calldata_called_number_filter_also_matches_the_service_number",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "", "15882000", "", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no"},
       .rows = {{"1004"}, {"1012"}}},
      {.name = "Calldata_caller_filter_matches_part_of_the_number",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "5555666", "", "", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no", "caller_id"},
       .rows = {{"1005", "01055556666"}}},
      {.name = "Calldata_limit_keeps_the_newest_rows",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "", "", "", "", 2}),
       .columns = kCallLogColumns,
       .key = {"call_no"},
       .rows = {{"1006"}, {"1005"}}},
      {.name = "Calldata_unknown_service_gives_empty_service_fields",
       .statement = "Orvanta_Log_Calldata_result",
       .args = CallLogArgs({kWideStart, kTodayEnd, "", "", "01033334444", "", "", "", 200}),
       .columns = kCallLogColumns,
       .key = {"call_no", "buz_name", "service_no", "dnis_id"},
       .rows = {{"1014", "", "", "0270009999"}}},
      {.name = "Misscall_gives_unhandled_and_done_missed_calls_with_their_status",
       .statement = "Orvanta_Log_misscall_result",
       .args = MissedArgs({"{D-3} 00:00:00", kTodayEnd, "", "", "", "", "", "", 200}),
       .columns = kMissedColumns,
       .key = {"call_no", "status", "buz_name", "agent_name", "group_name"},
       .rows = {{"1005", "접수대기", "대표상담", "이서연", "상담1팀"},
                {"1004", "접수대기", "주문접수", "", "상담1팀"},
                {"1010", "접수대기", "배송문의", "박지훈", "상담2팀"},
                {"1007", "처리완료", "배송문의", "박지훈", "상담2팀"}}},
      {.name = "Misscall_group_and_agent_filters",
       .statement = "Orvanta_Log_misscall_result",
       .args = MissedArgs({"{D-3} 00:00:00", kTodayEnd, "G200", "AG03", "", "", "", "", 200}),
       .columns = kMissedColumns,
       .key = {"call_no"},
       .rows = {{"1010"}, {"1007"}}},
      {.name = "Misscall_period_and_limit",
       .statement = "Orvanta_Log_misscall_result",
       .args = MissedArgs({"{D0} 00:00:00", kTodayEnd, "", "", "", "", "", "", 1}),
       .columns = kMissedColumns,
       .key = {"call_no"},
       .rows = {{"1005"}}},

      // The location record bound to a call by the ring popup
      {.name = "Dream_join_update_binds_a_location_record_to_a_call",
       .statement = "UPDATE tbl_dream_join SET call_no = ?, flag = ? WHERE d_idx = ?",
       .args = {{"call_no", Int(1099)}, {"flag", Int(1)}, {"d_idx", Int(3)}},
       .columns = {},
       .key = {},
       .rows = {},
       .affected = 1,
       .prepare = "UPDATE tbl_dream_join SET call_no = NULL, flag = 0 WHERE d_idx = 3",
       .then = Check{"Orvanta_List_DreamJoin_Agent_result",
                     {{"varCallNo", Int(1099)}, {"varComp_id", Text(kDemo)}},
                     {"d_idx", "m_ani"},
                     {{"3", "01044445555"}}}},
  };
}

// Each instance runs one Case from the catalogue.
class CatalogueStatement : public testing::TestWithParam<Case> {};

// The statement runs as the desktop's account; set-up and checks as the administrators'.
TEST_P(CatalogueStatement, TakesItsParametersAndGivesItsColumnsAndRows) {
  const Case& c = GetParam();
  // The statement runs on the desktop's account, which lacks rights to read the tables directly.
  // Set-up and checks therefore use a second connection as the manager.
  Connection db(Account::Desktop);
  Connection manager(Account::Manager);
  // Today is read once, so the statement and its check expand dates against the same day.
  const auto today = ServerToday(db);
  // This puts the rows the case changes into the state its expectations assume before the
  // statement runs.
  if (!c.prepare.empty()) manager.Exec(c.prepare);

  // A procedure's declared parameter names must equal the case's argument names in order, so a
  // catalogue entry that no longer matches the definition fails here.
  if (IsProcedure(c.statement)) {
    std::vector<std::string> names;
    for (const Arg& a : c.args) names.push_back(a.name);
    EXPECT_EQ(ProcedureParameters(db, c.statement), names) << "parameters of " << c.statement;
  }

  // Dates are expanded and the values bound; a server error throws and fails the test.
  const Result r = db.Run(StatementText(c.statement, c.args.size()), Values(c.args, today));
  EXPECT_EQ(r.columns, c.columns);
  // Exactly one set with columns when columns are expected, none otherwise.
  EXPECT_EQ(r.result_sets, c.columns.empty() ? 0 : 1);
  // With an empty key only the number of rows is compared.
  EXPECT_EQ(Project(r, c.key), c.rows);
  // The affected count is checked only when the case gives one.
  if (c.affected) {
    EXPECT_EQ(r.affected, *c.affected);
  }

  if (c.then) {
    const Check& t = *c.then;
    // The check runs on the manager's connection and uses the same day as the statement.
    const Result after =
        manager.Run(StatementText(t.statement, t.args.size()), Values(t.args, today));
    EXPECT_EQ(Project(after, t.key), t.rows) << "after " << c.statement;
  }
}

// The name generator uses each case's name, so names must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Pm62, CatalogueStatement, testing::ValuesIn(Catalogue()),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// Korean text through the euckr connection
// ---------------------------------------------------------------------------

TEST(KoreanText, MemoWrittenAsCp949IsStoredAsUnicodeAndReadBackUnchanged) {
  // 똠 and 뷁 exist only in CP949's extension of EUC-KR; ※ and ① are symbols.
  const std::string memo = "고객 요청: 똠방각하 뷁 ※ 재통화 ① 10시";
  // The CP949 bytes are computed once, then sent as Bytes and compared with the raw read-back.
  const std::string cp949 = ToCp949(memo);
  // Called by its CALL text directly, so the four placeholders are written out.
  const std::string update = "CALL Orvanta_Log_Calldata_RingPopup_Update(?, ?, ?, ?)";

  Connection desk(Account::Desktop);
  // The memo is first cleared, so the next call always changes the row. MariaDB counts changed
  // rows by default, so writing a memo equal to the stored one would report 0.
  desk.Run(update, {Int(1020), Bytes(""), Text(""), Text(kDemo)});
  // Bytes sends the CP949 text unchanged, the same bytes a Text parameter would produce on this
  // connection.
  EXPECT_EQ(desk.Run(update, {Int(1020), Bytes(cp949), Text(""), Text(kDemo)}).affected, 1u);

  // Eleven values in the call-log order, with empty dates and the caller and called number filters
  // set to the test call's number.
  const Result read =
      desk.Run("CALL Orvanta_Log_Calldata_RingPopup_result(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {Text(""), Text(""), Text(""), Text(""), Text("01020203030"), Text("01020203030"),
                Text(""), Text(""), Text(""), Int(0), Text(kDemo)});
  // The raw bytes read back must equal the CP949 bytes sent, with nothing lost or substituted.
  EXPECT_EQ(Project(read, {"call_no", "con_memo"}, /*raw=*/true), (Rows{{"1020", cp949}}));

  // Stored as the Unicode text, not as CP949 bytes taken for another code page.
  Connection unicode(Account::Manager, "utf8mb4");
  // On a utf8mb4 connection nothing is converted, so matching the UTF-8 memo shows the server
  // holds the characters themselves.
  const Result stored = unicode.Run(
      "SELECT comp_id, con_memo FROM cti_call_log WHERE call_no = ? ORDER BY comp_id", {Int(1020)});
  // The TEST02 row with the same call number keeps its own memo, so the update touched only the
  // demo company's row.
  EXPECT_EQ(Project(stored, {"comp_id", "con_memo"}),
            (Rows{{"DEMO01", memo}, {"TEST02", "다른 회사 메모"}}));
}

// ---------------------------------------------------------------------------
// Click-to-dial campaign numbers
// ---------------------------------------------------------------------------

TEST(ClickToDial, OffersUndialledNumbersAgainUntilDialledThenOnlyTheEndRow) {
  const std::string get = "CALL Orvanta_CTD_Get_PhoneNo(?, ?, ?)";
  const std::string dial = "CALL Orvanta_CTD_Set_Dialed(?, ?, ?)";
  // Clears every stamp on AG01's demo list, so each phase starts with nothing handed out or
  // dialled.
  const std::string rewind =
      "UPDATE tb_ctd_phone_list SET hand_time = NULL, hand_token = NULL, dial_time = NULL "
      "WHERE comp_id = 'DEMO01' AND agent_id = 'AG01'";
  Connection db(Account::Desktop);
  Connection manager(Account::Manager);
  // The fixture's seed is not relied on; the list is rewound first.
  manager.Exec(rewind);
  // Asks for up to count numbers and keeps only the customer numbers.
  auto fetch = [&](Connection& c, long long count) {
    return Project(c.Run(get, {Int(count), Text("AG01"), Text(kDemo)}), {"Customer_no"});
  };
  // The affected count is 1 when a stamp was set and 0 when the call changed nothing.
  auto dialled = [&](Connection& c, const std::string& number) {
    return c.Run(dial, {Text(number), Text("AG01"), Text(kDemo)}).affected;
  };
  // Counts the rows the manager sees with a hand time, which is how many numbers have been handed
  // out.
  auto handedOut = [&] {
    return manager
        .Run(
            "SELECT COUNT(*) FROM tb_ctd_phone_list WHERE comp_id = ? AND agent_id = ? "
            "AND hand_time IS NOT NULL",
            {Text(kDemo), Text("AG01")})
        .rows.at(0)
        .at(0)
        .value_or("");
  };
  // Numbers of the agent's list by position; 0 is the END row.
  auto numbers = [](std::initializer_list<int> positions) {
    Rows rows;
    // Position 3 gives "01020000003" and 0 gives "END"; this form only holds for positions 1 to 9.
    for (int n : positions) rows.push_back({n == 0 ? "END" : "0102000000" + std::to_string(n)});
    return rows;
  };

  // The first fetch hands out the first five numbers of the list.
  EXPECT_EQ(fetch(db, 5), numbers({1, 2, 3, 4, 5}));
  // Nothing dialled: the same five again, and no new number handed out.
  EXPECT_EQ(fetch(db, 5), numbers({1, 2, 3, 4, 5}));
  // Repeating the fetch re-offered the same five and stamped no sixth.
  EXPECT_EQ(handedOut(), "5");

  // Only the first stamp changes a row.
  EXPECT_EQ(dialled(db, "01020000001"), 1u);
  EXPECT_EQ(dialled(db, "01020000001"), 0u) << "dialled already";
  // Numbers not yet handed out cannot be stamped.
  EXPECT_EQ(dialled(db, "01020000007"), 0u) << "not handed out yet";
  // The END row is a marker and cannot be stamped.
  EXPECT_EQ(dialled(db, "END"), 0u);
  // The other four again, then one new one.
  EXPECT_EQ(fetch(db, 5), numbers({2, 3, 4, 5, 6}));
  // Dialling one number freed a place, so exactly one more was handed out.
  EXPECT_EQ(handedOut(), "6");

  // After 2, 3 and 6 are dialled, 4 and 5 are re-offered and 7 is new. The list holds seven
  // numbers, so END follows in place of a fifth.
  for (const char* n : {"01020000003", "01020000002", "01020000006"}) EXPECT_EQ(dialled(db, n), 1u);
  EXPECT_EQ(fetch(db, 5), numbers({4, 5, 7, 0}));
  // The count caps the re-offered numbers as well as the new ones.
  EXPECT_EQ(fetch(db, 2), numbers({4, 5})) << "the count holds for re-offered numbers too";
  for (const char* n : {"01020000004", "01020000005", "01020000007"}) EXPECT_EQ(dialled(db, n), 1u);
  // With all seven dialled only the END row remains, and a count of 0 returns no rows at all.
  EXPECT_EQ(fetch(db, 5), numbers({0}));
  EXPECT_EQ(fetch(db, 0), Rows{});

  // Two desks of the same agent fetching at the same time: both get the numbers of
  // one fetch, and no more new numbers are handed out than one fetch needs.
  for (int round = 0; round < 25; ++round) {
    // Each of the 25 rounds starts from a rewound list so that a race has many chances to show.
    manager.Exec(rewind);
    Rows got[2];
    // Both threads open their connection before either fetches, so the two fetches overlap as
    // closely as possible.
    std::atomic<int> ready{0};
    auto desk = [&](int n) {
      try {
        Connection c(Account::Desktop);
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        // Each thread writes only its own slot, and the slots are read after both joins.
        got[n] = fetch(c, 5);
      } catch (const std::exception& e) {
        // An exception escaping a thread would terminate the process, so it is caught and recorded
        // as a failure instead.
        ADD_FAILURE() << e.what();
      }
    };
    std::thread first(desk, 0), second(desk, 1);
    first.join();
    second.join();
    EXPECT_EQ(got[0], numbers({1, 2, 3, 4, 5})) << "round " << round;
    EXPECT_EQ(got[1], numbers({1, 2, 3, 4, 5})) << "round " << round;
    // Two overlapping fetches together must hand out only five numbers, not ten.
    EXPECT_EQ(handedOut(), "5") << "round " << round;
  }

  // Two desks of the same agent each dialling the first number they are offered until
  // the list is used up: every number is dialled exactly once, none is lost, and no
  // fetch or stamp fails (as a deadlock between them would).
  manager.Exec(rewind);
  // Each desk records only the numbers its own stamp changed.
  std::vector<std::string> stamped[2];
  auto desk = [&](int n) {
    try {
      Connection c(Account::Desktop);
      // The list holds seven numbers, so 50 rounds are far more than a desk needs to reach END.
      for (int i = 0; i < 50; ++i) {
        const Rows offered = fetch(c, 5);
        if (offered.empty() || offered[0][0] == "END") return;
        // When the other desk stamped the number first the stamp returns 0, and the number is not
        // recorded here.
        if (dialled(c, offered[0][0]) == 1u) stamped[n].push_back(offered[0][0]);
      }
      ADD_FAILURE() << "desk " << n << " never reached the end of the list";
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  };
  std::thread first(desk, 0), second(desk, 1);
  first.join();
  second.join();
  // A multiset keeps duplicates, so a number stamped by both desks or missing from both makes the
  // sets differ.
  std::multiset<std::string> all(stamped[0].begin(), stamped[0].end());
  all.insert(stamped[1].begin(), stamped[1].end());
  EXPECT_EQ(all,
            (std::multiset<std::string>{"01020000001", "01020000002", "01020000003", "01020000004",
                                        "01020000005", "01020000006", "01020000007"}));
}

// ---------------------------------------------------------------------------
// Accounts: what the desktop's account may do, and what only the
// administrators' may
// ---------------------------------------------------------------------------

std::set<std::string> RoutinesVisibleTo(Connection& db) {
  // Lists the routines of the current database that information_schema shows to the connection's
  // account.
  const Result r = db.Run(
      "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()", {});
  std::set<std::string> names;
  for (const Row& row : r.rows) names.insert(row[0].value_or(""));
  return names;
}

TEST(DesktopAccount, IsRefusedSecretsRoutineChangesAndOtherRows) {
  // The server's refusals for want of a right (anything else, such as a syntax error,
  // would make a case pass for the wrong reason).
  const std::set<unsigned> kDenied = {
      1044,  // ER_DBACCESS_DENIED_ERROR
      1142,  // ER_TABLEACCESS_DENIED_ERROR
      1143,  // ER_COLUMNACCESS_DENIED_ERROR
      1370,  // ER_PROCACCESS_DENIED_ERROR
  };
  // Statements that would change rows change none of the rows other tests read.
  const char* const statements[] = {
      "SELECT agent_pass FROM cti_agent_list",
      "SELECT agent_salt FROM cti_agent_list WHERE agent_id = 'AG01'",
      "SELECT * FROM cti_agent_list",
      "UPDATE cti_agent_list SET agent_pass = '' WHERE comp_id = 'NONE'",
      "CALL pm62_agent_set_password('NONE', 'AG01', 'x')",
      "SELECT pm62_password_hash('00', '1111')",
      "SELECT con_memo FROM cti_call_log",
      "DELETE FROM cti_black_list WHERE comp_id = 'NONE'",
      "UPDATE tb_callmart_auth SET surl = '' WHERE idx = 0",
      // Of tbl_dream_join only d_idx is read and only call_no and flag are written.
      "SELECT m_addr FROM tbl_dream_join",
      "UPDATE tbl_dream_join SET m_ani = '0' WHERE d_idx = 0",
      "UPDATE tbl_dream_join SET flag = 1 WHERE m_ani = 'none'",
      "CREATE PROCEDURE pm62_probe() SELECT 1",
      "CREATE OR REPLACE PROCEDURE Orvanta_Login_Agent() SELECT 1",
      "ALTER PROCEDURE Orvanta_Login_Agent COMMENT 'changed'",
      "DROP PROCEDURE Orvanta_Login_Agent",
      "DROP FUNCTION pm62_password_hash",
      "CREATE TABLE pm62_probe (x INT)",
      "ALTER TABLE cti_agent_list ADD COLUMN probe INT",
  };
  Connection desk(Account::Desktop);
  for (const char* sql : statements) {
    // Try returns 0 when the statement ran; only one of the refusal numbers above counts as a
    // pass.
    const unsigned error = desk.Try(sql);
    EXPECT_TRUE(kDenied.count(error) == 1) << sql << ": " << (error == 0 ? "ran" : desk.Error());
  }
}

TEST(DesktopAccount, SeesExactlyTheOrvantaProcedures) {
  Connection desk(Account::Desktop);
  Connection manager(Account::Manager);
  // The manager sees every routine, which gives the full list to filter.
  const std::set<std::string> all = RoutinesVisibleTo(manager);
  // Both a helper and a procedure must be present, so an empty listing cannot make the comparison
  // pass by accident.
  ASSERT_TRUE(all.count("pm62_agent_set_password") == 1 && all.count("Orvanta_Login_Agent") == 1);
  std::set<std::string> orvanta;
  // Keeps the routines whose names carry the prefix IsProcedure checks.
  std::copy_if(all.begin(), all.end(), std::inserter(orvanta, orvanta.end()),
               [](const std::string& name) { return IsProcedure(name); });
  // A routine is listed for an account that holds a right on it: the desktop may run
  // every Orvanta_ procedure (the catalogue runs each) and, of the helpers, only the
  // read replica's lag.
  orvanta.insert("pm62_replica_lag");
  // The desktop must see exactly those routines plus the replica-lag helper, no more and no fewer.
  EXPECT_EQ(RoutinesVisibleTo(desk), orvanta);
}

TEST(ManagerAccount, SetsAPasswordTheDesktopThenLogsInWith) {
  // An agent of a company no other test lists.
  const char* const kCompany = "PWTEST";
  Connection manager(Account::Manager);
  // Earlier leftovers are removed, so the insert below cannot hit an existing row.
  manager.Exec("DELETE FROM cti_agent_list WHERE comp_id = 'PWTEST'");
  // The agent is created without a password; the procedure sets it.
  manager.Exec(
      "INSERT INTO cti_agent_list (comp_id, agent_id, agent_name, group_id) "
      "VALUES ('PWTEST', 'AG01', 'x', 'G100')");
  const std::string set = "CALL pm62_agent_set_password(?, ?, ?)";
  // The password is set twice, so the login checks show the second one replaced the first.
  manager.Run(set, {Text(kCompany), Text("AG01"), Text("첫 비밀번호")});
  manager.Run(set, {Text(kCompany), Text("AG01"), Text("새 비밀번호 0417")});

  Connection desk(Account::Desktop);
  // A CALL with six placeholders, matching the six values LoginArgs gives.
  const std::string login = StatementText("Orvanta_Login_Agent", 6);
  auto logsIn = [&](const char* password) {
    std::vector<Param> values;
    // No dates appear in login values, so they are bound directly without Values.
    for (const Arg& a : LoginArgs("AG01", password, kCompany)) values.push_back(a.value);
    // A login succeeds when the procedure returns exactly one row.
    return desk.Run(login, values).rows.size() == 1;
  };
  EXPECT_TRUE(logsIn("새 비밀번호 0417"));
  EXPECT_FALSE(logsIn("첫 비밀번호"));
  EXPECT_FALSE(logsIn(""));

  const Result stored = manager.Run(
      "SELECT agent_salt, agent_pass FROM cti_agent_list WHERE comp_id = ?", {Text(kCompany)});
  ASSERT_EQ(stored.rows.size(), 1u);
  // Only the lengths of the stored salt and password column are checked, 32 and 64 characters, not
  // their contents.
  EXPECT_EQ(stored.rows[0][0].value_or("").size(), 32u);
  EXPECT_EQ(stored.rows[0][1].value_or("").size(), 64u);
  // The test company's agent is removed again, leaving no rows behind.
  manager.Exec("DELETE FROM cti_agent_list WHERE comp_id = 'PWTEST'");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The client library is initialised once before any test, including the threaded ones, opens a
  // connection.
  mysql_library_init(0, nullptr, nullptr);
  const int rc = RUN_ALL_TESTS();
  // Library resources are released after all tests, and the test result is returned as the exit
  // code.
  mysql_library_end();
  return rc;
}
