// The desktop as an agent uses it: the real program in an X server of its own (Xvfb),
// driven with xdotool, against ctisim and the test database. The evidence is the
// desktop's daily log, the simulator's answers and the windows on the display.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <memory>
#include <string>

#include "fake_portal.h"
#include "holding_proxy.h"

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent");

// Waits for `done` with a deadline, looking every 50 ms.
template <typename Done>
bool waitFor(Done done, int timeoutMs = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QThread::msleep(50);
  }
  return true;
}

// One line of a process's standard output that matches `pattern` (its first group), or
// "" when none came in time or the process ended first; `seen` receives all it wrote.
QString readMatch(QProcess& process, const QRegularExpression& pattern, QString& seen,
                  int timeoutMs = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    const bool more = process.waitForReadyRead(200);
    seen += QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch m = pattern.match(seen);
    if (m.hasMatch()) return m.captured(1);
    if (!more && process.state() == QProcess::NotRunning) break;
  }
  return {};
}

// Why a peer gave no answer: the way it ended (or that it did not) and what it wrote.
std::string peerFailure(const char* peer, QProcess& process, const QString& output) {
  QString how;
  if (process.state() != QProcess::NotRunning) {
    how = QStringLiteral("still running without its line");
  } else if (process.error() == QProcess::FailedToStart) {
    how = QStringLiteral("failed to start: ") + process.errorString();
  } else {
    how = QStringLiteral("ended with status %1").arg(process.exitCode());
  }
  return std::string(peer) + " did not start (" + how.toStdString() + "); its output:\n" +
         (output + QString::fromUtf8(process.readAllStandardError())).toStdString();
}

class DesktopE2E : public ::testing::Test {
 protected:
  // Starts the peers once for all tests. Only a tool missing from the machine skips the
  // tests; a peer that does not start fails each of them with its output.
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "xdotool", "xprop"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        missingTool_ = tool;
        return;
      }
    }
    if (qEnvironmentVariableIsEmpty("AGENTDESK_TEST_DB_PORT")) {
      setUpError_ = "no test database: run through ctest, which starts it (fixture pm62db)";
      return;
    }
    // -noreset: a server resets when its last client leaves, and refuses the clients that
    // come meanwhile (an xdotool call between two desktops is such a client).
    xvfb_ = new QProcess;
    xvfb_->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x800x24")});
    QString xvfbOutput;
    const QString display =
        readMatch(*xvfb_, QRegularExpression(QStringLiteral("(\\d+)\\n")), xvfbOutput);
    if (display.isEmpty()) {
      setUpError_ = peerFailure("Xvfb", *xvfb_, xvfbOutput);
      return;
    }
    qputenv("DISPLAY", (QStringLiteral(":") + display).toUtf8());

    sim_ = new QProcess;
    sim_->setProcessChannelMode(QProcess::MergedChannels);
    const QString db = qEnvironmentVariable("AGENTDESK_TEST_DB_HOST") + QLatin1Char(':') +
                       qEnvironmentVariable("AGENTDESK_TEST_DB_PORT");
    sim_->start(
        QStringLiteral(CTISIM_PROGRAM),
        {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"),
         QStringLiteral("--dial-port"), QStringLiteral("0"), QStringLiteral("--hangup-port"),
         QStringLiteral("0"), QStringLiteral("--control-port"), QStringLiteral("0"),
         QStringLiteral("--no-stdin"), QStringLiteral("--log-dir"),
         QDir::tempPath() + QStringLiteral("/agentdesk-e2e-sim")});
    QString simOutput;
    const QString ready =
        readMatch(*sim_, QRegularExpression(QStringLiteral("ready: (rpc=.*)\\n")), simOutput);
    rpcPort_ =
        QRegularExpression(QStringLiteral("rpc=[^:]+:(\\d+)")).match(ready).captured(1).toInt();
    controlPort_ =
        QRegularExpression(QStringLiteral("control=(\\d+)")).match(ready).captured(1).toInt();
    dialPort_ = QRegularExpression(QStringLiteral("dial=(\\d+)")).match(ready).captured(1).toInt();
    hangupPort_ =
        QRegularExpression(QStringLiteral("hangup=(\\d+)")).match(ready).captured(1).toInt();
    if (rpcPort_ == 0 || controlPort_ == 0 || dialPort_ == 0 || hangupPort_ == 0)
      setUpError_ = peerFailure("ctisim", *sim_, simOutput);
  }

  static void TearDownTestSuite() {
    for (QProcess* p : {sim_, xvfb_}) {
      if (p == nullptr) continue;
      p->terminate();
      p->waitForFinished(5000);
      delete p;
    }
    sim_ = xvfb_ = nullptr;
  }

  void SetUp() override {
    if (!missingTool_.empty()) GTEST_SKIP() << missingTool_ << " is not installed";
    ASSERT_TRUE(setUpError_.empty()) << setUpError_;
    ASSERT_TRUE(home_.isValid());
    QDir(home_.path()).mkpath(QStringLiteral("home/log"));
    QDir(home_.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home_.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("AGENTDESK_HOME"), home_.path() + QStringLiteral("/home"));
    env_.insert(QStringLiteral("AGENTDESK_REGISTRY"), home_.path() + QStringLiteral("/registry"));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path() + QStringLiteral("/run"));
    env_.insert(QStringLiteral("AGENTDESK_CTI_PORT"), QString::number(rpcPort_));
    env_.insert(QStringLiteral("AGENTDESK_DIAL_PORT"), QString::number(dialPort_));
    env_.insert(QStringLiteral("AGENTDESK_HANGUP_PORT"), QString::number(hangupPort_));
    env_.insert(QStringLiteral("AGENTDESK_SET_CLOCK"), QStringLiteral("N"));
    // AG02 answers by hand: the test clicks the answer hot spot.
    setRegistry(kRoot, QStringLiteral("Com_ID"), QStringLiteral("DEMO01"));
    setRegistry(kRoot, QStringLiteral("AutoUpdate"), QStringLiteral("N"));
    setRegistry(kRoot + QStringLiteral("\\LoginInfo"), QStringLiteral("LAST_LOGIN_ID"),
                QStringLiteral("AG02"));
    setRegistry(kRoot + QStringLiteral("\\LoginInfo"), QStringLiteral("LAST_LOGIN_EXT"),
                QStringLiteral("2002"));
    setRegistry(kRoot + QStringLiteral("\\ServerInfo"), QStringLiteral("CTI_SERVER_IP_ADDRESS"),
                qEnvironmentVariable("AGENTDESK_TEST_DB_HOST"));
    setRegistry(kRoot + QStringLiteral("\\ServerInfo"), QStringLiteral("DB_SERVER_SERVICE_PORT"),
                qEnvironmentVariable("AGENTDESK_TEST_DB_PORT"));
    QFile ini(home_.path() + QStringLiteral("/home/Config.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[MAIN]\nPWD_FLAG=1\nSMS_PWD=2222\n");
  }

  void TearDown() override {
    for (auto& desk : desks_) {
      if (desk->state() != QProcess::NotRunning) {
        desk->terminate();
        // A desktop still ending would hold the single-instance lock into the next test.
        if (!desk->waitForFinished(10000)) {
          desk->kill();
          desk->waitForFinished(5000);
        }
      }
    }
  }

  void setRegistry(const QString& key, const QString& name, const QString& value,
                   bool integer = false) {
    QProcess reg;
    reg.setProcessEnvironment(env_);
    reg.start(QStringLiteral(AGENTREG_PROGRAM),
              {integer ? QStringLiteral("setint") : QStringLiteral("set"), key, name, value});
    ASSERT_TRUE(reg.waitForFinished(5000));
    ASSERT_EQ(reg.exitCode(), 0) << reg.readAllStandardError().toStdString();
  }

  QProcess& startDesktop() {
    desks_.push_back(std::make_unique<QProcess>());
    QProcess& desk = *desks_.back();
    desk.setProcessEnvironment(env_);
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    desk.start(QStringLiteral(AGENTDESK_PROGRAM), {});
    EXPECT_TRUE(desk.waitForStarted(10000));
    return desk;
  }

  // Everything the desktop has logged so far.
  QString desktopLog() const {
    QString all;
    const QDir logs(home_.path() + QStringLiteral("/home/log"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
      QFile f(logs.filePath(name));
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }
  bool logged(const QString& part, int timeoutMs = 15000) const {
    return waitFor([&] { return desktopLog().contains(part); }, timeoutMs);
  }

  static QString xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // The caption the window manager shows (_NET_WM_NAME), which is where Qt adds the
  // application's display name on X11.
  static QString captionOf(const QString& window) {
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // Korean as it is
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"), window,
                                          QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(5000);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    return QRegularExpression(QStringLiteral("^_NET_WM_NAME = \"(.*)\"$")).match(line).captured(1);
  }
  // A shown window whose caption matches `name` (of the process `pid` when it is given).
  // Captions are compared here, not by xdotool: its own matching reads the legacy
  // WM_NAME, where Qt stores Korean as compound text, and misses or confuses them.
  static QString windowNamed(const QString& name, qint64 pid = 0, int timeoutMs = 15000) {
    const QRegularExpression pattern(name);
    QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible")};
    if (pid != 0) search << QStringLiteral("--pid") << QString::number(pid);
    search << QStringLiteral("--name") << QStringLiteral("");
    QString id;
    waitFor(
        [&] {
          const QStringList shown = xdotool(search).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
          for (const QString& window : shown) {
            if (pattern.match(captionOf(window)).hasMatch()) {
              id = window;
              return true;
            }
          }
          return false;
        },
        timeoutMs);
    return id;
  }
  // Clicks at (x, y) of the window `id`.
  static void clickAt(const QString& id, int x, int y) {
    const QString geometry =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    const int wx =
        QRegularExpression(QStringLiteral("X=(-?\\d+)")).match(geometry).captured(1).toInt();
    const int wy =
        QRegularExpression(QStringLiteral("Y=(-?\\d+)")).match(geometry).captured(1).toInt();
    xdotool({QStringLiteral("mousemove"), QString::number(wx + x), QString::number(wy + y),
             QStringLiteral("click"), QStringLiteral("1")});
  }

  static QString console(const QString& command) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(controlPort_));
    if (!s.waitForConnected(3000)) return {};
    s.write((command + QLatin1Char('\n')).toUtf8());
    s.waitForBytesWritten(3000);
    QString reply;
    waitFor(
        [&] {
          s.waitForReadyRead(100);
          reply += QString::fromUtf8(s.readAll());
          return reply.contains(QLatin1Char('\n'));
        },
        5000);
    return reply.trimmed();
  }

  // Starts a desktop and logs in with Enter; the bar's window id. `sentToWindow`: the key
  // goes to the login window as a sent event (XWayland under a headless compositor has
  // no keyboard focus to type into).
  QString logIn(QProcess& desk, bool sentToWindow = false) {
    const QString login = windowNamed(QStringLiteral("^로그인$"));
    EXPECT_FALSE(login.isEmpty()) << "no login window";
    if (sentToWindow) {
      xdotool({QStringLiteral("key"), QStringLiteral("--window"), login, QStringLiteral("Return")});
    } else {
      xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), login});
      xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    EXPECT_TRUE(logged(QStringLiteral("[EVENT]CTI 서버 로그인 성공")))
        << desktopLog().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경(login/idle)")));
    EXPECT_EQ(desk.state(), QProcess::Running);
    return windowNamed(QStringLiteral("frmMain_PM62_Agent"));
  }

  // agentdesk --action ARGS beside the running desktop: exit status and output.
  struct ActionRun {
    int status = -1;
    QString out;
    QString err;
  };
  ActionRun action(const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(QStringLiteral(AGENTDESK_PROGRAM), QStringList{QStringLiteral("--action")} + args);
    if (!p.waitForFinished(20000)) return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
  }

  // A Wayland session whose D-Bus session bus is `busAddress` (a fake portal's); the
  // desktop still shows itself on Xvfb, through "XWayland".
  void useWaylandSession(const QString& busAddress) {
    env_.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-e2e-none"));
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    env_.remove(QStringLiteral("QT_QPA_PLATFORM"));
  }

  static inline std::string missingTool_;  // a tool of the machine the tests need
  static inline std::string setUpError_;   // why a peer did not start
  static inline QProcess* xvfb_ = nullptr;
  static inline QProcess* sim_ = nullptr;
  static inline int rpcPort_ = 0;
  static inline int controlPort_ = 0;
  static inline int dialPort_ = 0;
  static inline int hangupPort_ = 0;
  QTemporaryDir home_;
  QProcessEnvironment env_;
  std::vector<std::unique_ptr<QProcess>> desks_;
};

}  // namespace

TEST_F(DesktopE2E, LogInWaitAnswerByClickAndCloseAfterTheQuestion) {
  // The ring popup opens where the agent left it: below the bar, not over it.
  const QString location = kRoot + QStringLiteral("\\Location");
  setRegistry(location, QStringLiteral("ScreenOption"), QStringLiteral("2"));
  setRegistry(location, QStringLiteral("ScreenX"), QStringLiteral("0"), true);
  setRegistry(location, QStringLiteral("ScreenY"), QStringLiteral("460"), true);
  QProcess& desk = startDesktop();
  const QString bar = logIn(desk);
  ASSERT_FALSE(bar.isEmpty());

  // Ctrl + Alt + Win + Home asks for waiting.
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+Home")});
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")))
      << desktopLog().toStdString();

  EXPECT_TRUE(
      console(QStringLiteral("ring 15881000 01055556666")).startsWith(QStringLiteral("ok")));
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 7]")));
  EXPECT_TRUE(logged(QStringLiteral("ANI: 01055556666")));
  EXPECT_FALSE(
      windowNamed(QStringLiteral("^콜팝업정보    \\( 발신자 번호 >>>> 010-5555-6666")).isEmpty())
      << desktopLog().toStdString();
  clickAt(bar, 305 + 78, 28);  // the answer panel
  ASSERT_TRUE(logged(QStringLiteral("전화 받기 버튼!!!!")));
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 4]")));

  // The close hot spot asks first; No keeps the program, Yes ends it.
  clickAt(bar, 676 + 13, 13);
  QString question = windowNamed(QStringLiteral("프로그램 종료"));
  ASSERT_FALSE(question.isEmpty());
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  // No is the preselected answer: the question goes and the program answers the next
  // click with a new question (an ending program would log its end and answer none).
  ASSERT_TRUE(waitFor([] {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("프로그램 종료")})
        .isEmpty();
  }));
  clickAt(bar, 676 + 13, 13);
  question = windowNamed(QStringLiteral("프로그램 종료"));
  EXPECT_FALSE(desktopLog().contains(QStringLiteral("== 종료 ==================")));
  ASSERT_FALSE(question.isEmpty());
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
  xdotool({QStringLiteral("key"), QStringLiteral("alt+y")});
  EXPECT_TRUE(desk.waitForFinished(10000));
  EXPECT_TRUE(logged(QStringLiteral("== 종료 ==================")));
}

TEST_F(DesktopE2E, TheMakeCallHotkeyOpensTheDialogAndEnterDials) {
  const QString outbound = kRoot + QStringLiteral("\\OutboundCID");
  setRegistry(outbound, QStringLiteral("LAST_TRY_CID"), QStringLiteral("1588-1000"));
  setRegistry(kRoot + QStringLiteral("\\LoginInfo"), QStringLiteral("DIAL_INFO_VIEW"),
              QStringLiteral("Y"));
  QProcess& desk = startDesktop();
  ASSERT_FALSE(logIn(desk).isEmpty());
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+Return")});
  const QString dialog = windowNamed(QStringLiteral("^전화걸기 >> "));
  ASSERT_FALSE(dialog.isEmpty()) << desktopLog().toStdString();
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
  xdotool({QStringLiteral("type"), QStringLiteral("0212345678")});
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  ASSERT_TRUE(logged(QStringLiteral("MakeCall >>>>>>>>>>>> 0212345678")))
      << desktopLog().toStdString();
  EXPECT_TRUE(waitFor([] {
    return console(QStringLiteral("calls"))
        .contains(QStringLiteral("ani=15881000 dnis=0212345678"));
  })) << console(QStringLiteral("calls")).toStdString();
  EXPECT_FALSE(
      windowNamed(QStringLiteral("^전화걸기 정보 >> 수신번호: 0212345678, 발신번호: 15881000$"))
          .isEmpty());
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 22]")));
  console(QStringLiteral("hangup 2002"));
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!")));
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

TEST_F(DesktopE2E, ASecondStartBringsTheFirstForwardAndEnds) {
  QProcess& first = startDesktop();
  ASSERT_FALSE(windowNamed(QStringLiteral("^로그인$")).isEmpty());
  QProcess& second = startDesktop();
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();  // SIGTERM closes without the question
  EXPECT_TRUE(first.waitForFinished(10000));
}

TEST_F(DesktopE2E, ActionsFromTheCommandLineRunThroughTheBarsPaths) {
  // Refused before any desktop is asked.
  EXPECT_EQ(action({QStringLiteral("state")}).status, 2);
  const QStringList misuses[] = {{QStringLiteral("dance")},
                                 {QStringLiteral("dial")},
                                 {QStringLiteral("dial"), QStringLiteral("12ab")},
                                 {QStringLiteral("ready"), QStringLiteral("now")}};
  for (const QStringList& args : misuses)
    EXPECT_EQ(action(args).status, 3) << args.join(' ').toStdString();

  setRegistry(kRoot + QStringLiteral("\\OutboundCID"), QStringLiteral("LAST_TRY_CID"),
              QStringLiteral("1588-1000"));
  QProcess& desk = startDesktop();
  ASSERT_FALSE(windowNamed(QStringLiteral("^로그인$")).isEmpty());
  const ActionRun early = action({QStringLiteral("ready")});
  EXPECT_EQ(early.status, 1);
  EXPECT_TRUE(early.err.contains(QStringLiteral("로그인 전"))) << early.err.toStdString();
  ASSERT_FALSE(logIn(desk).isEmpty());

  EXPECT_EQ(action({QStringLiteral("ready")}).status, 0);
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")))
      << desktopLog().toStdString();
  EXPECT_TRUE(logged(QStringLiteral("[명령줄 동작] ready")));
  const ActionRun waiting = action({QStringLiteral("state")});
  EXPECT_EQ(waiting.status, 0);
  EXPECT_TRUE(waiting.out.startsWith(QStringLiteral("3 "))) << waiting.out.toStdString();
  // Nothing to hang up: refused, with the reason on standard error.
  const ActionRun noCall = action({QStringLiteral("hangup")});
  EXPECT_EQ(noCall.status, 1);
  EXPECT_FALSE(noCall.err.isEmpty());

  EXPECT_EQ(action({QStringLiteral("dial"), QStringLiteral("0212345678")}).status, 0);
  EXPECT_TRUE(waitFor([] {
    return console(QStringLiteral("calls"))
        .contains(QStringLiteral("ani=15881000 dnis=0212345678"));
  })) << console(QStringLiteral("calls")).toStdString();
  EXPECT_EQ(action({QStringLiteral("hangup")}).status, 0);
  EXPECT_TRUE(logged(QStringLiteral("전화 끊기 성공!!!!")));
  EXPECT_EQ(action({QStringLiteral("aftercall")}).status, 0);
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 15]")));

  // What no start of the program sends is dropped and logged; the desktop goes on.
  QLocalSocket raw;
  raw.connectToServer(home_.path() + QStringLiteral("/run/agentdesk-") +
                      QString::number(::getuid()) + QStringLiteral("-agentdesk.sock"));
  ASSERT_TRUE(raw.waitForConnected(3000));
  raw.write(QByteArray(4000, 'x'));
  raw.flush();
  EXPECT_TRUE(logged(QStringLiteral("[명령줄 동작] 버린 입력")));
  EXPECT_EQ(action({QStringLiteral("state")}).status, 0);
  EXPECT_EQ(desk.state(), QProcess::Running);
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

// A Wayland session: weston's headless compositor with XWayland. The desktop chooses
// XWayland by itself, keeps its bar at the saved place, and takes an action from the
// command line (the way a key bound in the compositor's settings reaches it).
TEST_F(DesktopE2E, OnAWaylandSessionTheDesktopRunsThroughXWayland) {
  if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
    GTEST_SKIP() << "weston or Xwayland is not installed";
  const QString run = home_.path() + QStringLiteral("/run");
  const QString westonLog = home_.path() + QStringLiteral("/weston.log");
  QProcess weston;
  QProcessEnvironment westonEnv = QProcessEnvironment::systemEnvironment();
  westonEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
  weston.setProcessEnvironment(westonEnv);
  weston.setProcessChannelMode(QProcess::MergedChannels);
  weston.start(QStringLiteral("weston"),
               {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
                QStringLiteral("--socket=wayland-e2e"), QStringLiteral("--width=1280"),
                QStringLiteral("--height=800"), QStringLiteral("--log=") + westonLog});
  ASSERT_TRUE(weston.waitForStarted(10000));
  const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
  QString xwayland;
  ASSERT_TRUE(waitFor([&] {
    QFile log(westonLog);
    if (!log.open(QIODevice::ReadOnly)) return false;
    xwayland = listening.match(QString::fromUtf8(log.readAll())).captured(1);
    return !xwayland.isEmpty();
  })) << weston.readAll().toStdString();

  // The session as the compositor's clients see it; the helpers' xdotool talks to
  // XWayland for the rest of the test.
  const QByteArray xvfb = qgetenv("DISPLAY");
  qputenv("DISPLAY", xwayland.toUtf8());
  struct Restore {
    QByteArray display;
    QProcess& weston;
    ~Restore() {
      qputenv("DISPLAY", display);
      weston.terminate();
      weston.waitForFinished(5000);
    }
  } restore{xvfb, weston};
  // A session bus of the test's own, without a desktop portal.
  testsupport::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  useWaylandSession(bus.address());
  env_.insert(QStringLiteral("DISPLAY"), xwayland);
  env_.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-e2e"));
  // The bar asks for its saved place as on X11. Weston 10 (Debian 12) places XWayland's
  // windows itself and does not follow it; GNOME's and KDE's compositors do.
  const QString location = kRoot + QStringLiteral("\\Location");
  setRegistry(location, QStringLiteral("MainOption"), QStringLiteral("2"));
  setRegistry(location, QStringLiteral("MainX"), QStringLiteral("120"), true);  // the top edge
  setRegistry(location, QStringLiteral("MainY"), QStringLiteral("90"), true);   // the left edge

  QProcess& desk = startDesktop();
  const QString bar = logIn(desk, true);
  ASSERT_FALSE(bar.isEmpty()) << desktopLog().toStdString();
  EXPECT_TRUE(
      desktopLog().contains(QStringLiteral("화면 플랫폼: xcb (Wayland 세션 - XWayland로 실행)")));
  EXPECT_TRUE(desktopLog().contains(
      QStringLiteral("데스크톱 포털에 전역 단축키(GlobalShortcuts)가 없습니다 - X11 핫키 사용")));
  const QString geometry =
      xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), bar});
  EXPECT_TRUE(geometry.contains(QStringLiteral("WIDTH=704")) &&
              geometry.contains(QStringLiteral("HEIGHT=56")))
      << geometry.toStdString();

  // What the compositor is asked for: the saved place as the window's own position.
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), bar, QStringLiteral("WM_NORMAL_HINTS")});
  xprop.waitForFinished(5000);
  const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
  EXPECT_TRUE(hints.contains(QStringLiteral("specified location: 90, 120"))) << hints.toStdString();

  EXPECT_EQ(action({QStringLiteral("ready")}).status, 0);
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")))
      << desktopLog().toStdString();
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

namespace {

// A Wayland session whose session bus is a private one with a fake desktop portal, which
// binds the four hotkeys with the triggers it reports.
class PortalE2E : public DesktopE2E {
 protected:
  void SetUp() override {
    DesktopE2E::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_FALSE(bus_.address().isEmpty()) << "dbus-daemon did not start";
    testsupport::Behaviour behaviour;
    behaviour.triggers = {{QStringLiteral("makecall"), QStringLiteral("Ctrl+Alt+Meta+Return")},
                          {QStringLiteral("ready"), QStringLiteral("Ctrl+Alt+Meta+Home")},
                          {QStringLiteral("aftercall"), QStringLiteral("Ctrl+Alt+Meta+End")},
                          {QStringLiteral("hangup"), QStringLiteral("Ctrl+Alt+Meta+Space")}};
    portal_ = std::make_unique<testsupport::RunningPortal>(bus_.address(), behaviour);
    ASSERT_TRUE(portal_->started());
    useWaylandSession(bus_.address());
  }

  // Starts a desktop and logs in; the portal has bound the hotkeys.
  QProcess& logInBoundAtThePortal() {
    QProcess& desk = startDesktop();
    EXPECT_FALSE(logIn(desk).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral(
        "포털 핫키 등록: 전화걸기=Ctrl+Alt+Meta+Return, 상담대기=Ctrl+Alt+Meta+Home, "
        "업무처리=Ctrl+Alt+Meta+End, 전화끊기=Ctrl+Alt+Meta+Space")))
        << desktopLog().toStdString();
    return desk;
  }

  testsupport::PrivateBus bus_;
  std::unique_ptr<testsupport::RunningPortal> portal_;
};

}  // namespace

// In a Wayland session the hotkeys are the desktop portal's from the login to the close.
TEST_F(PortalE2E, OnAWaylandSessionTheHotkeysAreTheDesktopPortals) {
  QProcess& desk = logInBoundAtThePortal();
  ASSERT_FALSE(HasFailure());
  testsupport::RunningPortal& portal = *portal_;
  const testsupport::Seen seen = portal->seen();
  QStringList asked;
  for (const auto& [id, info] : seen.bindShortcuts)
    asked << id + QLatin1Char('/') + info.value(QStringLiteral("description")).toString();
  EXPECT_EQ(asked, (QStringList{"makecall/전화걸기", "ready/상담대기", "aftercall/업무처리",
                                "hangup/전화끊기"}));
  EXPECT_TRUE(seen.bindParent.startsWith(QLatin1String("x11:"))) << seen.bindParent.toStdString();
  EXPECT_EQ(seen.registeredAppId, QStringLiteral("io.github.agentdesk.AgentDesk"));

  // A press at the portal runs the hotkey's path: the agent is waiting.
  portal->activate(seen.session, QStringLiteral("ready"));
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")))
      << desktopLog().toStdString();
  portal->changeShortcuts(seen.session,
                          {{QStringLiteral("makecall"), QStringLiteral("Ctrl+Alt+Meta+Return")},
                           {QStringLiteral("ready"), QStringLiteral("F8")}});
  EXPECT_TRUE(logged(QStringLiteral("포털 핫키 변경: 전화걸기=Ctrl+Alt+Meta+Return, 상담대기=F8")))
      << desktopLog().toStdString();

  // The close ends the portal's session.
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
  EXPECT_TRUE(
      waitFor([&] { return portal->seen().closedSessions == QStringList{seen.session}; }, 5000));
}

// When the portal lets the hotkeys go, the X11 grabs it replaced come back.
TEST_F(PortalE2E, WhenThePortalEndsItsSessionTheX11HotkeysComeBack) {
  QProcess& desk = logInBoundAtThePortal();
  ASSERT_FALSE(HasFailure());
  testsupport::RunningPortal& portal = *portal_;
  portal->closeSession(portal->seen().session);
  ASSERT_TRUE(
      logged(QStringLiteral("포털 핫키 등록 실패 (the portal closed the session) - X11 핫키 사용")))
      << desktopLog().toStdString();
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+End")});
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 15]")))
      << desktopLog().toStdString();
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The customer-management side of the running desktop: a ring's record reaches the
// program's UDP port, the local command server answers and acts, the CTI host's
// hang-up notice hangs up and its dial request dials, and the program still ends
// promptly with all these threads running.
TEST_F(DesktopE2E, CustomerManagementProgramsAndTheSideSockets) {
  const QString loginInfo = kRoot + QStringLiteral("\\LoginInfo");
  setRegistry(loginInfo, QStringLiteral("PERSON_CALL_SERVER"), QStringLiteral("Y"));
  setRegistry(loginInfo, QStringLiteral("AUTO_HANGUP"), QStringLiteral("Y"));
  setRegistry(loginInfo, QStringLiteral("CALL_POPUP_YN"), QStringLiteral("N"));
  quint16 commandPort = 0;
  {
    QTcpServer probe;  // a free port for the local command server
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    commandPort = probe.serverPort();
  }
  env_.insert(QStringLiteral("AGENTDESK_LOCAL_COMMAND_PORT"), QString::number(commandPort));
  QUdpSocket mana;  // the 콜마너 program
  ASSERT_TRUE(mana.bind(QHostAddress::LocalHost, 25376));

  QProcess& desk = startDesktop();
  ASSERT_FALSE(logIn(desk).isEmpty());
  ASSERT_TRUE(logged(QStringLiteral("[Tapi Socket]Connect!!!"))) << desktopLog().toStdString();

  QTcpSocket program;
  program.connectToHost(QHostAddress::LocalHost, commandPort);
  ASSERT_TRUE(program.waitForConnected(5000));
  auto request = [&](const char* code) {
    const QByteArray frame =
        QByteArray("#") + code + "MANA" + QByteArray(20, ' ') + "00" + QByteArray(45, ' ') + "$";
    program.write(frame);
    program.waitForBytesWritten(3000);
  };
  auto reply = [&] {
    QByteArray bytes;
    waitFor([&] {
      program.waitForReadyRead(100);
      bytes += program.readAll();
      return bytes.endsWith("\r\n");
    });
    return bytes;
  };
  request("9000");
  EXPECT_EQ(reply(), "#9000MANA" + QByteArray(20, ' ') + "00" + QByteArray(45, ' ') + "$\r\n");
  request("1010");  // the program puts the agent into waiting
  EXPECT_EQ(reply().mid(29, 2), "00");
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")));

  EXPECT_TRUE(
      console(QStringLiteral("ring 0270001000 01055556666")).startsWith(QStringLiteral("ok")));
  ASSERT_TRUE(mana.waitForReadyRead(15000)) << desktopLog().toStdString();
  QByteArray record(static_cast<qsizetype>(mana.pendingDatagramSize()), '\0');
  mana.readDatagram(record.data(), record.size());
  EXPECT_EQ(record,
            "#2601" + QByteArray(24, ' ') + "0001055556666    0270001000     15881000       $");

  // Answered with AUTO_HANGUP on: the notice of the far side's hang-up hangs up.
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 7]")));
  const QString bar = windowNamed(QStringLiteral("frmMain_PM62_Agent"));
  clickAt(bar, 305 + 78, 28);  // the answer panel
  ASSERT_TRUE(logged(QStringLiteral("[Hangup Socket]Connect!!!"))) << desktopLog().toStdString();
  EXPECT_TRUE(console(QStringLiteral("hangupnote 2002")).startsWith(QStringLiteral("ok")));
  ASSERT_TRUE(logged(QStringLiteral("[Hangup Socket]Socket Hangup!!!!")))
      << desktopLog().toStdString();
  EXPECT_TRUE(logged(QStringLiteral("[EVENT]-[OnHangup]전화종료!!!!")));

  // A number dialled on the softphone comes back as a dial with its caller ID.
  EXPECT_TRUE(console(QStringLiteral("dialreq 2002 0212345678 901012345678"))
                  .startsWith(QStringLiteral("ok")));
  EXPECT_TRUE(waitFor([] {
    return console(QStringLiteral("calls"))
        .contains(QStringLiteral("ani=0212345678 dnis=01012345678"));
  })) << console(QStringLiteral("calls")).toStdString();

  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
  EXPECT_TRUE(logged(QStringLiteral("== 종료 ==================")));
}

// ---- ending the program, the bar's hotkeys and the windows' captions ------------------

// The captions are the system's own: nothing of the application's name is added to them.
TEST_F(DesktopE2E, TheWindowsCaptionsAreTheirOwn) {
  QProcess& desk = startDesktop();
  const QString login = windowNamed(QStringLiteral("로그인"));
  ASSERT_FALSE(login.isEmpty());
  EXPECT_EQ(captionOf(login), QStringLiteral("로그인"));
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

TEST_F(DesktopE2E, ACancelledLoginEndsTheProgramWithoutTheQuestion) {
  QProcess& desk = startDesktop();
  const QString login = windowNamed(QStringLiteral("^로그인$"));
  ASSERT_FALSE(login.isEmpty());
  xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), login});
  clickAt(login, 335 - 32 + 14, 3 + 12);  // "종료" on the title bar
  EXPECT_TRUE(desk.waitForFinished(10000)) << "the close question kept the program";
  EXPECT_EQ(desk.exitCode(), 0);
  EXPECT_FALSE(desktopLog().contains(QStringLiteral(">>>>>Login 성공<<<<<<")));
}

TEST_F(DesktopE2E, ALoginTheServerRefusesEndsTheProgramAfterItsMessage) {
  QProcess& first = startDesktop();
  ASSERT_FALSE(logIn(first).isEmpty());
  // A second agent's desktop (its own session on this display) with the same agent ID.
  const QProcessEnvironment firstEnv = env_;
  const QString run = home_.path() + QStringLiteral("/run2");
  QDir().mkpath(run);
  QFile::setPermissions(run,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
  QProcess& second = startDesktop();
  env_ = firstEnv;
  const QString login = windowNamed(QStringLiteral("^로그인$"), second.processId());
  ASSERT_FALSE(login.isEmpty());
  // No window manager runs on the test display: the keyboard goes where the focus is set.
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login});
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  // -4: the agent ID is logged in already. One message, then the program ends.
  const QString refused = windowNamed(QStringLiteral("^로그인 실패$"), second.processId());
  ASSERT_FALSE(refused.isEmpty()) << desktopLog().toStdString();
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), refused});
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  EXPECT_TRUE(second.waitForFinished(10000)) << "the close question kept the program";
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  EXPECT_TRUE(first.waitForFinished(10000));
}

TEST_F(DesktopE2E, F6AndF7RequestWaitingAndWorkWhenTheSettingsChooseThem) {
  const QString hotKey = kRoot + QStringLiteral("\\HotKey");
  setRegistry(hotKey, QStringLiteral("F6"), QStringLiteral("Y"));
  setRegistry(hotKey, QStringLiteral("F7"), QStringLiteral("Y"));
  QProcess& desk = startDesktop();
  ASSERT_FALSE(logIn(desk).isEmpty());
  EXPECT_FALSE(desktopLog().contains(QStringLiteral("핫키등록 실패")));
  // Other programs find the bar by its caption.
  EXPECT_EQ(captionOf(windowNamed(QStringLiteral("frmMain_PM62_Agent"))),
            QStringLiteral("frmMain_PM62_Agent"));
  // Grabbed for the whole display: pressed with the bar out of focus.
  xdotool({QStringLiteral("key"), QStringLiteral("F6")});
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")))
      << desktopLog().toStdString();
  xdotool({QStringLiteral("key"), QStringLiteral("F7")});
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 15]")))
      << desktopLog().toStdString();
  desk.terminate();
  EXPECT_TRUE(desk.waitForFinished(10000));
}

TEST_F(DesktopE2E, ClosingTheBarEndsTheProgramWithTheSeparateHistoryWindowOpen) {
  setRegistry(kRoot + QStringLiteral("\\LoginInfo"), QStringLiteral("CALL_LOG_DIV"),
              QStringLiteral("Y"));
  QProcess& desk = startDesktop();
  const QString bar = logIn(desk);
  ASSERT_FALSE(bar.isEmpty());
  clickAt(bar, 459 + 38, 28 + 13);  // "통화내역"
  ASSERT_FALSE(windowNamed(QStringLiteral("^통화내역$")).isEmpty());
  clickAt(bar, 676 + 13, 13);
  const QString question = windowNamed(QStringLiteral("프로그램 종료"));
  ASSERT_FALSE(question.isEmpty());
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
  xdotool({QStringLiteral("key"), QStringLiteral("alt+y")});
  EXPECT_TRUE(desk.waitForFinished(10000)) << "the history window kept the program";
  EXPECT_TRUE(logged(QStringLiteral("== 종료 ==================")));
}

// With AUTO_RECOVER the program rides out a server that goes away and comes back on the
// same port: the same process logs in again, restores waiting and takes the next ring.
// With AGENTDESK_E2E_SCREENS set, the bar is photographed while it counts down.
TEST_F(DesktopE2E, WithRecoveryOnTheSameProgramComesBackAfterTheServerReturns) {
  testsupport::HoldingProxy server(static_cast<uint16_t>(rpcPort_));
  env_.insert(QStringLiteral("AGENTDESK_CTI_PORT"), QString::number(server.port()));
  setRegistry(kRoot + QStringLiteral("\\LoginInfo"), QStringLiteral("AUTO_RECOVER"),
              QStringLiteral("Y"));
  QProcess& desk = startDesktop();
  const qint64 pid = desk.processId();
  const QString bar = logIn(desk);
  ASSERT_FALSE(bar.isEmpty());
  xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+super+Home")});
  ASSERT_TRUE(logged(QStringLiteral("[EVENT]상담원 상태 변경!!!![ 3]")));

  server.down();
  ASSERT_TRUE(logged(QStringLiteral("네트워크 장애 - 자동 재접속 시작 (복원할 상태: 3)")))
      << desktopLog().toStdString();
  ASSERT_TRUE(logged(QStringLiteral("재접속 시도 (2번째)"))) << desktopLog().toStdString();
  const QString screens = qEnvironmentVariable("AGENTDESK_E2E_SCREENS");
  if (!screens.isEmpty()) {
    QThread::msleep(1500);  // the countdown to the third attempt
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), bar,
                                                 screens + QStringLiteral("/bar-recovering.png")});
  }
  server.up();
  ASSERT_TRUE(logged(QStringLiteral("재접속 완료"), 30000)) << desktopLog().toStdString();
  EXPECT_EQ(desk.state(), QProcess::Running);
  EXPECT_EQ(desk.processId(), pid);
  ASSERT_TRUE(waitFor([] {
    return console(QStringLiteral("agents")).contains(QStringLiteral("AG02 ext=2002 in state=3"));
  })) << console(QStringLiteral("agents")).toStdString();
  EXPECT_FALSE(desktopLog().contains(QStringLiteral("네트워크 장애가 발생하였습니다")));

  EXPECT_TRUE(
      console(QStringLiteral("ring 15881000 01077778888")).startsWith(QStringLiteral("ok")));
  EXPECT_FALSE(
      windowNamed(QStringLiteral("^콜팝업정보    \\( 발신자 번호 >>>> 010-7777-8888")).isEmpty())
      << desktopLog().toStdString();
}

// Without the option a dropped link ends as it always has: the message, then the program
// closes.
TEST_F(DesktopE2E, WithoutRecoveryADroppedLinkShowsTheMessageAndCloses) {
  QProcess& desk = startDesktop();
  ASSERT_FALSE(logIn(desk).isEmpty());
  EXPECT_TRUE(console(QStringLiteral("drop")).startsWith(QStringLiteral("ok dropped")));
  const QString box = windowNamed(QStringLiteral("^네트워크 장애$"), desk.processId());
  ASSERT_FALSE(box.isEmpty()) << desktopLog().toStdString();
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  // The bar then closes as it always does: after its question.
  const QString question = windowNamed(QStringLiteral("프로그램 종료"), desk.processId());
  ASSERT_FALSE(question.isEmpty());
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question});
  xdotool({QStringLiteral("key"), QStringLiteral("alt+y")});
  EXPECT_TRUE(desk.waitForFinished(10000));
  EXPECT_FALSE(desktopLog().contains(QStringLiteral("자동 재접속")));
}
