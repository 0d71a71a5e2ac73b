// ring_popup: from an OnRing written by the CTI server to the ring popup shown with the
// customer's calls of the day read from the database (offscreen windows, the core with
// the real control, the call dialogs of the bar; a private database of the demo data).
// The server is a serving session in this process that speaks the CTI server's script,
// as the simulator does, so that the moment it writes each ring is known.
#include <QApplication>
#include <QDir>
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

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/rpcctl_control.h"
#include "agentdesk/data/clock.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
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

// Notes when the desk has handled each ring (the popup is made and filled inside it).
struct TimedEvents final : CtiControlEvents {
  AgentDesk* desk = nullptr;
  CallDialogs* dialogs = nullptr;
  std::vector<SteadyClock::time_point> shown;
  int withCalls = 0;
  void onInitializeEvent() override { desk->onInitializeEvent(); }
  void onRemoteConnected() override { desk->onRemoteConnected(); }
  void onRemoteClosed() override { desk->onRemoteClosed(); }
  void onRPCEvent(const QString& name) override {
    desk->onRPCEvent(name);
    if (name != QLatin1String("OnRing")) return;
    shown.push_back(SteadyClock::now());
    if (TfrmRingPopup_PM62* popup = dialogs->ringPopup()) {
      if (popup->isVisible() && popup->callLog()->rowCount() > 0) ++withCalls;
      popup->close();  // a popup frees itself when closed
    }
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
  QProcess::execute(QStringLiteral(DB_SERVER_SCRIPT),
                    {QStringLiteral("start"), root + QStringLiteral("/db"), dbPort});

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
  TimedEvents events;
  events.desk = &desk;
  events.dialogs = &dialogs;
  control.setEvents(&events);

  // The server: waits for the desktop, then rings every 40 ms for call 1002 of a caller
  // with calls today, noting when it wrote each ring.
  std::vector<SteadyClock::time_point> sent;
  std::atomic<bool> done{false};
  std::thread serving([&] {
    sent = bench::FireRings(server, "1002", "x~01012345678~0270001000~x~x~100~", kRings,
                            std::chrono::milliseconds(40));
    done = true;
  });
  control.setVisible(true);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done && events.shown.size() >= sent.size()) QCoreApplication::quit();
  });
  poll.start(50);
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);  // a stuck run still reports
  QApplication::exec();
  serving.join();
  control.setVisible(false);

  std::vector<double> ms;
  for (size_t i = 0; i < std::min(sent.size(), events.shown.size()); ++i)
    ms.push_back(std::chrono::duration<double, std::milli>(events.shown[i] - sent[i]).count());
  std::printf("BENCH ring_popup rings=%zu with_calls=%d p50_ms=%.1f p99_ms=%.1f\n", ms.size(),
              events.withCalls, percentile(ms, 0.5), percentile(ms, 0.99));
  libRPC_ReleaseSession(server);
  libRPC_IFFormat_Release(format);
  QProcess::execute(QStringLiteral(DB_SERVER_SCRIPT),
                    {QStringLiteral("stop"), root + QStringLiteral("/db")});
  return 0;
}
