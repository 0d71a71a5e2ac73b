#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QString uniqueName(const char* what) {
  return QStringLiteral("test-%1-%2").arg(QLatin1String(what)).arg(::getpid());
}

// Runs the event loop until `done` or two seconds have passed.
template <typename Done>
bool waitFor(Done done) {
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(SingleInstance, SecondStartHandsItsCodeToTheFirst) {
  const QString name = uniqueName("pair");
  platform::SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  QList<quint32> received;
  QObject::connect(&first, &platform::SingleInstance::messageReceived,
                   [&](quint32 code) { received << code; });

  platform::SingleInstance second(name);
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(second.notifyRunning(101439));
  EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QList<quint32>{101439});
}

TEST(SingleInstance, StaleSocketOfADeadInstanceIsReplaced) {
  const QString name = uniqueName("stale");
  platform::SingleInstance probe(name);
  QFile stale(probe.socketPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));  // left behind by a crash
  stale.close();

  platform::SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  bool got = false;
  QObject::connect(&first, &platform::SingleInstance::messageReceived,
                   [&](quint32) { got = true; });
  EXPECT_TRUE(platform::SingleInstance(name).notifyRunning(7));
  EXPECT_TRUE(waitFor([&] { return got; }));
}

TEST(SingleInstance, NobodyRunningMeansTheCodeIsNotDelivered) {
  platform::SingleInstance lonely(uniqueName("lonely"));
  EXPECT_FALSE(lonely.notifyRunning(101439, 200));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
