// A connection to the call centre's database, set up the same way for every window:
// the MariaDB client protocol to the CTI server's host, database "pm62", user
// "pm62_adm", client character set "euckr", multiple statements and results allowed,
// found rows counted as affected (an update that matches a row without changing it
// reports that row), auto-commit on, and time-outs for connecting, reading and writing, so that no
// thread (the user interface's included) waits on the database without bound.
//
// Texts travel in CP949 on the connection; DbQuery (db_query.h) converts them to and
// from UTF-8, so nothing above this layer sees CP949.
//
// A DbConnection belongs to one thread at a time. Connections are cheap; the desktop
// opens one per operation and closes it afterwards.
#pragma once

#include <QString>

struct st_mysql;  // MYSQL of the client library

namespace agentdesk {

struct DbSettings {
  QString host;
  int port = 53308;
  QString database = QStringLiteral("pm62");
  QString user = QStringLiteral("pm62_adm");
  QString password = DefaultPassword();
  int connectTimeoutSeconds = 10;
  // A statement whose answer (read) or whose sending (write) stalls for this long fails
  // and loses the connection (RunQuery then closes it).
  int readTimeoutSeconds = 30;
  int writeTimeoutSeconds = 30;

  // $PM62_DB_PASSWORD when set, else the password the system has always used.
  // Never logged and never written anywhere.
  static QString DefaultPassword();
};

class DbConnection {
 public:
  explicit DbConnection(DbSettings settings = {});
  ~DbConnection();
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;

  const DbSettings& settings() const { return settings_; }
  // Takes effect at the next connect().
  void setSettings(const DbSettings& settings) { settings_ = settings; }

  // True when connected (at once when already connected). On failure lastError()
  // tells why.
  bool connect();
  void disconnect();
  bool isConnected() const { return mysql_ != nullptr; }

  QString lastError() const { return lastError_; }
  void setLastError(const QString& error) { lastError_ = error; }

  st_mysql* handle() { return mysql_; }

 private:
  DbSettings settings_;
  st_mysql* mysql_ = nullptr;
  QString lastError_;
};

}  // namespace agentdesk
