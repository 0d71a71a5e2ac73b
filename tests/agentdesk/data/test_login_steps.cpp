// The login's steps against the real database of the pm62db fixture, at a company of
// this test process (login_test_company.h), with a registry store and a log folder of
// each test's own. The machine's clock is never set: the tests give the steps a setter
// that records the time it is handed.
#include "agentdesk/data/config_ini.h"
#include "agentdesk/data/login_steps.h"
#include "common/config_keys.h"
#include "common/log_file.h"

#include "login_test_company.h"
#include "registry_fixture.h"

#include <QFile>

#include <vector>

namespace {

using namespace agentdesk;
using platform::ClockSetResult;

// The texts the agent reads.
const QString kAccountWrong = QStringLiteral(
    "계정정보가 정확하지 않습니다!!!!!\r\n\r\n아이디, 비밀번호, 내선번호 를 확인해 주시고,       \r\n\r\n다시 로그인 해주세요!!                            \r\n\r\n\r\n\r\n");
// kSystemInfoConnect and kTelServerConnect differ only in a marker near the end, so a test can
// tell which step showed the message.
const QString kServerWrong = QStringLiteral(
    "\"서버 IP 주소\"가 정확하지 않습니다.!!!\r\n\r\n\"서버 IP 주소\"를 확인해주시고,            \r\n\r\n다시 로그인 해주십시요!!!!!               ");
const QString kNoService = QStringLiteral(
    "전화 받을수 있는 권한이 하나도 없네요?????\r\n\r\n귀사 관리자분한테 \"관리자프로그램\"에서 호분배권한을 주세요..\r\n\r\n\"관리자프로그램\" -> \"설정\" -> \"호분배설정\" -> \"호분배 권한 설정\" 에서 설정됩니다\r\n\r\n");
const QString kSystemInfoConnect =
    QStringLiteral("DB 연결할수 없습니다.\r\n\r\n관리자에게 문의하시기 바랍니다!!!!!\r\n");
const QString kTelServerConnect =
    QStringLiteral("DB 연결할수 없습니다.\r\n\r\n관리자에게 문의하시기 바랍니다. ttt!!!!!\r\n");

// Shown holds one prompt's title and text. The defaulted == lets whole sequences be compared, and
// operator<< below makes gtest print mismatches readably.
struct Shown {
  QString title;
  QString text;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << '[' << shown.title.toStdString() << "] " << shown.text.toStdString();
}

class LoginStepsTest : public RegistryFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first; it provides the private registry store and the directory
    // dir.
    RegistryFixture::SetUp();
    std::filesystem::create_directory(dir / "log");
    // Log lines of the steps go to dir/log, which logLines reads back.
    SetProgramHome(QString::fromStdString(dir.path().string()));
    // The clock is never really set. Each request is recorded, and the answer is whatever
    // clockAnswer holds, which tests change to drive the three outcomes.
    steps.setClockSetter([this](std::chrono::system_clock::time_point when) {
      clockSetTo.push_back(when);
      return clockAnswer;
    });
    // Port 0 is used when no test database is configured; tests that need one are guarded by
    // REQUIRE_TEST_DB.
    session.DBPort = testDbConfigured() ? testDbSettings().port : 0;
  }

  // Every prompt as title and text; each one must carry the warning icon and stay
  // above every window.
  std::vector<Shown> shown() const {
    std::vector<Shown> out;
    for (const Prompt& p : prompts.prompts()) {
      // Checking icon and modality here means every test that calls shown() also verifies them for
      // each prompt.
      EXPECT_EQ(p.icon, PromptIcon::Warning) << p.text.toStdString();
      EXPECT_TRUE(p.systemModal) << p.text.toStdString();
      out.push_back({p.title, p.text});
    }
    return out;
  }

  // Today's log lines without their tags.
  QStringList logLines() const {
    FlushLog();
    // The file is chosen by today's system date because the steps log through the system clock.
    QFile file(LogFilePath(QDate::currentDate()));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      lines << line.mid(QStringLiteral("[L00][00:00:00.000] ").size());
    return lines;
  }

  // Every form uses extension 2001 and the test database host; callers override fields as needed.
  LoginForm formFor(const QString& id, const QString& password) const {
    LoginForm form;
    form.id = id;
    form.password = password;
    form.phone = QStringLiteral("2001");
    form.serverIp = testDbSettings().host;
    return form;
  }

  AgentSession session;
  TMyCollection services;
  CrmCompanyTable crm;
  AgentDirectory directory;
  RecordingPrompts prompts;
  // Members are initialised in declaration order, so the objects steps refers to already exist
  // when it is built.
  LoginSteps steps{session, services, crm, directory, prompts};
  std::vector<std::chrono::system_clock::time_point> clockSetTo;
  // Set is the default answer; ClockIsSetFromTheServerAndOnlyAFailureIsShown changes it.
  ClockSetResult clockAnswer = ClockSetResult::Set;
};

class CompanyLoginTest : public LoginStepsTest {
 protected:
  void SetUp() override {
    // Checked before the base setup, so no fixture work runs without the database.
    REQUIRE_TEST_DB();
    LoginStepsTest::SetUp();
    // The company's rows are created and its ID is put in the session, so every step queries that
    // company.
    company.create();
    session.CompanyID = company.id;
  }

  LoginTestCompany company;
};

TEST_F(CompanyLoginTest, GoodLoginLoadsTheSessionAndSavesTheLoginData) {
  LoginForm form = formFor(QStringLiteral("LA1"), QStringLiteral("pw-1"));
  form.soundCheck = true;
  form.soundFile = QStringLiteral("/sounds/벨소리.wav");
  QStringList calls;
  LoginHooks hooks;
  // busy, the sound stop and the fold-out each append to calls, so the expected list below fixes
  // their order and shows that fold-out never ran.
  hooks.busy = [&](bool on) { calls << (on ? QStringLiteral("busy") : QStringLiteral("idle")); };
  hooks.stopTestSound = [&] {
    calls << QStringLiteral("stop sound, extension %1").arg(company.extensionOf("LA1"));
  };
  hooks.foldOutSettings = [&] { calls << QStringLiteral("fold out"); };

  // Taken before the login so it can be compared with the time handed to the clock setter.
  const QDateTime before = QDateTime::currentDateTime();
  ASSERT_EQ(steps.bOKClick(form, hooks), LoginResult::Ok);
  EXPECT_EQ(shown(), std::vector<Shown>{});
  // The test sound stops before the extension is recorded.
  EXPECT_EQ(calls, (QStringList{"busy", "idle", "stop sound, extension 2001"}));

  // Saved for the next login.
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QStringLiteral("LA1"));
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_EXT), QStringLiteral("2001"));
  EXPECT_EQ(ReadText(reg::CTI_SERVER_IP_ADDRESS), testDbSettings().host);
  EXPECT_EQ(ReadText(reg::DB_SERVER_IP_ADDRESS), testDbSettings().host);
  EXPECT_EQ(ReadText(reg::QUEUE_ALARM_RING_YN), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::QUEUE_ALARM_RING_FILE), QStringLiteral("/sounds/벨소리.wav"));

  // The typed values and the agent's options.
  EXPECT_EQ(session.AgentID, QStringLiteral("LA1"));
  EXPECT_EQ(session.AgentPassword, QStringLiteral("pw-1"));
  EXPECT_EQ(session.ExtensionNo, QStringLiteral("2001"));
  EXPECT_EQ(session.CTIServerIP, testDbSettings().host);
  EXPECT_EQ(session.DBHost, testDbSettings().host);
  EXPECT_TRUE(session.QueueAlarm);
  EXPECT_EQ(session.QueueAlarmFile, QStringLiteral("/sounds/벨소리.wav"));
  EXPECT_EQ(session.GroupID, QStringLiteral("G1"));
  EXPECT_TRUE(session.AutoAnswer);
  EXPECT_EQ(session.AutoAnswerSeconds, 1);  // 0 in the database
  EXPECT_TRUE(session.CallerIDPrefixUse);
  EXPECT_EQ(session.CallerIDPrefix, QStringLiteral("031"));
  EXPECT_TRUE(session.NumberMarking);
  EXPECT_TRUE(session.AutoWait);
  EXPECT_EQ(session.AutoWaitSeconds, 5);  // 3 in the database
  EXPECT_EQ(session.AgentLevel, 6);
  EXPECT_TRUE(session.RecListen);
  EXPECT_FALSE(session.RecListenAnMsg);
  EXPECT_FALSE(session.RejectUse);

  // Inbound services of the agent's two queues, highest service number first, numbers
  // as digits.
  ASSERT_EQ(services.count(), 3);
  // The highest service number comes first: 16443000 is ahead of 15881000, which is the last item,
  // main.
  EXPECT_EQ(services.item(0).ServiceNo, QStringLiteral("16443000"));
  EXPECT_EQ(services.item(0).Dns, QStringLiteral("5002"));
  EXPECT_EQ(services.item(0).Guidance, QStringLiteral("사과 먼저"));
  EXPECT_EQ(services.item(1).ServiceName, QStringLiteral("주문접수"));
  const TMyCollectionItem& main = services.item(2);
  EXPECT_EQ(main.Dns, QStringLiteral("5001"));
  EXPECT_EQ(main.ServiceNo, QStringLiteral("15881000"));
  EXPECT_EQ(main.DnisNo, QStringLiteral("0270001000"));
  EXPECT_EQ(main.DnisNo_Four, QStringLiteral("1000"));
  EXPECT_EQ(main.ServiceName, QStringLiteral("대표상담"));
  EXPECT_EQ(main.CIDServer, QStringLiteral("mana,ext7"));
  EXPECT_EQ(main.DBRoutingYN, QStringLiteral("Y"));
  EXPECT_EQ(main.CellColors, 8454143);
  EXPECT_EQ(main.Apple_Link, QStringLiteral("01"));
  // The service whose DnisNo_Four is "2000" sits at index 1, between the two others.
  EXPECT_EQ(services.IndexOfDnisNo_Four(QStringLiteral("2000")), 1);

  // System information, CRM call servers and the agent directory.
  EXPECT_EQ(session.UseVMS, 2);
  EXPECT_EQ(session.LTapiUse, 1);
  EXPECT_EQ(session.LTapiPrefix, QStringLiteral("9"));
  EXPECT_EQ(session.C2DAllowed, 1);
  ASSERT_EQ(crm.count(), 2);
  EXPECT_EQ(crm.entry(0).Code, QStringLiteral("MANA"));
  EXPECT_EQ(crm.entry(1).Code, QStringLiteral("NOWN"));
  EXPECT_EQ(crm.entry(1).Name, QStringLiteral("나우온플러스"));
  EXPECT_EQ(crm.entry(1).Flag, 1);
  EXPECT_EQ(crm.entry(1).Status, QStringLiteral("미연결"));
  ASSERT_EQ(directory.count(), 3);  // live agents of live groups, by group name then agent name
  // The directory is indexed from 1 here: count() is 3 and the entries are [1] to [3].
  EXPECT_EQ(directory[1].AgentID, QStringLiteral("ADM"));
  EXPECT_EQ(directory[1].GroupName, QStringLiteral("관리자"));
  EXPECT_EQ(directory[2].AgentID, QStringLiteral("LA1"));
  EXPECT_EQ(directory[2].AgentName, QStringLiteral("김상담"));
  EXPECT_EQ(directory[3].AgentID, QStringLiteral("LA2"));
  EXPECT_EQ(directory[3].GroupID, QStringLiteral("G1"));
  EXPECT_EQ(directory[3].AgentType, QStringLiteral("2"));

  // The clock was handed the database server's time (the same machine's).
  ASSERT_EQ(clockSetTo.size(), 1u);
  // The recorded time_point is turned into milliseconds since the epoch, so it can be compared as
  // a QDateTime.
  const QDateTime set = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(clockSetTo[0].time_since_epoch())
          .count());
  // The server runs on the same machine, so its time must be within 5 seconds of the moment before
  // the login.
  EXPECT_LE(qAbs(set.secsTo(before)), 5) << set.toString(Qt::ISODate).toStdString();

  EXPECT_FALSE(steps.isConnected());
  // These are the log lines of a full good login, in the order they were written.
  EXPECT_EQ(logLines(), (QStringList{"시작.....CTILogin", "시작.....", "시작 open .....",
                                     "Group_List Count: 3", "끝....."}));
}

TEST_F(CompanyLoginTest, ExtensionAndServerAddressAreCleanedForWhatIsSaved) {
  LoginForm form = formFor(QStringLiteral("LA1"), QStringLiteral("pw-1"));
  // The extension "12-34 " is saved as "1234", both in the registry and in the company's agent
  // row.
  form.phone = QStringLiteral("12-34 ");
  form.serverIp = QStringLiteral("  ") + testDbSettings().host + QStringLiteral(" ");
  QString checkedAt;
  LoginHooks hooks;
  hooks.busy = [&](bool on) {
    // The host is captured when busy(true) is called, which is when the agent check is about to
    // run.
    if (on) checkedAt = steps.connectionSettings().host;
  };

  ASSERT_EQ(steps.bOKClick(form, hooks), LoginResult::Ok) << testing::PrintToString(shown());
  EXPECT_EQ(checkedAt, form.serverIp);  // the agent check's connection holds the address as typed
  EXPECT_EQ(steps.connectionSettings().port, testDbSettings().port);
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_EXT), QStringLiteral("1234"));
  EXPECT_EQ(session.ExtensionNo, QStringLiteral("1234"));
  EXPECT_EQ(company.extensionOf("LA1"), QStringLiteral("1234"));
  EXPECT_EQ(ReadText(reg::CTI_SERVER_IP_ADDRESS), testDbSettings().host);
  EXPECT_EQ(ReadText(reg::DB_SERVER_IP_ADDRESS), testDbSettings().host);
  EXPECT_EQ(session.CTIServerIP, testDbSettings().host);
  EXPECT_EQ(session.DBHost, testDbSettings().host);
  // soundCheck is left false in the form, so the saved flag is "N".
  EXPECT_EQ(ReadText(reg::QUEUE_ALARM_RING_YN), QStringLiteral("N"));
}

TEST_F(CompanyLoginTest, FailedAttemptsSaveNothingAndAFourthGoodOneLogsIn) {
  struct Attempt {
    const char* id;
    const char* password;
  };
  const Attempt failed[] = {
      {"LA1", "wrong"},    // wrong password
      {"LA1", ""},         // empty password: the database says no
      {"la1", "pw-1"},     // the ID is exact, letter case included
      {"NOBODY", "pw-1"},  // unknown agent
      {"LA9", "pw-9"},     // deleted agent
  };
  for (const Attempt& attempt : failed) {
    // Prompts are cleared before each attempt, so shown() sees only that attempt's message.
    prompts.clear();
    EXPECT_EQ(steps.bOKClick(
                  formFor(QString::fromLatin1(attempt.id), QString::fromLatin1(attempt.password))),
              LoginResult::Rejected)
        << attempt.id << '/' << attempt.password;
    EXPECT_EQ(shown(), (std::vector<Shown>{{QStringLiteral("입력 오류"), kAccountWrong}}))
        << attempt.id;
  }
  // Five rejections leave no login ID, no session agent and no services. The stored extension is
  // unchanged and the clock is never set.
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QString());
  EXPECT_EQ(session.AgentID, QString());
  EXPECT_EQ(services.count(), 0);
  EXPECT_EQ(company.extensionOf("LA1"), QStringLiteral("2001"));
  EXPECT_TRUE(clockSetTo.empty());

  prompts.clear();
  // The same steps object still logs in, so failed attempts leave nothing that blocks a later good
  // one.
  EXPECT_EQ(steps.bOKClick(formFor(QStringLiteral("LA1"), QStringLiteral("pw-1"))),
            LoginResult::Ok);
  EXPECT_EQ(shown(), std::vector<Shown>{});
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QStringLiteral("LA1"));
  EXPECT_EQ(services.count(), 3);
}

TEST_F(CompanyLoginTest, AgentWithoutInboundServiceLogsInAfterThePermissionMessage) {
  services.add(TMyCollectionItem{});  // left over from nothing: the login starts the list afresh
  EXPECT_EQ(steps.bOKClick(formFor(QStringLiteral("LA2"), QStringLiteral("pw-2"))),
            LoginResult::Ok);
  // The permission message is shown but the login still returns Ok and the ID is saved.
  EXPECT_EQ(shown(), (std::vector<Shown>{{QStringLiteral("관리자 오류"), kNoService}}));
  EXPECT_EQ(services.count(), 0);
  // LA2 ends with RejectUse on and level 1.
  EXPECT_TRUE(session.RejectUse);
  EXPECT_EQ(session.AgentLevel, 1);
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QStringLiteral("LA2"));
  EXPECT_TRUE(logLines().contains(QStringLiteral("Group_List Count: 0")));
}

TEST_F(CompanyLoginTest, StepsAfterTheCheckReadTheirRowsOnTheirOwn) {
  // The steps are called directly after only the address is set; no agent check is run before
  // them.
  steps.setServerAddress(testDbSettings().host);
  // The return value is the number of rows read: one system row, two call servers and three
  // directory agents.
  EXPECT_EQ(steps.SELECT_System_Info(), 1);
  EXPECT_TRUE(steps.isConnected());  // left open for the next step
  EXPECT_EQ(steps.SELECT_Tel_Server(), 2);
  EXPECT_EQ(steps.SELECT_AgentList(), 3);
  EXPECT_FALSE(steps.isConnected());
  session.AgentID = QStringLiteral("LA2");
  EXPECT_EQ(steps.UPDATE_Agent_Info(QStringLiteral("7777")), 1);
  // The update returns the count of changed rows and writes the new extension.
  EXPECT_EQ(company.extensionOf("LA2"), QStringLiteral("7777"));
  EXPECT_FALSE(steps.isConnected());

  // A company without system information: no row, and the dial-request values are
  // reset before the query.
  session.CompanyID = QStringLiteral("NO_SUCH_COMPANY");
  session.LTapiUse = 1;
  session.LTapiPrefix = QStringLiteral("9");
  session.UseVMS = 4;
  EXPECT_EQ(steps.SELECT_System_Info(), 0);
  EXPECT_EQ(session.LTapiUse, 0);
  EXPECT_EQ(session.LTapiPrefix, QString());
  // LTapiUse and LTapiPrefix are cleared before the query, while UseVMS keeps 4 because no row
  // replaced it.
  EXPECT_EQ(session.UseVMS, 4);
  EXPECT_EQ(steps.SELECT_Tel_Server(), 0);
  EXPECT_EQ(shown(), std::vector<Shown>{});
}

TEST_F(LoginStepsTest, WithTheDatabaseDownTheCheckFailsWithTheServerMessage) {
  REQUIRE_TEST_DB();
  // A closed port makes every connection attempt fail.
  session.DBPort = closedPort();
  LoginForm form = formFor(QStringLiteral("AG01"), QStringLiteral("1111"));
  EXPECT_EQ(steps.bOKClick(form), LoginResult::Failed);
  EXPECT_EQ(shown(), (std::vector<Shown>{{QStringLiteral("로그인 장애"), kServerWrong}}));
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QString());
  EXPECT_TRUE(clockSetTo.empty());
  // Only the start and end lines are logged when the connection fails.
  EXPECT_EQ(logLines(), (QStringList{"시작.....CTILogin", "끝....."}));

  steps.setServerAddress(form.serverIp);
  // Called alone, CTILogin reports the failed connection as -9.
  EXPECT_EQ(steps.CTILogin(form.id, form.password), -9);
}

TEST_F(LoginStepsTest, EveryLaterStepReportsAMissingDatabaseInItsOwnWords) {
  REQUIRE_TEST_DB();
  session.DBPort = closedPort();
  steps.setServerAddress(testDbSettings().host);
  session.AgentID = QStringLiteral("AG01");

  // Each step reports a failed connection its own way: 255, -1, 0 and -1. SetLocalSytemTime
  // returns nothing and only shows a prompt.
  EXPECT_EQ(steps.SELECT_System_Info(), 255);
  EXPECT_EQ(steps.SELECT_Tel_Server(), -1);
  steps.SetLocalSytemTime();
  EXPECT_EQ(steps.SELECT_AgentList(), 0);
  EXPECT_EQ(steps.UPDATE_Agent_Info(QStringLiteral("2001")), -1);
  EXPECT_EQ(shown(),
            (std::vector<Shown>{
                {QStringLiteral("DB 오류"), kSystemInfoConnect},
                {QStringLiteral("DB 오류"), kTelServerConnect},
                {QString(), QStringLiteral("DB 연결 ERROR......SetLocalSytemTime")},
                {QString(), QStringLiteral("DB 연결 ERROR......")},
                {QStringLiteral("DB 오류"), QStringLiteral("사용자 검색  ERROR......!!!!! system")},
            }));
  EXPECT_TRUE(clockSetTo.empty());
}

// Every procedure takes the company ID as VARCHAR(20); a longer one makes the server
// refuse the call, which is how the tests reach the query errors.
TEST_F(LoginStepsTest, QueryErrorsShowTheStepsMessages) {
  REQUIRE_TEST_DB();
  // Thirty characters is more than VARCHAR(20) allows, so each procedure call is refused.
  session.CompanyID = QString(30, QLatin1Char('X'));
  session.AgentID = QStringLiteral("AG01");
  steps.setServerAddress(testDbSettings().host);

  // A query error gives -1 here, while a connection failure gave -9.
  EXPECT_EQ(steps.CTILogin(QStringLiteral("AG01"), QStringLiteral("1111")), -1);
  EXPECT_EQ(steps.SELECT_System_Info(), 255);
  EXPECT_EQ(steps.SELECT_Tel_Server(), -1);
  EXPECT_EQ(steps.SELECT_AgentList(), 0);
  // A query error gives 0 here, while a connection failure gave -1 from UPDATE_Agent_Info.
  EXPECT_EQ(steps.UPDATE_Agent_Info(QStringLiteral("2001")), 0);
  EXPECT_EQ(
      shown(),
      (std::vector<Shown>{
          {QStringLiteral("로그인 장애"), QStringLiteral("사용자 검색  ERROR......")},
          {QStringLiteral("DB 오류"), QStringLiteral("사용자 검색  ERROR......")},
          {QStringLiteral("DB 오류"), QStringLiteral("사용자 검색  ERROR.ttt.....")},
          {QString(), QStringLiteral("SELECT_Tb_buz_contact_info  ERROR......")},
          {QStringLiteral("DB 오류"), QStringLiteral("사용자 검색  ERROR......!!!!!!!!! system 1")},
      }));
}

TEST_F(LoginStepsTest, ClockIsSetFromTheServerAndOnlyAFailureIsShown) {
  REQUIRE_TEST_DB();
  struct Case {
    ClockSetResult answer;
    bool shown;
  };
  // Set and NotPermitted show nothing; only Failed shows a prompt. Each case must record exactly
  // one request and leave the connection closed.
  for (const Case c : {Case{ClockSetResult::Set, false}, Case{ClockSetResult::NotPermitted, false},
                       Case{ClockSetResult::Failed, true}}) {
    prompts.clear();
    clockSetTo.clear();
    clockAnswer = c.answer;
    steps.setServerAddress(testDbSettings().host);
    steps.SetLocalSytemTime();
    EXPECT_EQ(clockSetTo.size(), 1u);
    EXPECT_FALSE(steps.isConnected());
    const QStringList texts = prompts.texts();
    // The answer is cast to int so the failing case can be printed.
    ASSERT_EQ(texts.size(), c.shown ? 1 : 0) << static_cast<int>(c.answer);
    if (c.shown) {
      EXPECT_TRUE(texts[0].startsWith(QStringLiteral("#### SetLocalSytemTime\r\n")))
          << texts[0].toStdString();
    }
  }
}

TEST(DatabaseTime, OnlyTheServersFixedFormIsRead) {
  struct Case {
    const char* text;
    QDateTime expected;  // invalid: not read
  };
  // Only "yyyy-MM-dd hh:mm:ss" is read, with an optional fraction that is cut to milliseconds.
  // ".5" gives 500 and ".123456" gives 123.
  const Case cases[] = {
      {"2024-05-03 09:15:02", QDateTime(QDate(2024, 5, 3), QTime(9, 15, 2))},
      {"2024-12-05 23:59:59",
       QDateTime(QDate(2024, 12, 5), QTime(23, 59, 59))},  // not the 12th of May
      {"2024-05-13 00:00:00", QDateTime(QDate(2024, 5, 13), QTime(0, 0))},
      {"2024-02-29 12:00:00.5", QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 500))},
      {"2024-02-29 12:00:00.123456", QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 123))},
      {"2023-02-29 12:00:00", {}},  // no such day
      {"2024-13-01 12:00:00", {}},
      {"2024-05-03 24:00:00", {}},
      {"05/03/2024 09:15:02", {}},  // a locale's form
      {"03.05.2024 09:15:02", {}},
      {"2024-05-03T09:15:02", {}},
      {"2024-5-3 9:15:02", {}},
      {"2024-05-03", {}},
      {" 2024-05-03 09:15:02", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const std::optional<QDateTime> parsed = ParseDatabaseTime(QString::fromLatin1(c.text));
    // An invalid expected value marks a text that must be rejected.
    if (!c.expected.isValid()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
    // Server times are taken as local time, not UTC.
    EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << c.text;
  }
}

TEST_F(LoginStepsTest, MissingFieldsAreAskedForBeforeAnythingElse) {
  struct Case {
    const char* id;
    const char* phone;
    const char* server;
    LoginResult result;
    const char* message;
    bool foldsOut;
  };
  // ID is checked first, then the extension, then the server address. Only a missing server
  // address folds out the settings.
  const Case cases[] = {
      {"", "2001", "10.0.0.1", LoginResult::MissingId, "ID를 입력해 주세요!!!!!", false},
      {"", "", "", LoginResult::MissingId, "ID를 입력해 주세요!!!!!", false},
      {"AG01", "", "10.0.0.1", LoginResult::MissingPhone, "내선번호를 입력해 주세요!!!!!", false},
      {"AG01", "", "", LoginResult::MissingPhone, "내선번호를 입력해 주세요!!!!!", false},
      {"AG01", "2001", "", LoginResult::MissingServer, "서버 IP 주소를 입력해 주세요!!!!!\r\n\r\n",
       true},
  };
  for (const Case& c : cases) {
    prompts.clear();
    LoginForm form;
    form.id = QString::fromUtf8(c.id);
    form.phone = QString::fromUtf8(c.phone);
    form.serverIp = QString::fromUtf8(c.server);
    bool foldedOut = false;
    bool checked = false;
    LoginHooks hooks;
    hooks.foldOutSettings = [&] { foldedOut = true; };
    hooks.busy = [&](bool) { checked = true; };
    EXPECT_EQ(steps.bOKClick(form, hooks), c.result) << c.id << '/' << c.phone << '/' << c.server;
    EXPECT_EQ(shown(),
              (std::vector<Shown>{{QStringLiteral("입력 오류"), QString::fromUtf8(c.message)}}));
    EXPECT_EQ(foldedOut, c.foldsOut);
    // busy is never called, so no database check starts for an incomplete form.
    EXPECT_FALSE(checked);
  }
  // Nothing is logged for an incomplete form.
  EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(LoginStepsTest, DatabasePortComesFromTheRegistryWith53308ForUnusableValues) {
  struct Case {
    const char* stored;  // nullptr: missing
    int port;
  };
  // A missing value, 0, non-digits, an empty value or anything above 65535 gives 53308.
  // Surrounding spaces are ignored, so " 3306 " gives 3306.
  for (const Case c : {Case{nullptr, 53308}, Case{"0", 53308}, Case{"abc", 53308}, Case{"", 53308},
                       Case{"70000", 53308}, Case{"31818", 31818}, Case{" 3306 ", 3306}}) {
    // The value stays in the registry between iterations; the missing case runs first, before
    // anything is written.
    if (c.stored != nullptr) WriteText(reg::DB_SERVER_SERVICE_PORT, QString::fromLatin1(c.stored));
    // The port is read into the session, and setServerAddress then builds the connection settings
    // from it.
    ReadSessionSettings(session);
    steps.setServerAddress(QStringLiteral("10.1.2.3"));
    EXPECT_EQ(steps.connectionSettings().port, c.port) << (c.stored ? c.stored : "(missing)");
    EXPECT_EQ(steps.connectionSettings().host, QStringLiteral("10.1.2.3"));
  }
}

TEST_F(LoginStepsTest, ConnectionUsesTheDesktopsAccountAndTheGivenSettings) {
  // The database account is fixed before any setting is given.
  EXPECT_EQ(steps.connectionSettings().user, QStringLiteral("pm62_adm"));
  DbSettings settings;
  settings.password = QStringLiteral("from the setting");
  settings.connectTimeoutSeconds = 3;
  settings.host = QStringLiteral("ignored");
  settings.port = 1;
  // Only the password and timeout are taken from these settings; the host and port are ignored.
  steps.setDbSettings(settings);
  session.DBPort = 40000;
  steps.setServerAddress(QStringLiteral(" host "));
  EXPECT_EQ(steps.connectionSettings().password, QStringLiteral("from the setting"));
  EXPECT_EQ(steps.connectionSettings().connectTimeoutSeconds, 3);
  EXPECT_EQ(steps.connectionSettings().database, QStringLiteral("pm62"));
  // The host comes from setServerAddress unchanged, spaces included, and the port from
  // session.DBPort.
  EXPECT_EQ(steps.connectionSettings().host, QStringLiteral(" host "));
  EXPECT_EQ(steps.connectionSettings().port, 40000);
}

TEST_F(LoginStepsTest, FieldsAreFilledFromConfigIniThenFromTheLastLogin) {
  StartFile start;
  start.ID_FLAG = QStringLiteral("1");
  start.SMS_ID = QStringLiteral("FROM_INI");
  start.PWD_FLAG = QStringLiteral("1");
  start.SMS_PWD = QStringLiteral("secret");
  LoginForm form;
  // The ID and password are filled only because both flags are "1".
  ApplyStartFile(start, form);
  EXPECT_EQ(form.id, QStringLiteral("FROM_INI"));
  EXPECT_EQ(form.password, QStringLiteral("secret"));

  WriteText(reg::LAST_LOGIN_ID, QStringLiteral("AG02"));
  WriteText(reg::LAST_LOGIN_EXT, QStringLiteral("2002"));
  WriteText(reg::CTI_SERVER_IP_ADDRESS, QStringLiteral("10.0.0.7"));
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  WriteText(reg::QUEUE_ALARM_RING_FILE, QStringLiteral("/a.mp3"));
  ReadSessionSettings(session);
  // ApplySavedLogin replaces the ID with the saved one but keeps the password. It also fills the
  // extension, server address and sound fields from the session.
  ApplySavedLogin(session, form);
  EXPECT_EQ(form.id, QStringLiteral("AG02"));  // the saved login ID wins over Config.ini
  EXPECT_EQ(form.password, QStringLiteral("secret"));
  EXPECT_EQ(form.phone, QStringLiteral("2002"));
  EXPECT_EQ(form.serverIp, QStringLiteral("10.0.0.7"));
  EXPECT_TRUE(form.soundCheck);
  EXPECT_EQ(form.soundFile, QStringLiteral("/a.mp3"));

  // Flags other than "1" leave the fields alone.
  LoginForm untouched;
  start.ID_FLAG = QStringLiteral("Y");
  start.PWD_FLAG = QStringLiteral("0");
  ApplyStartFile(start, untouched);
  EXPECT_EQ(untouched.id, QString());
  EXPECT_EQ(untouched.password, QString());
}

}  // namespace
