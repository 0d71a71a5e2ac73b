// The version check and update against real update servers on loopback, with real
// processes: a fake desktop that is ended, a setup program that leaves a mark.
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

  // A copy of sleep under the desktop's name, running for this user.
  void startFakeDesktop() {
    const QString program = tmp / desktopName.c_str();
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    desktop.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(desktop.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return platform::process_is_running(desktopName); }));
  }

  HttpTestServer::Handler versionHandler(const char* flag, const char* version) {
    return [reply = Reply(flag, version)](const ServedRequest&) { return ServedReply{200, reply}; };
  }
  HttpTestServer::Handler setupHandler(bool closeMidBody = false) {
    return [this, closeMidBody](const ServedRequest&) {
      return ServedReply{200, setupBody, closeMidBody};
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
};

TEST_F(UpdateFlowTest, NewerFlaggedVersionEndsTheDesktopAsksDownloadsAndStartsTheSetup) {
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
  // The desktop was gone before the one question; the title counts the list.
  EXPECT_EQ(desktop.waitForFinished(2000), true);
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].title, QString::fromUtf8(text::kNewVersionTitle));
  EXPECT_EQ(prompts.asked[0].text, QString::fromUtf8(text::kNewVersionText));
  EXPECT_FALSE(prompts.desktopRanWhenAsked[0]);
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

TEST_F(UpdateFlowTest, DownloadCutShortIsDeletedAndNeverStarted) {
  HttpTestServer versions("127.0.0.1", versionHandler("1", "1.2"));
  setupBody += std::string(64 * 1024, '#');
  HttpTestServer packages("127.0.0.1", setupHandler(/*closeMidBody=*/true));
  options.versionPort = versions.port();
  options.downloadPort = packages.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::Updated);
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[1].title, QString::fromUtf8(text::kDownloadErrorTitle));
  EXPECT_EQ(prompts.asked[1].text, QString::fromUtf8(text::kDownloadErrorText));
  EXPECT_EQ(packages.requests().size(), 1u);
  EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(',').toStdString();
  QThread::msleep(200);  // a started script would have left its mark by now
  EXPECT_FALSE(QFile::exists(mark));
  EXPECT_TRUE(logLines.filter(QStringLiteral("download of")).size() == 1)
      << logLines.join('\n').toStdString();
}

TEST_F(UpdateFlowTest, FallbackAnswersButTheSetupStillComesFromThePrimary) {
  // Nobody listens on the primary's version port; the fallback (127.0.0.2) answers.
  HttpTestServer versions("127.0.0.2", versionHandler("1", "1.2"));
  HttpTestServer packages("127.0.0.1", setupHandler());
  options.versionPort = versions.port();
  options.downloadPort = packages.port();
  Prompts prompts(desktopName);
  Updater updater(settings, options, prompts, view);

  EXPECT_EQ(updater.Run(), UpdateOutcome::Updated);
  EXPECT_EQ(versions.requests().size(), 1u);
  ASSERT_EQ(packages.requests().size(), 1u);
  EXPECT_EQ(packages.requests()[0].header("Host"), "127.0.0.1:" + std::to_string(packages.port()));
  EXPECT_TRUE(WaitFor([&] { return QFile::exists(mark); }));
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
