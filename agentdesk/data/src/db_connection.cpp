#include "agentdesk/data/db_connection.h"

#include "platform/codepage.h"

#include <mysql.h>

#include <mutex>

namespace agentdesk {
namespace {

// The client library must be initialised once before threads use it.
void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

}  // namespace

QString DbSettings::DefaultPassword() {
  const QByteArray fromEnvironment = qgetenv("PM62_DB_PASSWORD");
  if (!fromEnvironment.isEmpty()) return QString::fromUtf8(fromEnvironment);
  return QStringLiteral("!ko902#_ctrl9!$%");
}

DbConnection::DbConnection(DbSettings settings) : settings_(std::move(settings)) {}

DbConnection::~DbConnection() { disconnect(); }

bool DbConnection::connect() {
  if (mysql_ != nullptr) return true;
  initLibrary();
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) {
    lastError_ = QStringLiteral("out of memory");
    return false;
  }
  const unsigned int connectTimeout = static_cast<unsigned int>(settings_.connectTimeoutSeconds);
  const unsigned int readTimeout = static_cast<unsigned int>(settings_.readTimeoutSeconds);
  const unsigned int writeTimeout = static_cast<unsigned int>(settings_.writeTimeoutSeconds);
  // Always TCP: "localhost" must not quietly mean the local socket of another server.
  const unsigned int protocol = MYSQL_PROTOCOL_TCP;
  if (mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout) != 0 ||
      mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout) != 0 ||
      mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout) != 0 ||
      mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "euckr") != 0 ||
      mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol) != 0) {
    lastError_ = QStringLiteral("the client library refused a connection option");
    mysql_close(mysql);
    return false;
  }
  const QByteArray host = settings_.host.toUtf8();
  const QByteArray user = settings_.user.toUtf8();
  const QByteArray password = settings_.password.toUtf8();
  const QByteArray database = settings_.database.toUtf8();
  // A procedure that returns rows can only be called with multiple results allowed. An
  // update counts the rows it found, not only those it changed: a memo saved again with
  // the same text (or emptied twice) still reports its call's row.
  const unsigned long flags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS;
  if (mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(),
                         database.constData(), static_cast<unsigned int>(settings_.port), nullptr,
                         flags) == nullptr) {
    lastError_ = QString::fromStdString(platform::utf8_from_cp949(mysql_error(mysql)));
    mysql_close(mysql);
    return false;
  }
  mysql_autocommit(mysql, 1);
  mysql_ = mysql;
  lastError_.clear();
  return true;
}

void DbConnection::disconnect() {
  if (mysql_ != nullptr) {
    mysql_close(mysql_);
    mysql_ = nullptr;
  }
}

}  // namespace agentdesk
