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

#include "common/config_keys.h"
#include "web_window_support.h"

namespace {

using namespace agentdesk;
using namespace webwintest;

const QString kCaption = QStringLiteral("고객 위치 정보");
const QString kSample = QStringLiteral("x=127.0276&y=37.4979&dlevel=12");

class LocviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_.start(); }
  static void TearDownTestSuite() { screen_.stop(); }

  void SetUp() override {
    if (!screen_.missingTool().empty())
      GTEST_SKIP() << screen_.missingTool() << " is not installed";
    ASSERT_FALSE(screen_.display().isEmpty()) << screen_.failure();
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(server_.listen(QHostAddress::LocalHost));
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
    WriteText(reg::BaseURL, server_.origin() + path);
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
    env.insert(QStringLiteral("DISPLAY"), screen_.display());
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
    return waitFor([&] { return server_.requests().contains(server_.origin() + target); });
  }

  // The window's place and size once they settle on `expected` (or what they are then).
  static std::string placeOf(const QString& window, const QRect& expected) {
    return describe(settled([&] { return screen_.geometry(window); }, expected, 10000));
  }

  static inline webwintest::XvfbScreen screen_;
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
    EXPECT_TRUE(requested(target)) << server_.requests().join(QLatin1Char(' ')).toStdString();
    const QString window = screen_.windowOf(*started[i]);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(placeOf(window, c.expected), describe(c.expected));
    EXPECT_EQ(settled([&] { return screen_.windowName(window); }, kCaption, 10000), kCaption)
        << "the caption is the window's own, without an application name";
  }
}

// Closing stores the window's place and size with ScreenOption "2"; the next start
// opens there, at the stored size when SizeFix asks for it.
TEST_F(LocviewTest, ClosingStoresThePlaceAndSizeThatTheNextStartTakes) {
  const QString registry = newRegistry(QStringLiteral("/map"));
  QProcess& first = start(registry, kSample);
  ASSERT_TRUE(requested(QStringLiteral("/map/?&") + kSample));
  const QString window = screen_.windowOf(first);
  ASSERT_FALSE(window.isEmpty());
  ASSERT_EQ(placeOf(window, centred(690, 518)), describe(centred(690, 518)));

  // The agent moves and widens the window, then closes it.
  const QRect moved(40, 60, 800, 600);
  screen_.xdotool({QStringLiteral("windowmove"), window, QString::number(moved.x()),
                   QString::number(moved.y())});
  screen_.xdotool({QStringLiteral("windowsize"), window, QString::number(moved.width()),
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
  ASSERT_TRUE(waitFor([&] {
    return server_.requests().count(server_.origin() + QStringLiteral("/map/?&") + kSample) == 2;
  }));
  const QString again = screen_.windowOf(second);
  ASSERT_FALSE(again.isEmpty());
  EXPECT_EQ(placeOf(again, moved), describe(moved));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
