// agentdesk: the agent desktop. One instance per user: a second start brings the
// running window to the front and ends. SIGTERM closes the window without the question.
#include <QApplication>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/intercept_pickup.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/queue_monitor.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/crm_forwarding.h"
#include "agentdesk/crm/side_sockets.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/ring_lookup.h"
#include "agentdesk/gui/login_window.h"
#include "agentdesk/gui/main_window.h"
#include "agentdesk/gui/qt_sound_player.h"
#include "agentdesk/gui/settings_windows.h"
#include "common/clock.h"
#include "common/term_signal.h"
#include "common/widgets/look.h"
#include "common/widgets/qt_prompts.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"

int main(int argc, char** argv) {
  using namespace agentdesk;
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("agentdesk"));
  // The application's title is "Orvanta". It is not Qt's display name: that one would be
  // appended to every window caption on X11 (" — Orvanta"), and the captions are the
  // system's own (other programs find the bar by "frmMain_PM62_Agent").

  platform::SingleInstance instance(QStringLiteral("agentdesk"));
  if (!instance.acquire()) {
    instance.notifyRunning(static_cast<quint32>(WindowMessage::BringToFront));
    return 0;
  }
  look::ApplyDesktopLook(app);

  QtPrompts prompts;
  prompts.setDefaultTitle(QStringLiteral("Orvanta"));  // message boxes without a title
  AgentSession session;
  TMyCollection services;
  CrmCompanyTable crmServers;
  AgentDirectory agents;
  DeskLog deskLog;
  RpcctlControl control;
  QtTimerFactory timers;
  AgentDesk desk(control, session, services, deskLog, prompts, timers);
  desk.cti().setDatabaseAgents(&agents);
  QtSoundPlayer alarmPlayer;
  QueueMonitor monitor(desk, session, services, deskLog, timers, &alarmPlayer);
  InterceptPickup pickup(desk, session, deskLog, prompts, timers);

  MakeCallSequence makeCall(desk, session, deskLog, prompts);
  TdmMySql_PM62 dataModule(prompts);

  // The customer-management side: records and location results to the programs on this
  // PC, the location push, and the CTI host's side sockets. Worker threads hand their
  // requests to the main window through the bridge.
  MessageBridge bridge;
  crm::DataModuleLocations locations(dataModule);
  crm::LocationPushes pushes(locations);
  crm::CrmForwarding forwarding({&deskLog, &prompts, &pushes});
  desk.setCrmEvents(&forwarding);
  // A ring's database reads; the thread is joined before the desk and the windows go.
  RingLookupWorker ringLookups;
  desk.setRingLookups(&ringLookups, &SystemClock());
  crm::SideSockets sideSockets(session, services, bridge, deskLog,
                               [&desk] { return desk.callEnded(); });
  desk.setHangupNoticeStarter([&sideSockets] { return sideSockets.startHangupNotice(); });
  desk.setHangupNoticeEnder([&sideSockets] { sideSockets.endHangupNotice(); });

  TfrmMain_PM62_Agent::Services services_{
      .desk = &desk,
      .session = &session,
      .log = &deskLog,
      .prompts = &prompts,
      .control = &control,
      .runLogin = {},
      .monitor = &monitor,
      .pickup = &pickup,
      .makeCall = &makeCall,
      .services = &services,
      .dataModule = &dataModule,
      .timers = &timers,
      .dbAgents = &agents,
      .crmServers = &crmServers,
      .bridge = &bridge,
      .startCompanions = [&] { sideSockets.startDialRequests(); },
      .stopCompanions =
          [&] {
            sideSockets.stop();
            pushes.waitAll();
            ringLookups.stop();
          },
      .forwardPopupRecord =
          [&](const QByteArray& record) { return forwarding.forwardPopupRecord(record); }};
  TfrmMain_PM62_Agent* window = nullptr;
  services_.runLogin = [&] {
    TfrmLogin_PM62_Agent login(session, services, crmServers, agents, prompts, nullptr, window);
    login.setSettingsOpener([&] { window->settingsWindows()->openSettings(); });
    // A machine whose clock is kept otherwise (the demo, the tests) opts out of setting it.
    if (qEnvironmentVariable("AGENTDESK_SET_CLOCK") == QLatin1String("N")) {
      login.steps().setClockSetter([](std::chrono::system_clock::time_point) {
        return platform::ClockSetResult::NotPermitted;
      });
    }
    return login.exec() == QDialog::Accepted;
  };
  TfrmMain_PM62_Agent main(services_);
  window = &main;

  bridge.setHandler(
      [&](WindowMessage m, const MessageArgs& args) { return main.handleMessage(m, args); });
  QObject::connect(&instance, &platform::SingleInstance::messageReceived, &main, [&](quint32 code) {
    if (code == static_cast<quint32>(WindowMessage::BringToFront)) main.bringToFront();
  });
  // A cancelled login and a login the server refused end the program after their one
  // message, without the close question. Queued: the cancelled login is seen while the
  // window is first shown, before the event loop runs.
  QObject::connect(&main, &TfrmMain_PM62_Agent::loginCancelled, &main,
                   &TfrmMain_PM62_Agent::endProgram, Qt::QueuedConnection);
  QObject::connect(&desk, &AgentDesk::quitRequested, &main, &TfrmMain_PM62_Agent::endProgram,
                   Qt::QueuedConnection);

  // SIGTERM: close cleanly, without asking.
  bool terminated = false;
  HandleTermSignal(&main, [&] {
    main.closeWithoutAsking();
    main.close();
    terminated = true;
    QCoreApplication::exit(0);  // also ends a login window that is still open
  });
  app.setQuitOnLastWindowClosed(true);
  main.show();  // runs the login
  if (terminated) return 0;
  return app.exec();
}
