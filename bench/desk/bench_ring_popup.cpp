// ring_popup: from an OnRing written by the CTI server to the ring popup showing the
// customer's calls of the day read from the database (offscreen windows, the core with
// the real control, the call dialogs of the bar, the ring lookup worker as the program
// wires it; a private database of the demo data). The popup opens empty and fills itself
// when the ring's lookup comes back, so a ring counts as shown at that moment.
// The server is a serving session in this process that speaks the CTI server's script,
// as the simulator does, so that the moment it writes each ring is known.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "../bench_report.h"
#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/ring_lookup.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
#include "common/clock.h"
#include "cti/ivxcti_script.h"
#include "ring_server.h"
#include "rpc/log.h"
#include "rpc/param.h"
#include "rpc/session.h"

using namespace agentdesk;
using bench::percentile;
using bench::SteadyClock;

namespace {

constexpr int kRings = 200;

// Notes when each ring's popup shows its lookup's result, by the ring's call ID. The
// popup connects itself to the desk's ringLookedUp when it is made; the connection here
// is made after it, so it runs once the popup has filled itself.
struct TimedEvents final : CtiControlEvents {
  AgentDesk* desk = nullptr;
  CtiControl* control = nullptr;
  CallDialogs* dialogs = nullptr;
  bench::HandledRings shown;
  int withCalls = 0;
  // Rings whose result never comes: a newer ring arrived first and the desk drops the
  // older ring's result. They stay unshown (lost).
  int replaced = 0;
  // Rings shown or replaced so far; the server fires the next ring only after the one
  // before has settled, so that each popup's time is its own and not a queue's.
  std::atomic<int> settled{0};
  QPointer<TfrmRingPopup_PM62> waiting;  // the newest ring's popup until its result is in
  void onInitializeEvent() override { desk->onInitializeEvent(); }
  void onRemoteConnected() override { desk->onRemoteConnected(); }
  void onRemoteClosed() override { desk->onRemoteClosed(); }
  void onRPCEvent(const QString& name) override {
    const QString callId = control->GetEventParamString(QStringLiteral("strCallID"));
    desk->onRPCEvent(name);
    if (name != QLatin1String("OnRing")) return;
    // The desk opens the popup from the event loop once the handler has returned; what is
    // queued after that runs after it.
    QTimer::singleShot(0, desk, [this, callId] { watch(callId); });
  }
  void watch(const QString& callId) {
    if (waiting) {
      ++replaced;
      ++settled;
      waiting->close();  // a popup frees itself when closed
    }
    TfrmRingPopup_PM62* popup = dialogs->ringPopup();
    waiting = popup;
    if (popup == nullptr) return;
    QObject::connect(desk, &AgentDesk::ringLookedUp, popup,
                     [this, popup, callId](const RingData& result) {
                       if (!result.forPopup || result.callId != callId) return;
                       shown[callId.toStdString()] = SteadyClock::now();
                       if (popup->isVisible() && popup->callLog()->rowCount() > 0) ++withCalls;
                       waiting = nullptr;
                       ++settled;
                       popup->close();
                     });
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  liblog_SetFlags(LIBLOG_ERROR);
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir(root).mkpath(QStringLiteral("cfg"));
  QFile::setPermissions(root + QStringLiteral("/cfg"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("AGENTDESK_REGISTRY", (root + QStringLiteral("/cfg/registry")).toUtf8());
  const QString dbPort = QStringLiteral("31397");
  if (QProcess::execute(QStringLiteral(DB_SERVER_SCRIPT),
                        {QStringLiteral("start"), root + QStringLiteral("/db"), dbPort}) != 0) {
    std::printf("BENCH ring_popup rings=%d lost=%d reason=database-did-not-start result=FAILED\n",
                kRings, kRings);
    return 1;
  }

  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  libRPC_SetScript(format, kIvxctiScript);
  S_RPC_SESSION* server = libRPC_CreateSession(format);
  libRPC_SetMethodHandler(server, nullptr, bench::answerOk);
  libRPC_StartService(server, 0, "127.0.0.1");
  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(libRPC_GetServicePort(server)));

  AgentSession session;
  session.AgentID = QStringLiteral("AG01");
  session.CTIServerIP = QStringLiteral("127.0.0.1");
  session.DBHost = QStringLiteral("127.0.0.1");
  session.DBPort = dbPort.toInt();
  session.CompanyID = QStringLiteral("DEMO01");
  session.AutoHangup = false;
  session.AutoAnswer = false;
  TMyCollection services;
  TMyCollectionItem service;
  service.DnisNo = QStringLiteral("0270001000");
  service.ServiceNo = QStringLiteral("15881000");
  service.ServiceName = QStringLiteral("대표상담");
  service.Apple_Link = QStringLiteral("00");
  services.add(service);
  DeskLog deskLog;
  RecordingPrompts prompts;
  QtTimerFactory timers;
  RpcctlControl control;
  AgentDesk desk(control, session, services, deskLog, prompts, timers);
  desk.agentOptionsLoaded();
  MakeCallSequence makeCall(desk, session, deskLog, prompts);
  TdmMySql_PM62 dataModule(prompts);
  dataModule.DatabaseOpen(session);
  AgentDirectory agents;
  QWidget bar;
  CallDialogs dialogs({&desk, &session, &services, &makeCall, &dataModule, &deskLog, &prompts,
                       &timers, &agents, &SystemClock()},
                      &bar);
  desk.setCallWindows(&dialogs);
  // A ring's database reads, as the program wires them; the thread is joined before the
  // desk and the windows go.
  RingLookupWorker ringLookups;
  desk.setRingLookups(&ringLookups, &SystemClock());
  TimedEvents events;
  events.desk = &desk;
  events.control = &control;
  events.dialogs = &dialogs;
  control.setEvents(&events);

  // The server: waits for the desktop, then rings from a caller with calls today, 40 ms
  // apart and each once the popup of the one before has settled, noting when it wrote
  // each ring.
  std::vector<bench::FiredRing> fired;
  std::atomic<bool> done{false};
  std::thread serving([&] {
    fired = bench::FireRings(server, 20001, "x~01012345678~0270001000~x~x~100~", kRings,
                             std::chrono::milliseconds(40), std::chrono::seconds(30),
                             [&events](int i) { return events.settled.load() >= i; });
    done = true;
  });
  control.setVisible(true);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done && events.shown.size() + static_cast<size_t>(events.replaced) >= fired.size()) {
      QCoreApplication::quit();
    }
  });
  poll.start(50);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);  // a stuck run still reports
  QApplication::exec();
  serving.join();
  control.setVisible(false);
  ringLookups.stop();

  const bench::RingPairing rings = bench::PairRings(fired, events.shown, kRings);
  std::vector<double> ms;
  for (const double us : rings.latencyUs) ms.push_back(us / 1000.0);
  // A popup without today's calls of the caller is a failed popup.
  const long withoutCalls = static_cast<long>(ms.size()) - events.withCalls;
  const long failed = rings.failed + withoutCalls;
  std::printf(
      "BENCH ring_popup rings=%d shown=%zu with_calls=%d lost=%ld failed=%ld p50_ms=%s p99_ms=%s "
      "result=%s\n",
      kRings, ms.size(), events.withCalls, rings.lost, failed,
      bench_Figure(!ms.empty(), percentile(ms, 0.5), "%.1f").c_str(),
      bench_Figure(!ms.empty(), percentile(ms, 0.99), "%.1f").c_str(),
      bench_Result(rings.lost + failed));
  libRPC_ReleaseSession(server);
  libRPC_IFFormat_Release(format);
  QProcess::execute(QStringLiteral(DB_SERVER_SCRIPT),
                    {QStringLiteral("stop"), root + QStringLiteral("/db")});
  return 0;
}
