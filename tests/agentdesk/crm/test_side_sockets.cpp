// The side-socket threads over loopback against the simulator and a host of the test's
// own: dial requests that dial through the server or open the make-call dialog, requests
// joined in one read or spread over several, hang-up notices that hang up once, the
// hang-up notice thread that ends with its call, the reconnect after the host went away,
// oversized reads, the error lines, and stopping while a thread waits for the
// user-interface thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <filesystem>
#include <thread>

#include "agentdesk/core/desk_messages.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/crm/dial_request.h"
#include "agentdesk/crm/side_sockets.h"
#include "agentdesk/data/base64.h"
#include "common/log_file.h"
#include "desk_fixture.h"
#include "registry_fixture.h"

namespace agentdesk::crm {
namespace {

using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

struct Handed {
  WindowMessage message;
  MessageArgs args;
};

// The threads of this process.
int TaskCount() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).count()) - 2; }

// The host's form of a decoded request written with '|' for the separator 0x18.
QByteArray OnTheWire(const char* decoded) {
  QByteArray plain(decoded);
  plain.replace('|', kDialItemSeparator);
  return Base64Encode(Base64Encode(plain));
}

// The descriptor of this process's TCP connection from `localPort` to `peerPort` on
// loopback; -1 when there is none.
int ConnectionDescriptor(quint16 localPort, quint16 peerPort) {
  for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files)) {
    const int fd = name.toInt();
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.sin_family != AF_INET) {
      continue;
    }
    if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == peerPort) return fd;
  }
  return -1;
}

// A dial-request host of the test's own on loopback. Each write reaches the desktop as a
// read of its own: the next is written only when the desktop's thread has taken up every
// byte of the one before.
class LoopbackHost {
 public:
  LoopbackHost() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)); }
  int port() const { return server_.serverPort(); }
  bool accept() {
    if (!server_.waitForNewConnection(5000)) return false;
    peer_.reset(server_.nextPendingConnection());
    if (!peer_) return false;
    desktopFd_ = ConnectionDescriptor(peer_->peerPort(), peer_->localPort());
    return desktopFd_ >= 0;
  }
  // Writes `bytes` and waits until the desktop has read them, running `events` meanwhile.
  template <typename Events>
  bool write(const QByteArray& bytes, Events events) {
    if (peer_->write(bytes) != bytes.size() || !peer_->waitForBytesWritten(5000)) return false;
    for (int i = 0; i < 5000; ++i) {
      int unsent = 0, unread = 0;
      if (ioctl(static_cast<int>(peer_->socketDescriptor()), SIOCOUTQ, &unsent) != 0 ||
          ioctl(desktopFd_, FIONREAD, &unread) != 0) {
        return false;
      }
      if (unsent == 0 && unread == 0) return true;
      events();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  QTcpServer server_;
  std::unique_ptr<QTcpSocket> peer_;
  int desktopFd_ = -1;
};

// Every test logs into a home of its own and has a registry of its own (the dial
// remembers the caller ID there).
class SideSocketTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directory(dir / "log");
    SetProgramHome(QString::fromStdString(dir.path().string()));
  }

  // Today's log lines without their tags.
  QStringList logLines() const {
    FlushLog();
    QFile file(LogFilePath(QDate::currentDate()));
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      lines << line.mid(QStringLiteral("[L00][00:00:00.000] ").size());
    }
    return lines;
  }
  int logged(const QString& line) const { return static_cast<int>(logLines().count(line)); }
  bool loggedStart(const QString& start) const {
    for (const QString& line : logLines()) {
      if (line.startsWith(start)) return true;
    }
    return false;
  }

  // Waits for `done` with a deadline, running the user-interface thread's events.
  template <typename Done>
  static bool until(Done done, bool runEvents = true) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      if (runEvents) QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  static void pointAt(int dialPort, int hangupPort) {
    qputenv("AGENTDESK_DIAL_PORT", QByteArray::number(dialPort));
    qputenv("AGENTDESK_HANGUP_PORT", QByteArray::number(hangupPort));
  }

  // A loopback port nobody listens on.
  static int closedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
  }
};

// ---- the threads with a bridge of the test's own ------------------------------------

// The desk's side without a desk: a bridge that records what is handed over, the agent
// at extension 2001 and a call that is up until `callEnded` is set.
class BareSideSockets : public SideSocketTest {
 protected:
  void SetUp() override {
    SideSocketTest::SetUp();
    session.ExtensionNo = QStringLiteral("2001");
    session.CTIServerIP = QStringLiteral("127.0.0.1");
    session.LTapiUse = 1;
    bridge.setHandler([this](WindowMessage m, const MessageArgs& args) {
      handed.push_back({m, args});
      if (onHanded) onHanded();
      return true;
    });
  }
  void make(SideSocketTimings timings = {}) {
    sockets = std::make_unique<SideSockets>(
        session, services, bridge, deskLog, [this] { return callEnded; }, timings);
  }
  // The first call's hang-up notice thread, connected to its socket.
  bool startFirstHangupNotice() {
    return sockets->startHangupNotice() &&
           until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 1; });
  }
  // The dial-request thread, connected to its socket.
  bool startDialRequestsConnected() {
    return sockets->startDialRequests() &&
           until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 1; });
  }

  AgentSession session;
  TMyCollection services;
  MessageBridge bridge;
  DeskLog deskLog;
  bool callEnded = false;
  std::vector<Handed> handed;
  std::function<void()> onHanded;
  std::unique_ptr<SideSockets> sockets;
};

TEST_F(BareSideSockets, TheDialThreadStartsWithLTapiUseAndNeedsAnAddress) {
  make();
  session.LTapiUse = 0;
  EXPECT_FALSE(sockets->startDialRequests());
  EXPECT_FALSE(sockets->dialRequestsRunning());

  session.LTapiUse = 1;
  session.CTIServerIP.clear();
  pointAt(closedPort(), closedPort());
  ASSERT_TRUE(sockets->startDialRequests());
  EXPECT_TRUE(sockets->dialRequestsRunning());
  EXPECT_TRUE(until([&] {
    return logged(QStringLiteral("[Tapi Socket]Thread Connect Error: no server address")) == 1;
  }));
  sockets->stop();
  EXPECT_FALSE(sockets->dialRequestsRunning());
}

TEST_F(BareSideSockets, OpeningThatFailsAtOnceIsAConnectError) {
  make();
  // No TCP connection can go to a multicast address: connect() refuses it at once.
  session.CTIServerIP = QStringLiteral("224.0.0.1");
  pointAt(closedPort(), closedPort());
  ASSERT_TRUE(sockets->startDialRequests());
  EXPECT_TRUE(
      until([&] { return loggedStart(QStringLiteral("[Tapi Socket]Thread Connect Error: ")); }));
  EXPECT_TRUE(sockets->dialRequestsRunning());
  sockets->stop();
}

TEST_F(BareSideSockets, DialRequestsJoinedInOneReadOrSpreadOverSeveralAreEachDialled) {
  // What comes later is always waited for here: every case ends with whole requests.
  make({.restWait = std::chrono::hours(1)});
  LoopbackHost host;
  pointAt(host.port(), closedPort());
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(host.accept());

  const QByteArray a = OnTheWire("2001|0212345678|901012345678");
  const QByteArray b = OnTheWire("2001|901099998888");
  const QByteArray c = OnTheWire("2001|8001012345678");  // unpadded at both levels
  const QByteArray d = OnTheWire("2001|x|15880001|G12301077776666");
  const QByteArray other = OnTheWire("2002|0212345678|901012345678");
  const QByteArray last = OnTheWire("2001|0299998888|901011112222");
  using Dial = std::pair<QString, QString>;  // number, caller ID
  const Dial dialA{"01012345678", "0212345678"}, dialB{"01099998888", ""}, dialC{"01012345678", ""},
      dialD{"01077776666", "15880001"};
  struct Case {
    const char* what;
    QList<QByteArray> reads;
    std::vector<Dial> dials;
  } const cases[] = {
      {"two requests in one read", {a + b}, {dialA, dialB}},
      {"one request over two reads", {a.left(10), a.mid(10)}, {dialA}},
      {"a request and the beginning of the next", {b + a.left(7), a.mid(7)}, {dialB, dialA}},
      {"one request over three reads", {d.left(1), d.mid(1, 30), d.mid(31)}, {dialD}},
      {"a CR LF pair split over two reads", {a + "\r", "\n" + b + "\r\n"}, {dialA, dialB}},
      {"an unpadded request ended by CR LF", {c + "\r\n"}, {dialC}},
      {"another extension's request between ours", {a + other + b}, {dialA, dialB}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    handed.clear();
    for (const QByteArray& read : k.reads) {
      ASSERT_TRUE(host.write(read, [] { QCoreApplication::processEvents(); }));
    }
    // A request of its own behind the case shows that nothing more was handed over.
    ASSERT_TRUE(host.write(last, [] { QCoreApplication::processEvents(); }));
    ASSERT_TRUE(until([&] { return handed.size() == k.dials.size() + 1; }));
    for (size_t i = 0; i < k.dials.size(); ++i) {
      EXPECT_EQ(handed[i].message, WindowMessage::DialFromThread);
      EXPECT_EQ(handed[i].args.dialNumber, k.dials[i].first) << i;
      EXPECT_EQ(handed[i].args.outboundCID, k.dials[i].second) << i;
    }
    EXPECT_EQ(handed.back().args.dialNumber, QStringLiteral("01011112222"));
  }
  EXPECT_TRUE(logLines().filter(QStringLiteral("Socket Read ERROR")).isEmpty());
}

TEST_F(BareSideSockets, WhatWaitsForItsRestIsReadAsItIsWhenNothingMoreComes) {
  make({.restWait = std::chrono::milliseconds(1)});
  LoopbackHost host;
  pointAt(host.port(), closedPort());
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(host.accept());
  const auto events = [] { QCoreApplication::processEvents(); };

  // A request unpadded at both levels could go on; alone, it is dialled.
  ASSERT_TRUE(host.write(OnTheWire("2001|8001012345678"), events));
  ASSERT_TRUE(until([&] { return handed.size() == 1; }));
  EXPECT_EQ(handed[0].args.dialNumber, QStringLiteral("01012345678"));

  // A request cut off is reported like any text that is not the host's.
  const QByteArray cut = OnTheWire("2001|0212345678|901012345678").left(10);
  ASSERT_TRUE(host.write(cut, events));
  ASSERT_TRUE(until([&] {
    return logged(QStringLiteral("[Tapi Socket]Socket Read ERROR..!!!!") +
                  QStringLiteral("not a dial request [") + QString::fromLatin1(cut) +
                  QStringLiteral("]")) == 1;
  }));
  EXPECT_EQ(handed.size(), 1u);
}

TEST_F(BareSideSockets, TheDialThreadReconnectsAfterTheHostWentAway) {
  make({.turn = std::chrono::milliseconds(10), .reconnectTurns = 3});
  auto first = std::make_unique<simtest::SimThread>();
  const int dialPort = first->dialPort();
  pointAt(dialPort, first->hangupPort());
  ASSERT_TRUE(startDialRequestsConnected());

  // Requests handed over one after the other span several reconnect periods: an active
  // socket is never opened again.
  {
    simtest::Control console(first->controlPort());
    for (size_t n = 1; n <= 4; ++n) {
      ASSERT_EQ(console("dialreq 2001 0212345678 901012345678"), "ok sent to 1 desktop");
      ASSERT_TRUE(until([&] { return handed.size() == n; }));
    }
  }
  EXPECT_EQ(logged(QStringLiteral("[Tapi Socket] ReConnect")), 0);

  // The host goes away: connections are refused until it is back on the same port.
  first.reset();
  ASSERT_TRUE(until([&] {
    return logged(QStringLiteral("[Tapi Socket]DisConnect!!!")) == 1 &&
           logged(QStringLiteral("[Tapi Socket] ReConnect")) >= 2 &&
           logged(QStringLiteral("[Tapi Socket]Error: 0")) >= 2;
  }));
  EXPECT_TRUE(sockets->dialRequestsRunning());

  simtest::SimThread second(simtest::SeedDirectory(), [&] {
    ctisim::SimulatorConfig c = simtest::FreePortConfig();
    c.dialPort = dialPort;
    return c;
  }());
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 2; }));
  simtest::Control console(second.controlPort());
  ASSERT_EQ(console("dialreq 2001 - 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return handed.size() == 5; }));
  EXPECT_EQ(handed.back().message, WindowMessage::DialFromThread);
  EXPECT_EQ(handed.back().args.dialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(handed.back().args.outboundCID, QString());
}

TEST_F(BareSideSockets, AnOversizedReadIsDroppedWhole) {
  make();
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());
  ASSERT_TRUE(startDialRequestsConnected());
  simtest::Control console(sim.controlPort());

  // Its first 4096 bytes would decode to a request for 2001 with a number.
  const std::string digits(3000, '7');
  ASSERT_EQ(console("dialraw 2001 9" + digits + "01012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] {
    return loggedStart(QStringLiteral("[Tapi Socket]Read over 4096 bytes: the request ("));
  }));
  ASSERT_EQ(console("dialreq 2001 0212345678 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return !handed.empty(); }));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].args.dialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(handed[0].args.outboundCID, QStringLiteral("0212345678"));
}

TEST_F(BareSideSockets, StoppingWhileAThreadWaitsForTheUserInterfaceThread) {
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());
  simtest::Control console(sim.controlPort());

  // The user-interface thread is busy elsewhere (here: it runs no events) when the
  // program ends: the waiting dial is dropped, never run later.
  make();
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 1; }, false));
  ASSERT_EQ(console("dialreq 2001 0212345678 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("01012345678")) == 1; }, false));
  sockets->stop();
  EXPECT_FALSE(sockets->dialRequestsRunning());
  QCoreApplication::processEvents();
  EXPECT_TRUE(handed.empty());

  // The window closes inside the handed-over work (a modal dialog's loop runs it).
  make();
  bool stoppedInside = false;
  onHanded = [&] {
    sockets->stop();
    stoppedInside = !sockets->dialRequestsRunning();
  };
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 2; }));
  ASSERT_EQ(console("dialreq 2001 0212345678 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return !handed.empty(); }));
  EXPECT_TRUE(stoppedInside);

  // A hang-up notice thread waiting in its delay before the hang-up.
  onHanded = nullptr;
  make({.hangupDelay = std::chrono::hours(1)});
  ASSERT_TRUE(startFirstHangupNotice());
  ASSERT_EQ(console("hangupnote 2001"), "ok sent to 1 desktop");
  ASSERT_TRUE(
      until([&] { return logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")) == 1; }));
  sockets->stop();
  EXPECT_EQ(sockets->hangupNoticesRunning(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(handed.size(), 1u) << "no hang-up after the stop";
}

TEST_F(BareSideSockets, AHangupSocketErrorEndsEveryHangupThread) {
  make();
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());
  ASSERT_TRUE(startFirstHangupNotice());

  // The next call's thread cannot connect: its error sets HangupSocketStop and ends it;
  // the earlier call's thread ended when the next call began.
  pointAt(sim.dialPort(), closedPort());
  ASSERT_TRUE(sockets->startHangupNotice());
  ASSERT_TRUE(until([&] { return sockets->hangupNoticesRunning() == 0; }));
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]Error: 0")), 1);
  EXPECT_TRUE(sockets->hangupSocketStop());
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]DisConnect!!!")), 1);

  // The next answer's thread clears the flag and runs.
  pointAt(sim.dialPort(), sim.hangupPort());
  ASSERT_TRUE(sockets->startHangupNotice());
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 2; }));
  EXPECT_FALSE(sockets->hangupSocketStop());
  EXPECT_EQ(sockets->hangupNoticesRunning(), 1);
  EXPECT_TRUE(handed.empty());
}

TEST_F(BareSideSockets, ANoticeForALongerNumberIsNotOursAndAHangupThatFailsIsLogged) {
  make();
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());
  simtest::Control console(sim.controlPort());
  ASSERT_TRUE(startFirstHangupNotice());

  ASSERT_EQ(console("hangupnote 20011"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("HU20011")) == 1; }));
  EXPECT_EQ(sockets->hangupNoticesRunning(), 1);

  // The hang-up is handed over but the call stays up (here nothing ends it).
  ASSERT_EQ(console("hangupnote 2001"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return sockets->hangupNoticesRunning() == 0; }));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].message, WindowMessage::Hangup);
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]Socket Hangup ERROR..!!!!") +
                   QStringLiteral("the call is still up after the hang-up")),
            1);
}

TEST_F(BareSideSockets, ANoticeAfterTheCallEndedEndsTheThreadWithoutASecondHangup) {
  make();
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());
  simtest::Control console(sim.controlPort());
  ASSERT_TRUE(startFirstHangupNotice());

  // The call has ended, but the notice comes before the thread was asked to stop.
  callEnded = true;
  ASSERT_EQ(console("hangupnote 2001"), "ok sent to 1 desktop");
  ASSERT_TRUE(until([&] { return sockets->hangupNoticesRunning() == 0; }));
  EXPECT_EQ(logged(QStringLiteral("HU2001")), 1);
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")), 0);
  EXPECT_TRUE(sockets->hangupSocketStop());
  EXPECT_TRUE(handed.empty());
}

TEST_F(BareSideSockets, AHangupNoticeThreadEndsWithItsCall) {
  make();
  simtest::SimThread sim;
  pointAt(sim.dialPort(), sim.hangupPort());

  // The call ends (the agent hung up, or OnHangup came): its thread ends.
  ASSERT_TRUE(startFirstHangupNotice());
  sockets->endHangupNotice();
  ASSERT_TRUE(until([&] { return sockets->hangupNoticesRunning() == 0; }));
  EXPECT_FALSE(sockets->hangupSocketStop());

  // The next call begins while the thread of the call before still runs: it ends.
  ASSERT_TRUE(sockets->startHangupNotice());
  ASSERT_TRUE(until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 2; }));
  ASSERT_TRUE(sockets->startHangupNotice());
  ASSERT_TRUE(until([&] {
    return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 3 &&
           sockets->hangupNoticesRunning() == 1;
  }));
  EXPECT_EQ(simtest::Control(sim.controlPort())("hangupnote 2002"), "ok sent to 1 desktop");
  EXPECT_TRUE(handed.empty());
}

// ---- the threads on a desk logged in against the simulator ------------------------------

// Front ends that record which window the sequence asked for; the dialog is cancelled.
struct RecordingFrontEnds final : MakeCallFrontEnds {
  QStringList opened;
  bool runMakeCallDialog() override {
    opened << QStringLiteral("dialog");
    return false;
  }
  bool runExtensionCallDialog() override {
    opened << QStringLiteral("extension");
    return false;
  }
  void showClickToDial() override { opened << QStringLiteral("c2d"); }
  void showDialInfo(bool, const QString&, const QString&, const QString&) override {}
};

class DeskSideSockets : public SideSocketTest {
 protected:
  void SetUp() override {
    SideSocketTest::SetUp();
    t = std::make_unique<SimDesk>();
    d().session.CompanyID = QStringLiteral("DEMO01");
    d().session.LTapiUse = 1;
    d().session.AutoHangup = true;
    pointAt(t->sim.dialPort(), t->sim.hangupPort());
    sequence = std::make_unique<MakeCallSequence>(*d().desk, d().session, d().deskLog, d().prompts);
    sequence->setFrontEnds(&fronts);
    bridge.setHandler([this](WindowMessage m, const MessageArgs& args) {
      handed.push_back({m, args});
      return HandleDeskMessage(*d().desk, sequence.get(), m, args);
    });
    sockets = std::make_unique<SideSockets>(d().session, d().services, bridge, d().deskLog,
                                            [this] { return d().desk->callEnded(); });
    d().desk->setHangupNoticeStarter([this] { return sockets->startHangupNotice(); });
    d().desk->setHangupNoticeEnder([this] { sockets->endHangupNotice(); });
    ASSERT_TRUE(d().loginAndWait());
  }
  Desk& d() { return t->d; }
  std::string calls() { return t->console("calls"); }
  int hangupClicks() const {
    return static_cast<int>(
        t->d.deskLog.screenLines().filter(QStringLiteral("[전화끊기 버튼!!!!]")).size());
  }
  // A call rings and the agent answers it: its hang-up notice thread starts.
  void answerACall() {
    t->console("ring 0270001000 01099998888");
    ASSERT_TRUE(d().until([&] { return d().desk->agentState() == state::kRinging; }));
    d().desk->bAnswerClick();
    ASSERT_TRUE(d().until([&] { return d().desk->agentState() == 4; }));
    ASSERT_FALSE(d().desk->callEnded());
  }

  std::unique_ptr<SimDesk> t;
  std::unique_ptr<MakeCallSequence> sequence;
  RecordingFrontEnds fronts;
  MessageBridge bridge;
  std::vector<Handed> handed;
  std::unique_ptr<SideSockets> sockets;  // last: its threads are joined before the desk goes
};

TEST_F(DeskSideSockets, ADialRequestWithACallerIdDialsThroughTheServer) {
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 1; }));
  ASSERT_EQ(t->console("dialreq 2001 0212345678 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(d().until([&] {
    return calls().find("ani=0212345678 dnis=01012345678") != std::string::npos;
  })) << calls();
  EXPECT_TRUE(fronts.opened.isEmpty());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].message, WindowMessage::DialFromThread);
  EXPECT_EQ(logged(QStringLiteral("01012345678")), 1);
}

TEST_F(DeskSideSockets, ADialRequestWithoutCallerIdOpensTheMakeCallDialog) {
  ASSERT_TRUE(sockets->startDialRequests());
  ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("[Tapi Socket]Connect!!!")) == 1; }));
  ASSERT_EQ(t->console("dialreq 2001 - 901012345678"), "ok sent to 1 desktop");
  ASSERT_TRUE(d().until([&] { return !fronts.opened.isEmpty(); }));
  EXPECT_EQ(fronts.opened, QStringList{QStringLiteral("dialog")});
  EXPECT_EQ(d().desk->outgoing().DialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(calls(), "ok 0 calls");
}

TEST_F(DeskSideSockets, AHangupNoticeHangsUpOnceAndEndsTheThread) {
  answerACall();
  ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 1; }));

  // Another extension's notice, also one that merely begins with 2001, is logged and
  // changes nothing.
  for (const char* other : {"2002", "20011"}) {
    ASSERT_EQ(t->console(std::string("hangupnote ") + other), "ok sent to 1 desktop");
    ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("HU") + other) == 1; }));
  }
  EXPECT_EQ(sockets->hangupNoticesRunning(), 1);
  EXPECT_EQ(hangupClicks(), 0);

  ASSERT_EQ(t->console("hangupnote 2001"), "ok sent to 1 desktop");
  ASSERT_TRUE(d().until([&] {
    return sockets->hangupNoticesRunning() == 0 && calls() == "ok 0 calls";
  })) << calls();
  EXPECT_EQ(hangupClicks(), 1);
  EXPECT_TRUE(d().logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")));
  EXPECT_FALSE(d().logged(QStringLiteral("[Hangup Socket]Socket Hangup ERROR..!!!!") +
                          QStringLiteral("the call is still up after the hang-up")));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].message, WindowMessage::Hangup);
}

TEST_F(DeskSideSockets, AgentHangupsLeaveNoHangupNoticeThreadBehind) {
  const int threadsBefore = TaskCount();
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    answerACall();
    ASSERT_TRUE(
        d().until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == n; }));
    d().desk->bAgent_HangupClick();
    ASSERT_TRUE(d().until([&] {
      return calls() == "ok 0 calls" && sockets->hangupNoticesRunning() == 0;
    })) << calls();
    d().desk->mWaitCallClick();
    ASSERT_TRUE(d().until([&] { return d().desk->agentState() == state::kWaiting; }));
  }
  EXPECT_LE(TaskCount(), threadsBefore + 1);
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]DisConnect!!!")), 20);

  // The notice still works for the next call's far-side hang-up, on one connection.
  answerACall();
  ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 21; }));
  ASSERT_EQ(t->console("hangupnote 2001"), "ok sent to 1 desktop");
  ASSERT_TRUE(d().until([&] {
    return sockets->hangupNoticesRunning() == 0 && calls() == "ok 0 calls";
  })) << calls();
  EXPECT_EQ(hangupClicks(), 21);
  EXPECT_TRUE(d().logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")));
}

TEST_F(DeskSideSockets, TheAgentsHangupEndsTheThreadAndALaterNoticeHangsNothingUp) {
  answerACall();
  ASSERT_TRUE(d().until([&] { return logged(QStringLiteral("[Hangup Socket]Connect!!!")) == 1; }));
  d().desk->bAgent_HangupClick();
  ASSERT_TRUE(
      d().until([&] { return calls() == "ok 0 calls" && sockets->hangupNoticesRunning() == 0; }));
  ASSERT_TRUE(d().desk->callEnded());
  EXPECT_EQ(logged(QStringLiteral("[Hangup Socket]DisConnect!!!")), 1);

  ASSERT_EQ(t->console("hangupnote 2001"), "ok sent to 0 desktops");
  EXPECT_EQ(hangupClicks(), 1);
  EXPECT_FALSE(d().logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")));
  EXPECT_TRUE(handed.empty());
}

}  // namespace
}  // namespace agentdesk::crm

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
