// TfrmMain_PM62_Agent: the main window, a borderless, always-on-top bar of 704 × 56
// pixels (704 × 530 with the history area open), captioned "frmMain_PM62_Agent". It
// shows what the core's AgentDesk holds (state button, call panels, message panel,
// queue panel) and calls its methods; it holds no CTI state of its own.
//
// Its first showing runs the login (a dialog the program supplies), then makes the
// control visible, which connects and logs in. Closing asks the agent first, unless the
// program closes it for the system (SIGTERM).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/data/agent_session.h"
#include "common/prompts.h"

class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace agentdesk {

class AgentDirectory;
class CallDialogs;
class Clock;
class TimerFactory;
class DeskLog;
class MakeCallSequence;
class TMyCollection;
class TdmMySql_PM62;
class GlobalHotkeys;
class HotSpotBar;
class InterceptPickup;
class QueueMonitor;
class TfrmIntercept_PM62;
class HistoryWindows;
class QueuePanel;
class SettingsWindows;
class TfrmTelServer_PM62;
class SoundPlayer;

class TfrmMain_PM62_Agent final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 704;
  static constexpr int kBarHeight = 56;
  static constexpr int kOpenHeight = 530;

  struct Services {
    AgentDesk* desk;
    AgentSession* session;
    DeskLog* log;
    UserPrompts* prompts;
    CtiControl* control;
    // Shows the login modally: true with OK, false with Cancel (the program then ends).
    std::function<bool()> runLogin;
    // The queue monitor behind the queue panel (none: the panel stays empty).
    QueueMonitor* monitor = nullptr;
    // Picks a waiting customer up (none: the waiting-customers window is not offered).
    InterceptPickup* pickup = nullptr;
    // The make-call sequence and what its dialogs read (none: the bar does not dial).
    MakeCallSequence* makeCall = nullptr;
    const TMyCollection* services = nullptr;
    TdmMySql_PM62* dataModule = nullptr;
    TimerFactory* timers = nullptr;
    AgentDirectory* dbAgents = nullptr;
    const Clock* clock = nullptr;  // the machine's clock when none is given
    // The customer-management side (none: no local command server).
    const CrmCompanyTable* crmServers = nullptr;
    MessageBridge* bridge = nullptr;
    // After the login: what runs for the session beside the windows (the dial-request
    // thread). When the window closes for good: stops those threads first.
    std::function<void()> startCompanions = {};
    std::function<void()> stopCompanions = {};
    // Where the ring popup's "팝업 전송" sends its record.
    std::function<bool(const QByteArray&)> forwardPopupRecord = {};
    // The bell test's player (none: a Qt Multimedia player of the bell test's own).
    SoundPlayer* bellPlayer = nullptr;
  };

  explicit TfrmMain_PM62_Agent(Services services, QWidget* parent = nullptr);
  ~TfrmMain_PM62_Agent() override;

  // Window messages from the bridge (MessageBridge's handler).
  bool handleMessage(WindowMessage message, const MessageArgs& args);
  // Brings the window to the front (a second start, the make-call hotkey).
  void bringToFront();
  // The next close does not ask (the system asks the program to end).
  void closeWithoutAsking() { askOnClose_ = false; }
  // Ends the program without the close question, after the one message already shown (a
  // refused or a cancelled login): the close steps run and the event loops end. (Qt's
  // quit() closes the windows first, and the close question would let the agent keep a
  // desktop that never logs in.)
  void endProgram();
  // The state button's caption colour on a state's colour: dark on light colours (the
  // yellow of waiting), white on dark ones, by the colour's perceived lightness.
  static QColor CaptionColourOn(const QColor& background);
  // Shows the local command server's window ("콜서버"), when the login made one.
  void showCallServer();
  TfrmTelServer_PM62* callServerWindow() const;
  // A click on the bar's hot spot of that name or hint, as the agent would make it.
  void clickHotSpot(const QString& name, const QString& hint);

  // For the tests and the demo's screenshots.
  HotSpotBar* bar() const { return bar_; }
  QToolButton* stateButton() const { return bAgent_State_; }
  QLabel* messagePanel() const { return panel_Msg_; }
  CallPanel visiblePanel() const { return panel_; }
  bool historyOpen() const { return s_.desk->isHistoryAreaOpen(); }
  QListWidget* screenLog() const { return lbListView_; }
  QueuePanel* queuePanel() const { return lbMonitor_; }
  TfrmIntercept_PM62* interceptWindow() const;
  CallDialogs* callDialogs() const { return callDialogs_; }
  // The history windows (none without a data module and a make-call sequence).
  HistoryWindows* historyWindows() const { return history_; }
  // The settings dialog and the windows it opens (the login window opens it too).
  SettingsWindows* settingsWindows() const { return settings_; }

 signals:
  // The login was cancelled: the program ends.
  void loginCancelled();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void buildBar();
  void buildPanels();
  void buildHistory();
  void buildMenus();
  void showPanel(CallPanel panel);
  void setStateLook(int code);
  void showMessage(const QString& text, bool red);
  void onPanelHotSpot(const QString& name);
  void toggleHistory();
  void toggleOpacity();
  void startMonitoring();
  void refreshScreenLog();
  void log(const QString& text);
  void refreshQueueLook();
  void onQueueDoubleClick();
  void showWaiting(const WaitingList& list);
  // Closes the waiting-customers window for the program (not the agent's dismissal).
  void closeWaiting();
  void registerHotkeys();
  void onHotkey(int id);

  Services s_;
  GlobalHotkeys* hotkeys_ = nullptr;
  bool askOnClose_ = true;
  bool shownOnce_ = false;
  CallPanel panel_ = CallPanel::Unchanged;

  HotSpotBar* bar_ = nullptr;
  HotSpotBar* panel_RevCall_ = nullptr;
  HotSpotBar* panel_MakeCall_ = nullptr;
  HotSpotBar* panel_Hold_ = nullptr;
  QToolButton* bAgent_State_ = nullptr;
  QLabel* panel_Msg_ = nullptr;
  QueuePanel* lbMonitor_ = nullptr;
  QWidget* Panel2_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QListWidget* lbListView_ = nullptr;
  QPushButton* bMonitering_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;
  QMenu* PopupMenu2_ = nullptr;
  QPointer<TfrmIntercept_PM62> intercept_;
  bool closingWaiting_ = false;  // the program, not the agent, closes the waiting window
  CallDialogs* callDialogs_ = nullptr;
  QPointer<TfrmTelServer_PM62> telServer_;  // made after the login with the personal call server
  HistoryWindows* history_ = nullptr;
  SettingsWindows* settings_ = nullptr;
};

}  // namespace agentdesk
