// A ring's database reads against the seeded database of the pm62db fixture and against a
// port where nothing listens: the customer's calls of the day, the location row, the
// withheld number without history, and a failed connection that skips the other read.
#include "agentdesk/data/ring_lookup.h"

#include <QCoreApplication>
#include <QDate>

#include <chrono>
#include <thread>

#include "db_test_support.h"
#include "platform/codepage.h"

namespace {

using namespace agentdesk;

RingLookupRequest requestFor(const DbSettings& settings, const QString& callId,
                             const QString& customer) {
  RingLookupRequest request;
  request.settings = settings;
  request.companyId = QStringLiteral("DEMO01");
  request.callId = callId;
  request.todaysCalls = true;
  request.customer = customer;
  // A window wide enough for every seeded call of the customer.
  request.dayStart = QDate::currentDate().addDays(-3).toString(Qt::ISODate) + " 00:00:00";
  request.dayEnd = QDate::currentDate().addDays(1).toString(Qt::ISODate) + " 23:59:59";
  request.location = true;
  return request;
}

TEST(RingLookup, ReadsTheCustomersCallsAndTheCallsLocation) {
  REQUIRE_TEST_DB();
  const RingLookupResult r = RunRingLookup(
      requestFor(testDbSettings(), QStringLiteral("1001"), QStringLiteral("01012345678")));
  EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(' ').toStdString();
  EXPECT_TRUE(r.callsRead);
  QStringList numbers;
  for (const TodaysCall& c : r.calls) numbers << c.callNo;
  EXPECT_TRUE(numbers.contains(QStringLiteral("1001")));
  EXPECT_TRUE(numbers.contains(QStringLiteral("1002"))) << "a call to the customer counts too";
  EXPECT_TRUE(r.locationRead);
  EXPECT_TRUE(r.locationFound);
  EXPECT_EQ(r.location.address, QStringLiteral("서울특별시 강남구 강남대로 396"));
  EXPECT_EQ(platform::cp949_width(r.locationRecord.toStdString()), 227u) << "CP949 bytes";
}

// An empty or withheld caller number has no history: the procedure's empty number
// filters would list every call of the day, with their memos.
TEST(RingLookup, AWithheldNumberHasNoHistory) {
  REQUIRE_TEST_DB();
  QVector<TodaysCall> calls{{}};
  DbConnection db(testDbSettings());
  const DbOutcome outcome = ReadTodaysCalls(db, QStringLiteral("2000-01-01 00:00:00"),
                                            QStringLiteral("2999-12-31 23:59:59"), QString(),
                                            QStringLiteral("DEMO01"), &calls);
  EXPECT_TRUE(outcome.ok());
  EXPECT_TRUE(calls.isEmpty());

  const RingLookupResult r =
      RunRingLookup(requestFor(testDbSettings(), QStringLiteral("1001"), QString()));
  EXPECT_TRUE(r.calls.isEmpty());
  EXPECT_FALSE(r.callsRead);
  EXPECT_TRUE(r.locationFound) << "the call's own location row is still read";
}

TEST(RingLookup, AFailedConnectionSkipsTheRingsOtherRead) {
  DbSettings closed;
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = closedPort();
  const RingLookupResult both =
      RunRingLookup(requestFor(closed, QStringLiteral("1001"), QStringLiteral("01012345678")));
  EXPECT_EQ(both.failures, QStringList{QStringLiteral("DB 연결 ERROR......SELECT_Call_Log")});
  EXPECT_FALSE(both.callsRead);
  EXPECT_FALSE(both.locationRead);

  RingLookupRequest locationOnly = requestFor(closed, QStringLiteral("1001"), QString());
  locationOnly.todaysCalls = false;
  EXPECT_EQ(RunRingLookup(locationOnly).failures,
            QStringList{QStringLiteral("DB 연결 ERROR......SELECT_Dream_Join")});
}

// The worker hands each result to the application's thread, in the order asked, and a
// result whose receiver went away is dropped.
TEST(RingLookupWorker, ResultsComeBackOnTheAskingThread) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  DbSettings closed;
  closed.host = QStringLiteral("127.0.0.1");
  closed.port = closedPort();
  RingLookupWorker worker;
  QObject receiver;
  auto gone = std::make_unique<QObject>();
  std::vector<quint64> rings;
  bool onAskingThread = true;
  const auto here = std::this_thread::get_id();
  for (quint64 ring : {1, 2, 3}) {
    RingLookupRequest request = requestFor(closed, QStringLiteral("1"), QStringLiteral("010"));
    request.ring = ring;
    worker.post(request, ring == 2 ? gone.get() : &receiver, [&](const RingLookupResult& r) {
      onAskingThread = onAskingThread && std::this_thread::get_id() == here;
      rings.push_back(r.request.ring);
    });
  }
  gone.reset();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rings.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(rings, (std::vector<quint64>{1, 3}));
  EXPECT_TRUE(onAskingThread);
}

}  // namespace
