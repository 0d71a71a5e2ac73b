/*
 * Exercises platform::SingleInstance end to end on a per-process name: one instance acquires the
 * name, later ones fail to acquire it and then either hand over a code with notifyRunning or send
 * a request whose reply comes from the first instance's handler. The first instance serves its
 * socket on this thread's event loop, so every wait here pumps events with processEvents instead
 * of blocking. Further cases cover the socket file's 0600 mode, malformed input that costs only
 * its own connection, a leftover file at the socket path, and delivery failing when no instance
 * holds the name.
 */
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <future>
#include <optional>

namespace {

// The process id keeps names apart when several copies of this test binary run at once, e.g.
// "pair" in process 4711 gives "test-pair-4711".
QString uniqueName(const char* what) {
  return QStringLiteral("test-%1-%2").arg(QLatin1String(what)).arg(::getpid());
}

// Runs the event loop until `done` or two seconds have passed.
template <typename Done>
bool waitFor(Done done) {
  // Events are pumped in slices of at most 20 ms until the condition holds or the 2000 ms deadline
  // passes.
  QDeadlineTimer deadline(2000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Checks once more after the loop, so a condition that became true during the last slice still
  // counts as success.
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
  // The name is held by `first`, so this instance must lose and go on to notify instead.
  EXPECT_FALSE(second.acquire());
  EXPECT_TRUE(second.notifyRunning(101439));
  // The code reaches `first` only while its socket is served by the event loop, which waitFor
  // pumps.
  EXPECT_TRUE(waitFor([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QList<quint32>{101439});
}

// The request of a later start, sent from a thread of its own while this one serves.
std::optional<QByteArray> requestFrom(const QString& name, const QByteArray& text) {
  // request waits up to 2000 ms for the reply, and the first instance can only answer while this
  // thread pumps events, so the request runs on another thread. Capturing by reference is fine
  // because answer.get() is reached before the function returns.
  auto answer = std::async(std::launch::async, [&] {
    platform::SingleInstance later(name);
    return later.request(text, 2000);
  });
  // Polls the future every 10 ms and pumps events in between, so the first instance keeps serving
  // the other thread's request.
  while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return answer.get();
}

TEST(SingleInstance, ARequestGetsTheHandlersAnswerOverAnOwnerOnlySocket) {
  const QString name = uniqueName("request");
  platform::SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  // The handler prefixes "got " to the request text, so the reply proves it passed through this
  // handler.
  first.setRequestHandler([](const QByteArray& request) { return "got " + request; });
  EXPECT_EQ(requestFrom(name, "action state"), QByteArray("got action state"));
  struct stat socketFile {};
  // Stats the socket file and masks the permission bits with 0777; only 0600, owner read and
  // write, passes.
  ASSERT_EQ(::stat(QFile::encodeName(first.socketPath()).constData(), &socketFile), 0);
  EXPECT_EQ(socketFile.st_mode & 0777, 0600u);

  // No instance ever acquired this name, so the request must give nullopt within its 500 ms.
  platform::SingleInstance nobody(uniqueName("nobody"));
  EXPECT_EQ(nobody.request("action state", 500), std::nullopt);
}

TEST(SingleInstance, GarbageAndOversizedLinesAreDroppedWithTheirConnection) {
  const QString name = uniqueName("garbage");
  platform::SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  first.setRequestHandler([](const QByteArray&) { return QByteArray("fine"); });
  QStringList reported;
  QObject::connect(&first, &platform::SingleInstance::badInput,
                   [&](const QString& what) { reported << what; });
  // Three inputs that must each be dropped: a line in another protocol, a newline-terminated line
  // of 2001 bytes, and 2000 bytes with no newline at all.
  const QByteArray inputs[] = {"GET / HTTP/1.1\n", QByteArray(2000, '!') + '\n',
                               QByteArray(2000, 'x')};
  for (const QByteArray& input : inputs) {
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write(input);
    socket.flush();
    // The report count is taken per connection so that each input must add its own badInput
    // signal.
    const qsizetype before = reported.size();
    EXPECT_TRUE(waitFor([&] {
      // Both are required: the input was reported and the server closed this connection.
      return reported.size() > before && socket.state() == QLocalSocket::UnconnectedState;
    })) << input.left(20).toStdString();
    // Nothing may come back on a dropped connection, not even an error reply.
    EXPECT_TRUE(socket.readAll().isEmpty());
  }
  // The instance goes on answering.
  EXPECT_EQ(requestFrom(name, "action state"), QByteArray("fine"));
}

TEST(SingleInstance, StaleSocketOfADeadInstanceIsReplaced) {
  const QString name = uniqueName("stale");
  platform::SingleInstance probe(name);
  // `probe` never acquires; it only supplies the socket path for the name.
  QFile stale(probe.socketPath());
  // An ordinary file at the socket path, which acquire must replace before it can listen there.
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));  // left behind by a crash
  stale.close();

  platform::SingleInstance first(name);
  ASSERT_TRUE(first.acquire());
  bool got = false;
  QObject::connect(&first, &platform::SingleInstance::messageReceived,
                   [&](quint32) { got = true; });
  // A temporary instance notifies; true only if the code reached the socket that replaced the
  // file.
  EXPECT_TRUE(platform::SingleInstance(name).notifyRunning(7));
  EXPECT_TRUE(waitFor([&] { return got; }));
}

TEST(SingleInstance, NobodyRunningMeansTheCodeIsNotDelivered) {
  platform::SingleInstance lonely(uniqueName("lonely"));
  // With nobody holding the name, notifyRunning gives up after its 200 ms and reports false.
  EXPECT_FALSE(lonely.notifyRunning(101439, 200));
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication must exist before any test runs, since processEvents and the local
  // sockets rely on it.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
