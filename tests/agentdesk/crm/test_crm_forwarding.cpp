// Call records, location results and the location push over real sockets: UDP receivers
// on the programs' ports, the simulator ringing the desk, the seeded database for the
// location row and the push's credentials, and an HTTPS peer of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "agentdesk/core/desk_messages.h"
#include "agentdesk/crm/crm_forwarding.h"
#include "agentdesk/crm/crm_frame.h"
#include "common/log_file.h"
#include "db_test_support.h"
#include "desk_fixture.h"
#include "http_test_server.h"
#include "platform/codepage.h"

namespace agentdesk::crm {
namespace {

using agentdesk::testing::SimDesk;

// A program listening on its port of this PC.
class CrmProgramPeer {
 public:
  explicit CrmProgramPeer(quint16 port) {
    EXPECT_TRUE(socket_.bind(QHostAddress(QHostAddress::LocalHost), port)) << port;
  }
  // The next datagram, or empty after about three seconds.
  QByteArray next() {
    if (!socket_.hasPendingDatagrams() && !socket_.waitForReadyRead(3000)) return {};
    QByteArray datagram(static_cast<qsizetype>(socket_.pendingDatagramSize()), '\0');
    socket_.readDatagram(datagram.data(), datagram.size());
    return datagram;
  }
  // Nothing has arrived. Sends are made on the desk's thread, so once the ring is handled
  // every datagram it sent is here; the desk's log line of each send says the same.
  bool quiet() { return !socket_.hasPendingDatagrams(); }
  bool pending() { return socket_.hasPendingDatagrams(); }

 private:
  QUdpSocket socket_;
};

// The daily log in a program home of the test's own.
class DailyLog {
 public:
  DailyLog() {
    QDir(home_.path()).mkpath(QStringLiteral("log"));
    SetProgramHome(home_.path());
  }
  ~DailyLog() { SetProgramHome({}); }
  QString text() const {
    FlushLog();
    QFile file(LogFilePath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
  }

 private:
  QTemporaryDir home_;
};

// The seeded company's database as the desktop reads it.
struct SeededLocations {
  RecordingPrompts prompts;
  TdmMySql_PM62 dm{prompts};
  DataModuleLocations locations{dm};
  SeededLocations() {
    AgentSession session;
    const DbSettings db = testDbSettings();
    session.DBHost = db.host;
    session.DBPort = db.port;
    session.CompanyID = QStringLiteral("DEMO01");
    session.AgentID = QStringLiteral("AG01");
    dm.DatabaseOpen(session);
  }
};

QByteArray blanks(int n) { return QByteArray(n, ' '); }

// The desk's one service, forwarding to the programs of `cidServer`.
void ServeWith(TMyCollection& services, const QString& cidServer) {
  TMyCollectionItem service = services.item(0);
  service.CIDServer = cidServer;
  services.clear();
  services.add(service);
}

class CrmForwardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.d.session.PersonCallServer = true;
    t.d.desk->setCrmEvents(&forwarding);
  }
  void ringAndAnswer() {
    ASSERT_TRUE(t.d.loginAndWait());
    t.console("ring 0270001000 010-1234-5678");
    ASSERT_TRUE(t.d.until([&] { return t.d.desk->agentState() == state::kRinging; }));
    t.d.desk->bAnswerClick();
    ASSERT_TRUE(t.d.until([&] { return t.d.desk->agentState() == 4; }));
  }

  DailyLog dailyLog;
  SimDesk t;
  CrmForwarding forwarding{{&t.d.deskLog, &t.d.prompts, nullptr}};
};

TEST_F(CrmForwardingTest, ARingSendsOneRecordToEveryProgramOfTheService) {
  ServeWith(t.d.services, QStringLiteral("mana,ext7"));
  CrmProgramPeer mana(25376), icon(25377), mocha(25379);
  ASSERT_TRUE(t.d.loginAndWait());
  t.console("ring 0270001000 010-1234-5678");
  ASSERT_TRUE(t.d.until([&] { return t.d.desk->isRinging(); }));

  const QByteArray expected = "#2601" + blanks(24) + "00" + "01012345678" + blanks(4) +
                              "0270001000" + blanks(5) + "15881000" + blanks(7) + "$";
  EXPECT_EQ(mana.next(), expected);
  EXPECT_EQ(mocha.next(), expected);
  EXPECT_TRUE(icon.quiet());
  EXPECT_TRUE(t.d.logged(QStringLiteral(">>>>[모카소프트]콜서버 전송::")));
  EXPECT_FALSE(t.d.logged(QStringLiteral(">>>>[아이콘]콜서버 전송::"))) << "not of the service";
  EXPECT_TRUE(
      t.d.logged(QStringLiteral(">>>>[콜마너]콜서버 전송::") + QString::fromLatin1(expected)));
  EXPECT_TRUE(t.d.logged(QStringLiteral(">>>>[모카소프트]콜서버 전송::")));
  EXPECT_TRUE(
      dailyLog.text().contains(QStringLiteral("[SUCC]<<<<콜마너>>>>Papup 데이타 전송 성공~~>>(%1)")
                                   .arg(QString::fromLatin1(expected))));
}

// Every program of the table gets its record from a ring, the TMC program ("ext20")
// with the others.
TEST_F(CrmForwardingTest, TheTmcProgramGetsTheRingsRecord) {
  ServeWith(t.d.services, QStringLiteral("ext20"));
  CrmProgramPeer tmc(25390);
  ASSERT_TRUE(t.d.loginAndWait());
  t.console("ring 0270001000 010-1234-5678");
  ASSERT_TRUE(t.d.until([&] { return t.d.desk->isRinging(); }));
  const QByteArray expected = "#2601" + blanks(24) + "00" + "01012345678" + blanks(4) +
                              "0270001000" + blanks(5) + "15881000" + blanks(7) + "$";
  EXPECT_EQ(tmc.next(), expected);
  EXPECT_TRUE(t.d.logged(QStringLiteral(">>>>[TMC]콜서버 전송::") + QString::fromLatin1(expected)));
  EXPECT_TRUE(
      dailyLog.text().contains(QStringLiteral("[SUCC]<<<<TMC>>>>TMC 데이타 전송 성공~~>>(%1)")
                                   .arg(QString::fromLatin1(expected))));
}

// A record the socket refuses (here: larger than a datagram can be) is reported in the
// program's box, opened from the event loop after the ring handling, never inside it.
TEST(CrmForwardingFailure, TheRefusedSendsBoxOpensAfterTheHandler) {
  testing::Desk d(1);  // never connects
  CurrentCall call;
  call.ANI = QString(70000, QLatin1Char('1'));
  call.CIDServer = QStringLiteral("mana");
  CrmForwarding forwarding({&d.deskLog, &d.prompts, nullptr});
  forwarding.forwardRing(call);
  EXPECT_TRUE(d.prompts.prompts().isEmpty()) << "no box inside the event handler";
  QCoreApplication::processEvents();
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  EXPECT_EQ(d.prompts.prompts()[0].title, QStringLiteral("콜서버 오류"));
  EXPECT_TRUE(d.prompts.prompts()[0].text.startsWith(
      QStringLiteral("[콜마너]콜서버에 정보 전달시 오류 발생!!!!!")));
  EXPECT_FALSE(d.logged(QStringLiteral(">>>>[콜마너]콜서버 전송::")));

  // The popup's resend is the agent's own button: told at once, and reported as not sent.
  EXPECT_FALSE(forwarding.forwardPopupRecord(QByteArray(70000, '#')));
  EXPECT_EQ(d.prompts.prompts().size(), 2);
}

TEST_F(CrmForwardingTest, WithoutThePersonalCallServerNothingIsSent) {
  t.d.session.PersonCallServer = false;
  ServeWith(t.d.services, QStringLiteral("mana"));
  CrmProgramPeer mana(25376);
  ASSERT_TRUE(t.d.loginAndWait());
  t.console("ring 0270001000 01012345678");
  ASSERT_TRUE(t.d.until([&] { return t.d.desk->isRinging(); }));
  EXPECT_TRUE(t.d.logged(QStringLiteral("[EVENT]OnRing 끝..!!!!")));  // the ring was handled
  EXPECT_FALSE(t.d.logged(QStringLiteral(">>>>[콜마너]콜서버 전송::")));
  EXPECT_TRUE(mana.quiet());
}

TEST_F(CrmForwardingTest, LocationAnswersAndAHangUpWhileWaitingReachTheProgram) {
  CrmProgramPeer mana(25376);
  ringAndAnswer();
  const QByteArray ok = "#8112" + blanks(24) + "01" + blanks(45) + "$";
  HandleDeskMessage(*t.d.desk, nullptr, WindowMessage::LocationRequest, {});
  EXPECT_TRUE(t.d.desk->isLocationPending());
  t.console("lbs ok");
  ASSERT_TRUE(t.d.until([&] { return !t.d.desk->isLocationPending(); }));
  EXPECT_EQ(mana.next(), ok);
  EXPECT_TRUE(t.d.logged(QStringLiteral(">>>>[콜마너] LBS 전송::") + QString::fromLatin1(ok)));

  // Asked again, and the call ends before the answer: "02".
  HandleDeskMessage(*t.d.desk, nullptr, WindowMessage::LocationRequest, {});
  t.console("hangup 2001");
  ASSERT_TRUE(t.d.until([&] { return !t.d.desk->isLocationPending(); }));
  EXPECT_EQ(mana.next(), "#8112" + blanks(24) + "02" + blanks(45) + "$");
  EXPECT_TRUE(
      dailyLog.text().contains(QStringLiteral("[SUCC]<<<<콜마너>>>>LBS 데이타 전송 성공~~>>(")));
}

TEST(CrmLocationRecord, Ext10GetsTheLocationOfTheCallWhenThereIsOne) {
  REQUIRE_TEST_DB();
  SeededLocations db;
  DeskLog deskLog;
  RecordingPrompts prompts;
  CurrentCall call;
  call.ANI = QStringLiteral("01012345678");
  call.DNIS = QStringLiteral("0270001000");
  call.ServiceNo = QStringLiteral("15881000");
  call.CIDServer = QStringLiteral("ext10");
  const CrmProgram& program = *ProgramByKey(QStringLiteral("ext10"));

  call.CallID = QStringLiteral("1001");  // the seeded call with a location row
  QString text;
  ASSERT_TRUE(db.locations.locationText(call.CallID, &text));
  const QByteArray extended = CrmForwarding::recordFor(program, call, text);
  ASSERT_EQ(extended.size(), 304);
  EXPECT_EQ(extended.mid(76, 227),
            QByteArray::fromStdString(platform::cp949_from_utf8(text.toStdString())));
  EXPECT_EQ(extended.left(76),
            CallRecord(kCallRecordCode, call.ANI, call.DNIS, call.ServiceNo).left(76));

  call.CallID = QStringLiteral("1002");  // no location row
  ASSERT_FALSE(db.locations.locationText(call.CallID, &text));
  EXPECT_EQ(CrmForwarding::recordFor(program, call, text).size(), 77);
  EXPECT_TRUE(db.prompts.texts().isEmpty());
}

// The "ext10" record waits for the ring's lookup of the location row (on the lookup
// worker) and goes when it is back: plain for a call without a row.
TEST_F(CrmForwardingTest, Ext10GetsItsRecordWhenTheRingsLookupIsBack) {
  REQUIRE_TEST_DB();
  const DbSettings db = testDbSettings();
  t.d.session.DBHost = db.host;
  t.d.session.DBPort = db.port;
  t.d.session.CompanyID = QStringLiteral("DEMO01");
  RingLookupWorker worker;
  t.d.desk->setRingLookups(&worker, nullptr);
  ServeWith(t.d.services, QStringLiteral("ext10,mana"));
  CrmProgramPeer nowon(25386), mana(25376);
  ASSERT_TRUE(t.d.loginAndWait());
  t.console("ring 0270001000 010-1234-5678");
  ASSERT_TRUE(t.d.until([&] { return nowon.pending(); }));
  EXPECT_EQ(nowon.next().size(), 77);
  EXPECT_EQ(mana.next().size(), 77);
  EXPECT_TRUE(t.d.logged(QStringLiteral(">>>>[나우온플러스]콜서버 전송::")));
}

// The location push against an HTTPS peer at the seeded service address (127.0.0.1:49443).
class LocationPushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_DB();
    if (!MakeTestCertificate(certs.path())) GTEST_SKIP() << "openssl cannot make a certificate";
  }
  std::unique_ptr<HttpTestServer> peer() {
    return std::make_unique<HttpTestServer>(
        "127.0.0.1",
        [](const ServedRequest&) {
          return ServedReply{201, "{\"ok\":true}", false};
        },
        (certs.path() + "/cert.pem").toStdString(), (certs.path() + "/key.pem").toStdString(),
        49443);
  }
  PushOptions trusted() const {
    PushOptions o;
    o.caFile = certs.path() + "/cert.pem";
    return o;
  }

  DailyLog dailyLog;
  QTemporaryDir certs;
  SeededLocations db;
};

TEST_F(LocationPushTest, TheCallsLocationIsPostedWithTheKey) {
  auto server = peer();
  PushLocation(db.locations, QStringLiteral("1001"), QStringLiteral("01012345678"), trusted());
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].head.substr(0, requests[0].head.find("\r\n")),
            "POST /customers/01012345678/location HTTP/1.1");
  EXPECT_EQ(requests[0].header("auth"), "demo01-7f3a9c2e");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(platform::cp949_width(requests[0].body), 227u);
  EXPECT_NE(requests[0].body.find("서울특별시"), std::string::npos);

  const QString log = dailyLog.text();
  EXPECT_TRUE(log.contains(QStringLiteral(" -- CallMart -- ")));
  EXPECT_TRUE(
      log.contains(QStringLiteral("https://127.0.0.1:49443/customers/01012345678/location")));
  EXPECT_TRUE(log.contains(QStringLiteral("CallMart Result : {\"ok\":true}")));
  EXPECT_TRUE(log.contains(QStringLiteral("CallMart Response : HTTP/1.1 201")));
  EXPECT_FALSE(log.contains(QStringLiteral("demo01-7f3a9c2e"))) << "the key is never logged";
}

TEST_F(LocationPushTest, AnUntrustedCertificateIsRefusedAndLogged) {
  auto server = peer();
  PushLocation(db.locations, QStringLiteral("1001"), QStringLiteral("01012345678"), PushOptions{});
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(dailyLog.text().contains(QStringLiteral("CallMart Error : ")));
  EXPECT_FALSE(dailyLog.text().contains(QStringLiteral("CallMart Result")));
}

TEST_F(LocationPushTest, NoLocationRowNoRequest) {
  auto server = peer();
  LocationPushes pushes(db.locations);
  pushes.start(QStringLiteral("1002"), QStringLiteral("01012345678"), trusted());
  pushes.waitAll();
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(dailyLog.text().contains(
      QStringLiteral("CallMart Query Result : 0 -- [] -- 전송하지 않음!!!!")));
}

TEST(LocationPushUrl, TheAniIsEncodedAndTheHostMustBeBare) {
  EXPECT_EQ(PushUrl(QStringLiteral("cm.example.com"), QStringLiteral("01012345678")),
            "https://cm.example.com/customers/01012345678/location");
  EXPECT_EQ(PushUrl(QStringLiteral("cm.example.com:8443"), QStringLiteral("010 12/34?x")),
            "https://cm.example.com:8443/customers/010%2012%2F34%3Fx/location");
  for (const char* bad : {"", "evil.com/x?", "user@host", "host:port", "a b"}) {
    EXPECT_EQ(PushUrl(QString::fromUtf8(bad), QStringLiteral("1")), QByteArray()) << bad;
  }
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
