// A ring's database reads leave the ring handling free: against a database endpoint that
// accepts connections and never answers, the real control against the simulator keeps
// taking (and acknowledging) the server's events while the ring's lookup waits, and the
// lookup's failure arrives afterwards, with the record that waited for it sent plain. A
// result of an older ring that comes back after a newer one is dropped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "common/clock.h"
#include "db_test_support.h"
#include "desk_fixture.h"

namespace agentdesk {
namespace {

using testing::SimDesk;

// A database host that completes the TCP handshake (the kernel's backlog) and then stays
// silent: the client waits for a greeting that never comes.
class SilentDatabase {
 public:
  SilentDatabase() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 16), 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentDatabase() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The customer-management side as the core sees it: one program waits for the location.
class RecordingCrm final : public CrmEvents {
 public:
  void forwardRing(const CurrentCall&) override { ++rings; }
  bool forwardsLocation(const CurrentCall&) const override { return true; }
  void forwardLocationRecord(const CurrentCall&, const QString& record) override {
    locationRecords << record;
  }
  int rings = 0;
  QStringList locationRecords;
};

// Noon of today: inside the popup's business day.
class NoonClock final : public Clock {
 public:
  QDateTime now() const override { return QDateTime(QDate::currentDate(), QTime(12, 0)); }
};

class PopupWindows final : public CallWindows {
 public:
  bool showRingPopup(const CurrentCall&) override {
    ++popups;
    return true;
  }
  int popups = 0;
};

template <typename Done>
bool waitFor(testing::Desk& d, Done done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    d.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(RingLookups, ServerEventsAreHandledWhileTheRingsLookupWaitsOnASilentDatabase) {
  SilentDatabase database;
  SimDesk t;
  testing::Desk& d = t.d;
  d.session.DBHost = QStringLiteral("127.0.0.1");
  d.session.DBPort = database.port();
  d.session.CompanyID = QStringLiteral("DEMO01");
  d.session.PersonCallServer = true;
  d.session.CallPopup = true;
  d.session.AutoAnswer = false;
  RecordingCrm crm;
  PopupWindows windows;
  d.desk->setCrmEvents(&crm);
  d.desk->setCallWindows(&windows);
  RingLookupWorker worker;
  worker.setTimeouts(2, 2, 2);  // the database's short time-outs
  NoonClock clock;
  d.desk->setRingLookups(&worker, &clock);
  QVector<RingData> results;
  QObject::connect(d.desk.get(), &AgentDesk::ringLookedUp,
                   [&](const RingData& r) { results << r; });

  ASSERT_TRUE(d.loginAndWait());
  t.console("ring 0270001000 01012345678");
  ASSERT_TRUE(d.until([&] { return d.desk->isRinging(); }));
  EXPECT_EQ(windows.popups, 1) << "the popup opens without waiting for its data";
  EXPECT_EQ(crm.rings, 1);

  // The server's next events come in (each only after the desk acknowledged the one
  // before) and are handled while the lookup still waits for the silent database.
  ASSERT_TRUE(d.until([&] { return d.desk->agentState() == state::kRinging; }));
  t.console("hangup 2001");
  ASSERT_TRUE(d.until([&] { return d.logged(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!")); }));
  EXPECT_TRUE(results.isEmpty()) << "the lookup had not given up yet";
  EXPECT_TRUE(crm.locationRecords.isEmpty());

  // Then the lookup gives up: one connection failure, the location read skipped, the
  // waiting record sent plain, and no box over the ring.
  ASSERT_TRUE(waitFor(
      d, [&] { return !results.isEmpty(); }, std::chrono::seconds(15)));
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].callId, d.desk->call().CallID);
  EXPECT_EQ(results[0].failures, QStringList{QStringLiteral("DB 연결 ERROR......SELECT_Call_Log")});
  EXPECT_FALSE(results[0].locationRead);
  EXPECT_EQ(crm.locationRecords, QStringList{QString()});
  EXPECT_TRUE(d.prompts.prompts().isEmpty());
}

TEST(RingLookups, AResultOfAnOlderRingIsDropped) {
  testing::Desk d(1);  // never connects: the rings are handed in as events
  d.session.DBHost = QStringLiteral("127.0.0.1");
  d.session.DBPort = closedPort();
  d.session.PersonCallServer = true;
  RecordingCrm crm;
  d.desk->setCrmEvents(&crm);
  RingLookupWorker worker;
  d.desk->setRingLookups(&worker, nullptr);
  QVector<RingData> results;
  QObject::connect(d.desk.get(), &AgentDesk::ringLookedUp,
                   [&](const RingData& r) { results << r; });

  d.desk->onRPCEvent(QStringLiteral("OnRing"));
  d.desk->onRPCEvent(QStringLiteral("OnRing"));  // before the first ring's result is back
  ASSERT_TRUE(waitFor(
      d, [&] { return !results.isEmpty(); }, std::chrono::seconds(10)));
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].ring, 2u);
  EXPECT_EQ(crm.locationRecords.size(), 1);
}

}  // namespace
}  // namespace agentdesk

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
