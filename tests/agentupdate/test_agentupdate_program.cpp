// The real agentupdate program, offscreen, against an update server on loopback. Its
// message boxes are written to standard output (AGENTUPDATE_PROMPTS=print).
#include "common/config_keys.h"
#include "http_test_server.h"
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Every test gets a temporary folder that serves as the registry, runtime dir, cache and home, so
// a run touches no real settings.
class AgentUpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    const QString root = home.path();
    // Set in this process so that WriteText and SingleInstance use the temporary folder too.
    qputenv("AGENTDESK_REGISTRY", (root + QStringLiteral("/registry")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.toUtf8());  // the single-instance lock and socket
    using namespace agentdesk;
    WriteText(reg::Version, QStringLiteral("1.2"));
    WriteText(reg::Com_ID, QStringLiteral("12345"));
    WriteText(reg::UPDATE_SERVER_URL, QStringLiteral("http://127.0.0.1"));
    WriteText(reg::UPDATE_SERVER_URL2, QStringLiteral("http://127.0.0.1"));
    // Copied after qputenv, so the child also inherits AGENTDESK_REGISTRY and XDG_RUNTIME_DIR.
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root);
    env.insert(QStringLiteral("AGENTDESK_HOME"), root);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("AGENTUPDATE_PROMPTS"), QStringLiteral("print"));
  }

  // Runs the program to its end; its standard output.
  QString run(int versionPort) {
    QProcess program;
    env.insert(QStringLiteral("AGENTDESK_UPDATE_VERSION_PORT"), QString::number(versionPort));
    program.setProcessEnvironment(env);
    // Standard error goes to the test's own output, leaving standard output for the printed
    // prompts.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(AGENTUPDATE_PROGRAM), {});
    EXPECT_TRUE(program.waitForFinished(20000)) << "agentupdate did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    return QString::fromUtf8(program.readAllStandardOutput());
  }

  QTemporaryDir home;
  QProcessEnvironment env;
};

TEST_F(AgentUpdateProgramTest, UpToDateInstallationEndsWithoutAQuestion) {
  HttpTestServer versions("127.0.0.1", [](const ServedRequest&) {
    return ServedReply{200, "<R><ID>12345</ID><FLAG>1</FLAG><VERSION>1.2</VERSION><RTN/></R>"};
  });
  const QString output = run(versions.port());
  EXPECT_FALSE(output.contains(QStringLiteral("PROMPT"))) << output.toStdString();
  ASSERT_EQ(versions.requests().size(), 1u);
  // rfind at position 0 returning 0 checks that the target starts with this prefix.
  EXPECT_EQ(versions.requests()[0].target().rfind("/Agent?ID=12345&", 0), 0u);
}

TEST_F(AgentUpdateProgramTest, SecondStartShowsItsMessageAndEnds) {
  // Holding the lock under the program's name makes the child see itself as a second instance.
  platform::SingleInstance running(QStringLiteral("agentupdate"));
  ASSERT_TRUE(running.acquire());
  HttpTestServer versions("127.0.0.1", [](const ServedRequest&) {
    return ServedReply{200, "<R><FLAG>1</FLAG><VERSION>9.9</VERSION></R>"};
  });
  const QString output = run(versions.port());
  EXPECT_EQ(
      output,
      QStringLiteral(
          "PROMPT\t중복 실행 오류\t     업데이트 프로그램이 이미 실행 중 입니다!          \n"));
  // The second instance ends before it asks for any version.
  EXPECT_TRUE(versions.requests().empty());
}

}  // namespace

int main(int argc, char** argv) {
  // The QCoreApplication lives for the whole test run, around every QProcess the tests start.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
