// What an agent feels of the desktop:
//   desk_event  an OnRing written by the server to the end of its handling in the desktop
//               (the core with the real control, in this process, driven by its event loop)
//   desk_start  the program's start to its login window on the display, and Enter to the
//               bar showing the server's first state (the real program on Xvfb, against
//               ctisim and a private database)
//   desk_idle   the same program logged in and idle for 30 s: CPU share and memory
//   desk_dial   the agent's OK to the call placed: the dial step of the make-call sequence
//               (caller ID and MakeCallEx, two round trips) against the same server
//   agent_tree  the transfer dialog's busy check and tree over a full directory (1024)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "../bench_report.h"
#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/agent_tree.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/queue_monitor.h"
#include "cti/ivxcti_script.h"
#include "desk_probe.h"
#include "forwarding_control.h"
#include "ring_server.h"
#include "rpc/log.h"
#include "rpc/param.h"
#include "rpc/session.h"
#include "rpc/tkvlist.h"

using namespace agentdesk;
using bench::percentile;
using bench::SteadyClock;

namespace {

// Hands the control's events to the desk and notes when the handling of each ring ended,
// by its call ID.
struct TimedEvents final : CtiControlEvents {
  AgentDesk* desk = nullptr;
  CtiControl* control = nullptr;
  bench::HandledRings handled;
  void onInitializeEvent() override { desk->onInitializeEvent(); }
  void onRemoteConnected() override { desk->onRemoteConnected(); }
  void onRemoteClosed() override { desk->onRemoteClosed(); }
  void onRPCEvent(const QString& name) override {
    const QString callId = control->GetEventParamString(QStringLiteral("strCallID"));
    desk->onRPCEvent(name);
    if (name == QLatin1String("OnRing")) handled[callId.toStdString()] = SteadyClock::now();
  }
};

// The real control as the desk sees it, counting the server calls made and those that
// failed (the call itself, or the server's result below 1), as the CTI client reads them.
class CountingControl final : public bench::ForwardingControl {
 public:
  using ForwardingControl::ForwardingControl;
  long calls() const { return calls_; }
  long failed() const { return failed_; }
  void reset() { calls_ = failed_ = 0; }

  int CallMethod(const QString& method) override {
    const int rc = real_.CallMethod(method);
    ++calls_;
    if (rc < 1 || real_.GetReturnDataInt() < 1) ++failed_;
    return rc;
  }

 private:
  long calls_ = 0;
  long failed_ = 0;
};

// A queue summary as a busy server answers it: two waiting calls and 40 agents.
int queueSummary(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS*,
                 S_RPC_PARAMS* out) {
  TKVList* list = libTKVList_Create();
  const char* ints[] = {"i_num_of_agent", "i_num_of_agent_login",         "i_num_of_agent_ready",
                        "i_num_of_queue", "i_num_of_high_priority_queue", "i_num_of_queue_pertime",
                        "i_psn_of_queue"};
  const int values[] = {40, 32, 6, 2, 0, 11, 0};
  for (int i = 0; i < 7; ++i) libTKVList_AddInt(list, ints[i], values[i]);
  libTKVList_AddString(list, "s_dnis_numbers", "0270001000|0270003000");
  libTKVList_AddString(list, "s_ani_numbers", "01011112222|01033334444");
  libTKVList_AddString(list, "s_srv_numbers", "15881000|16443000");
  libTKVList_AddString(list, "s_agent_ids", "AG02|AG03");
  int length = 0;
  unsigned char* packed = libTKVList_Pack(list, 0, &length);
  libRPC_SetParamVariant(out, "varTKVList_QueueSimpleInfoV1", packed, length);
  std::free(packed);
  libTKVList_Free(list);
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

void benchEvent() {
  constexpr int kRings = 400;
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  libRPC_SetScript(format, kIvxctiScript);
  S_RPC_SESSION* server = libRPC_CreateSession(format);
  libRPC_SetMethodHandler(server, nullptr, bench::answerOk);
  libRPC_SetMethodHandler(server, "GetQueueSimpleInfoV1", queueSummary);
  libRPC_StartService(server, 0, "127.0.0.1");
  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(libRPC_GetServicePort(server)));

  AgentSession session;
  session.AgentID = QStringLiteral("AG01");
  session.CTIServerIP = QStringLiteral("127.0.0.1");
  session.AutoHangup = false;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  CountingControl counted(control);
  AgentDesk desk(counted, session, services, deskLog, prompts, timers);
  TimedEvents events;
  events.desk = &desk;
  events.control = &control;
  control.setEvents(&events);

  // The server: waits for the desktop, then rings every 5 ms, noting when it wrote.
  std::vector<bench::FiredRing> fired;
  std::atomic<bool> done{false};
  std::thread serving([&] {
    fired = bench::FireRings(server, 100001, "x~01012345678~15881000~x~x~100~", kRings,
                             std::chrono::milliseconds(5));
    done = true;
  });
  control.setVisible(true);  // a second later: connect, log in, then watch the connection
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done && events.handled.size() >= fired.size()) QCoreApplication::quit();
  });
  poll.start(50);
  QTimer::singleShot(60000, QCoreApplication::instance(), &QCoreApplication::quit);
  QCoreApplication::exec();
  serving.join();
  control.setVisible(false);

  const bench::RingPairing rings = bench::PairRings(fired, events.handled, kRings);
  const bool measured = !rings.latencyUs.empty();
  std::printf(
      "BENCH desk_event rings=%d handled=%zu lost=%ld failed=%ld ring_to_handled_p50_us=%s "
      "p99_us=%s result=%s\n",
      kRings, rings.latencyUs.size(), rings.lost, rings.failed,
      bench_Figure(measured, percentile(rings.latencyUs, 0.5)).c_str(),
      bench_Figure(measured, percentile(rings.latencyUs, 0.99)).c_str(),
      bench_Result(rings.lost + rings.failed));

  // One poll of the queue monitor: the call, the list read, the decision, the rows. The
  // server runs in its own thread meanwhile.
  std::atomic<bool> stop{false};
  std::thread answering([&] {
    while (!stop) libRPC_DispatchEvent(server, -1, 1);
  });
  TMyCollectionItem service;
  service.DnisNo = QStringLiteral("0270001000");
  services.add(service);
  QueueMonitor monitor(desk, session, services, deskLog, timers, nullptr);
  desk.cti().phoneConnected();
  DeskProbe::setAgentState(desk, 11);
  std::vector<double> pollUs;
  long pollsWrong = 0;  // polls that did not leave the summary's three rows
  counted.reset();
  for (int i = 0; i < 300; ++i) {
    const auto t0 = SteadyClock::now();
    monitor.poll();
    pollUs.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    if (monitor.rows().size() != 3) ++pollsWrong;
  }
  const long pollCalls = counted.calls(), pollCallsFailed = counted.failed();

  // The dial step: SetCallerID, then MakeCallEx, each answered by the server's thread.
  MakeCallSequence makeCall(desk, session, deskLog, prompts);
  desk.numberChosen(QStringLiteral("0212345678"), QStringLiteral("0212345678"));
  desk.cti().setOutboundCid(QStringLiteral("15881000"));
  constexpr int kDials = 300;
  std::vector<double> dialUs;
  counted.reset();
  for (int i = 0; i < kDials; ++i) {
    DeskProbe::setAgentState(desk, 11);
    const auto t0 = SteadyClock::now();
    makeCall.placeCall();
    dialUs.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
  }
  stop = true;
  answering.join();
  // Two server calls a dial (SetCallerID, MakeCallEx): a call not made failed as well.
  const long dialFailed = counted.failed() + std::max(0L, 2L * kDials - counted.calls());
  const long refused = static_cast<long>(prompts.prompts().size());
  std::printf(
      "BENCH desk_dial dials=%d ok_to_placed_p50_us=%.0f p99_us=%.0f server_calls=%ld "
      "failed=%ld refused=%ld result=%s\n",
      kDials, percentile(dialUs, 0.5), percentile(dialUs, 0.99), counted.calls(), dialFailed,
      refused, bench_Result(dialFailed + refused));

  // A full directory: 64 groups of 16 agents, the target at the very end.
  AgentDirectory directory;
  for (int i = 1; i <= AgentDirectory::kCapacity; ++i) {
    TAgent_List2 entry;
    entry.AgentID = QStringLiteral("AG%1").arg(i, 4, 10, QLatin1Char('0'));
    entry.AgentName = QStringLiteral("상담원%1").arg(i);
    entry.GroupID = QStringLiteral("G%1").arg((i - 1) / 16);
    entry.GroupName = QStringLiteral("그룹 %1").arg((i - 1) / 16);
    entry.Extension = QString::number(2000 + i);
    entry.CurrentState = i % 7;
    directory.append(entry);
  }
  std::vector<double> treeUs;
  int groups = 0;
  long treeFailed = 0;  // runs that did not find the target or all 64 groups
  for (int i = 0; i < 200; ++i) {
    const auto t0 = SteadyClock::now();
    const BusyCheck busy =
        CheckTargetBusy(directory, QString::number(2000 + AgentDirectory::kCapacity));
    groups = static_cast<int>(BuildAgentTree(directory).size());
    treeUs.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    if (busy.agentId.isEmpty() || groups != AgentDirectory::kCapacity / 16) ++treeFailed;
  }
  std::printf("BENCH agent_tree agents=%d groups=%d us_p50=%.0f p99_us=%.0f failed=%ld result=%s\n",
              AgentDirectory::kCapacity, groups, percentile(treeUs, 0.5), percentile(treeUs, 0.99),
              treeFailed, bench_Result(treeFailed));
  const double p50 = percentile(pollUs, 0.5);
  const long pollFailed = pollsWrong + pollCallsFailed + std::max(0L, 300L - pollCalls);
  std::printf(
      "BENCH queue_poll polls=%zu us=%.0f p99_us=%.0f core_pct_at_1hz=%.3f rows_ok=%d "
      "failed=%ld result=%s\n",
      pollUs.size(), p50, percentile(pollUs, 0.99), p50 / 1e6 * 100.0, pollsWrong == 0 ? 1 : 0,
      pollFailed, bench_Result(pollFailed));
  libRPC_ReleaseSession(server);
  libRPC_IFFormat_Release(format);
}

// ---- the real program --------------------------------------------------------------

// Runs a helper program to its end; its standard output, and in `ok` whether it ended
// with status 0.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
            bool* ok = nullptr) {
  QProcess p;
  if (!env.isEmpty()) p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(program, args);
  const bool ended = p.waitForFinished(60000);
  if (ok != nullptr) *ok = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The lines of the program's benchmarks when a peer did not start: no figures, the reason.
void programNotMeasured(const char* reason) {
  std::printf(
      "BENCH desk_start ms_to_login_window=none ms_login_to_ready=none failed=1 reason=%s "
      "result=FAILED\n",
      reason);
  std::printf(
      "BENCH desk_idle seconds=none cpu_pct=none rss_mb=none failed=1 reason=%s "
      "result=FAILED\n",
      reason);
}

template <typename Done>
bool waitFor(Done done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QThread::usleep(500);
  }
  return true;
}

// CPU seconds (user + system) of a process so far.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QString text = QString::fromLatin1(stat.readAll());
  const QStringList f = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
  return (f.value(11).toDouble() + f.value(12).toDouble()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rssMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QString text = QString::fromLatin1(status.readAll());
  return QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(text).captured(1).toDouble() /
         1024.0;
}

void benchProgram() {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    std::printf("BENCH desk_start skipped=no-xvfb-or-xdotool\n");
    return;
  }
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir(root).mkpath(QStringLiteral("home/log"));
  QDir(root).mkpath(QStringLiteral("run"));
  QDir(root).mkpath(QStringLiteral("cfg"));
  QFile::setPermissions(root + QStringLiteral("/run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QFile::setPermissions(root + QStringLiteral("/cfg"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString dbPort = QStringLiteral("31398");
  bool dbStarted = false;
  run(QStringLiteral(DB_SERVER_SCRIPT),
      {QStringLiteral("start"), root + QStringLiteral("/db"), dbPort}, {}, &dbStarted);
  struct DbStop {
    QString folder;
    ~DbStop() { run(QStringLiteral(DB_SERVER_SCRIPT), {QStringLiteral("stop"), folder}); }
  } dbStop{root + QStringLiteral("/db")};
  if (!dbStarted) return programNotMeasured("database-did-not-start");

  QProcess xvfb;
  xvfb.start(QStringLiteral("Xvfb"),
             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
              QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
              QStringLiteral("0"), QStringLiteral("1280x800x24")});
  xvfb.waitForReadyRead(10000);
  const QString number = QString::fromUtf8(xvfb.readAllStandardOutput()).trimmed();
  if (number.isEmpty()) return programNotMeasured("xvfb-did-not-start");
  const QString display = QStringLiteral(":") + number;

  QProcess sim;
  sim.start(QStringLiteral(CTISIM_PROGRAM),
            {QStringLiteral("--db"), QStringLiteral("127.0.0.1:") + dbPort,
             QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dial-port"),
             QStringLiteral("0"), QStringLiteral("--hangup-port"), QStringLiteral("0"),
             QStringLiteral("--control-port"), QStringLiteral("off"), QStringLiteral("--no-stdin"),
             QStringLiteral("--log-dir"), root + QStringLiteral("/simlog")});
  QString ready;
  waitFor(
      [&] {
        sim.waitForReadyRead(100);
        ready += QString::fromUtf8(sim.readAllStandardOutput());
        return ready.contains(QLatin1String("ready"));
      },
      20000);
  const QString rpcPort =
      QRegularExpression(QStringLiteral("rpc=[^:]+:(\\d+)")).match(ready).captured(1);
  if (rpcPort.isEmpty()) {
    std::fprintf(stderr, "ctisim: %s\n", qPrintable(ready));
    return programNotMeasured("ctisim-did-not-start");
  }

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("AGENTDESK_HOME"), root + QStringLiteral("/home"));
  env.insert(QStringLiteral("AGENTDESK_REGISTRY"), root + QStringLiteral("/cfg/registry"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
  env.insert(QStringLiteral("AGENTDESK_CTI_PORT"), rpcPort);
  env.insert(QStringLiteral("AGENTDESK_SET_CLOCK"), QStringLiteral("N"));
  const QString key = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent");
  const QStringList settings[] = {
      {key, QStringLiteral("Com_ID"), QStringLiteral("DEMO01")},
      {key, QStringLiteral("AutoUpdate"), QStringLiteral("N")},
      {key + QStringLiteral("\\LoginInfo"), QStringLiteral("LAST_LOGIN_ID"),
       QStringLiteral("AG02")},
      {key + QStringLiteral("\\LoginInfo"), QStringLiteral("LAST_LOGIN_EXT"),
       QStringLiteral("2002")},
      {key + QStringLiteral("\\ServerInfo"), QStringLiteral("CTI_SERVER_IP_ADDRESS"),
       QStringLiteral("127.0.0.1")},
      {key + QStringLiteral("\\ServerInfo"), QStringLiteral("DB_SERVER_SERVICE_PORT"), dbPort}};
  for (const QStringList& s : settings) {
    bool set = false;
    run(QStringLiteral(AGENTREG_PROGRAM), QStringList{QStringLiteral("set")} + s, env, &set);
    if (!set) return programNotMeasured("agentreg-failed");
  }
  QFile ini(root + QStringLiteral("/home/Config.ini"));
  ini.open(QIODevice::WriteOnly);
  ini.write("[MAIN]\nPWD_FLAG=1\nSMS_PWD=2222\n");
  ini.close();

  auto logText = [&] {
    QString all;
    const QDir logs(root + QStringLiteral("/home/log"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files)) {
      QFile f(logs.filePath(name));
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  };
  auto xdotool = [&](const QStringList& args) {
    QProcessEnvironment e = env;
    return run(QStringLiteral("xdotool"), args, e).trimmed();
  };

  QProcess desk;
  desk.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  desk.start(QStringLiteral(AGENTDESK_PROGRAM), {});
  if (!desk.waitForStarted()) return programNotMeasured("agentdesk-did-not-start");
  const bool loginShown = waitFor(
      [&] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^로그인$")})
                    .isEmpty();
      },
      30000);
  const double toLogin = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const QString login =
      xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^로그인$")})
          .section(QLatin1Char('\n'), 0, 0);
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), login});
  clock.restart();
  xdotool({QStringLiteral("key"), QStringLiteral("Return")});
  const bool readyShown =
      loginShown &&
      waitFor([&] { return logText().contains(QStringLiteral("상담원 상태 변경!!!![ ")); }, 30000);
  const double toReady = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const long startFailed = (loginShown ? 0 : 1) + (readyShown ? 0 : 1);
  std::printf("BENCH desk_start ms_to_login_window=%s ms_login_to_ready=%s failed=%ld result=%s\n",
              bench_Figure(loginShown, toLogin, "%.0f", "timeout").c_str(),
              bench_Figure(readyShown, toReady, "%.0f", "timeout").c_str(), startFailed,
              bench_Result(startFailed));
  std::fflush(stdout);

  // Idle: logged in, timers running. Without the login there is nothing idle to measure.
  double cpu = 0, seconds = 0;
  if (readyShown) {
    QThread::sleep(2);
    const double cpu0 = cpuSeconds(desk.processId());
    QElapsedTimer idle;
    idle.start();
    QThread::sleep(30);
    cpu = cpuSeconds(desk.processId()) - cpu0;
    seconds = static_cast<double>(idle.nsecsElapsed()) / 1e9;
  }
  desk.waitForFinished(0);  // notes an end the program came to meanwhile
  const bool idleMeasured = readyShown && desk.state() == QProcess::Running;
  const long idleFailed = idleMeasured ? 0 : 1;
  std::printf("BENCH desk_idle seconds=%.0f cpu_pct=%s rss_mb=%s failed=%ld result=%s\n", seconds,
              bench_Figure(idleMeasured, 100.0 * cpu / seconds, "%.2f").c_str(),
              bench_Figure(idleMeasured, rssMb(desk.processId()), "%.1f").c_str(), idleFailed,
              bench_Result(idleFailed));

  desk.terminate();
  desk.waitForFinished(10000);
  sim.terminate();
  sim.waitForFinished(5000);
  xvfb.terminate();
  xvfb.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  liblog_SetFlags(LIBLOG_ERROR);
  const QString only = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
  if (only.isEmpty() || only == QLatin1String("event")) benchEvent();
  if (only.isEmpty() || only == QLatin1String("program")) benchProgram();
  return 0;
}
