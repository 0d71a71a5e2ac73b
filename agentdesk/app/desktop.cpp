#include "desktop.h"

#include <QGuiApplication>
#include <QNetworkInformation>

#include "agentdesk/crm/local_command_server.h"
#include "agentdesk/data/db_query.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
#include "agentdesk/gui/history/history_windows.h"
#include "agentdesk/gui/login_window.h"
#include "agentdesk/gui/portal_shortcuts.h"
#include "agentdesk/gui/settings_windows.h"
#include "agentdesk/gui/tel_server_window.h"
#include "common/clock.h"
#include "common/config_keys.h"
#include "common/session_platform.h"
#include "platform/system_clock.h"

namespace agentdesk {

Desktop::Desktop()
    : desk_(control_, session_, services_, deskLog_, prompts_, timers_),
      monitor_(desk_, session_, services_, deskLog_, timers_, &alarmPlayer_),
      pickup_(desk_, session_, deskLog_, prompts_, timers_),
      makeCall_(desk_, session_, deskLog_, prompts_),
      dataModule_(prompts_),
      locations_(dataModule_),
      pushes_(locations_),
      forwarding_({&deskLog_, &prompts_, &pushes_}),
      sideSockets_(session_, services_, bridge_, deskLog_, [this] { return desk_.callEnded(); }) {
  prompts_.setDefaultTitle(QStringLiteral("Orvanta"));  // message boxes without a title
  desk_.cti().setDatabaseAgents(&agents_);
  desk_.setCrmEvents(&forwarding_);
  desk_.setRingLookups(&ringLookups_, &SystemClock());
  desk_.setHangupNoticeStarter([this] { return sideSockets_.startHangupNotice(); });
  desk_.setHangupNoticeEnder([this] { sideSockets_.endHangupNotice(); });

  // Under XWayland an X11 key grab sees keys only while one of our windows has the focus,
  // and natively on Wayland there is none: there the desktop portal holds the hotkeys.
  if (SessionEnvironment::current().isWaylandSession()) {
    portal_ = std::make_unique<PortalShortcuts>();
    portal_->setAppId(QGuiApplication::desktopFileName());
  }
  main_ = std::make_unique<TfrmMain_PM62_Agent>(
      TfrmMain_PM62_Agent::Services{.desk = &desk_,
                                    .session = &session_,
                                    .log = &deskLog_,
                                    .prompts = &prompts_,
                                    .control = &control_,
                                    .runLogin = [this] { return runLogin(); },
                                    .monitor = &monitor_,
                                    .pickup = &pickup_,
                                    .makeCall = &makeCall_,
                                    .portal = portal_.get()});
  makeWindows();

  TfrmMain_PM62_Agent* bar = main_.get();
  bridge_.setHandler(
      [bar](WindowMessage m, const MessageArgs& args) { return bar->handleMessage(m, args); });
  connect(bar, &TfrmMain_PM62_Agent::loggedIn, this, &Desktop::openDatabase);
  connect(bar, &TfrmMain_PM62_Agent::sessionStarted, this, &Desktop::startSession);
  connect(bar, &TfrmMain_PM62_Agent::stopping, this, &Desktop::stopSession);
  connect(bar, &TfrmMain_PM62_Agent::callServerRequested, this, &Desktop::showCallServer);
  // A cancelled login and a login the server refused end the program after their one
  // message, without the close question. Queued: the cancelled login is seen while the
  // window is first shown, before the event loop runs.
  connect(bar, &TfrmMain_PM62_Agent::loginCancelled, bar, &TfrmMain_PM62_Agent::endProgram,
          Qt::QueuedConnection);
  connect(&desk_, &AgentDesk::quitRequested, bar, &TfrmMain_PM62_Agent::endProgram,
          Qt::QueuedConnection);
  watchNetwork();
}

void Desktop::watchNetwork() {
  // A desktop recovering from a network fault tries again as soon as the system reports
  // the network back. Without a backend that can tell, the schedule alone runs.
  if (QNetworkInformation::instance() == nullptr &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
    return;
  }
  connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
          [this](QNetworkInformation::Reachability reachability) {
            if (reachability == QNetworkInformation::Reachability::Online) desk_.networkOnline();
          });
}

Desktop::~Desktop() {
  // The bar and the windows it parents go before the objects they point at.
  main_.reset();
}

void Desktop::makeWindows() {
  TfrmMain_PM62_Agent* bar = main_.get();
  const Clock* clock = &SystemClock();
  settings_ = new SettingsWindows({&session_, &prompts_, [this] { showCallServer(); }, nullptr,
                                   QString(), &bar->hotkeyBindings()},
                                  bar);
  callDialogs_ = new CallDialogs({&desk_, &session_, &services_, &makeCall_, &dataModule_,
                                  &deskLog_, &prompts_, &timers_, &agents_, clock},
                                 bar);
  makeCall_.setFrontEnds(callDialogs_);
  desk_.setCallWindows(callDialogs_);
  callDialogs_->setRecordForwarder(
      [this](const QByteArray& record) { return forwarding_.forwardPopupRecord(record); });
  history_ = new HistoryWindows(
      {&desk_, &session_, &prompts_, &dataModule_, &makeCall_, nullptr, clock}, bar);
  bar->setWindows({callDialogs_, history_, settings_});
}

bool Desktop::runLogin() {
  TfrmLogin_PM62_Agent login(session_, services_, crmServers_, agents_, prompts_, nullptr,
                             main_.get());
  login.setSettingsOpener([this] { settings_->openSettings(); });
  // A machine whose clock is kept otherwise (the demo, the tests) opts out of setting it.
  if (qEnvironmentVariable("AGENTDESK_SET_CLOCK") == QLatin1String("N")) {
    login.steps().setClockSetter([](std::chrono::system_clock::time_point) {
      return platform::ClockSetResult::NotPermitted;
    });
  }
  return login.exec() == QDialog::Accepted;
}

void Desktop::openDatabase() { dataModule_.DatabaseOpen(session_); }

void Desktop::startSession() {
  // A desktop that rides out a network fault tells a database outage once, not at every
  // query that meets it.
  SetDbOutageNoticeOnce(session_.AutoRecover);
  sideSockets_.startDialRequests();
  if (!session_.PersonCallServer) return;
  auto server = std::make_unique<crm::LocalCommandServer>(crmServers_, bridge_,
                                                          [this] { return desk_.agentState(); });
  server->setDialCheck(
      [this](const MessageArgs& args) { return makeCall_.dialRequestRefusal(args); });
  connect(server.get(), &crm::LocalCommandServer::unavailable, main_.get(),
          [bar = main_.get()](const QString& text) { bar->showMessage(text, true); });
  server->listen(ReadText(reg::LOCAL_COMMAND_LISTEN), crm::LocalCommandPort());
  telServer_ = new TfrmTelServer_PM62(crmServers_, std::move(server), main_.get());
  connect(&desk_, &AgentDesk::serverLinkChanged, telServer_, &TfrmTelServer_PM62::showServerLink);
}

void Desktop::stopSession() {
  // The worker threads end before the windows they hand work to.
  sideSockets_.stop();
  pushes_.waitAll();
  ringLookups_.stop();
  if (telServer_ != nullptr && telServer_->server() != nullptr) telServer_->server()->stop();
}

void Desktop::showCallServer() {
  if (telServer_ == nullptr) return;
  telServer_->show();
  telServer_->raise();
}

}  // namespace agentdesk
