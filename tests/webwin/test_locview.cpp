// locview as the ring popup starts it: the real program in an X server of its own
// (Xvfb), each instance with a registry store of its own whose BaseURL points at a small
// HTTP server of the test on loopback. The evidence is the request the page server
// received, the window on the display (xdotool) and the values in the registry store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>
#include <vector>

#include "agentdesk/data/config_keys.h"

namespace {

using namespace agentdesk;

const QSize kScreen(1280, 800);
const QString kCaption = QStringLiteral("고객 위치 정보");
const QString kDisplayName = QStringLiteral("고객위치정보");
const QString kSample = QStringLiteral("x=127.0276&y=37.4979&dlevel=12");
// A browser engine built with the sanitizers takes its time to start.
constexpr int kStartMs = 120000;

// Waits for `done`, handling the test's own events (the page server) meanwhile.
template <typename Done>
bool waitFor(Done done, int timeoutMs = kStartMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

QRect centred(int width, int height) {
  return {(kScreen.width() - width) / 2, (kScreen.height() - height) / 2, width, height};
}

std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

// Answers every request with a small page and keeps the request targets (path and
// query, as sent) in the order they came.
class PageServer : public QObject {
 public:
  PageServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    server_.listen(QHostAddress::LocalHost, 0);
  }

  bool listening() const { return server_.isListening(); }
  QString baseUrl(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  const QStringList& targets() const { return targets_; }

 private:
  void read(QTcpSocket* socket) {
    QByteArray& head = heads_[socket];
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() == 3) targets_ << QString::fromUtf8(requestLine.at(1));
    heads_.remove(socket);
    const QByteArray page = "<!DOCTYPE html><title>map</title><p>map</p>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> heads_;
  QStringList targets_;
};

class LocviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      return;
    }
    xvfb_ = new QProcess;
    xvfb_->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height())});
    QString seen;
    waitFor(
        [&] {
          xvfb_->waitForReadyRead(100);
          seen += QString::fromUtf8(xvfb_->readAllStandardOutput());
          return seen.contains(QLatin1Char('\n'));
        },
        10000);
    const QString number = seen.trimmed();
    if (!number.isEmpty()) display_ = QLatin1Char(':') + number;
  }

  static void TearDownTestSuite() {
    if (xvfb_ == nullptr) return;
    xvfb_->terminate();
    xvfb_->waitForFinished(5000);
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (display_.isEmpty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(server_.listening());
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(home_.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  void TearDown() override {
    for (auto& program : programs_) {
      program->kill();
      program->waitForFinished(30000);
    }
  }

  // A registry store of its own for one instance, its BaseURL the page server under
  // `path`; the test's own reads and writes go to it from now on.
  QString newRegistry(const QString& path) {
    const QString folder = home_.path() + QStringLiteral("/registry%1").arg(++registries_);
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + QStringLiteral("/registry");
    useRegistry(file);
    WriteText(reg::BaseURL, server_.baseUrl(path));
    return file;
  }
  static void useRegistry(const QString& file) {
    ::setenv("AGENTDESK_REGISTRY", file.toLocal8Bit().constData(), 1);
  }

  // Starts locview as the ring popup does: one argument, or none when `argument` is null.
  QProcess& start(const QString& registry, const QString& argument) {
    programs_.push_back(std::make_unique<QProcess>());
    QProcess& program = *programs_.back();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("AGENTDESK_REGISTRY"), registry);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.path() + QStringLiteral("/cache"));
    // Xvfb has no graphics card: the browser draws in software, without a GL library.
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(LOCVIEW_PROGRAM),
                  argument.isNull() ? QStringList{} : QStringList{argument});
    EXPECT_TRUE(program.waitForStarted(10000));
    return program;
  }

  bool requested(const QString& target) {
    return waitFor([&] { return server_.targets().contains(target); });
  }

  static QString xdotool(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment([] {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("DISPLAY"), display_);
      return env;
    }());
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // The window of the program, once it shows.
  static QString windowOf(const QProcess& program) {
    QString id;
    waitFor([&] {
      id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(program.processId())})
               .section(QLatin1Char('\n'), 0, 0);
      return !id.isEmpty();
    });
    return id;
  }
  static QRect geometry(const QString& window) {
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&](const char* name) {
      return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name)))
          .match(shell)
          .captured(1)
          .toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  }
  // The window's place and size once they settle on `expected` (or what they are then).
  static std::string placeOf(const QString& window, const QRect& expected) {
    QRect seen;
    waitFor(
        [&] {
          seen = geometry(window);
          return seen == expected;
        },
        10000);
    return describe(seen);
  }

  static inline QProcess* xvfb_ = nullptr;
  static inline QString display_;
  QTemporaryDir home_;
  PageServer server_;
  int registries_ = 0;
  std::vector<std::unique_ptr<QProcess>> programs_;
};

// Three instances at once, as the ring popup starts one per call; each opens base URL +
// "/?&" + its argument and takes its place and size from its registry.
TEST_F(LocviewTest, EachInstanceOpensItsPageWhereItsRegistrySays) {
  const struct Case {
    const char* what;
    const char* path;          // of the base URL on the page server
    const char* argument;      // nullptr: started without one
    const char* screenOption;  // nullptr: no MAP values at all
    int mapX, mapY, width, height, sizeFix;
    QRect expected;
  } cases[] = {
      {"a user's first start", "/first", "x=127.0276&y=37.4979&dlevel=12", nullptr, 0, 0, 0, 0, 0,
       centred(690, 518)},
      {"the stored place at the default size", "/place", "x=126.9784&y=37.5665&dlevel=14", "2", 40,
       60, 800, 600, 1, QRect(40, 60, 690, 518)},
      {"the ring popup's position reset with the stored size, no argument", "/reset", nullptr, "1",
       0, 0, 800, 600, 2, centred(800, 600)},
  };
  std::vector<QProcess*> started;
  for (const Case& c : cases) {
    const QString registry = newRegistry(QString::fromUtf8(c.path));
    if (c.screenOption != nullptr) {
      WriteText(reg::MapScreenOption, QString::fromUtf8(c.screenOption));
      WriteInt(reg::MapX, c.mapX);
      WriteInt(reg::MapY, c.mapY);
      WriteInt(reg::Width, c.width);
      WriteInt(reg::Height, c.height);
      WriteInt(reg::SizeFix, c.sizeFix);
    }
    started.push_back(
        &start(registry, c.argument != nullptr ? QString::fromUtf8(c.argument) : QString()));
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const QString target = QString::fromUtf8(c.path) + QStringLiteral("/?&") +
                           QString::fromUtf8(c.argument != nullptr ? c.argument : "");
    EXPECT_TRUE(requested(target)) << server_.targets().join(QLatin1Char(' ')).toStdString();
    const QString window = windowOf(*started[i]);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(placeOf(window, c.expected), describe(c.expected));
    // On X11 the title shows the caption followed by the application's name.
    const QString title = xdotool({QStringLiteral("getwindowname"), window});
    EXPECT_TRUE(title.startsWith(kCaption) && title.endsWith(kDisplayName)) << title.toStdString();
  }
}

// Closing stores the window's place and size with ScreenOption "2"; the next start
// opens there, at the stored size when SizeFix asks for it.
TEST_F(LocviewTest, ClosingStoresThePlaceAndSizeThatTheNextStartTakes) {
  const QString registry = newRegistry(QStringLiteral("/map"));
  QProcess& first = start(registry, kSample);
  ASSERT_TRUE(requested(QStringLiteral("/map/?&") + kSample));
  const QString window = windowOf(first);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_EQ(placeOf(window, centred(690, 518)), describe(centred(690, 518)));

  // The agent moves and widens the window, then closes it.
  const QRect moved(40, 60, 800, 600);
  xdotool({QStringLiteral("windowmove"), window, QString::number(moved.x()),
           QString::number(moved.y())});
  xdotool({QStringLiteral("windowsize"), window, QString::number(moved.width()),
           QString::number(moved.height())});
  ASSERT_EQ(placeOf(window, moved), describe(moved));
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(kStartMs));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_EQ(ReadInt(reg::MapX), moved.x());
  EXPECT_EQ(ReadInt(reg::MapY), moved.y());
  EXPECT_EQ(ReadInt(reg::Width), moved.width());
  EXPECT_EQ(ReadInt(reg::Height), moved.height());
  EXPECT_EQ(ReadText(reg::MapScreenOption), QStringLiteral("2"));

  // The ring popup's "지도 기본크기" box cleared: the stored size too.
  WriteInt(reg::SizeFix, 2);
  QProcess& second = start(registry, kSample);
  ASSERT_TRUE(
      waitFor([&] { return server_.targets().count(QStringLiteral("/map/?&") + kSample) == 2; }));
  const QString again = windowOf(second);
  ASSERT_FALSE(again.isEmpty());
  EXPECT_EQ(placeOf(again, moved), describe(moved));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
