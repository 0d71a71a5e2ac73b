// Every operation of the data module against the seeded database of the pm62db fixture
// (company DEMO01, logged in as AG01).
//
// The tests run in parallel with each other and with the procedure tests of tests/db
// (ctest -j), which list DEMO01's rows exactly. So the operations that write do it for a
// company of their own (OwnCompanyTest), whose rows no other test lists.
#include "agentdesk/data/dm_mysql.h"

#include "platform/codepage.h"

#include "db_test_support.h"

#include <functional>
#include <thread>

namespace {

using namespace agentdesk;

// Builds a login at the seeded company DEMO01 as agent AG01, taking only the host and port from
// the given settings. The module connects with its own account, not the manager's.
AgentSession sessionFor(const DbSettings& db) {
  AgentSession session;
  session.DBHost = db.host;
  session.DBPort = db.port;
  session.CompanyID = QStringLiteral("DEMO01");
  session.AgentID = QStringLiteral("AG01");
  return session;
}

// Spaces that pad the fixed-width fields of the location record.
QString blanks(int n) { return QString(n, QLatin1Char(' ')); }

class DataModuleTest : public ::testing::Test {
 protected:
  // DB_Init runs after DatabaseOpen, so every test starts with the module opened and initialised
  // for DEMO01.
  void SetUp() override {
    REQUIRE_TEST_DB();
    dm.DatabaseOpen(sessionFor(testDbSettings()));
    dm.DB_Init();
  }

  RecordingPrompts prompts;
  TdmMySql_PM62 dm{prompts};
};

TEST_F(DataModuleTest, ServiceListStartsWithTheDefaultLine) {
  ServiceDropDown list;
  list.items = {{QStringLiteral("old"), QStringLiteral("old")}};
  // The list is replaced, not added to: the "old" entry is gone. Six items remain: a first default
  // line with an empty service number, then the company's services.
  EXPECT_EQ(dm.SELECET_tb_buz_contact_info(list), 1);
  ASSERT_EQ(list.items.size(), 6);
  EXPECT_EQ(list.items[0].serviceNo, QString());
  EXPECT_EQ(list.items[0].name, QStringLiteral("기본 발신번호"));
  EXPECT_EQ(list.items[1].serviceNo, QStringLiteral("15881000"));
  EXPECT_EQ(list.items[1].name, QStringLiteral("대표상담"));
  EXPECT_EQ(list.items[5].name, QStringLiteral("대표상담(야간)"));  // ordered by queue
  EXPECT_TRUE(prompts.texts().isEmpty());
}

// The appended agents sit at indices 1 to 4, so the directory already holds one entry of its own
// at index 0. Only agents found in the group get a DBExtension: AG99 is unknown, and AG03 is
// outside G100 until the empty group filter lists every group.
TEST_F(DataModuleTest, AgentListFillsTheDatabaseExtensionsOfKnownAgents) {
  AgentDirectory directory;
  for (const char* id : {"AG02", "AG99", "AG01", "AG03"}) {
    TAgent_List2 agent;
    agent.AgentID = QString::fromUtf8(id);
    directory.append(agent);
  }
  EXPECT_EQ(dm.SELECT_cti_agent_list(QStringLiteral("G100"), directory), 1);
  EXPECT_EQ(directory[1].DBExtension, QStringLiteral("2002"));
  EXPECT_EQ(directory[2].DBExtension, QString());
  EXPECT_EQ(directory[3].DBExtension, QStringLiteral("2001"));
  EXPECT_EQ(directory[4].DBExtension, QString());  // AG03 is not in G100

  EXPECT_EQ(dm.SELECT_cti_agent_list(QString(), directory), 1);
  EXPECT_EQ(directory[4].DBExtension, QStringLiteral("2003"));
}

// Entry 0 is the "all" entry with an empty id. The administrators group and deleted groups are
// left out, which leaves G100 and G200.
TEST_F(DataModuleTest, GroupFilterLeavesOutAdministratorsAndDeletedGroups) {
  FilterList groups;
  EXPECT_EQ(dm.SELECT_cti_group_list_ComboBox(groups), 1);
  ASSERT_EQ(groups.entries.size(), 3);
  EXPECT_EQ(groups.entries[0].name, QStringLiteral("(전체)"));
  EXPECT_EQ(groups.entries[0].id, QString());
  EXPECT_EQ(groups.entries[1].name, QStringLiteral("상담1팀"));
  EXPECT_EQ(groups.entries[1].id, QStringLiteral("G100"));
  EXPECT_EQ(groups.entries[2].id, QStringLiteral("G200"));
}

// For a company with no groups the call returns 0, and the list is reset to the single "all"
// entry, so the stale entry is gone.
TEST_F(DataModuleTest, WithoutGroupsTheFilterHoldsOnlyAll) {
  AgentSession other = sessionFor(testDbSettings());
  other.CompanyID = QStringLiteral("NO_SUCH_COMPANY");
  dm.DatabaseOpen(other);
  FilterList groups;
  groups.entries = {{QStringLiteral("stale"), QStringLiteral("x")}};
  EXPECT_EQ(dm.SELECT_cti_group_list_ComboBox(groups), 0);
  ASSERT_EQ(groups.entries.size(), 1);
  EXPECT_EQ(groups.entries[0].name, QStringLiteral("(전체)"));
}

TEST_F(DataModuleTest, AgentFilterOfAGroup) {
  FilterList agents;
  // Agents follow the "all" entry as "id=name". AG07 comes before AG04, so the order follows the
  // names, not the ids.
  EXPECT_EQ(dm.SELECT_cti_agent_list_ComboBox(QStringLiteral("G200"), agents), 1);
  QStringList ids;
  for (const auto& e : agents.entries) ids << e.id + QLatin1Char('=') + e.name;
  EXPECT_EQ(ids, (QStringList{"=(전체)", "AG03=박지훈", "AG07=신입상담", "AG04=최유나"}));
}

// The data module logged in at a company of this test process alone; its rows are
// removed before and after each test.
class OwnCompanyTest : public DataModuleTest {
 protected:
  // GTEST_SKIP in DataModuleTest::SetUp only returns from that function, so the IsSkipped check
  // keeps this SetUp away from a database that is not configured. The module is then reopened
  // under the process's own company, and any rows already under that id are cleared.
  void SetUp() override {
    DataModuleTest::SetUp();
    if (IsSkipped()) return;
    AgentSession session = sessionFor(testDbSettings());
    session.CompanyID = company;
    dm.DatabaseOpen(session);
    removeRows();
  }
  // TearDown also runs for skipped tests, so it checks for a configured database itself before
  // deleting.
  void TearDown() override {
    if (testDbConfigured()) removeRows();
  }
  void removeRows() {
    for (const char* table :
         {"cti_call_log", "cti_black_list", "tb_buz_customer_info", "tbl_dream_join"}) {
      const QByteArray sql = QByteArray("DELETE FROM ") + table + " WHERE comp_id = :comp";
      testQuery(sql.constData(), "", {{QStringLiteral("comp"), company}});
    }
  }

  // Made from the process id, so test processes running in parallel each get a company of their
  // own.
  const QString company = QStringLiteral("DM%1").arg(::getpid());
};

TEST_F(OwnCompanyTest, CustomerRoutingIsInsertedThenUpdated) {
  const QString customer = QStringLiteral("01077770000");
  // Both calls expect 0. The second call, for the same queue and customer, updates the one row:
  // branch code 14 and user AG02 replace 11 and AG01, the customer's name is their number, and
  // d_yn stays "N".
  EXPECT_EQ(dm.SELECT_INSERT_UPDATE_tb_buz_customer_info(
                QStringLiteral("5001"), customer, QStringLiteral("3"), 11, QStringLiteral("AG01")),
            0);
  EXPECT_EQ(dm.SELECT_INSERT_UPDATE_tb_buz_customer_info(
                QStringLiteral("5001"), customer, QStringLiteral("3"), 14, QStringLiteral("AG02")),
            0);
  const auto rows = testQuery(
      "SELECT customer_name, customer_type, cti_branch_code, u_user, d_yn FROM tb_buz_customer_info "
      "WHERE comp_id = :comp AND cti_q_exten = '5001' AND customer_id = :id",
      "customer_name, customer_type, cti_branch_code, u_user, d_yn",
      {{QStringLiteral("comp"), company}, {QStringLiteral("id"), customer}});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0], (QStringList{customer, "3", "14", "AG02", "N"}));
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(DataModuleTest, LocationRecordOfTheNewestRow) {
  // The seeded row's date is read first, so the expected record needs no fixed date; it must be 14
  // characters.
  const QString date =
      testQuery("SELECT m_date FROM tbl_dream_join WHERE d_idx = 2", "m_date").value(0).value(0);
  ASSERT_EQ(date.size(), 14);
  QString record = QStringLiteral("stale");
  EXPECT_EQ(dm.SELECT_Dream_Join(QStringLiteral("1001"), record), 1);
  const QString address = QStringLiteral("서울특별시 강남구 강남대로 396");  // 30 bytes in CP949
  // Fields are right-aligned in widths counted in CP949 bytes: caller 13, dialled number 13,
  // latitude 16, longitude 16, address 128 (98 blanks before its 30 bytes), date 32, state 1 and
  // the last field 8. The total is 58 + 128 + 32 + 1 + 8 = 227.
  EXPECT_EQ(record, blanks(2) + "01012345678" + blanks(3) + "0270001000" + blanks(9) + "37.4979" +
                        blanks(8) + "127.0276" + blanks(98) + address + blanks(18) + date + "1" +
                        blanks(4) + "2300");
  EXPECT_EQ(platform::cp949_width(record.toStdString()), 227u);

  // A call with no location row returns 0 and clears the record.
  EXPECT_EQ(dm.SELECT_Dream_Join(QStringLiteral("1002"), record), 0);
  EXPECT_EQ(record, QString());
}

// Location rows the test adds for its own company.
class LocationRowTest : public OwnCompanyTest {
 protected:
  // m_addr is stored as Base64 of the address's CP949 bytes, and the record shows it decoded.
  void addRow(qint64 callNo, const QString& ani, const QString& address) {
    const QByteArray base64 =
        QByteArray::fromStdString(platform::cp949_from_utf8(address.toStdString())).toBase64();
    testQuery(
        "INSERT INTO tbl_dream_join (comp_id, call_no, flag, m_ani, m_dnis, m_lat, m_lon, m_addr, "
        "m_date, m_stats, m_bal, company) VALUES (:comp, :call, 1, :ani, '0270001000', '37.5', "
        "'127.0', :addr, '20140307091502', '1', '10', 1)",
        "",
        {{QStringLiteral("comp"), company},
         {QStringLiteral("call"), callNo},
         {QStringLiteral("ani"), ani},
         {QStringLiteral("addr"), QString::fromLatin1(base64)}});
  }
};

TEST_F(LocationRowTest, CallNumberThatIsNotANumberAsksForCallZero) {
  addRow(0, QStringLiteral("0000"), QStringLiteral("주소"));
  QString record;
  // "12ab" is not a number, so the lookup is for call 0 and finds the row added with call_no 0.
  // Its caller "0000" fills the 13-wide field after 9 blanks.
  EXPECT_EQ(dm.SELECT_Dream_Join(QStringLiteral("12ab"), record), 1);
  EXPECT_TRUE(record.startsWith(blanks(9) + QStringLiteral("0000"))) << record.toStdString();
}

TEST_F(LocationRowTest, LongAddressLengthensTheRecordAfterTheFixedFields) {
  // 140 bytes is more than the 128-byte address field, so the address is written whole with no
  // padding. Every later field moves 12 bytes to the right, which gives 227 + 12 = 239.
  const QString address = QString(70, QChar(0xAC00));  // 140 bytes in CP949
  addRow(990001, QStringLiteral("01011112222"), address);
  QString record;
  EXPECT_EQ(dm.SELECT_Dream_Join(QStringLiteral("990001"), record), 1);
  EXPECT_EQ(record.left(58), blanks(2) + "01011112222" + blanks(3) + "0270001000" + blanks(12) +
                                 "37.5" + blanks(11) + "127.0");
  EXPECT_EQ(record.mid(58, 70), address);
  EXPECT_EQ(record.mid(128), blanks(18) + "20140307091502" + "1" + blanks(6) + "10");
  EXPECT_EQ(platform::cp949_width(record.toStdString()), 239u);
}

TEST_F(DataModuleTest, ServiceNumberCount) {
  // Counts are limited to the module's company, so 15770000, which belongs to another company,
  // counts 0.
  EXPECT_EQ(dm.SELECT_Tb_buz_contact_info_Count(QStringLiteral("15881000")), 2);
  EXPECT_EQ(dm.SELECT_Tb_buz_contact_info_Count(QStringLiteral("16443000")), 1);
  EXPECT_EQ(dm.SELECT_Tb_buz_contact_info_Count(QStringLiteral("15770000")),
            0);  // another company's
}

TEST_F(OwnCompanyTest, MemoOfACallIsSavedInKorean) {
  // Call 1020 exists at DEMO01 and TEST02 too.
  testQuery(
      "INSERT INTO cti_call_log (comp_id, call_no, service_in_time, caller_id) "
      "VALUES (:comp, 1020, '2014-03-07 09:15:02', '01020203030')",
      "", {{QStringLiteral("comp"), company}});
  const QString memo = QStringLiteral("메모 시험: 고객 요청으로 재통화 (똠, 뷁)");
  // The update touches only the module's company, so TEST02's row with the same call_no keeps its
  // memo. It returns 1 for the updated row and 0 when no call matches.
  EXPECT_EQ(dm.UPDATE_CTI_Call_Log_Memo(QStringLiteral("1020"), memo), 1);
  const auto rows =
      testQuery("SELECT con_memo FROM cti_call_log WHERE comp_id = :comp AND call_no = 1020",
                "con_memo", {{QStringLiteral("comp"), company}});
  EXPECT_EQ(rows.value(0).value(0), memo);
  EXPECT_EQ(
      testQuery("SELECT con_memo FROM cti_call_log WHERE comp_id = 'TEST02' AND call_no = 1020",
                "con_memo")
          .value(0)
          .value(0),
      QStringLiteral("다른 회사 메모"));
  EXPECT_EQ(dm.UPDATE_CTI_Call_Log_Memo(QStringLiteral("999999"), memo), 0);
  EXPECT_TRUE(prompts.texts().isEmpty());
}

// The memo's save as the popup and the history windows do it: a save that leaves the
// record as it was still counts (the record was found), a call without a record is told
// apart from a failure, and a text the connection's code page cannot hold is not written.
TEST_F(OwnCompanyTest, MemoSavesCountTheFoundRecordAndRefuseWhatCp949Lacks) {
  testQuery(
      "INSERT INTO cti_call_log (comp_id, call_no, service_in_time, caller_id) "
      "VALUES (:comp, 1030, '2014-03-07 09:15:02', '01020203030')",
      "", {{QStringLiteral("comp"), company}});
  const auto stored = [&] {
    return testQuery("SELECT con_memo FROM cti_call_log WHERE comp_id = :comp AND call_no = 1030",
                     "con_memo", {{QStringLiteral("comp"), company}})
        .value(0)
        .value(0);
  };
  const struct {
    const char* name;
    QString memo;
    MemoSaved outcome;
    QString unstorable;
    QString storedAfter;
  } cases[] = {
      {"empty on an empty record", QString(), MemoSaved::Saved, {}, QString()},
      {"a text",
       QStringLiteral("재통화 요청"),
       MemoSaved::Saved,
       {},
       QStringLiteral("재통화 요청")},
      {"the same text again",
       QStringLiteral("재통화 요청"),
       MemoSaved::Saved,
       {},
       QStringLiteral("재통화 요청")},
      {"emptied", QString(), MemoSaved::Saved, {}, QString()},
      {"emptied again", QString(), MemoSaved::Saved, {}, QString()},
      {"an emoji", QStringLiteral("확인 😀 완료"), MemoSaved::NotStorable, QStringLiteral("😀"),
       QString()},
      {"a dash and checks", QStringLiteral("처리 — ✔ 고객 ✔ 확인?"), MemoSaved::NotStorable,
       QStringLiteral("—✔"), QString()},
  };
  // The cases run in order on the same record, so each starts from the state the previous one
  // left. Saving the same text again changes nothing, yet still counts as Saved. A memo CP949
  // cannot hold is not written at all, and unstorable lists each missing character once, with no
  // separator ("✔" appears twice but is listed once). The message is empty exactly when the save
  // succeeded.
  for (const auto& c : cases) {
    const MemoSave save = dm.SaveCallMemo(QStringLiteral("1030"), c.memo);
    EXPECT_EQ(save.outcome, c.outcome) << c.name;
    EXPECT_EQ(save.unstorable, c.unstorable) << c.name;
    EXPECT_EQ(stored(), c.storedAfter) << c.name;
    EXPECT_EQ(MemoSaveMessage(save, QStringLiteral("1030")).isEmpty(),
              c.outcome == MemoSaved::Saved)
        << c.name;
  }
  // The message lists the missing characters separated by a space, so "a😀b—" gives "😀 —".
  const MemoSave lossy = dm.SaveCallMemo(QStringLiteral("1030"), QStringLiteral("a😀b—"));
  EXPECT_TRUE(MemoSaveMessage(lossy, QStringLiteral("1030")).contains(QStringLiteral("😀 —")));

  // No record for the call (yet): its own case and its own message.
  const MemoSave none = dm.SaveCallMemo(QStringLiteral("1031"), QStringLiteral("메모"));
  // The older UPDATE also reports 0 for call 1031, and neither path shows a prompt.
  EXPECT_EQ(none.outcome, MemoSaved::NoCallRecord);
  EXPECT_EQ(dm.UPDATE_CTI_Call_Log_Memo(QStringLiteral("1031"), QStringLiteral("메모")), 0);
  EXPECT_TRUE(prompts.texts().isEmpty());

  // A database that cannot be reached: a failure, told otherwise than the missing record.
  TdmMySql_PM62 down(prompts);
  DbSettings closed;
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = closedPort();
  down.DatabaseOpen(sessionFor(closed));
  // Only this module's database is unreachable, so the save is Failed, its message differs from
  // the missing-record one, and the connect message is shown exactly once.
  const MemoSave failed = down.SaveCallMemo(QStringLiteral("1030"), QStringLiteral("메모"));
  EXPECT_EQ(failed.outcome, MemoSaved::Failed);
  EXPECT_NE(MemoSaveMessage(failed, QStringLiteral("1030")),
            MemoSaveMessage(none, QStringLiteral("1030")));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("DB 연결 ERROR......")});
}

TEST_F(DataModuleTest, CallMartCredentialsAreKeptInMemory) {
  // The credentials start empty in memory, and SELECT_CallMart_Auth fills them from DEMO01's
  // stored row.
  EXPECT_EQ(dm.callMartAuth().authKey, QString());
  EXPECT_EQ(dm.SELECT_CallMart_Auth(), 1);
  EXPECT_EQ(dm.callMartAuth().authKey, QStringLiteral("demo01-7f3a9c2e"));
  EXPECT_EQ(dm.callMartAuth().surl, QStringLiteral("127.0.0.1:49443"));
}

TEST_F(OwnCompanyTest, BlockListTakesTheDigitsOfBothNumbers) {
  // Every non-digit is stripped from both numbers, and agent_id comes from the session's agent,
  // AG01.
  EXPECT_EQ(dm.INSERT_BlackList(QStringLiteral("02-123-4567"), QStringLiteral("1588-1000")), 1);
  const auto rows =
      testQuery("SELECT ani_num, dnis_num, agent_id FROM cti_black_list WHERE comp_id = :comp",
                "ani_num, dnis_num, agent_id", {{QStringLiteral("comp"), company}});
  EXPECT_EQ(rows, (QVector<QStringList>{{"021234567", "15881000", "AG01"}}));
}

// Would write, were the values not refused.
TEST_F(OwnCompanyTest, QueryFailuresShowTheirMessageOrNone) {
  // Texts longer than the procedures' parameters are refused by the server.
  EXPECT_EQ(dm.SELECT_INSERT_UPDATE_tb_buz_customer_info(
                QStringLiteral("5001"), QStringLiteral("0101"), QStringLiteral("toolong"), 1,
                QStringLiteral("AG01")),
            0);
  // The 40-digit service number is refused; the call returns 0 and shows its message.
  EXPECT_EQ(dm.SELECT_Tb_buz_contact_info_Count(QString(40, QLatin1Char('1'))), 0);
  EXPECT_EQ(dm.UPDATE_CTI_Call_Log_Memo(QStringLiteral("1020"), QString(2001, QLatin1Char('m'))),
            -1);
  EXPECT_EQ(dm.INSERT_BlackList(QString(40, QLatin1Char('1')), QStringLiteral("15881000")), 0);
  // Only two prompts are expected: the memo update, which returns -1, and the block-list insert
  // both fail without one.
  EXPECT_EQ(prompts.texts(), (QStringList{"SELECT_INSERT_UPDATE_tb_buz_customer_info  ERROR....1..",
                                          "SELECT_Tb_buz_contact_info  ERROR......"}));
}

// Every operation runs against an unreachable server, and each case checks its return value and
// the exact prompt text. Some add their own name to the connect message; the customer routing call
// shows only its own message and returns -1, as the memo update does; the rest return 0.
TEST(DataModuleConnection, EveryOperationShowsItsConnectionMessage) {
  RecordingPrompts prompts;
  TdmMySql_PM62 dm(prompts);
  DbSettings closed;
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = closedPort();
  dm.DatabaseOpen(sessionFor(closed));

  ServiceDropDown services;
  AgentDirectory directory;
  FilterList filter;
  QString record = QStringLiteral("stale");
  const struct {
    const char* name;
    std::function<int()> run;
    int result;
    const char* message;
  } cases[] = {
      {"SELECET_tb_buz_contact_info", [&] { return dm.SELECET_tb_buz_contact_info(services); }, 0,
       "DB 연결 ERROR......SELECET_tb_buz_contact_info__1"},
      {"SELECT_cti_agent_list", [&] { return dm.SELECT_cti_agent_list(QString(), directory); }, 0,
       "DB 연결 ERROR......"},
      {"SELECT_cti_group_list_ComboBox", [&] { return dm.SELECT_cti_group_list_ComboBox(filter); },
       0, "DB 연결 ERROR......"},
      {"SELECT_cti_agent_list_ComboBox",
       [&] { return dm.SELECT_cti_agent_list_ComboBox(QString(), filter); }, 0,
       "DB 연결 ERROR......"},
      {"SELECT_INSERT_UPDATE_tb_buz_customer_info",
       [&] {
         return dm.SELECT_INSERT_UPDATE_tb_buz_customer_info(
             QStringLiteral("5001"), QStringLiteral("010"), QStringLiteral("3"), 1,
             QStringLiteral("AG01"));
       },
       -1, "SELECT_INSERT_UPDATE_tb_buz_customer_info ERROR......"},
      {"SELECT_Dream_Join", [&] { return dm.SELECT_Dream_Join(QStringLiteral("1001"), record); }, 0,
       "DB 연결 ERROR......SELECT_Dream_Join"},
      {"SELECT_Tb_buz_contact_info_Count",
       [&] { return dm.SELECT_Tb_buz_contact_info_Count(QStringLiteral("1")); }, 0,
       "DB 연결 ERROR......"},
      {"UPDATE_CTI_Call_Log_Memo",
       [&] { return dm.UPDATE_CTI_Call_Log_Memo(QStringLiteral("1"), QString()); }, -1,
       "DB 연결 ERROR......"},
      {"SELECT_CallMart_Auth", [&] { return dm.SELECT_CallMart_Auth(); }, 0, "DB 연결 ERROR......"},
      {"INSERT_BlackList",
       [&] { return dm.INSERT_BlackList(QStringLiteral("1"), QStringLiteral("2")); }, 0,
       "DB 연결 ERROR......"},
  };
  for (const auto& c : cases) {
    // Prompts are cleared before each case, so each case expects exactly one prompt.
    prompts.clear();
    EXPECT_EQ(c.run(), c.result) << c.name;
    EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
  }
  EXPECT_TRUE(services.items.isEmpty());  // a failed connection leaves the lists as they were
  EXPECT_TRUE(filter.entries.isEmpty());
  // Even with no connection, SELECT_Dream_Join cleared the "stale" record.
  EXPECT_EQ(record, QString());
}

// One module is shared by two threads: the second looks up a location and the credentials 15 times
// while this thread counts a service number 15 times. Every lookup must find call 1005, every
// count must be 2 (15 × 2 = 30), and no prompt may appear, so no call failed while the two ran at
// once.
TEST_F(DataModuleTest, LocationThreadAndUserInterfaceThreadRunAtOnce) {
  int locationFound = 0;
  std::thread locationPush([&] {
    for (int i = 0; i < 15; ++i) {
      QString record;
      locationFound += dm.SELECT_Dream_Join(QStringLiteral("1005"), record);
      dm.SELECT_CallMart_Auth();
    }
  });
  int counted = 0;
  for (int i = 0; i < 15; ++i)
    counted += dm.SELECT_Tb_buz_contact_info_Count(QStringLiteral("15881000"));
  locationPush.join();
  EXPECT_EQ(locationFound, 15);
  EXPECT_EQ(counted, 30);
  EXPECT_EQ(dm.callMartAuth().authKey, QStringLiteral("demo01-7f3a9c2e"));
  EXPECT_TRUE(prompts.texts().isEmpty());
}

}  // namespace
