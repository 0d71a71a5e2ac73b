/*
 * Runs named-parameter SQL statements through the MySQL prepared-statement API and reports each
 * run as a DbOutcome. ToPositionalSql turns each ":name" into "?", ParamBinding binds the caller's
 * values in that order, and ResultBinding fetches every column as text into a DbRow that is handed
 * to the row handler. Text goes to the server in CP949 and comes back converted to UTF-8. RunQuery
 * connects on demand and drops the handle when the server is lost. ShowDbFailure shows failure
 * messages, and a process-wide, mutex-guarded set can keep a repeated outage message from showing
 * twice.
 */
#include "agentdesk/data/db_query.h"

#include "platform/codepage.h"

#include <errmsg.h>
#include <mysql.h>

#include <QSet>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace agentdesk {
namespace {

// The unsigned cast keeps bytes above 127 from reaching isalnum as negative values.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Server messages arrive in the connection's code page and are converted to UTF-8.
QString fromServer(const char* text) {
  return QString::fromStdString(platform::utf8_from_cp949(text));
}

QString stmtError(MYSQL_STMT* stmt) { return fromServer(mysql_stmt_error(stmt)); }

struct StmtCloser {
  void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
using StmtPtr = std::unique_ptr<MYSQL_STMT, StmtCloser>;

struct ResCloser {
  void operator()(MYSQL_RES* res) const { mysql_free_result(res); }
};
using ResPtr = std::unique_ptr<MYSQL_RES, ResCloser>;

// Reads and drops every result still pending, so that a connection kept open after an
// error stays in step with the server.
void drainResults(MYSQL_STMT* stmt) {
  // The current result is freed before the next one is requested, and the loop stops at the first
  // non-zero return: either no more results or an error.
  do {
    mysql_stmt_free_result(stmt);
  } while (mysql_stmt_next_result(stmt) == 0);
}

// Input parameters in statement order. The buffers live as long as this object.
class ParamBinding {
 public:
  // False (with `error` set) when a given parameter does not occur in the statement.
  bool prepare(const QStringList& names, const DbParams& params, QString& error) {
    // Every given parameter must be named in the statement, compared case-insensitively. A
    // parameter that the statement uses but the caller omits is not an error and binds as NULL.
    for (const DbParam& p : params) {
      if (!names.contains(p.name, Qt::CaseInsensitive)) {
        error = QStringLiteral("parameter %1 is not in the statement").arg(p.name);
        return false;
      }
    }
    const auto n = static_cast<std::size_t>(names.size());
    // All four vectors are sized once here and never resized afterwards, so the pointers stored in
    // binds_ stay valid for the object's lifetime.
    binds_.assign(n, MYSQL_BIND{});
    texts_.assign(n, {});
    lengths_.assign(n, 0);
    integers_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // With duplicate names in params the last match wins, because the loop keeps overwriting. A
      // name that occurs twice in the statement gets the same value at both positions.
      const DbValue* value = nullptr;
      for (const DbParam& p : params)
        if (p.name.compare(names[static_cast<qsizetype>(i)], Qt::CaseInsensitive) == 0)
          value = &p.value;
      MYSQL_BIND& b = binds_[i];
      if (value == nullptr || std::holds_alternative<DbNull>(*value)) {
        b.buffer_type = MYSQL_TYPE_NULL;  // a parameter the caller gives no value
      } else if (const QString* text = std::get_if<QString>(value)) {
        // The value is held in CP949, and its length is the byte count after conversion, not the
        // QString length.
        texts_[i] = platform::cp949_from_utf8(text->toStdString());
        lengths_[i] = texts_[i].size();
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = texts_[i].data();
        b.buffer_length = lengths_[i];
        b.length = &lengths_[i];
      } else {
        integers_[i] = std::get<qint64>(*value);
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &integers_[i];
      }
    }
    return true;
  }

  MYSQL_BIND* binds() { return binds_.empty() ? nullptr : binds_.data(); }

 private:
  std::vector<MYSQL_BIND> binds_;
  std::vector<std::string> texts_;
  std::vector<unsigned long> lengths_;
  std::vector<long long> integers_;
};

// Output columns of one result, every one fetched as text.
class ResultBinding {
 public:
  ResultBinding(MYSQL_STMT* stmt, MYSQL_RES* meta) : stmt_(stmt) {
    const unsigned int n = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    binds_.assign(n, MYSQL_BIND{});
    // Each column starts with a 64-byte buffer, and fetch grows it when a value is longer.
    buffers_.assign(n, std::vector<char>(64));
    lengths_.assign(n, 0);
    nulls_.assign(n, 0);
    errors_.assign(n, 0);
    binary_.assign(n, false);
    for (unsigned int i = 0; i < n; ++i) {
      // Column names are keyed in lower case, so lookups through DbRow ignore case. When two
      // columns share a name, the later index replaces the earlier.
      columns_.insert(QString::fromUtf8(fields[i].name).toLower(), static_cast<int>(i));
      binary_[i] = fields[i].charsetnr == 63;  // numbers and bytes: nothing to convert
    }
    bindBuffers();
  }

  const QHash<QString, int>& columns() const { return columns_; }
  bool bound() const { return bound_; }

  // 1 row read, 0 no more rows, -1 error.
  int fetch(std::vector<std::string>& values, std::vector<bool>& nulls) {
    const int rc = mysql_stmt_fetch(stmt_);
    if (rc == MYSQL_NO_DATA) return 0;
    // A return of 1 is a library error; MYSQL_DATA_TRUNCATED still means a row was read.
    if (rc == 1) return -1;
    bool grown = false;
    // Example: a 200-byte value in the 64-byte buffer reports length 200. The buffer grows to 200
    // and the column is fetched again from offset 0, so the whole value is read for this row.
    if (rc == MYSQL_DATA_TRUNCATED) {
      for (std::size_t i = 0; i < binds_.size(); ++i) {
        if (nulls_[i] || lengths_[i] <= buffers_[i].size()) continue;
        buffers_[i].resize(lengths_[i]);
        binds_[i].buffer = buffers_[i].data();
        binds_[i].buffer_length = buffers_[i].size();
        if (mysql_stmt_fetch_column(stmt_, &binds_[i], static_cast<unsigned int>(i), 0) != 0)
          return -1;
        grown = true;
      }
    }
    values.assign(binds_.size(), {});
    nulls.assign(binds_.size(), false);
    for (std::size_t i = 0; i < binds_.size(); ++i) {
      nulls[i] = nulls_[i] != 0;
      if (nulls[i]) continue;
      // Capping the length at the buffer size keeps a value from being read past its buffer.
      std::string raw(buffers_[i].data(), std::min<std::size_t>(lengths_[i], buffers_[i].size()));
      values[i] = binary_[i] ? raw : platform::utf8_from_cp949(raw);
    }
    // The library holds the buffer addresses from mysql_stmt_bind_result, and the resize may have
    // moved them, so they are bound again.
    if (grown) bindBuffers();  // the larger buffers serve the following rows
    return 1;
  }

 private:
  void bindBuffers() {
    for (std::size_t i = 0; i < binds_.size(); ++i) {
      MYSQL_BIND& b = binds_[i];
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = buffers_[i].data();
      b.buffer_length = buffers_[i].size();
      b.length = &lengths_[i];
      b.is_null = &nulls_[i];
      b.error = &errors_[i];
    }
    // A failed bind is reported later, when readRows checks bound().
    bound_ = mysql_stmt_bind_result(stmt_, binds_.data()) == 0;
  }

  MYSQL_STMT* stmt_;
  QHash<QString, int> columns_;
  std::vector<MYSQL_BIND> binds_;
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
  std::vector<my_bool> errors_;
  std::vector<bool> binary_;
  bool bound_ = false;
};

// Splits the statement's comma-separated column list and drops empty entries; an empty text
// requires no columns.
QStringList requiredColumns(const char* columns) {
  QStringList list;
  for (const QString& c : QString::fromUtf8(columns).split(QLatin1Char(','), Qt::SkipEmptyParts))
    list << c.trimmed();
  return list;
}

// Hands the rows of the current result to `onRow`. False with `error` set on failure.
bool readRows(MYSQL_STMT* stmt, MYSQL_RES* meta, const DbStatement& statement,
              const DbRowHandler& onRow, DbOutcome& outcome) {
  ResultBinding result(stmt, meta);
  // Every declared column must be present before any row is read, checked against the lower-cased
  // keys.
  for (const QString& column : requiredColumns(statement.columns)) {
    if (!result.columns().contains(column.toLower())) {
      outcome.error = QStringLiteral("Unknown column '%1' in the result").arg(column);
      return false;
    }
  }
  if (!result.bound()) {
    outcome.error = stmtError(stmt);
    return false;
  }
  std::vector<std::string> values;
  std::vector<bool> nulls;
  for (;;) {
    const int rc = result.fetch(values, nulls);
    if (rc == 0) return true;
    if (rc < 0) {
      outcome.error = stmtError(stmt);
      return false;
    }
    // DbRow only points at values and nulls, which the next fetch overwrites, so a handler must
    // copy whatever it keeps.
    DbRow row(&result.columns(), &values, &nulls);
    if (onRow) onRow(row);
    // A handler that asked for an unknown column or read a non-integer value stops the reading,
    // and that row is not counted.
    if (!row.failure().isEmpty()) {
      outcome.error = row.failure();
      return false;
    }
    ++outcome.rows;
  }
}

// An empty error keeps the message that readRows already stored in the outcome.
DbOutcome queryFailed(DbOutcome outcome, const QString& error) {
  outcome.status = DbStatus::QueryFailed;
  if (!error.isEmpty()) outcome.error = error;
  return outcome;
}

}  // namespace

// Example: "SELECT :a, ':b', :a" becomes "SELECT ?, ':b', ?" with names a and a. Each occurrence
// gets its own placeholder, and a colon inside quotes is copied as written.
PositionalSql ToPositionalSql(std::string_view sql) {
  PositionalSql out;
  char quote = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      out.text += c;
      // Inside quotes, a backslash also copies the next character, so an escaped quote does not
      // close the string.
      if (c == '\\' && i + 1 < sql.size())
        out.text += sql[++i];
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      out.text += c;
      continue;
    }
    // A colon that no name character follows, as in "::" or a trailing colon, is copied unchanged.
    if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && isNameChar(sql[end])) ++end;
      out.names << QString::fromUtf8(sql.substr(i + 1, end - i - 1));
      out.text += '?';
      // Set to end - 1 because the loop's increment then moves i to end.
      i = end - 1;
      continue;
    }
    out.text += c;
  }
  return out;
}

DbRow::DbRow(const QHash<QString, int>* columns, const std::vector<std::string>* values,
             const std::vector<bool>* nulls)
    : columns_(columns), values_(values), nulls_(nulls) {}

// Only the first failure is kept, so the message names the first bad column, even though the
// accessors are const.
int DbRow::indexOf(const char* column) const {
  const int index = columns_->value(QString::fromUtf8(column).toLower(), -1);
  if (index < 0 && failure_.isEmpty())
    failure_ = QStringLiteral("Unknown column '%1' in the result").arg(QString::fromUtf8(column));
  return index;
}

QString DbRow::text(const char* column) const {
  const int i = indexOf(column);
  // An unknown column and a NULL value both give an empty string; only an unknown column records a
  // failure.
  if (i < 0 || (*nulls_)[static_cast<std::size_t>(i)]) return {};
  return QString::fromStdString((*values_)[static_cast<std::size_t>(i)]);
}

qint64 DbRow::integer(const char* column) const {
  const int i = indexOf(column);
  if (i < 0 || (*nulls_)[static_cast<std::size_t>(i)]) return 0;
  bool ok = false;
  // Example: " 42 " gives 42, while "4.2" or an empty value fails to parse, records a failure and
  // returns 0.
  const qint64 value =
      QByteArray::fromStdString((*values_)[static_cast<std::size_t>(i)]).trimmed().toLongLong(&ok);
  if (!ok && failure_.isEmpty())
    failure_ = QStringLiteral("column '%1' is not an integer").arg(QString::fromUtf8(column));
  return ok ? value : 0;
}

bool DbRow::isNull(const char* column) const {
  const int i = indexOf(column);
  // An unknown column counts as NULL and also records a failure.
  return i < 0 || (*nulls_)[static_cast<std::size_t>(i)];
}

namespace {

// RunQuery on a connected connection.
DbOutcome runStatement(DbConnection& connection, const DbStatement& statement,
                       const DbParams& params, const DbRowHandler& onRow,
                       const DbOpenHandler& onOpen) {
  DbOutcome outcome;
  const PositionalSql sql = ToPositionalSql(statement.text);
  ParamBinding input;
  QString error;
  // Parameter names are checked before any statement handle exists, so a misnamed parameter never
  // reaches the server.
  if (!input.prepare(sql.names, params, error)) return queryFailed(outcome, error);

  StmtPtr stmt(mysql_stmt_init(connection.handle()));
  if (!stmt) return queryFailed(outcome, QStringLiteral("out of memory"));
  const std::string text =
      platform::cp949_from_utf8(sql.text);  // the connection's code page, like the values
  if (mysql_stmt_prepare(stmt.get(), text.data(), text.size()) != 0)
    return queryFailed(outcome, stmtError(stmt.get()));
  if (mysql_stmt_bind_param(stmt.get(), input.binds()) != 0 || mysql_stmt_execute(stmt.get()) != 0)
    return queryFailed(outcome, stmtError(stmt.get()));

  // A procedure answers with its result sets and a final status; the desktop reads the
  // first result that has columns and the number of changed rows from the status.
  bool rowsRead = false;
  for (;;) {
    // Null metadata means the current result has no columns, such as the status after a procedure
    // or a plain update.
    ResPtr meta(mysql_stmt_result_metadata(stmt.get()));
    if (meta) {
      // Only the first result that has columns is read, with onOpen called just before its rows;
      // later row sets are freed unread.
      if (!rowsRead) {
        rowsRead = true;
        if (onOpen) onOpen();
        if (!readRows(stmt.get(), meta.get(), statement, onRow, outcome)) {
          // The remaining results are drained so that the handle stays usable.
          drainResults(stmt.get());
          return queryFailed(outcome, {});
        }
      }
      mysql_stmt_free_result(stmt.get());
    } else {
      // When there are several status results, the last one read sets affectedRows.
      outcome.affectedRows = static_cast<qint64>(mysql_stmt_affected_rows(stmt.get()));
    }
    const int next = mysql_stmt_next_result(stmt.get());
    // mysql_stmt_next_result gives -1 when no results remain, 0 when another follows, and a
    // positive value on error.
    if (next == -1) break;
    if (next > 0) return queryFailed(outcome, stmtError(stmt.get()));
  }
  // A statement that declares columns must yield a row set; a procedure that answers only with its
  // status fails here.
  if (!rowsRead && statement.columns[0] != '\0')
    return queryFailed(outcome, QStringLiteral("the statement returned no result"));
  return outcome;
}

// The messages already shown during the present outage of the server (any thread may
// run a statement).
struct OutageNotices {
  // once turns on the suppression of repeated outage messages, and shown holds the texts already
  // displayed during the present outage.
  std::mutex mutex;
  bool once = false;
  QSet<QString> shown;
};
OutageNotices& Notices() {
  static OutageNotices notices;
  return notices;
}

}  // namespace

// Switching the mode also forgets the messages already shown.
void SetDbOutageNoticeOnce(bool on) {
  OutageNotices& n = Notices();
  const std::lock_guard<std::mutex> lock(n.mutex);
  n.once = on;
  n.shown.clear();
}

DbOutcome RunQuery(DbConnection& connection, const DbStatement& statement, const DbParams& params,
                   const DbRowHandler& onRow, const DbOpenHandler& onOpen) {
  if (!connection.connect()) {
    DbOutcome outcome;
    outcome.status = DbStatus::ConnectFailed;
    outcome.error = connection.lastError();
    outcome.serverUnreachable = true;
    return outcome;
  }
  DbOutcome outcome = runStatement(connection, statement, params, onRow, onOpen);
  // A statement that lost the connection (a read or write time-out, the server gone)
  // leaves the handle unusable: drop it, so that the next statement connects afresh.
  if (outcome.status == DbStatus::QueryFailed) {
    // The error code is read from the connection handle, not from the statement.
    const unsigned int code = mysql_errno(connection.handle());
    if (code == CR_SERVER_LOST || code == CR_SERVER_GONE_ERROR) {
      connection.disconnect();
      outcome.serverUnreachable = true;
    }
  } else {
    OutageNotices& n = Notices();
    const std::lock_guard<std::mutex> lock(n.mutex);
    n.shown.clear();  // the server answers: a later outage is told again
  }
  return outcome;
}

DbOutcome RunQuery(DbConnection& connection, UserPrompts& prompts, const DbMessages& messages,
                   const DbStatement& statement, const DbParams& params, const DbRowHandler& onRow,
                   const DbOpenHandler& onOpen) {
  DbOutcome outcome = RunQuery(connection, statement, params, onRow, onOpen);
  // ShowDbFailure runs for every outcome and shows nothing when no message applies.
  ShowDbFailure(prompts, messages, outcome);
  return outcome;
}

void ShowDbFailure(UserPrompts& prompts, const DbMessages& messages, const DbOutcome& outcome) {
  QString text;
  // A query failure is shown only when its message is non-empty, and appendError adds the error
  // text right after it.
  if (outcome.status == DbStatus::ConnectFailed) text = messages.connectFailed;
  if (outcome.status == DbStatus::QueryFailed && !messages.queryFailed.isEmpty())
    text = messages.queryFailed + (messages.appendError ? outcome.error : QString());
  if (text.isEmpty()) return;
  // Only outages are deduplicated: with once on, the same text shows once until a statement
  // succeeds or the mode is set again. Other failures always show.
  if (outcome.serverUnreachable) {
    OutageNotices& n = Notices();
    const std::lock_guard<std::mutex> lock(n.mutex);
    if (n.once && n.shown.contains(text)) return;
    n.shown.insert(text);
  }
  prompts.message(text, messages.title, messages.icon, messages.systemModal);
}

}  // namespace agentdesk
