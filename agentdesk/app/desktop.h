// Desktop: the program's composition root. It makes every object of the agent desktop in
// the order they depend on one another, wires them (the control to the desk, the desk to
// the customer-management side and the call windows, the message bridge to the desk's
// window messages) and owns them for the life of the program. The bar keeps its own
// panels, menus and hotkeys; everything else it shows or runs beside it is made here.
//
// Objects are destroyed in the reverse order: the bar and the windows it parents first,
// then the threads' owners, the desk and the control.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/intercept_pickup.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/queue_monitor.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/crm_forwarding.h"
#include "agentdesk/crm/location_push.h"
#include "agentdesk/crm/side_sockets.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/data/ring_lookup.h"
#include "agentdesk/gui/main_window.h"
#include "agentdesk/gui/qt_sound_player.h"
#include "common/widgets/qt_prompts.h"

namespace agentdesk {

class CallDialogs;
class HistoryWindows;
class SettingsWindows;
class TfrmTelServer_PM62;

class Desktop final : public QObject {
  Q_OBJECT

 public:
  Desktop();
  ~Desktop() override;

  TfrmMain_PM62_Agent& mainWindow() { return *main_; }

 private:
  void makeWindows();
  void watchNetwork();
  bool runLogin();
  // After the login: the database, then the companions and the local command server.
  void openDatabase();
  void startSession();
  void stopSession();
  void showCallServer();

  QtPrompts prompts_;
  AgentSession session_;
  TMyCollection services_;
  CrmCompanyTable crmServers_;
  AgentDirectory agents_;
  DeskLog deskLog_;
  RpcctlControl control_;
  QtTimerFactory timers_;
  AgentDesk desk_;
  QtSoundPlayer alarmPlayer_;
  QueueMonitor monitor_;
  InterceptPickup pickup_;
  MakeCallSequence makeCall_;
  TdmMySql_PM62 dataModule_;
  // Worker threads hand their requests to the desk's window messages through the bridge.
  MessageBridge bridge_;
  crm::DataModuleLocations locations_;
  crm::LocationPushes pushes_;
  crm::CrmForwarding forwarding_;
  // A ring's database reads; the thread is joined before the desk and the windows go.
  RingLookupWorker ringLookups_;
  crm::SideSockets sideSockets_;
  // The desktop portal's shortcuts, in a Wayland session only; the bar's hotkeys use it.
  std::unique_ptr<PortalShortcuts> portal_;

  std::unique_ptr<TfrmMain_PM62_Agent> main_;
  // Parented to the bar, which deletes them.
  CallDialogs* callDialogs_ = nullptr;
  HistoryWindows* history_ = nullptr;
  SettingsWindows* settings_ = nullptr;
  QPointer<TfrmTelServer_PM62> telServer_;  // made after the login with the personal call server
};

}  // namespace agentdesk
