// remotehelp and faqview as the desktop starts them: the real programs in an X server of
// their own (Xvfb), each instance with a registry store of its own whose ServerInfo
// addresses point at small HTTP servers of the test on loopback. The evidence is the
// request a server received, the window on the display (xdotool) and, for a window
// without an address, the page the browser shows (its DevTools target list).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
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

const QString kNotConfiguredTitle = QStringLiteral("주소가 설정되지 않았습니다");
class PagesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_.start(); }
  static void TearDownTestSuite() { screen_.stop(); }

  void SetUp() override {
    if (!screen_.missingTool().empty())
      GTEST_SKIP() << screen_.missingTool() << " is not installed";
    ASSERT_FALSE(screen_.display().isEmpty()) << screen_.failure();
    ASSERT_TRUE(home_.isValid());
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("run")));
    QFile::setPermissions(home_.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(web_.listen(QHostAddress::LocalHost));
    // The FAQ server answers on the fixed ports 8345 and 8346: on an address of the
    // loopback net of its own, so that nothing else on the machine is in the way.
    bool faqListening = false;
    for (int attempt = 0; attempt < 20 && !faqListening; ++attempt) {
      const QHostAddress address(QStringLiteral("127.%1.%2.%3")
                                     .arg(QRandomGenerator::global()->bounded(1, 255))
                                     .arg(QRandomGenerator::global()->bounded(1, 255))
                                     .arg(QRandomGenerator::global()->bounded(2, 255)));
      faq_ = std::make_unique<PageServer>();
      faqListening = faq_->listen(address, 8345) && faq_->listen(address, 8346);
    }
    ASSERT_TRUE(faqListening);
  }

  void TearDown() override {
    for (auto& program : programs_) {
      program->kill();
      program->waitForFinished(30000);
    }
  }

  // A registry store of its own for one instance, its ServerInfo addresses as given.
  QString newRegistry(const QString& remoteHelp, const QString& faqServer,
                      const QString& homePage) {
    const QString folder = home_.path() + QStringLiteral("/registry%1").arg(++registries_);
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + QStringLiteral("/registry");
    ::setenv("AGENTDESK_REGISTRY", file.toLocal8Bit().constData(), 1);
    WriteText(reg::REMOTE_HELP_URL, remoteHelp);
    WriteText(reg::FAQ_SERVER_URL, faqServer);
    WriteText(reg::HOME_PAGE_URL, homePage);
    return file;
  }

  struct Started {
    QProcess* program;
    quint16 debugPort;
  };

  // Starts `path` as the desktop does, with `arguments`, its browser open to DevTools on
  // a loopback port of its own.
  Started start(const QString& path, const QString& registry, const QStringList& arguments) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 debugPort = probe.serverPort();
    probe.close();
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
    env.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
               QStringLiteral("127.0.0.1:%1").arg(debugPort));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(path, arguments);
    EXPECT_TRUE(program.waitForStarted(10000));
    return {&program, debugPort};
  }

  bool requested(const PageServer& server, const QString& url) {
    return waitFor([&] { return server.requests().contains(url); });
  }

  // The title of the local page the browser shows (empty while it shows none).
  static QString pageTitle(quint16 debugPort) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, debugPort);
    if (!socket.waitForConnected(1000)) return {};
    socket.write("GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000)) reply += socket.readAll();
    const QJsonArray targets =
        QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).array();
    for (const QJsonValue& target : targets) {
      if (target[QStringLiteral("type")].toString() != QStringLiteral("page")) continue;
      // A local page has no address of the network (it is shown as about:blank).
      if (target[QStringLiteral("url")].toString().startsWith(QStringLiteral("http"))) continue;
      return target[QStringLiteral("title")].toString();
    }
    return {};
  }

  static inline webwintest::XvfbScreen screen_;
  QTemporaryDir home_;
  PageServer web_;                   // the remote-support service and the home page
  std::unique_ptr<PageServer> faq_;  // the FAQ server
  int registries_ = 0;
  std::vector<std::unique_ptr<QProcess>> programs_;
};

// Each argument of faqview and remotehelp with and without its address, a few instances
// at a time: the page each opens (or the page saying its address is not set), its caption
// and, on X11, the application's title after it, its size and place.
TEST_F(PagesTest, EachWindowOpensItsPageUnderItsCaption) {
  enum Server { kNone, kFaq, kWeb };
  const struct Case {
    const char* program;
    const char* argument;  // nullptr: started without one
    bool configured;       // the registry holds the addresses
    const char* caption;
    Server server;        // kNone: the not-configured page
    const char* request;  // the page asked for on `server`, after its origin
  } cases[] = {
      {"faqview", "PM62_Agent", true, "Orvanta - 상담원 자주하는 질문", kFaq, ":8345/?data=1"},
      {"faqview", "PM62_Manager", true, "Orvanta - 관리자 자주하는 질문", kFaq, ":8345/?data=2"},
      {"faqview", "PM62_CallServer", true, "Orvanta - 콜서버 자주하는 질문", kFaq, ":8345/?data=3"},
      {"faqview", "PM62_All", true, "Orvanta - 콜서버 자주하는 질문", kFaq, ":8345/"},
      {"faqview", "PM62_Notice", true, "- Orvanta 공지사항 -", kFaq, ":8346/"},
      {"faqview", "pm62_agent", true, "Orvanta 홈피", kWeb, "/home/lower"},
      {"faqview", nullptr, true, "Orvanta 홈피", kWeb, "/home/none"},
      {"faqview", "PM62_Agent", false, "Orvanta - 상담원 자주하는 질문", kNone, nullptr},
      {"faqview", "other", false, "Orvanta 홈피", kNone, nullptr},
      {"remotehelp", nullptr, true, "Orvanta - 원격 지원", kWeb, "/support/kx208"},
      {"remotehelp", nullptr, false, "Orvanta - 원격 지원", kNone, nullptr},
  };
  const QString faqHost = faq_->origin().section(QLatin1Char(':'), 0, 1);  // http://127.a.b.c
  constexpr std::size_t kAtOnce = 4;
  for (std::size_t first = 0; first < std::size(cases); first += kAtOnce) {
    std::vector<std::pair<const Case*, Started>> batch;
    for (std::size_t i = first; i < std::min(first + kAtOnce, std::size(cases)); ++i) {
      const Case& c = cases[i];
      // The home page's path tells the instances that open it apart.
      const QString registry =
          c.configured ? newRegistry(web_.origin() + QStringLiteral("/support/"), faqHost,
                                     web_.origin() + QString::fromUtf8(c.request ? c.request : ""))
                       : newRegistry(QString(), QString(), QString());
      const QString program = QString::fromUtf8(c.program) == QStringLiteral("faqview")
                                  ? QStringLiteral(FAQVIEW_PROGRAM)
                                  : QStringLiteral(REMOTEHELP_PROGRAM);
      batch.emplace_back(
          &c, start(program, registry,
                    c.argument ? QStringList{QString::fromUtf8(c.argument)} : QStringList{}));
    }
    for (const auto& [c, started] : batch) {
      SCOPED_TRACE(std::string(c->program) + " " + (c->argument ? c->argument : "(none)") +
                   (c->configured ? "" : ", not configured"));
      if (c->server != kNone) {
        const PageServer& server = c->server == kFaq ? *faq_ : web_;
        const QString url =
            (c->server == kFaq ? faqHost : web_.origin()) + QString::fromUtf8(c->request);
        EXPECT_TRUE(requested(server, url))
            << server.requests().join(QLatin1Char(' ')).toStdString();
      } else {
        EXPECT_EQ(settled([&] { return pageTitle(started.debugPort); }, kNotConfiguredTitle),
                  kNotConfiguredTitle);
      }
      const QString window = screen_.windowOf(*started.program);
      ASSERT_FALSE(window.isEmpty());
      const bool faq = QString::fromUtf8(c->program) == QStringLiteral("faqview");
      // The window's own caption, without an application name after it.
      const QString caption = QString::fromUtf8(c->caption);
      EXPECT_EQ(settled([&] { return screen_.windowName(window); }, caption, 10000), caption);
      if (faq) {
        const QRect expected = centred(850, 700);
        EXPECT_EQ(describe(settled([&] { return screen_.geometry(window); }, expected, 10000)),
                  describe(expected));
      } else {
        const QSize expected(1145, 735);
        EXPECT_EQ(settled([&] { return screen_.geometry(window).size(); }, expected, 10000),
                  expected);
      }
    }
    for (const auto& [c, started] : batch) {
      started.program->kill();
      started.program->waitForFinished(30000);
    }
  }
  // Nothing asked the servers for a page that no case expects.
  QStringList expected;
  for (const Case& c : cases) {
    if (c.server == kFaq) expected << faqHost + QString::fromUtf8(c.request);
    if (c.server == kWeb) expected << web_.origin() + QString::fromUtf8(c.request);
  }
  for (const QString& url : faq_->requests() + web_.requests()) {
    if (url.endsWith(QStringLiteral("/favicon.ico"))) continue;
    EXPECT_TRUE(expected.contains(url)) << url.toStdString();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
