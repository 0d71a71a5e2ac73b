// The read replica: a primary and a replica of MariaDB of the test's own on loopback
// (db/server.sh, GTID replication), each with its general log on, so that the test sees
// which server ran a search. The desktop's reads through ReadRoute.
#include "agentdesk/data/read_replica.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/history_queries.h"
#include "common/log_file.h"
#include "common/prompts.h"
#include "db_test_support.h"
#include "fake_clock.h"

using namespace agentdesk;

namespace {

// Passed as DBReadMaxLag. The lag case below backdates the replica's heartbeat by 100 s, well past
// this limit.
constexpr int kMaxLag = 30;

// One of the two servers: its folder, port and general log.
class Server {
 public:
  Server(QString folder, int serverPort) : dir(std::move(folder)), port(serverPort) {}
  const QString dir;
  const int port;
  // generalLogOn points the server at this file, which sits inside the server's own folder.
  QString generalLog() const { return dir + QStringLiteral("/general.log"); }
  // Runs SQL as the server's administrator over its socket.
  bool admin(const QString& sql) const {
    // Feeds the SQL to the command-line client on stdin over the server's socket. It connects as
    // $USER, or root when USER is unset, and ignores option files. The call counts as success only
    // if the client exits with 0 within 30 s.
    QProcess client;
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=socket"),
                  QStringLiteral("--socket=") + dir + QStringLiteral("/mysqld.sock"),
                  QStringLiteral("--user=") + qEnvironmentVariable("USER", QStringLiteral("root")),
                  QStringLiteral("pm62")});
    client.write(sql.toUtf8());
    client.closeWriteChannel();
    return client.waitForFinished(30000) && client.exitCode() == 0;
  }
  // The statements the server ran since the last call, as its general log has them.
  QString ranSince() {
    QFile log(generalLog());
    if (!log.open(QIODevice::ReadOnly)) return {};
    // Each call resumes at the offset where the previous one stopped, so it returns only
    // statements logged since then. If the log is missing, it returns empty and leaves the offset
    // unchanged.
    log.seek(seen_);
    QString text = QString::fromUtf8(log.readAll());
    seen_ = log.pos();
    return text;
  }

 private:
  qint64 seen_ = 0;
};

// Forwards the script's output to the test's own output. It allows up to 3 min, and only exit code
// 0 counts as success.
bool RunServerScript(const QStringList& args) {
  QProcess script;
  script.setProcessChannelMode(QProcess::ForwardedChannels);
  script.start(QStringLiteral(DB_SERVER_SCRIPT), args);
  return script.waitForFinished(180000) && script.exitCode() == 0;
}

class ReadReplicaTest : public ::testing::Test {
 protected:
  // Both servers start once per suite on AGENTDESK_TEST_DB_PORT + 40 for the primary and + 41 for
  // the replica; for example, 3306 gives 3346 and 3347. A failed start is recorded in started_ and
  // checked by every test's SetUp.
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir;
    const int base = qEnvironmentVariableIntValue("AGENTDESK_TEST_DB_PORT") + 40;
    primary_ = new Server{folder_->filePath(QStringLiteral("primary")), base};
    replica_ = new Server{folder_->filePath(QStringLiteral("replica")), base + 1};
    started_ = RunServerScript(
                   {QStringLiteral("start"), primary_->dir, QString::number(primary_->port)}) &&
               startReplica();
  }
  static void TearDownTestSuite() {
    // The replica is stopped before its primary.
    RunServerScript({QStringLiteral("stop"), replica_->dir});
    RunServerScript({QStringLiteral("stop"), primary_->dir});
    delete replica_;
    delete primary_;
    delete folder_;
  }
  // The second test also calls this to restart the replica. That is why it sets up the general log
  // on both servers again: a SET GLOBAL value does not survive a server restart.
  static bool startReplica() {
    return RunServerScript({QStringLiteral("replica"), replica_->dir,
                            QString::number(replica_->port), primary_->dir}) &&
           generalLogOn(*replica_) && generalLogOn(*primary_);
  }
  static bool generalLogOn(const Server& s) {
    return s.admin(QStringLiteral("SET GLOBAL general_log_file = '%1'; SET GLOBAL general_log = 1;")
                       .arg(s.generalLog()));
  }

  // Gives each test its own program home with a log folder, so log() sees only this test's
  // messages. It sends writes to the primary and reads to the replica, and it discards general-log
  // text left by earlier tests.
  void SetUp() override {
    ASSERT_TRUE(started_) << "the primary or the replica did not start";
    SetProgramHome(home_.path());
    QDir(home_.path()).mkpath(QStringLiteral("log"));
    session_.CompanyID = QStringLiteral("DEMO01");
    session_.DBHost = QStringLiteral("127.0.0.1");
    session_.DBPort = primary_->port;
    session_.DBReadHost = QStringLiteral("127.0.0.1");
    session_.DBReadPort = replica_->port;
    session_.DBReadMaxLag = kMaxLag;
    clock_.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
    primary_->ranSince();
    replica_->ranSince();
  }

  // The memo search of the call log through `route`; the memos found.
  QStringList searchMemos(ReadRoute& route, const QString& memo) {
    // route.read chooses whether the replica or this primary connection is handed to the lambda.
    // The lambda runs the search on that connection and fills rows.
    DbConnection primary(DialogDbSettings(session_));
    HistorySearch search;
    search.companyId = session_.CompanyID;
    search.memo = memo;
    QVector<CallRecordRow> rows;
    const DbOutcome outcome =
        route.read(primary, ReadReplicaSettings::of(session_), [&](DbConnection& from) {
          return SearchCallRecords(from, prompts_, HistoryLog::CallLog, search, &rows);
        });
    EXPECT_TRUE(outcome.ok()) << outcome.error.toStdString();
    QStringList memos;
    for (const CallRecordRow& row : rows) memos << row.memo;
    return memos;
  }
  // Flushes pending log output first, then reads today's file. The file is found by the real date,
  // not by clock_. It returns an empty string if no log file exists yet.
  QString log() {
    FlushLog();
    QFile file(LogFilePath(QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  static qsizetype count(const QString& text, const QString& part) { return text.count(part); }

  static inline QTemporaryDir* folder_ = nullptr;
  static inline Server* primary_ = nullptr;
  static inline Server* replica_ = nullptr;
  static inline bool started_ = false;
  QTemporaryDir home_;
  AgentSession session_;
  RecordingPrompts prompts_;
  FakeClock clock_;
};

TEST_F(ReadReplicaTest, SearchesGoToTheReplicaAndAMemoJustSavedIsReadBackFromThePrimary) {
  // Uses the shared route, the same instance the desktop reads through.
  ReadRoute& route = ReadRoute::shared();
  EXPECT_EQ(searchMemos(route, QStringLiteral("재통화 요청")),
            QStringList{QStringLiteral("배송 일정 문의, 내일 재통화 요청")});
  // The call-log table name appears in a server's general log only if that server ran the search.
  EXPECT_TRUE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  EXPECT_FALSE(primary_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));

  // The desk saves a memo; searching for it at once finds it, on the primary.
  TdmMySql_PM62 data(prompts_);
  // A copy of the session with CTIServerIP set to the primary's host opens the desk's write
  // connection. The memo update must change exactly one row.
  AgentSession desk = session_;
  desk.CTIServerIP = session_.DBHost;
  ASSERT_TRUE(data.DatabaseOpen(desk));
  ASSERT_EQ(
      data.UPDATE_CTI_Call_Log_Memo(QStringLiteral("1003"), QStringLiteral("방금 저장한 메모")), 1);
  // The route sends this search to the primary, as the two general logs confirm below, so the memo
  // saved a moment ago is found even if it has not reached the replica yet.
  EXPECT_EQ(searchMemos(route, QStringLiteral("방금 저장한")),
            QStringList{QStringLiteral("방금 저장한 메모")});
  EXPECT_TRUE(primary_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  EXPECT_FALSE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  EXPECT_FALSE(log().contains(QStringLiteral("읽기 DB 서버")));
}

TEST_F(ReadReplicaTest, AReplicaThatIsDownOrBehindLeavesTheReadsToThePrimaryUntilItServesAgain) {
  // This route runs on the fake clock, so the recheck wait can be passed by moving the time
  // instead of sleeping.
  ReadRoute route(clock_);
  const QString where = QStringLiteral("읽기 DB 서버(127.0.0.1:%1)").arg(replica_->port);
  const QString leftAlone = where + QStringLiteral("를 쓸 수 없어 주 DB 서버에서 읽습니다");
  const QString back = where + QStringLiteral("에서 다시 읽습니다");
  EXPECT_FALSE(searchMemos(route, QStringLiteral("배송")).isEmpty());
  EXPECT_TRUE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));

  // Down: the reads go to the primary, the log says so once.
  ASSERT_TRUE(RunServerScript({QStringLiteral("stop"), replica_->dir}));
  // Two searches while the replica is down still produce only one leftAlone message; the route
  // does not repeat it for every read.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(searchMemos(route, QStringLiteral("배송")).isEmpty());
    EXPECT_TRUE(primary_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  }
  EXPECT_EQ(count(log(), leftAlone), 1) << log().toStdString();

  // Back: used again once the wait is over, and the log says so.
  ASSERT_TRUE(startReplica());
  // Discards log text from the restart. Even though the replica is up again, a search made within
  // the recheck wait still goes to the primary.
  replica_->ranSince();
  searchMemos(route, QStringLiteral("배송"));
  EXPECT_FALSE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  // Moving one second past kRecheckSeconds lets the route try the replica again, and it logs the
  // back message once.
  clock_.set(clock_.now().addSecs(ReadRoute::kRecheckSeconds + 1));
  searchMemos(route, QStringLiteral("배송"));
  EXPECT_TRUE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  EXPECT_EQ(count(log(), back), 1);

  // Behind: replication stopped and the last beat it holds a minute and more old.
  ASSERT_TRUE(replica_->admin(QStringLiteral(
      "STOP SLAVE; UPDATE pm62_heartbeat SET beat = NOW(6) - INTERVAL 100 SECOND;")));
  clock_.set(clock_.now().addSecs(1));
  searchMemos(route, QStringLiteral("배송"));
  EXPECT_FALSE(replica_->ranSince().contains(QStringLiteral("Orvanta_Log_Calldata_result")));
  EXPECT_EQ(count(log(), leftAlone), 2);
  EXPECT_TRUE(log().contains(QStringLiteral("100초 늦음"))) << log().toStdString();
  // Restarts replication so the suite's replica keeps following the primary.
  ASSERT_TRUE(replica_->admin(QStringLiteral("START SLAVE;")));
}

}  // namespace
