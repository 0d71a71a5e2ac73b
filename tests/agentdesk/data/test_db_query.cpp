/*
 * Exercises the query layer against a live MySQL server. ToPositionalSql turns named parameters
 * into positional ones. RunQuery binds DbParams by name, hands each result row to a callback as a
 * DbRow and returns a DbOutcome with a status, a row count and the error text. The overload that
 * also takes a prompt sink and DbMessages shows the connect message or the query message on
 * failure, which RecordingPrompts captures for the checks. Tests that need the server skip unless
 * the pm62db fixture's variables are set; the positional-SQL test needs no server.
 */
#include "agentdesk/data/db_catalogue.h"
#include "agentdesk/data/db_query.h"

#include "db_test_support.h"

#include <mysql.h>

#include <QDateTime>

namespace {

using namespace agentdesk;

// Each ":name" becomes "?" and its name is appended in the order it appears. In the quoted case,
// colons inside single, double or backtick quotes stay literal, even after an escaped quote, and
// ":yes2+1" ends the name at the "+".
TEST(PositionalSql, NamedParametersBecomePositionsInOrder) {
  const PositionalSql sql = ToPositionalSql(sql::Orvanta_List_Inbound_Count.text);
  EXPECT_EQ(sql.text, "Call Orvanta_List_Inbound_Count(?, ?, ? );");
  EXPECT_EQ(sql.names, (QStringList{"varServiceNo", "varAdmin_id", "varComp_id"}));

  const PositionalSql quoted =
      ToPositionalSql("SELECT ':no', \":no\", `a:no`, 'it\\'s :no', :yes, :yes2+1");
  EXPECT_EQ(quoted.text, "SELECT ':no', \":no\", `a:no`, 'it\\'s :no', ?, ?+1");
  EXPECT_EQ(quoted.names, (QStringList{"yes", "yes2"}));
}

// Each test gets its own connection under the desktop's account, plus a RecordingPrompts that
// collects every message that would be shown.
class DbQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_DB(); }

  DbConnection connection{testDbSettings()};
  RecordingPrompts prompts;
};

// ":a" has no entry, so it is sent as NULL; the empty QString for "B" is sent as '' rather than
// NULL; qint64 41 binds as a number, so ":c + 1" yields 42. "B" binds ":b" and row.text("C") reads
// column c, so names match regardless of case.
TEST_F(DbQueryTest, UnsetParameterGoesAsNullAndEmptyTextAsEmptyString) {
  QString aNull, bNull, bEmpty, c;
  const DbOutcome outcome = RunQuery(
      connection,
      DbStatement{
          "SELECT :a IS NULL AS a_null, :b IS NULL AS b_null, :b = '' AS b_empty, :c + 1 AS c",
          "a_null, b_null, b_empty, c"},
      {{QStringLiteral("B"), QString()}, {QStringLiteral("c"), qint64{41}}}, [&](const DbRow& row) {
        aNull = row.text("a_null");
        bNull = row.text("b_null");
        bEmpty = row.text("b_empty");
        c = row.text("C");
      });
  ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
  EXPECT_EQ(outcome.rows, 1);
  EXPECT_EQ((QStringList{aNull, bNull, bEmpty, c}), (QStringList{"1", "0", "1", "42"}));
}

// The client character set must be euckr. CHAR_LENGTH equal to memo.size() shows the server
// counted characters, not bytes. The quote, semicolon and "--" in the memo travel as part of the
// value.
TEST_F(DbQueryTest, KoreanTextTravelsAsEuckrAndComesBackUnchanged) {
  const QString memo = QStringLiteral("배송 일정 문의, 내일 재통화 요청 ('quoted'; -- not SQL)");
  QString back, charset;
  qint64 length = 0;
  const DbOutcome outcome = RunQuery(
      connection,
      DbStatement{"SELECT :memo AS memo, CHAR_LENGTH(:memo) AS n, @@character_set_client AS cs",
                  "memo, n, cs"},
      {{QStringLiteral("memo"), memo}}, [&](const DbRow& row) {
        back = row.text("memo");
        length = row.integer("n");
        charset = row.text("cs");
      });
  ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
  EXPECT_EQ(charset, QStringLiteral("euckr"));
  EXPECT_EQ(back, memo);
  EXPECT_EQ(length, memo.size());  // the server saw characters, not mangled bytes

  // Stored Unicode text comes back through the connection's code page.
  QStringList groups;
  // Reads DEMO01's seeded group names through a catalogue procedure, so the check covers text
  // stored on the server, not only text the test sent.
  RunQuery(connection, sql::Orvanta_List_AgentGroup_result,
           {{QStringLiteral("varGroup_id"), QString()},
            {QStringLiteral("varGroup_Id_Name"), QString()},
            {QStringLiteral("varComp_id"), QStringLiteral("DEMO01")}},
           [&](const DbRow& row) { groups << row.text("group_name"); });
  EXPECT_TRUE(groups.contains(QStringLiteral("상담1팀")))
      << groups.join(QLatin1Char(',')).toStdString();
}

// The row lengths go up and down (3, 700, 40, 900), so a read sized for an earlier row must not
// cut a later, longer one. Each row must hold exactly that many U+AC00 characters.
TEST_F(DbQueryTest, LongValuesAreReadWholeInEveryRow) {
  QStringList values;
  const DbOutcome outcome = RunQuery(
      connection,
      DbStatement{
          "SELECT REPEAT('가', n) AS v FROM (SELECT 3 AS n UNION ALL SELECT 700 UNION ALL SELECT 40 "
          "UNION ALL SELECT 900) AS t",
          "v"},
      {}, [&](const DbRow& row) { values << row.text("v"); });
  ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
  ASSERT_EQ(values.size(), 4);
  const int lengths[] = {3, 700, 40, 900};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], QString(lengths[i], QChar(0xAC00))) << i;
}

// The procedure, filtered to group G100, returns two agents in order. The NULL check that follows
// shows that isNull reports it, integer() reads 0 and text() reads an empty string.
TEST_F(DbQueryTest, ProcedureRowsAndNullColumns) {
  QStringList agents;
  const DbOutcome outcome =
      RunQuery(connection, sql::Orvanta_List_Agent_Only_result_Ext,
               {{QStringLiteral("varGroup_id"), QStringLiteral("G100")},
                {QStringLiteral("varAgent_id"), QString()},
                {QStringLiteral("varComp_id"), QStringLiteral("DEMO01")}},
               [&](const DbRow& row) {
                 agents << row.text("agent_id") + QLatin1Char('=') + row.text("ext_no");
               });
  ASSERT_TRUE(outcome.ok()) << outcome.error.toStdString();
  EXPECT_EQ(agents, (QStringList{"AG01=2001", "AG02=2002"}));

  bool isNull = false;
  qint64 asInteger = -1;
  QString asText = QStringLiteral("x");
  RunQuery(connection, DbStatement{"SELECT NULL AS n", "n"}, {}, [&](const DbRow& row) {
    isNull = row.isNull("n");
    asInteger = row.integer("n");
    asText = row.text("n");
  });
  EXPECT_TRUE(isNull);
  EXPECT_EQ(asInteger, 0);
  EXPECT_EQ(asText, QString());
}

// SelectNow's mytime column must parse as "yyyy-MM-dd HH:mm:ss" and lie within two minutes of this
// machine's clock.
TEST_F(DbQueryTest, ServerTimeReadsAsDateAndTimeText) {
  QString mytime;
  ASSERT_TRUE(RunQuery(connection, sql::SelectNow, {}, [&](const DbRow& row) {
                mytime = row.text("mytime");
              }).ok());
  const QDateTime parsed = QDateTime::fromString(mytime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ASSERT_TRUE(parsed.isValid()) << mytime.toStdString();
  EXPECT_LT(qAbs(parsed.secsTo(QDateTime::currentDateTime())), 120);
}

// The statement declares group_color, a column the procedure does not return. The query fails
// before any row reaches the callback, the error names the column, and only the query message is
// shown, not the connect message.
TEST_F(DbQueryTest, MissingColumnFailsTheQueryWithItsMessage) {
  int handled = 0;
  const DbOutcome outcome = RunQuery(
      connection, prompts,
      DbMessages(QStringLiteral("connect"), QStringLiteral("사용자 검색  ERROR......")),
      DbStatement{sql::Orvanta_List_AgentGroup_result.text, "group_id, group_name, group_color"},
      {{QStringLiteral("varComp_id"), QStringLiteral("DEMO01")}}, [&](const DbRow&) { ++handled; });
  EXPECT_EQ(outcome.status, DbStatus::QueryFailed);
  EXPECT_TRUE(outcome.error.contains(QStringLiteral("group_color"))) << outcome.error.toStdString();
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("사용자 검색  ERROR......")});

  // The connection stays usable after the abandoned procedure results.
  EXPECT_TRUE(RunQuery(connection, sql::SelectNow).ok());
}

// The second row reads "b", a column the statement never declared, and that read fails the whole
// query. rows counts only the first row, which the callback finished before the failure.
TEST_F(DbQueryTest, ReadingAnUnlistedMissingColumnFailsButKeepsEarlierRows) {
  QStringList kept;
  const DbOutcome outcome =
      RunQuery(connection, DbStatement{"SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3", "a"},
               {}, [&](const DbRow& row) {
                 const QString a = row.text("a");
                 if (a == QLatin1String("2")) row.text("b");
                 kept << a;
               });
  EXPECT_EQ(outcome.status, DbStatus::QueryFailed);
  EXPECT_EQ(outcome.rows, 1);
  EXPECT_EQ(kept.first(), QStringLiteral("1"));
}

// With the third DbMessages argument set to true, the single prompt begins with the operation's
// message and also carries the server's error, which names the unknown function.
TEST_F(DbQueryTest, QueryFailureShowsItsMessageWithTheServersError) {
  const DbOutcome outcome = RunQuery(
      connection, prompts, DbMessages({}, QStringLiteral("SELECET_tb_buz_contact_info__1.:"), true),
      DbStatement{"SELECT no_such_function_here() AS x", "x"});
  EXPECT_EQ(outcome.status, DbStatus::QueryFailed);
  ASSERT_EQ(prompts.prompts().size(), 1);
  const QString text = prompts.prompts()[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("SELECET_tb_buz_contact_info__1.:")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("no_such_function_here"))) << text.toStdString();
}

// SelectNow has no ":varComp_id", and binding a name the statement lacks fails the query instead
// of being dropped.
TEST_F(DbQueryTest, ParameterTheStatementDoesNotHaveFailsTheQuery) {
  const DbOutcome outcome =
      RunQuery(connection, sql::SelectNow, {{QStringLiteral("varComp_id"), QStringLiteral("x")}});
  EXPECT_EQ(outcome.status, DbStatus::QueryFailed);
}

// Unset settings give 10 s to connect and 30 s each to read and write; set values such as 4, 7 and
// 9 reach the client handle unchanged. mysql_get_option reads each value back from that handle
// after connecting.
TEST_F(DbQueryTest, EveryConnectionHasConnectReadAndWriteTimeOuts) {
  struct Case {
    const char* what;
    DbSettings settings;
    unsigned int connect, read, write;
  };
  DbSettings own = testDbSettings();
  own.connectTimeoutSeconds = 4;
  own.readTimeoutSeconds = 7;
  own.writeTimeoutSeconds = 9;
  const Case cases[] = {{"defaults", testDbSettings(), 10, 30, 30}, {"settings", own, 4, 7, 9}};
  for (const Case& c : cases) {
    DbConnection db(c.settings);
    ASSERT_TRUE(db.connect()) << c.what << ": " << db.lastError().toStdString();
    unsigned int connect = 0, read = 0, write = 0;
    ASSERT_EQ(mysql_get_option(db.handle(), MYSQL_OPT_CONNECT_TIMEOUT, &connect), 0) << c.what;
    ASSERT_EQ(mysql_get_option(db.handle(), MYSQL_OPT_READ_TIMEOUT, &read), 0) << c.what;
    ASSERT_EQ(mysql_get_option(db.handle(), MYSQL_OPT_WRITE_TIMEOUT, &write), 0) << c.what;
    EXPECT_EQ(connect, c.connect) << c.what;
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_EQ(write, c.write) << c.what;
  }
}

// With a 1 s read timeout and SLEEP(5), the read times out: the query message is shown (not the
// connect message) and the connection is dropped. The next RunQuery reconnects by itself and
// succeeds.
TEST_F(DbQueryTest, AnswerLateBeyondTheReadTimeOutFailsAndTheNextStatementConnectsAfresh) {
  DbSettings settings = testDbSettings();
  settings.readTimeoutSeconds = 1;  // the server answers after 5 s
  connection.setSettings(settings);
  const DbOutcome late =
      RunQuery(connection, prompts, DbMessages(QStringLiteral("connect"), QStringLiteral("query")),
               DbStatement{"SELECT SLEEP(:seconds) AS slept", "slept"},
               {{QStringLiteral("seconds"), qint64{5}}});
  EXPECT_EQ(late.status, DbStatus::QueryFailed);
  EXPECT_FALSE(late.error.isEmpty());
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("query")});
  EXPECT_FALSE(connection.isConnected());

  const DbOutcome next = RunQuery(connection, sql::SelectNow);
  EXPECT_TRUE(next.ok()) << next.error.toStdString();
}

// closedPort gives a loopback port that refuses connections, so the outcome is ConnectFailed and
// only the connect message is shown, never the query message.
TEST(DbConnectionFailure, WrongPortShowsOnlyTheConnectionMessage) {
  DbSettings settings;
  settings.host = QStringLiteral("127.0.0.1");
  settings.port = closedPort();
  DbConnection connection(settings);
  RecordingPrompts prompts;
  const DbOutcome outcome = RunQuery(
      connection, prompts,
      DbMessages(QStringLiteral("DB 연결 ERROR......"), QStringLiteral("query")), sql::SelectNow);
  EXPECT_EQ(outcome.status, DbStatus::ConnectFailed);
  EXPECT_FALSE(outcome.error.isEmpty());
  EXPECT_FALSE(connection.isConnected());
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("DB 연결 ERROR......")});
  // The desktop's messages stay above every window unless the operation says otherwise.
  EXPECT_TRUE(prompts.prompts().front().systemModal);
  // The sixth DbMessages argument, false here, clears systemModal for this one prompt.
  RunQuery(connection, prompts,
           DbMessages(QStringLiteral("again"), {}, false, {}, PromptIcon::None, false),
           sql::SelectNow);
  EXPECT_FALSE(prompts.prompts().back().systemModal);
}

// With once-per-outage notices on, a server that cannot be reached is told once per
// message until a statement succeeds again; other failures are always told.
TEST_F(DbQueryTest, AnUnreachableServerIsToldOncePerMessageUntilItAnswersAgain) {
  // The notice setting is process-wide, so the test switches it back off at its end.
  SetDbOutageNoticeOnce(true);
  DbSettings closed;
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = closedPort();
  DbConnection down(closed);
  const DbMessages poll(QStringLiteral("DB 연결 ERROR......"), QStringLiteral("query"));
  // Three polls with the same messages produce one prompt; a different connect message, "other",
  // is still shown once.
  for (int i = 0; i < 3; ++i) RunQuery(down, prompts, poll, sql::SelectNow);
  RunQuery(down, prompts, DbMessages(QStringLiteral("other")), sql::SelectNow);
  EXPECT_EQ(prompts.texts(), (QStringList{"DB 연결 ERROR......", "other"}));

  // A statement the server refuses is no outage; one it answers ends the outage.
  const DbStatement bad{"SELECT nothing_here()", "x"};
  // Both refused statements show "query", because a statement the server refuses is no outage.
  RunQuery(connection, prompts, poll, bad);
  RunQuery(connection, prompts, poll, bad);
  EXPECT_EQ(prompts.texts().count(QStringLiteral("query")), 2);
  // The success comes from the other connection, yet the next attempt on "down" shows the connect
  // message again, so the end of an outage is not tracked per connection.
  ASSERT_TRUE(RunQuery(connection, sql::SelectNow).ok());
  RunQuery(down, prompts, poll, sql::SelectNow);
  EXPECT_EQ(prompts.texts().count(QStringLiteral("DB 연결 ERROR......")), 2);
  SetDbOutageNoticeOnce(false);
}

}  // namespace
