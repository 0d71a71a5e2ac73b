// The local command server against a real desk logged in to the simulator, with real
// TCP clients on loopback: the replies byte for byte, what each request does to the
// agent (and what it must not do), bad frames and other protocols ending the connection,
// slow and vanishing clients, the connection cap and the process's descriptors under a
// flood (from a child process, so that only the server's descriptors are counted here),
// peers of another user, the slot table, the listening address, a port already taken
// and a stop while a request waits for the UI thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "agentdesk/core/desk_messages.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/crm/local_command_server.h"
#include "command_client.h"
#include "common/config_keys.h"
#include "common/log_file.h"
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

// Descriptors this process has open (less the one that reads the list).
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n - 1;
}

// Programs in a child process: `count` connections to the server, each sending `first`
// (when not empty), made when started and held until the object goes. The child runs as
// `uid` when one is given (root only). Only system calls in the child: it is the child of
// a threaded process.
class Flooder {
 public:
  Flooder(quint16 port, int count, const QByteArray& first = {}, int uid = -1,
          bool startNow = true) {
    int report[2];
    int command[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(command, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(command[1]);
      child(port, count, first.constData(), first.size(), uid, report[1], command[0]);
    }
    ::close(report[1]);
    ::close(command[0]);
    report_ = report[0];
    command_ = command[1];
    if (startNow) start();
  }
  // Makes the connections.
  void start() { connected_ = ask('g'); }
  ~Flooder() {
    if (command_ >= 0) ::close(command_);  // the child ends
    if (report_ >= 0) ::close(report_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;

  int connected() const { return connected_; }
  // The connections the server has closed by now, and those it answered.
  int closedByServer() { return ask('c'); }
  int answered() { return ask('a'); }

 private:
  static constexpr int kMax = 512;

  [[noreturn]] static void child(quint16 port, int count, const char* first, qsizetype length,
                                 int uid, int report, int command) {
    if (uid >= 0 &&
        (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0)) {
      ::_exit(2);
    }
    // The parent's descriptors (copied here) and its limit are not the child's business.
    rlimit room{};
    if (::getrlimit(RLIMIT_NOFILE, &room) == 0) {
      room.rlim_cur = room.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &room);
    }
    char what = 0;
    if (::read(command, &what, 1) != 1) ::_exit(0);  // the start
    int fds[kMax];
    int n = 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count && i < kMax; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        continue;
      }
      if (length > 0) ::send(fd, first, static_cast<size_t>(length), MSG_NOSIGNAL);
      fds[n++] = fd;
    }
    [[maybe_unused]] ssize_t w = ::write(report, &n, sizeof n);
    while (::read(command, &what, 1) == 1) {
      int found = 0;
      for (int i = 0; i < n; ++i) {
        char byte = 0;
        const ssize_t r = ::recv(fds[i], &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        const bool closed = r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        found += (what == 'c' ? closed : r > 0) ? 1 : 0;
      }
      w = ::write(report, &found, sizeof found);
    }
    ::_exit(0);
  }
  int readCount() {
    int n = -1;
    if (::read(report_, &n, sizeof n) != sizeof n) return -1;
    return n;
  }
  int ask(char what) {
    if (::write(command_, &what, 1) != 1) return -1;
    return readCount();
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int command_ = -1;
  int connected_ = -1;
};

// Lowers the process's descriptor limit for a test and puts it back.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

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
      return HandleDeskMessage(*d().desk, sequence.get(), m, args);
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
        companies, bridge, [this] { return d().desk->agentState(); }, clock, timing);
    QObject::connect(server.get(), &LocalCommandServer::logLine,
                     [this](const QString& line) { got.lines << line; });
    QObject::connect(server.get(), &LocalCommandServer::pingStatus,
                     [this](const QString& code, const QString& status) {
                       got.statuses << code + QLatin1Char(' ') + status;
                     });
    server->setDialCheck(
        [this](const MessageArgs& args) { return sequence->dialRequestRefusal(args); });
    ASSERT_TRUE(server->listen(QStringLiteral("127.0.0.1"), 0));
  }

  Desk& d() { return t->d; }
  qsizetype count(const QString& part) const { return got.lines.filter(part).size(); }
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
    FlushLog();
    QFile file(LogFilePath(clock.now().date()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  bool desksState(int code) {
    return PumpUntil(pump(), [&] {
      return d().desk->agentState() == code &&
             t->console("agents").find("AG01 ext=2001 in state=" + std::to_string(code)) !=
                 std::string::npos;
    });
  }
  // A call rung to AG01 and answered: the agent talks (state 4).
  void talk() {
    t->console("ring 0270001000 01099998888");
    ASSERT_TRUE(PumpUntil(pump(), [&] { return d().desk->agentState() == state::kRinging; }));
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
  EXPECT_EQ(d().desk->agentState(), 4);
  EXPECT_NE(calls().find("ok 1 call"), std::string::npos) << calls();
}

TEST_F(LocalCommandServerTest, WhileWaitingADialIsPlacedAndHangupAndLocationAreRefused) {
  start();
  Client c(server->port());
  const QByteArray lbs = Frame("8110");
  EXPECT_EQ(ask(c, lbs), Reply(lbs, "8111", "01"));
  EXPECT_FALSE(d().desk->isLocationPending());
  expectNoReply(c, Frame("1999"));
  EXPECT_EQ(d().desk->agentState(), state::kWaiting);
  EXPECT_EQ(calls(), "ok 0 calls");

  const QByteArray dial = "#2501A001" + blanks(20) + "00" + "01012345678" + blanks(4) +
                          "0212345678" + blanks(5) + blanks(15) + "$";
  EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "00"));
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 전화걸기 요청")));
  EXPECT_TRUE(PumpUntil(pump(), [&] {
    return calls().find("ani=0212345678 dnis=01012345678") != std::string::npos;
  })) << calls();
  EXPECT_EQ(d().desk->outgoing().DialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(d().desk->cti().outboundCid(), QStringLiteral("0212345678"));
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
  EXPECT_TRUE(d().desk->isLocationPending());
  EXPECT_EQ(t->console("lbs ok"), "ok answered 1 request") << "AgentLbsPlay reached the server";
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 LBS 요청")));

  expectNoReply(c, Frame("1999"));
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 전화 끊기 요청")));
  EXPECT_TRUE(PumpUntil(pump(), [&] { return calls() == "ok 0 calls"; })) << calls();
}

// While the desk rides out a dropped server link its programs stay connected and every
// request that needs the server is answered "01", a location request during the call too.
TEST_F(LocalCommandServerTest, WhileTheLinkIsDownEveryRequestGets01AndClientsStay) {
  d().session.AutoRecover = true;
  start();
  const std::string rang = t->console("ring 0270001000 01099998888");
  const std::string callId = rang.substr(8, rang.find(' ', 8) - 8);
  ASSERT_TRUE(PumpUntil(pump(), [&] { return d().desk->agentState() == state::kRinging; }));
  d().desk->bAnswerClick();
  ASSERT_TRUE(desksState(4));
  Client c(server->port());
  ASSERT_EQ(t->console("drop calls"), "ok dropped 1 connection, 1 call kept");
  ASSERT_TRUE(PumpUntil(pump(), [&] { return d().desk->isRecovering(); }));

  const struct {
    const char* code;
    const char* reply;
  } requests[] = {{"8110", "8111"}, {"2501", "3501"}, {"1010", "1010"}, {"1030", "1030"}};
  for (const auto& k : requests) {
    const QByteArray request = Frame(k.code, "A001", "01012345678", "0212345678");
    EXPECT_EQ(ask(c, request), Reply(request, k.reply, "01")) << k.code;
  }
  expectNoReply(c, Frame("1999"));
  EXPECT_FALSE(d().desk->isLocationPending());
  EXPECT_EQ(t->console("calls").find("dnis=01012345678"), std::string::npos);

  // Back on the server, the same connection is served as before.
  EXPECT_EQ(t->console("hangup " + callId), "ok call " + callId + " ended");
  ASSERT_TRUE(PumpUntil(pump(), [&] {
    d().timers.fire("timerRecover");
    return !d().desk->isRecovering();
  }));
  ASSERT_TRUE(PumpUntil(pump(), [&] { return d().desk->agentState() > 0; }));
  const QByteArray wait = Frame("1010");
  EXPECT_EQ(ask(c, wait), Reply(wait, "1010", "00"));
  EXPECT_TRUE(desksState(state::kWaiting));
}

TEST_F(LocalCommandServerTest, ADialTheServerRefusesGets01AndLeavesTheDeskFreeToDial) {
  start();
  d().desk->mRestClick();
  ASSERT_TRUE(desksState(11));
  Client c(server->port());
  // The agent's own extension: the server refuses the dial.
  const QByteArray refused = Frame("2501", "A001", "2001", "0212345678");
  EXPECT_EQ(ask(c, refused), Reply(refused, "3501", "01"));
  EXPECT_EQ(d().desk->agentState(), 11) << "no dialling state for a refused dial";
  EXPECT_EQ(calls(), "ok 0 calls");

  const QByteArray dial = Frame("2501", "A001", "01012345678", "0212345678");
  EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "00"));
  EXPECT_TRUE(PumpUntil(pump(), [&] {
    return calls().find("ani=0212345678 dnis=01012345678") != std::string::npos;
  })) << calls();
}

TEST_F(LocalCommandServerTest, AcknowledgementsGetNoReplyAndUnknownCodesGet11) {
  start();
  Client c(server->port());
  const QByteArray ack = Frame("3601", "B002", "01012345678", "0270001000", "15881000");
  expectNoReply(c, ack);
  EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 둘째 >> 신규콜 응답 ....[") +
                      QString::fromLatin1(ack.mid(29)) + QLatin1Char(']')));

  // An unknown code is answered and, like every frame that is not a request, ends the
  // connection: its company shows disconnected.
  const QByteArray unknown = Frame("1234");
  EXPECT_EQ(ask(c, unknown), Reply(unknown, "0000", "11"));
  EXPECT_EQ(c.read(1, pump()), QByteArray());
  EXPECT_TRUE(c.closedByPeer());
  ASSERT_TRUE(waitForStatuses(4));
  EXPECT_EQ(got.statuses,
            (QStringList{QStringLiteral("B002 CONNECT"), QStringLiteral("A001 CONNECT"),
                         QStringLiteral("A001 CONNECT"), QStringLiteral("A001 DISCONNECT")}));
}

// A frame that is not a well-formed request gets its result and ends the connection: the
// bytes after it, a good request included, are never read.
TEST_F(LocalCommandServerTest, BadFramesGetTheirResultAndEndTheConnection) {
  start();
  QByteArray noEnd = Frame("9000");
  noEnd[10] = '\x01';  // a control character in the text: logged escaped
  noEnd[76] = 'x';
  QByteArray noStart = Frame("9000");
  noStart[0] = '$';
  const QByteArray dial = Frame("2501", "A001", "0601234567", "0212345678");
  const struct {
    QByteArray request;
    const char* code;
    const char* result;
  } cases[] = {
      {noStart, "9000", "20"},
      {noEnd, "9000", "21"},
      {Frame("9000", "ZZZZ"), "9000", "12"},
      {Frame("1234"), "0000", "11"},
      {Frame("2502"), "0000", "11"},
  };
  for (const auto& k : cases) {
    Client c(server->port());
    // The dial behind the bad frame is never read: the frame ends the connection.
    c.send(k.request + dial);
    // The reply's end mark is the server's own, whatever the request ended with.
    EXPECT_EQ(c.read(79, pump()), Reply(k.request, k.code, k.result)) << k.result;
    EXPECT_EQ(c.read(1, pump()), QByteArray()) << k.result;
    EXPECT_TRUE(c.closedByPeer()) << k.result;
  }
  EXPECT_TRUE(waitFor(QStringLiteral("READ Data: #9000A001 \\x01") + QString(18, ' ') + "00" +
                      QString(45, ' ') + "x"));
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->connectionCount() == 0; }));
  EXPECT_TRUE(waitFor(QStringLiteral(
      "Local command server: closed the connection from \"127.0.0.1\": not a well-formed request")));
  EXPECT_TRUE(
      PumpUntil(pump(), [&] { return count(QStringLiteral("not a well-formed request")) == 5; }));
  EXPECT_EQ(count(QStringLiteral("전화걸기 요청")), 0);
  EXPECT_EQ(calls(), "ok 0 calls");
  // Only the frames with the unknown codes named a company, and it shows disconnected
  // again after each.
  ASSERT_TRUE(waitForStatuses(4));
  EXPECT_EQ(got.statuses,
            (QStringList{QStringLiteral("A001 CONNECT"), QStringLiteral("A001 DISCONNECT"),
                         QStringLiteral("A001 CONNECT"), QStringLiteral("A001 DISCONNECT")}));
}

// What a web page can make a browser send (a fetch() with a text/plain body needs no
// preflight), and other bytes a program of this protocol never sends: the connection
// ends unanswered as soon as the first bytes read like an HTTP request, and a frame
// carried further on is never acted on.
TEST_F(LocalCommandServerTest, HttpRequestsAndMalformedStreamsAreClosedAndDialNothing) {
  start();
  const QByteArray dial = Frame("2501", "A001", "0601234567", "0212345678");
  const QByteArray body = blanks(12) + dial;  // a padding that puts the frame on a boundary
  const QByteArray post =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1:29101\r\nContent-Type: "
      "text/plain\r\nContent-Length: " +
      QByteArray::number(body.size()) + "\r\n\r\n" + body;
  const struct {
    const char* name;
    QByteArray bytes;
    bool http;  // closed unanswered on its first bytes
  } cases[] = {
      {"POST carrying a dial", post, true},
      {"GET", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true},
      {"GET in pieces", "GET ", true},
      {"PUT", "PUT /x HTTP/1.1\r\n\r\n", true},
      {"HEAD", "HEAD / HTTP/1.0\r\n\r\n", true},
      {"OPTIONS", "OPTIONS * HTTP/1.1\r\n\r\n", true},
      {"DELETE", "DELETE / HTTP/1.1\r\n\r\n", true},
      {"PATCH", "PATCH / HTTP/1.1\r\n\r\n", true},
      {"CONNECT", "CONNECT 127.0.0.1:29101 HTTP/1.1\r\n\r\n", true},
      {"TRACE", "TRACE / HTTP/1.1\r\n\r\n", true},
      {"HTTP/2", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", true},
      // Not HTTP: answered "20" once 77 bytes are there, then closed; the frame that
      // follows the junk is never read.
      {"junk then a dial", QByteArray(77, 'z') + dial, false},
      {"a TLS hello", QByteArray("\x16\x03\x01\x02\x00\x01", 6) + QByteArray(71, '\0') + dial,
       false},
  };
  for (const auto& k : cases) {
    Client c(server->port());
    c.send(k.bytes);
    const QByteArray back = c.read(200, pump());
    if (k.http) {
      EXPECT_EQ(back, QByteArray()) << k.name;
    } else {
      // A reset (the rest was never read) may take the reply with it: only its start.
      EXPECT_TRUE(back.isEmpty() || back.startsWith("#0000")) << k.name << back.constData();
    }
    EXPECT_TRUE(c.closedByPeer()) << k.name;
  }
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->connectionCount() == 0; }));
  EXPECT_TRUE(
      waitFor(QStringLiteral("Local command server: closed the connection from "
                             "\"127.0.0.1\": an HTTP request, not a command frame")));
  EXPECT_TRUE(PumpUntil(pump(), [&] {
    return count(QStringLiteral("an HTTP request, not a command frame")) == 11 &&
           count(QStringLiteral("not a well-formed request")) == 2;
  }));
  EXPECT_EQ(count(QStringLiteral("READ Data")), 2) << "only the two 77-byte non-HTTP starts";
  EXPECT_EQ(count(QStringLiteral("전화걸기 요청")), 0);
  EXPECT_EQ(calls(), "ok 0 calls");
  EXPECT_EQ(d().desk->agentState(), state::kWaiting);
}

TEST_F(LocalCommandServerTest, ADialTheCallerIdRulesRefuseGets01AndDialsNothing) {
  start();
  Client c(server->port());
  const struct {
    const char* cid;
    const char* message;
  } refused[] = {
      {"0601234567", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 44!!"},
      {"01099998888", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 2!!"},
      {"7123456", "발신(CID) 번호는 사용할 수 없는 번호 입니다. 1!!"},
  };
  for (const auto& k : refused) {
    const QByteArray dial = Frame("2501", "A001", "0212345678", k.cid);
    EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "01")) << k.cid;
    EXPECT_TRUE(waitFor(QStringLiteral("회사이름: 테스트 에서 전화걸기 요청 거부: ") +
                        QString::fromUtf8(k.message)))
        << k.cid;
  }
  EXPECT_EQ(calls(), "ok 0 calls");
  EXPECT_EQ(d().desk->agentState(), state::kWaiting);

  // The connection stays for the next request, which the rules let through.
  const QByteArray dial = Frame("2501", "A001", "0212345678", "1588-1000");
  EXPECT_EQ(ask(c, dial), Reply(dial, "3501", "00"));
  EXPECT_TRUE(PumpUntil(pump(), [&] {
    return calls().find("ani=15881000 dnis=0212345678") != std::string::npos;
  })) << calls();
}

// The read time-out ends a connection: one that stays silent, before or in the middle of
// a frame, no longer holds a descriptor and a thread.
TEST_F(LocalCommandServerTest, ASilentClientIsClosedAtItsReadTimeOut) {
  start({300ms, 20ms});
  Client partial(server->port());
  const QByteArray ping = Frame("9000");
  EXPECT_EQ(ask(partial, ping), Reply(ping, "9000", "00"));
  partial.send(ping.left(76));
  Client silent(server->port());
  for (Client* c : {&partial, &silent}) {
    EXPECT_EQ(c->read(1, pump()), QByteArray());
    EXPECT_TRUE(c->closedByPeer());
  }
  ASSERT_TRUE(PumpUntil(pump(), [&] { return server->connectionCount() == 0; }));
  EXPECT_TRUE(
      PumpUntil(pump(), [&] { return count(QStringLiteral(">>>>>>> Read TimeOut!!!")) == 2; }));
  EXPECT_EQ(count(QStringLiteral("READ Data")), 1) << "the part of a frame was not handled";
  ASSERT_TRUE(waitForStatuses(2));
  EXPECT_EQ(got.statuses,
            (QStringList{QStringLiteral("A001 CONNECT"), QStringLiteral("A001 DISCONNECT")}));
}

TEST_F(LocalCommandServerTest, ConnectionsPastTheCapAreRefusedAndSlotsAreFreedOnDisconnect) {
  start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kMaxCommandConnections; ++i) {
    clients.push_back(std::make_unique<Client>(server->port()));
    ASSERT_TRUE(clients.back()->connected()) << i;
  }
  ASSERT_TRUE(
      PumpUntil(pump(), [&] { return server->clientSlots().inUse() == kMaxCommandConnections; }));
  EXPECT_TRUE(
      waitFor(QStringLiteral("CNT(%1) 연결 from \"127.0.0.1\"").arg(kMaxCommandConnections - 1)));

  Client extra(server->port());
  EXPECT_EQ(extra.read(1, pump()), QByteArray());
  EXPECT_TRUE(extra.closedByPeer());
  EXPECT_TRUE(waitFor(QStringLiteral(
      "Local command server: refused a connection from \"127.0.0.1\": 64 connections open")));
  EXPECT_EQ(server->connectionCount(), kMaxCommandConnections);

  // Which slot a connection gets depends on the order its thread ran: find the one freed.
  clients[7]->close();
  ASSERT_TRUE(PumpUntil(
      pump(), [&] { return server->clientSlots().inUse() == kMaxCommandConnections - 1; }));
  int freed = -1;
  for (int i = 0; i < kMaxCommandConnections; ++i) {
    if (!server->clientSlots().slot(i).inUse) freed = i;
  }
  ASSERT_GE(freed, 0);
  EXPECT_EQ(server->clientSlots().slot(freed).ip, QString());
  EXPECT_EQ(server->clientSlots().slot(freed).connection, 0u);
  Client again(server->port());
  EXPECT_TRUE(waitFor(QStringLiteral("CNT(%1) 연결 from \"127.0.0.1\"").arg(freed)));
  const QByteArray ping = Frame("9000");
  EXPECT_EQ(ask(again, ping), Reply(ping, "9000", "00"));
}

// Silent connections by the hundred: the server holds at most its cap of them, refuses the
// rest at once, and is free again for a fresh connection once the silent ones reach their
// read time-out, while the flooding program still holds its sockets.
TEST_F(LocalCommandServerTest, AFloodPastTheCapKeepsDescriptorsBoundedAndThePingAnswered) {
  start({10s, 0ms});
  const int before = OpenDescriptors();
  constexpr int kFlood = 300;
  Flooder flood(server->port(), kFlood);
  ASSERT_EQ(flood.connected(), kFlood);
  // Settled: every connection is served or was closed (the first served ones may have
  // reached their time-out already on a slow machine).
  ASSERT_TRUE(PumpUntil(
      pump(), [&] { return flood.closedByServer() + server->connectionCount() == kFlood; }, 60s))
      << flood.closedByServer();
  EXPECT_GE(flood.closedByServer(), kFlood - kMaxCommandConnections);
  EXPECT_LE(server->connectionCount(), kMaxCommandConnections);
  // The server's connections, the child's two pipes, and a descriptor the other threads
  // may hold a moment.
  EXPECT_LE(OpenDescriptors(), before + kMaxCommandConnections + 2 + 1);
  EXPECT_TRUE(waitFor(QStringLiteral(
      "Local command server: refused a connection from \"127.0.0.1\": 64 connections open")));

  // The silent ones end at their read time-out, while the flooding program still holds its
  // sockets, and a fresh connection is served.
  ASSERT_TRUE(PumpUntil(
      pump(), [&] { return server->connectionCount() == 0 && flood.closedByServer() == kFlood; },
      60s));
  Client c(server->port());
  const QByteArray ping = Frame("9000");
  EXPECT_EQ(ask(c, ping), Reply(ping, "9000", "00"));
  EXPECT_LE(OpenDescriptors(), before + 2 + 2 + 1) << "pipes, the client and its connection";
}

// Near the process's descriptor limit the server stops accepting before the last ones,
// which the rest of the desktop (log, database, CTI link) needs.
TEST_F(LocalCommandServerTest, TheServerNeverTakesTheProcesssLastDescriptors) {
  start();
  constexpr int kRoom = 16;  // descriptors the server may still take
  Flooder flood(server->port(), 40, {}, -1, false);
  const rlim_t limit = static_cast<rlim_t>(OpenDescriptors() + kDescriptorReserve + kRoom);
  DescriptorLimit lowered(limit);
  ASSERT_TRUE(lowered.ok());
  flood.start();
  ASSERT_EQ(flood.connected(), 40);
  ASSERT_TRUE(PumpUntil(pump(), [&] {
    return flood.closedByServer() + server->connectionCount() == 40;
  })) << flood.closedByServer();
  EXPECT_GT(flood.closedByServer(), 0);
  EXPECT_LE(server->connectionCount(), kRoom);
  // The refusal's log line reaches this thread queued, after the close the client saw.
  EXPECT_TRUE(
      PumpUntil(pump(), [&] { return count(QStringLiteral("few descriptors left")) >= 1; }));
  EXPECT_LE(OpenDescriptors(), static_cast<int>(limit) - kDescriptorReserve);
}

// With every descriptor of the process taken, waiting connections are still taken off
// the queue and closed (the spare descriptor), so their programs learn at once.
TEST_F(LocalCommandServerTest, AFullProcessStillAcceptsAndClosesThroughTheSpareDescriptor) {
  start();
  const QByteArray ping = Frame("9000");
  // The paths that run while the process is full run once before it is: the undefined-
  // behaviour checker of the sanitized build looks up each object type the first time it
  // meets it through a pipe, and with no descriptor left it would report a fault that is
  // not there.
  {
    Client warm(server->port());
    EXPECT_EQ(ask(warm, ping), Reply(ping, "9000", "00"));
  }
  ASSERT_TRUE(PumpUntil(pump(), [&] {
    return count(QStringLiteral("CNT(")) == 1 && server->connectionCount() == 0;
  }));
  std::vector<int> fillers;
  {
    DescriptorLimit lowered(static_cast<rlim_t>(OpenDescriptors() + 24));
    ASSERT_TRUE(lowered.ok());
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fillers.push_back(fd);
    }
    ASSERT_EQ(errno, EMFILE);
    // Room for the child's pipes only; whatever they leave is taken again before the
    // child connects.
    for (int i = 0; i < 4; ++i) {
      ::close(fillers.back());
      fillers.pop_back();
    }
    Flooder flood(server->port(), 3, {}, -1, false);
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      fillers.push_back(fd);
    }
    flood.start();
    EXPECT_EQ(flood.connected(), 3);
    EXPECT_TRUE(PumpUntil(pump(), [&] { return flood.closedByServer() == 3; }))
        << flood.closedByServer();
    EXPECT_EQ(server->connectionCount(), 0);
    for (int fd : fillers) ::close(fd);
  }
  EXPECT_TRUE(
      waitFor(QStringLiteral("Local command server: refused a connection: no descriptor left")));
  Client c(server->port());
  EXPECT_EQ(ask(c, ping), Reply(ping, "9000", "00"));
}

// Another user's program on the same PC (a second agent's, on a shared PC or terminal
// server) is refused before it is read.
TEST_F(LocalCommandServerTest, AProgramOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a program as another user";
  start();
  const QByteArray dial = Frame("2501", "A001", "0601234567", "0212345678");
  Flooder other(server->port(), 1, dial, 65534);
  ASSERT_EQ(other.connected(), 1);
  ASSERT_TRUE(PumpUntil(pump(), [&] { return other.closedByServer() == 1; }));
  EXPECT_EQ(other.answered(), 0);
  EXPECT_TRUE(
      waitFor(QStringLiteral("Local command server: refused a connection from "
                             "\"127.0.0.1\": a program of another user (uid 65534)")));
  EXPECT_EQ(count(QStringLiteral("READ Data")), 0);
  EXPECT_EQ(count(QStringLiteral("CNT(")), 0);
  EXPECT_EQ(calls(), "ok 0 calls");

  // The desktop's own user is served.
  Flooder own(server->port(), 1, Frame("9000"));
  ASSERT_TRUE(PumpUntil(pump(), [&] { return own.answered() == 1; }));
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
  // The log lines come through the event loop: the last may follow its reply.
  const auto sent = [&] { return got.lines.filter(QStringLiteral("SEND Data")).size(); };
  EXPECT_TRUE(PumpUntil(pump(), [&] { return sent() >= 3; }));
  EXPECT_EQ(sent(), 3);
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
  EXPECT_EQ(d().desk->agentState(), state::kWaiting);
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
  QStringList texts;
  QObject::connect(&bad, &LocalCommandServer::logLine, [&](const QString& l) { lines << l; });
  QObject::connect(&bad, &LocalCommandServer::unavailable,
                   [&](const QString& text) { texts << text; });
  EXPECT_FALSE(bad.listen(QStringLiteral("localhost-by-name"), 0));
  EXPECT_FALSE(bad.isListening());
  ASSERT_TRUE(PumpUntil([] { QCoreApplication::processEvents(); },
                        [&] { return lines.size() >= 2 && !texts.isEmpty(); }));
  // The reason for the daily log, then what the agent is told.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("cannot listen on localhost-by-name")))
      << lines[0].toStdString();
  EXPECT_TRUE(
      lines[1].endsWith(QStringLiteral("] 콜서버 시작 실패 - 고객관리 프로그램 연결 불가")));
  EXPECT_EQ(texts, QStringList{QStringLiteral("콜서버 시작 실패 - 고객관리 프로그램 연결 불가")});
}

// A second desktop on the same PC finds the port taken: it tells its agent (the window's
// log and the message panel, through `unavailable`), once, and the first keeps serving.
TEST_F(LocalCommandListenTest, APortAlreadyTakenIsReportedToTheAgent) {
  CrmCompanyTable companies;
  MessageBridge bridge;
  LocalCommandServer first(companies, bridge, [] { return 3; });
  ASSERT_TRUE(first.listen(QStringLiteral("127.0.0.1"), 0));
  QStringList firstTexts;
  QObject::connect(&first, &LocalCommandServer::unavailable,
                   [&](const QString& text) { firstTexts << text; });

  LocalCommandServer second(companies, bridge, [] { return 3; });
  QStringList texts;
  QStringList lines;
  QObject::connect(&second, &LocalCommandServer::unavailable,
                   [&](const QString& text) { texts << text; });
  QObject::connect(&second, &LocalCommandServer::logLine, [&](const QString& l) { lines << l; });
  EXPECT_FALSE(second.listen(QStringLiteral("127.0.0.1"), first.port()));
  EXPECT_FALSE(second.isListening());
  const auto pump = [] { QCoreApplication::processEvents(); };
  ASSERT_TRUE(PumpUntil(pump, [&] { return !texts.isEmpty() && lines.size() >= 2; }));
  for (int i = 0; i < 20; ++i) pump();
  EXPECT_EQ(texts,
            QStringList{QStringLiteral("콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가")});
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(
      lines[0].contains(QStringLiteral("cannot listen on 127.0.0.1 port %1").arg(first.port())))
      << lines[0].toStdString();
  EXPECT_TRUE(
      lines[1].endsWith(QStringLiteral("] 콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가")))
      << lines[1].toStdString();
  EXPECT_TRUE(firstTexts.isEmpty());
  EXPECT_TRUE(first.isListening());
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
