// The version check and update against real update servers on loopback, with real
// processes: a fake desktop that is ended, a setup program that leaves a mark.
#include "../agentdesk/data/recording_launcher.h"
#include "http_test_server.h"
#include "update_flow.h"

#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>

using namespace agentupdate;
namespace fs = std::filesystem;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "agentupdate-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  QString operator/(const char* name) const {
    return QString::fromStdString((path_ / name).string());
  }

 private:
  fs::path path_;
};

class RecordingView final : public UpdateView {
 public:
  void setTitle(const QString& text) override { titles << text; }
  void setFileLabel(const QString& text) override { fileLabels << text; }
  void setProgressMaximum(qint64 value) override { maximum = value; }
  void setProgress(qint64 value) override { progress << value; }
  QStringList titles, fileLabels;
  qint64 maximum = 0;
  QList<qint64> progress;
};

// Answers every prompt with its preselected button and notes whether the fake desktop
// still ran when it was asked.
class Prompts final : public agentdesk::UserPrompts {
 public:
  explicit Prompts(std::string desktop) : desktop_(std::move(desktop)) {}
  agentdesk::PromptAnswer ask(const agentdesk::Prompt& prompt) override {
    asked.push_back(prompt);
    desktopRanWhenAsked.push_back(platform::process_is_running(desktop_));
    return prompt.preselected;
  }
  std::vector<agentdesk::Prompt> asked;
  std::vector<bool> desktopRanWhenAsked;

 private:
  std::string desktop_;
};

std::string Reply(const char* flag, const char* version) {
  return std::string("<?xml version=\"1.0\"?><AGENT><ID>12345</ID><FLAG>") + flag +
         "</FLAG><VERSION>" + version + "</VERSION><RTN>OK</RTN></AGENT>";
}

bool WaitFor(const std::function<bool()>& condition, int ms = 5000) {
  const QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("AGENTDESK_REGISTRY", (tmp / "registry").toUtf8());
    settings.version = QStringLiteral("1.1");
    settings.comId = QStringLiteral("12345");
    settings.comName = QStringLiteral("Orvanta");
    settings.loginId = QStringLiteral("agent01");
    settings.extension = QStringLiteral("3001");
    settings.ctiServerIp = QStringLiteral("10.0.0.7");
    settings.primaryUrl = QStringLiteral("http://127.0.0.1");
    settings.fallbackUrl = QStringLiteral("http://127.0.0.2");
    options.day = 20240105;
    options.downloadFolder = tmp / "downloads";
    options.desktopExe = QString::fromStdString(desktopName) + QStringLiteral(".exe");
    options.desktopGraceMs = 500;
    options.afterStartWaitMs = 0;
    options.log = [this](const QString& line) { logLines << line; };
    mark = tmp / "setup-ran";
    setupBody = "#!/bin/sh\necho ran > '" + mark.toStdString() + "'\n";
  }

  void TearDown() override { agentdesk::SetLauncher(nullptr); }

  // A copy of sleep under the desktop's name, running for this user.
  void startFakeDesktop() {
    const QString program = tmp / desktopName.c_str();
    ASSERT_TRUE(QFile::exists(program) || QFile::copy(QStringLiteral("/bin/sleep"), program));
    desktop.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(desktop.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return platform::process_is_running(desktopName); }));
  }

  HttpTestServer::Handler versionHandler(const char* flag, const char* version) {
    return [reply = Reply(flag, version)](const ServedRequest&) { return ServedReply{200, reply}; };
  }
  // Serves the setup program and notes whether the fake desktop still ran when it was
  // asked for.
  HttpTestServer::Handler setupHandler(bool closeMidBody = false, int trickleMs = 0) {
    return [this, closeMidBody, trickleMs](const ServedRequest&) {
      desktopRanAtDownload.push_back(platform::process_is_running(desktopName));
      return ServedReply{200, setupBody, closeMidBody, trickleMs};
    };
  }

  QStringList downloadedFiles() const {
    return QDir(options.downloadFolder)
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  TempFolder tmp;
  std::string desktopName = "agentdesk-t" + std::to_string(::getpid());
  UpdateSettings settings;
  UpdateOptions options;
  QStringList logLines;
  QString mark;
  std::string setupBody;
  QProcess desktop;
  RecordingView view;
  std::vector<bool> desktopRanAtDownload;  // written on the server's thread, read after Run
  RecordingLauncher launcher;  // what the updater starts, for tests that put it in place
};

TEST_F(UpdateFlowTest, NewerFlaggedVersionIsDownloadedThenAskedThenTheDesktopEndsAndSetupStarts) {
  startFakeDesktop();
  HttpTestServer versions("127.0.0.1", versionHandler("1", "1.2"));
  HttpTestServer packages("127.0.0.1", setupHandler());
  options.versionPort = versions.port();
  options.downloadPort = packages.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::Updated);

  // The request as written, with the client's names.
  ASSERT_EQ(versions.requests().size(), 1u);
  const ServedRequest request = versions.requests().front();
  EXPECT_EQ(request.target(),
            "/Agent?ID=12345&NAME=Orvanta&DAY=20240105&LoginID=%5Bagent01%5D&ExtenNum=%5B3001%5D&"
            "server_ip=10.0.0.7&%3C%3C%3CUPDATE%3E%3E%3E");
  EXPECT_EQ(request.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(request.header("Accept"), "text/html, */*");
  // The setup was fetched and the one question asked while the desktop still ran; then
  // the desktop was ended. The title counts the list.
  EXPECT_EQ(desktopRanAtDownload, std::vector<bool>{true});
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].title, QString::fromUtf8(text::kNewVersionTitle));
  EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(text::kNewVersionText));
  EXPECT_TRUE(prompts.desktopRanWhenAsked[0]);
  EXPECT_EQ(desktop.waitForFinished(10000), true);
  EXPECT_TRUE(view.titles.contains(QStringLiteral("  Orvanta 업데이트 (1) 개")));
  EXPECT_EQ(view.fileLabels, QStringList{QStringLiteral("업데이트 파일 (1/1)")});
  // The setup came whole from the package folder, kept its name, and ran.
  ASSERT_EQ(packages.requests().size(), 1u);
  EXPECT_EQ(packages.requests()[0].target(), "/AgentDeskPkg/Orvanta-Setup%20v1.2.exe");
  EXPECT_EQ(packages.requests()[0].header("Cache-Control"), "no-cache");
  EXPECT_EQ(downloadedFiles(), QStringList{QStringLiteral("Orvanta-Setup v1.2.exe")});
  EXPECT_EQ(view.maximum, static_cast<qint64>(setupBody.size()));
  EXPECT_EQ(view.progress.last(), static_cast<qint64>(setupBody.size()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(options.downloadFolder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(mark); })) << "the setup program did not run";
}

TEST_F(UpdateFlowTest, NothingHappensUnlessTheServedVersionIsNewerFlaggedAndPlain) {
  const struct {
    const char* installed;
    const char* flag;
    const char* served;
  } cases[] = {{"1.2", "1", "1.2"}, {"1.9", "1", "1.10"},        {"1.1", "0", "1.2"},
               {"1.1", "x", "1.2"}, {"1.1", "1", "../../bin/x"}, {"", "1", "2 ;rm -rf"}};
  for (const auto& c : cases) {
    HttpTestServer versions("127.0.0.1", versionHandler(c.flag, c.served));
    HttpTestServer packages("127.0.0.1", setupHandler());
    options.versionPort = versions.port();
    options.downloadPort = packages.port();
    settings.version = QString::fromUtf8(c.installed);
    Prompts prompts(desktopName);
    RecordingView shown;
    Updater updater(settings, options, prompts, shown);
    EXPECT_EQ(updater.Run(), UpdateOutcome::UpToDate) << c.served;
    EXPECT_TRUE(prompts.asked.empty()) << c.served;
    EXPECT_EQ(shown.titles.value(shown.titles.size() - 1), QString::fromUtf8(text::kUpToDate));
    EXPECT_EQ(shown.progress.value(shown.progress.size() - 1), 100);
    EXPECT_TRUE(packages.requests().empty()) << c.served;
  }
}

// A setup that cannot be fetched whole from either server: the agent is told, nothing is
// kept or started, and the desktop keeps running.
TEST_F(UpdateFlowTest, FailedDownloadNeverEndsTheDesktop) {
  const struct {
    const char* name;
    bool closeMidBody;
    int trickleMs;
  } cases[] = {{"cut short", true, 0}, {"trickling a byte at a time", false, 100}};
  setupBody += std::string(64 * 1024, '#');
  options.downloadBoundMs = 1000;
  agentdesk::SetLauncher(&launcher);  // the updater starts its setups only through it
  startFakeDesktop();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logLines.clear();
    desktopRanAtDownload.clear();
    HttpTestServer versions("127.0.0.1", versionHandler("1", "1.2"));
    HttpTestServer packages("127.0.0.1", setupHandler(c.closeMidBody, c.trickleMs));
    options.versionPort = versions.port();
    options.downloadPort = packages.port();
    Prompts prompts(desktopName);
    RecordingView shown;
    Updater updater(settings, options, prompts, shown);

    EXPECT_EQ(updater.Run(), UpdateOutcome::DownloadFailed);
    ASSERT_EQ(prompts.asked.size(), 1u);  // the error, never the update question
    EXPECT_EQ(prompts.asked[0].title, QString::fromUtf8(text::kDownloadErrorTitle));
    EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(text::kDownloadErrorText));
    EXPECT_EQ(packages.requests().size(), 1u);
    EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(',').toStdString();
    EXPECT_TRUE(platform::process_is_running(desktopName));
    // The primary's download failed, then the fallback's (nobody serves it there).
    EXPECT_EQ(logLines.filter(QStringLiteral("download of")).size(), 2)
        << logLines.join('\n').toStdString();
    EXPECT_TRUE(launcher.started.isEmpty()) << launcher.started.join(',').toStdString();
  }
}

// The primary server is down and the fallback offers a newer version: the setup comes
// from the fallback (or, when the fallback has none, from the primary in turn), and the
// desktop is ended only once it is there.
TEST_F(UpdateFlowTest, PrimaryDownFallbackNewerDownloadsBeforeTheDesktopEnds) {
  for (const char* packageHost : {"127.0.0.2", "127.0.0.1"}) {
    SCOPED_TRACE(packageHost);
    desktopRanAtDownload.clear();
    QFile::remove(mark);
    startFakeDesktop();
    // Nobody listens on the primary's version port; the fallback (127.0.0.2) answers.
    HttpTestServer versions("127.0.0.2", versionHandler("1", "1.2"));
    HttpTestServer packages(packageHost, setupHandler());
    options.versionPort = versions.port();
    options.downloadPort = packages.port();
    Prompts prompts(desktopName);
    Updater updater(settings, options, prompts, view);

    EXPECT_EQ(updater.Run(), UpdateOutcome::Updated);
    EXPECT_EQ(versions.requests().size(), 1u);
    ASSERT_EQ(packages.requests().size(), 1u);
    EXPECT_EQ(packages.requests()[0].header("Host"),
              std::string(packageHost) + ":" + std::to_string(packages.port()));
    EXPECT_EQ(desktopRanAtDownload, std::vector<bool>{true});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, QString::fromUtf8(text::kNewVersionTitle));
    EXPECT_TRUE(prompts.desktopRanWhenAsked[0]);
    EXPECT_TRUE(desktop.waitForFinished(2000));
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(mark); }));
  }
}

// A version server that trickles its reply is cut off by the request's overall bound and
// counts as failed; so does the fallback, where nobody listens.
TEST_F(UpdateFlowTest, TricklingVersionServerIsCutOff) {
  options.versionRequestBoundMs = 1000;
  const std::string padded = Reply("1", "1.2") + std::string(300, ' ');
  HttpTestServer versions("127.0.0.1", [&padded](const ServedRequest&) {
    return ServedReply{200, padded, false, 100};
  });
  options.versionPort = versions.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::UpToDate);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(logLines.filter(QStringLiteral("version request to http://127.0.0.1 failed")).size(), 1)
      << logLines.join('\n').toStdString();
}

// The served version is peer text: it reaches the daily log with its control characters
// escaped, so a line break in it cannot forge a log line.
TEST_F(UpdateFlowTest, ServedVersionIsLoggedEscaped) {
  HttpTestServer versions("127.0.0.1", versionHandler("1", "9.9\n[L00][09:00:00.000] forged line"));
  options.versionPort = versions.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::UpToDate);
  ASSERT_FALSE(logLines.isEmpty());
  for (const QString& line : logLines)
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
  EXPECT_EQ(logLines
                .filter(QStringLiteral("served version refused: 9.9\\x0a[L00][09:00:00.000] "
                                       "forged line"))
                .size(),
            1)
      << logLines.join('|').toStdString();
}

class UpdateFlowTlsTest : public UpdateFlowTest {
 protected:
  void SetUp() override {
    UpdateFlowTest::SetUp();
    if (!MakeTestCertificate(tmp / ".")) GTEST_SKIP() << "openssl cannot make a certificate here";
    settings.primaryUrl = QStringLiteral("https://127.0.0.1");
    settings.fallbackUrl = QStringLiteral("https://127.0.0.1");
  }
};

TEST_F(UpdateFlowTlsTest, UntrustedCertificateIsRefusedAndLogged) {
  HttpTestServer versions("127.0.0.1", versionHandler("1", "1.2"), (tmp / "cert.pem").toStdString(),
                          (tmp / "key.pem").toStdString());
  options.versionPort = versions.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::UpToDate);
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_TRUE(versions.requests().empty());  // no request went over the refused connection
  EXPECT_EQ(logLines.filter(QStringLiteral("certificate of https://127.0.0.1 refused")).size(), 2)
      << logLines.join('\n').toStdString();
}

TEST_F(UpdateFlowTlsTest, CertificateSignedByTheConfiguredCaIsAccepted) {
  HttpTestServer versions("127.0.0.1", versionHandler("1", "1.2"), (tmp / "cert.pem").toStdString(),
                          (tmp / "key.pem").toStdString());
  HttpTestServer packages("127.0.0.1", setupHandler(), (tmp / "cert.pem").toStdString(),
                          (tmp / "key.pem").toStdString());
  options.versionPort = versions.port();
  options.downloadPort = packages.port();
  settings.caFile = tmp / "cert.pem";
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::Updated);
  EXPECT_EQ(prompts.asked.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(mark); }));
}

}  // namespace
