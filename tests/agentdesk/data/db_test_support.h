// Access to the database server of the pm62db fixture (tests/db): its host and port
// come from AGENTDESK_TEST_DB_HOST and AGENTDESK_TEST_DB_PORT. The data module connects
// as the desktop does (account pm62_adm); the tests' own set-up and checks run as the
// administrators' account pm62_manager, which may read and change every row.
#pragma once

#include "agentdesk/data/db_query.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

inline bool testDbConfigured() {
  return std::getenv("AGENTDESK_TEST_DB_HOST") != nullptr &&
         std::getenv("AGENTDESK_TEST_DB_PORT") != nullptr;
}

#define REQUIRE_TEST_DB() \
  if (!testDbConfigured()) GTEST_SKIP() << "no test database (run through ctest, fixture pm62db)"

inline agentdesk::DbSettings testDbSettings() {
  agentdesk::DbSettings settings;
  settings.host = QString::fromUtf8(std::getenv("AGENTDESK_TEST_DB_HOST"));
  settings.port = QByteArray(std::getenv("AGENTDESK_TEST_DB_PORT")).toInt();
  return settings;
}

// A loopback port where nothing listens.
inline int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);  // bound but never listening: connections are refused
  return ntohs(address.sin_port);
}

// The administrators' account of db/server.sh (PM62_MANAGER_PASSWORD overrides its password).
inline agentdesk::DbSettings testDbManagerSettings() {
  agentdesk::DbSettings settings = testDbSettings();
  settings.user = QStringLiteral("pm62_manager");
  const QByteArray password = qgetenv("PM62_MANAGER_PASSWORD");
  settings.password =
      password.isEmpty() ? QStringLiteral("pm62-manager-demo") : QString::fromUtf8(password);
  return settings;
}

// Runs a statement of the test itself (set-up and checks) as the administrators' account;
// fails the test on error.
inline QVector<QStringList> testQuery(const char* sql, const char* columns,
                                      const agentdesk::DbParams& params = {}) {
  agentdesk::DbConnection connection(testDbManagerSettings());
  QVector<QStringList> rows;
  const QStringList names =
      QString::fromUtf8(columns).split(QStringLiteral(", "), Qt::SkipEmptyParts);
  const agentdesk::DbOutcome outcome = agentdesk::RunQuery(
      connection, agentdesk::DbStatement{sql, columns}, params, [&](const agentdesk::DbRow& row) {
        QStringList values;
        for (const QString& n : names) values << row.text(n.toUtf8().constData());
        rows << values;
      });
  EXPECT_TRUE(outcome.ok()) << sql << ": " << outcome.error.toStdString();
  return rows;
}
