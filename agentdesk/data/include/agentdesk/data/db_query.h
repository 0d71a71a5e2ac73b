// The query cycle shared by the data module and every window that holds a connection
// of its own (login, history, call dialogs):
//
//   1. the statement text of the catalogue (db_catalogue.h), with named parameters
//      ":varName";
//   2. connect when not connected; a failure shows the operation's connection message;
//   3-4. prepare the statement with every named parameter bound by position (never
//      pasted into the text); a parameter the caller gives no value goes as NULL, an
//      empty text as an empty string;
//   5-6. run it and hand the rows of its first result front to back to the caller,
//      each column read by name; a column the result lacks is an error of the query;
//   7. an error shows the operation's query message (or nothing); rows handed over
//      before the error stay in effect; a statement that lost the connection (a read or
//      write time-out, the server gone) leaves the connection closed, so that the next
//      statement connects afresh;
//   8. the connection stays as the caller wants it: the data module closes it after
//      each operation, the login window keeps it across its steps.
//
// Texts are UTF-8 QStrings here and CP949 on the connection; this is the one place that
// converts them.
#pragma once

#include "agentdesk/data/db_connection.h"
#include "common/prompts.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace agentdesk {

// A statement of the catalogue and the columns the desktop reads from its rows. Every
// listed column must be in the result, even where its value is not used further.
struct DbStatement {
  const char* text;
  const char* columns;  // comma-separated; "" when the statement returns no rows
};

struct DbNull {};
// NULL, a text or an integer.
using DbValue = std::variant<DbNull, QString, qint64>;

struct DbParam {
  QString name;  // without the colon; compared without case
  DbValue value;
};
using DbParams = std::vector<DbParam>;

// A statement text with its named parameters replaced by '?', and the names in order.
struct PositionalSql {
  std::string text;
  QStringList names;
};
// ":name" outside quotes is a parameter (letters, digits, '_').
PositionalSql ToPositionalSql(std::string_view namedSql);

// One row of a result, read by column name (without case). Reading a column the result
// lacks gives an empty value and marks the row, which fails the query.
class DbRow {
 public:
  QString text(const char* column) const;    // NULL reads as ""
  qint64 integer(const char* column) const;  // NULL reads as 0; other text fails the query
  bool isNull(const char* column) const;

  // For the query cycle.
  DbRow(const QHash<QString, int>* columns, const std::vector<std::string>* values,
        const std::vector<bool>* nulls);
  QString failure() const { return failure_; }

 private:
  int indexOf(const char* column) const;

  const QHash<QString, int>* columns_;
  const std::vector<std::string>* values_;  // UTF-8
  const std::vector<bool>* nulls_;
  mutable QString failure_;
};

using DbRowHandler = std::function<void(const DbRow&)>;
// Called once the statement ran and its result is open, before the first row is read
// (a window prepares the list it fills here, so that a failed run leaves it as it was).
using DbOpenHandler = std::function<void()>;

// The messages of one operation. An empty text shows nothing; `title` empty gives the
// application's title.
struct DbMessages {
  DbMessages(QString connect = {}, QString query = {}, bool withError = false,
             QString boxTitle = {}, PromptIcon boxIcon = PromptIcon::None, bool aboveAll = true)
      : connectFailed(std::move(connect)),
        queryFailed(std::move(query)),
        appendError(withError),
        title(std::move(boxTitle)),
        icon(boxIcon),
        systemModal(aboveAll) {}

  QString connectFailed;
  QString queryFailed;
  bool appendError;  // the query message is followed by the error text
  QString title;
  PromptIcon icon;
  bool systemModal;  // the box stays above every window, as the desktop's messages do
};

enum class DbStatus { Ok, ConnectFailed, QueryFailed };

struct DbOutcome {
  DbStatus status = DbStatus::Ok;
  int rows = 0;             // rows handed to the handler
  qint64 affectedRows = 0;  // rows the statement changed
  QString error;
  // The server could not be reached, or went away during the statement.
  bool serverUnreachable = false;
  bool ok() const { return status == DbStatus::Ok; }
};

// Steps 2 to 7 of the cycle on `connection` (step 8 is the caller's).
DbOutcome RunQuery(DbConnection& connection, UserPrompts& prompts, const DbMessages& messages,
                   const DbStatement& statement, const DbParams& params = {},
                   const DbRowHandler& onRow = {}, const DbOpenHandler& onOpen = {});

// Shows the message of a failed outcome (nothing for a success or an empty message).
// While the server is unreachable and once-per-outage notices are on, each message is
// shown once: the next statements that fail for the same reason show it no more, until
// a statement succeeds again.
void ShowDbFailure(UserPrompts& prompts, const DbMessages& messages, const DbOutcome& outcome);

// Turns the once-per-outage notices on or off for the process (off at the start: every
// failure shows its message).
void SetDbOutageNoticeOnce(bool on);

// The same without messages, for callers that report failures their own way.
DbOutcome RunQuery(DbConnection& connection, const DbStatement& statement,
                   const DbParams& params = {}, const DbRowHandler& onRow = {},
                   const DbOpenHandler& onOpen = {});

}  // namespace agentdesk
