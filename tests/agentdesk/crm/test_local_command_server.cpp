// The local command server against a real desk logged in to the simulator, with real
// TCP clients on loopback: the replies byte for byte, what each request does to the
// agent (and what it must not do), bad frames, slow and vanishing clients, the slot
// table, the listening address and a stop while a request waits for the UI thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "agentdesk/core/desk_messages.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/crm/local_command_server.h"
#include "agentdesk/data/config_keys.h"
#include "agentdesk/data/log_file.h"
#include "command_client.h"
#include "desk_fixture.h"
#include "registry_fixture.h"

namespace agentdesk::crm {
namespace {

using namespace std::chrono_literals;
using testing::Desk;
using testing::SimDesk;

// What the server signalled (on this thread).
struct Signals {
  QStringList lines;
  QStringList statuses;  // "A001 CONNECT"
};

// The log lines' time.
class FixedClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime(QDate(2024, 5, 6), QTime(9, 8, 7, 6)); }
};

const QString kPrefix = QStringLiteral("[09:08:07.006] ");

class LocalCommandServerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(dir / "home" / "log");
    SetProgramHome(QString::fromStdString((dir / "home").string()));
    SetLogClock(&clock);
    t = std::make_unique<SimDesk>();
    d().session.CompanyID = QStringLiteral("DEMO01");
    sequence = std::make_unique<MakeCallSequence>(*d().desk, d().session, d().deskLog, d().prompts);
    bridge.setHandler([this](WindowMessage m, const MessageArgs& args) {
      HandleDeskMessage(*d().desk, sequence.get(), m, args);
    });
    companies.add({QStringLiteral("A001"), QStringLiteral("테스트"), 0, QStringLiteral("미연결")});
    companies.add({QStringLiteral("B002"), QStringLiteral("둘째"), 0, QStringLiteral("미연결")});
    ASSERT_TRUE(d().loginAndWait());
  }
  void TearDown() override {
    if (server) server->stop();
    server.reset();
    SetLogClock(nullptr);
  }

  void start(LocalCommandTiming timing = {}) {
    server = std::make_unique<LocalCommandServer>(
        companies, bridge, [this] { return d().desk->CurrentAgentState; }, clock, timing);
    QObject::connect(server.get(), &LocalCommandServer::logLine,
                     [this](const QString& line) { got.lines << line; });
    QObject::connect(server.get(), &LocalCommandServer::pingStatus,
                     [this](const QString& code, const QString& status) {
                       got.statuses << code + QLatin1Char(' ') + status;
                     });
    ASSERT_TRUE(server->listen(QStringLiteral("127.0.0.1"), 0));
  }

  Desk& d() { return t->d; }
  std::function<void()> pump() {
    return [this] { d().pump(); };
  }
  // Sends `request` and returns the first `n` bytes that come back.
  QByteArray ask(Client& c, const QByteArray& request, int n = 79) {
    c.send(request);
    return c.read(n, pump());
  }
  // Sends `request`, then a ping: the first bytes back must be the ping's reply, so the
  // request got none.
  void expectNoReply(Client& c, const QByteArray& request) {
    c.send(request);
    const QByteArray ping = Frame("9000");
    EXPECT_EQ(ask(c, ping), Reply(ping, "9000", "00")) << request.constData();
  }
  bool waitFor(const QString& line) {
    return PumpUntil(pump(), [&] { return got.lines.contains(kPrefix + line); });
  }
  bool waitForStatuses(qsizetype count) {
    return PumpUntil(pump(), [&] { return got.statuses.size() >= count; });
  }
  QString dailyLog() {
    QFile file(LogFilePath(clock.now().date()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  bool desksState(int code) {
    return PumpUntil(pump(), [&] {
      return d().desk->CurrentAgentState == code &&
             t->console("agents").find("AG01 ext=2001 in state=" + std::to_string(code)) !=
                 std::string::npos;
    });
  }
  // A call rung to AG01 and answered: the agent talks (state 4).
  void talk() {
    t->console("ring 0270001000 01099998888");
    ASSERT_TRUE(PumpUntil(pump(), [&] { return d().desk->CurrentAgentState == state::kRinging; }));
    d().desk->bAnswerClick();
    ASSERT_TRUE(desksState(4));
  }
  std::string calls() { return t->console("calls"); }

  FixedClock clock;
  std::unique_ptr<SimDesk> t;
  std::unique_ptr<MakeCallSequence> sequence;
  MessageBridge bridge;
  CrmCompanyTable companies;
  Signals got;
  std::unique_ptr<LocalCommandServer> server;
};

TEST_F(LocalCommandServerTest, PingIsAnsweredByteForByteLoggedAndShowsTheCompanyConnected) {
  start();
  Client c(server->port());
  const QByteArray ping = "#9000A001" + blanks(20) + "00" + blanks(45) + "$";
  EXPECT_EQ(ask(c, ping), ping + "\r\n");

  ASSERT_TRUE(waitFor(QStringLiteral("SEND Data: ") + QString::fromLatin1(ping)));
  const QStringList expected = {
      kPrefix + QStringLiteral("CNT(0) 연결 from \"127.0.0.1\""),
      kPrefix + QStringLiteral("READ Data: ") + QString::fromLatin1(ping),
      kPrefix + QStringLiteral("회사이름: 테스트 >> PING ...."),
      kPrefix + QStringLiteral("SEND Data: ") + QString::fromLatin1(ping),
  };
  EXPECT_EQ(got.lines, expected);
  EXPECT_EQ(got.statuses, QStringList{QStringLiteral("A001 CONNECT")});
  EXPECT_EQ(server->clientSlots().slot(0).company, QStringLiteral("A001"));
  EXPECT_EQ(server->clientSlots().slot(0).ip, QStringLiteral("127.0.0.1"));

  // Every line also went to the daily log, time prefix included.
  const QString daily = dailyLog();
  for (const QString& line : expected) EXPECT_TRUE(daily.contains(line)) << line.toStdString();
}

TEST_F(LocalCommandServerTest, StateRequestsChangeTheStateOnlyOutsideACall) {
  start();
  Client c(server->port());
  const struct {
    const char* code;
    int state;
    const char* line;  // "" for none
  } cases[] = {
      {"1020", 15, "회사이름: 테스트 에서 업무처리 요청"},
      {"1030", 11, "회사이름: 테스트 에서 휴식 요청"},
      {"1040", 12, "회사이름: 테스트 에서 식사 요청"},
      {"1050", 13, "회사이름: 테스트 에서 화장실 요청"},
      {"1060", 14, ""},
      {"1010", 3, "회사이름: 테스트 에서 상담대기 요청"},
  };
  for (const auto& k : cases) {
    const QByteArray request = Frame(k.code);
    // The reply comes after the action: the desk has already asked for the state.
    EXPECT_EQ(ask(c, request), Reply(request, k.code, "00")) << k.code;
    EXPECT_TRUE(desksState(k.state)) << k.code;

    const QString sent =
        QStringLiteral("SEND Data: ") + QString::fromLatin1(Reply(request, k.code, "00").left(77));
    ASSERT_TRUE(waitFor(sent)) << k.code;
    const qsizetype read =
        got.lines.lastIndexOf(kPrefix + "READ Data: " + QString::fromLatin1(request));
    ASSERT_GE(read, 0) << k.code;
    EXPECT_EQ(got.lines.value(read + 1), kPrefix + (*k.line ? QString::fromUtf8(k.line) : sent))
        << k.code;
  }

  talk();
  for (const auto& k : cases) {
    const QByteArray request = Frame(k.code);
    EXPECT_EQ(ask(c, request), Reply(request, k.code, "01")) << k.code;
  }
  EXPECT_EQ(d().desk->CurrentAgentState, 4);
  EXPECT_NE(calls().find("ok 1 call"), std::string::npos) << calls();
}

TEST_F(LocalCommandServerTest, WhileWaitingADialIsPlacedAndHangupAndLocationAreRefused) {
  start();
  Client c(server->port());
  const QByteArray lbs = Frame("8110");
  EXPECT_EQ(ask(c, lbs), Reply(lbs, "8111", "01"));
  EXPECT_FALSE(d().desk->LbsPending);
  expectNoReply(c, Frame("1999"));
  EXPECT_EQ(d().desk->CurrentAgentState, state::kWaiting);
  EXPECT_EQ(calls(), "ok 0 calls");

  const QByteArray dial = "#2501A001" + blanks(20) + "00" + "01012345678" + blanks(4) +
                          "0212345678" + blanks(5) + blanks(15) + "$";
  EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "00"));
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 전화걸기 요청")));
  EXPECT_TRUE(PumpUntil(pump(), [&] {
    return calls().find("ani=0212345678 dnis=01012345678") != std::string::npos;
  })) << calls();
  EXPECT_EQ(d().desk->outgoing.DialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(d().desk->cti().OutboundCID, QStringLiteral("0212345678"));
}

TEST_F(LocalCommandServerTest, DuringACallLocationAndHangupAreCarriedOutAndADialIsRefused) {
  start();
  talk();
  Client c(server->port());
  const QByteArray dial = Frame("2501", "A001", "01012345678", "0212345678");
  EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "01"));
  EXPECT_EQ(calls().find("dnis=01012345678"), std::string::npos) << calls();

  const QByteArray lbs = Frame("8110");
  EXPECT_EQ(ask(c, lbs), Reply(lbs, "8111", "00"));
  EXPECT_TRUE(d().desk->LbsPending);
  EXPECT_EQ(t->console("lbs ok"), "ok answered 1 request") << "AgentLbsPlay reached the server";
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 LBS 요청")));

  expectNoReply(c, Frame("1999"));
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 전화 끊기 요청")));
  EXPECT_TRUE(PumpUntil(pump(), [&] { return calls() == "ok 0 calls"; })) << calls();
}

TEST_F(LocalCommandServerTest, AcknowledgementsGetNoReplyAndUnknownCodesGet11) {
  start();
  Client c(server->port());
  const QByteArray ack = Frame("3601", "B002", "01012345678", "0270001000", "15881000");
  expectNoReply(c, ack);
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 둘째 >> 신규콜 응답 ....[") +
                      QString::fromLatin1(ack.mid(29)) + QLatin1Char(']')));

  const QByteArray unknown = Frame("1234");
  EXPECT_EQ(ask(c, unknown), Reply(unknown, "0000", "11"));
  ASSERT_TRUE(waitForStatuses(3));
  EXPECT_EQ(got.statuses,
            (QStringList{QStringLiteral("B002 CONNECT"), QStringLiteral("A001 CONNECT"),
                         QStringLiteral("A001 CONNECT")}));
}

TEST_F(LocalCommandServerTest, BadFramesGetTheirResultAndTheConnectionStays) {
  start();
  Client c(server->port());
  QByteArray noEnd = Frame("9000");
  noEnd[10] = '\x01';  // a control character in the text: logged escaped
  noEnd[76] = 'x';
  QByteArray noStart = Frame("9000");
  noStart[0] = '$';
  const struct {
    QByteArray request;
    const char* result;
  } cases[] = {{noStart, "20"}, {noEnd, "21"}, {Frame("9000", "ZZZZ"), "12"}};
  for (const auto& k : cases) {
    // The reply's end mark is the server's own, whatever the request ended with.
    const QByteArray reply = ask(c, k.request);
    EXPECT_EQ(reply, Reply(k.request, "9000", k.result)) << k.result;
  }
  EXPECT_TRUE(waitFor(QStringLiteral("READ Data: #9000A001 \\x01") + QString(18, ' ') + "00" +
                      QString(45, ' ') + "x"));

  const QByteArray ping = Frame("9000");
  EXPECT_EQ(ask(c, ping), Reply(ping, "9000", "00"));
  ASSERT_TRUE(waitForStatuses(1));
  EXPECT_EQ(got.statuses, QStringList{QStringLiteral("A001 CONNECT")})
      << "the bad frames named no company";
}

TEST_F(LocalCommandServerTest, ASilentClientTimesOutAndItsNextByteCompletesTheFrame) {
  start({300ms, 20ms});
  Client c(server->port());
  const QByteArray ping = Frame("9000");
  c.send(ping.left(76));
  ASSERT_TRUE(waitFor(QStringLiteral(">>>>>>> Read TimeOut!!!")));
  EXPECT_TRUE(got.lines.filter(QStringLiteral("READ Data")).isEmpty());
  EXPECT_FALSE(c.closedByPeer());

  EXPECT_EQ(ask(c, "$"), Reply(ping, "9000", "00"));
  EXPECT_TRUE(waitFor("READ Data: " + QString::fromLatin1(ping)));
}

TEST_F(LocalCommandServerTest, ConnectionsBeyond501WorkWithoutASlotAndSlotsAreFreedOnDisconnect) {
  start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClientSlotCount; ++i) {
    clients.push_back(std::make_unique<Client>(server->port()));
    ASSERT_TRUE(clients.back()->connected()) << i;
  }
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->clientSlots().inUse() == 501; }));
  EXPECT_TRUE(waitFor(QStringLiteral("CNT(500) 연결 from \"127.0.0.1\"")));

  Client extra(server->port());
  ASSERT_TRUE(waitFor(QStringLiteral("CNT(501) 연결 from \"127.0.0.1\"")));
  const QByteArray ping = Frame("9000");
  EXPECT_EQ(ask(extra, ping), Reply(ping, "9000", "00"));
  extra.close();
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->connectionCount() == 501; }));
  EXPECT_EQ(server->clientSlots().inUse(), 501) << "the extra connection held no slot";

  // Which slot a connection gets depends on the order its thread ran: find the one freed.
  clients[7]->close();
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->clientSlots().inUse() == 500; }));
  int freed = -1;
  for (int i = 0; i < kClientSlotCount; ++i) {
    if (!server->clientSlots().slot(i).inUse) freed = i;
  }
  ASSERT_GE(freed, 0);
  EXPECT_EQ(server->clientSlots().slot(freed).ip, QString());
  EXPECT_EQ(server->clientSlots().slot(freed).connection, 0u);
  Client again(server->port());
  EXPECT_TRUE(waitFor(QStringLiteral("CNT(%1) 연결 from \"127.0.0.1\"").arg(freed)));
}

TEST_F(LocalCommandServerTest, AClientThatGoesAwayIsForgottenAndItsCompanyShownDisconnected) {
  start();
  const QByteArray ping = Frame("9000");
  {
    // Gone in the middle of a frame: no reply, an orderly close.
    Client c(server->port());
    EXPECT_EQ(ask(c, ping), Reply(ping, "9000", "00"));
    c.send(ping.left(30));
    c.close();
    ASSERT_TRUE(PumpUntil(pump(), [&] { return server->connectionCount() == 0; }));
    EXPECT_TRUE(waitFor(">>>>>>EldConnClosedGracefully>> Connection Closed Gracefully."));
    EXPECT_EQ(server->clientSlots().inUse(), 0);
    ASSERT_TRUE(waitForStatuses(2));
    EXPECT_EQ(got.statuses,
              (QStringList{QStringLiteral("A001 CONNECT"), QStringLiteral("A001 DISCONNECT")}));
  }
  {
    // Reset by the peer.
    Client c(server->port());
    const QByteArray second = Frame("9000", "B002");
    EXPECT_EQ(ask(c, second), Reply(second, "9000", "00"));
    c.reset();
    ASSERT_TRUE(waitFor(QStringLiteral(">>>>> Client disconnected <<<<<<<<")));
    ASSERT_TRUE(waitForStatuses(4));
    EXPECT_EQ(got.statuses.mid(2),
              (QStringList{QStringLiteral("B002 CONNECT"), QStringLiteral("B002 DISCONNECT")}));
  }
  {
    // A connection that never sent a request leaves every company as it was: the next
    // status is the next connection's.
    Client c(server->port());
    ASSERT_TRUE(PumpUntil(pump(), [&] { return server->clientSlots().inUse() == 1; }));
    c.close();
    ASSERT_TRUE(PumpUntil(pump(), [&] { return server->clientSlots().inUse() == 0; }));
    Client next(server->port());
    EXPECT_EQ(ask(next, ping), Reply(ping, "9000", "00"));
    ASSERT_TRUE(waitForStatuses(5));
    EXPECT_EQ(got.statuses.mid(4), QStringList{QStringLiteral("A001 CONNECT")});
  }
  EXPECT_EQ(got.lines.filter(QStringLiteral("SEND Data")).size(), 3);
}

TEST_F(LocalCommandServerTest, StopReturnsWhileARequestWaitsForTheUiThreadAndTheRequestIsDropped) {
  start();
  Client c(server->port());
  c.send(Frame("1030"));
  // The connection now waits for this (the UI) thread, which does not run its events;
  // the daily log shows how far it got.
  const QString asked = kPrefix + QStringLiteral("회사이름: 테스트 에서 휴식 요청");
  ASSERT_TRUE(PumpUntil([] {}, [&] { return dailyLog().contains(asked); }));
  server->stop();
  EXPECT_EQ(server->connectionCount(), 0);
  EXPECT_FALSE(server->isListening());
  EXPECT_EQ(c.read(1, pump()), QByteArray());
  EXPECT_TRUE(c.closedByPeer());

  // The handed-over request, run now, no longer acts.
  for (int i = 0; i < 50; ++i) d().pump();
  EXPECT_EQ(d().desk->CurrentAgentState, state::kWaiting);
  EXPECT_NE(t->console("agents").find("AG01 ext=2001 in state=3"), std::string::npos)
      << "the rest request never reached the server";
  EXPECT_FALSE(Client(server->port()).connected());
}

class LocalCommandListenTest : public RegistryFixture {};

TEST_F(LocalCommandListenTest, ListensOnLoopbackUnlessTheSettingWidensIt) {
  CrmCompanyTable companies;
  MessageBridge bridge;
  const struct {
    const char* setting;  // nullptr: not set
    bool otherLoopbackAddress;
  } cases[] = {{nullptr, false}, {"", false}, {"127.0.0.1", false}, {"0.0.0.0", true}};
  for (const auto& k : cases) {
    if (k.setting != nullptr) WriteText(reg::LOCAL_COMMAND_LISTEN, QString::fromUtf8(k.setting));
    LocalCommandServer server(companies, bridge, [] { return 3; });
    ASSERT_TRUE(server.listen(ReadText(reg::LOCAL_COMMAND_LISTEN), 0));
    EXPECT_TRUE(Client(server.port(), "127.0.0.1").connected());
    EXPECT_EQ(Client(server.port(), "127.0.0.2").connected(), k.otherLoopbackAddress)
        << (k.setting ? k.setting : "(not set)");
  }

  LocalCommandServer bad(companies, bridge, [] { return 3; });
  QStringList lines;
  QObject::connect(&bad, &LocalCommandServer::logLine, [&](const QString& l) { lines << l; });
  EXPECT_FALSE(bad.listen(QStringLiteral("localhost-by-name"), 0));
  EXPECT_FALSE(bad.isListening());
  ASSERT_TRUE(
      PumpUntil([] { QCoreApplication::processEvents(); }, [&] { return !lines.isEmpty(); }));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("cannot listen on localhost-by-name")))
      << lines[0].toStdString();
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
