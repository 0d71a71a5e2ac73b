// TfrmMain_PM62_Agent: the main window, a borderless, always-on-top bar of 704 × 56
// pixels (704 × 530 with the history area open), captioned "frmMain_PM62_Agent". It
// shows what the core's AgentDesk holds (state button, call panels, message panel,
// queue panel) and calls its methods; it holds no CTI state of its own.
//
// Its first showing runs the login (a dialog the program supplies), then makes the
// control visible, which connects and logs in. Closing asks the agent first, unless the
// program closes it for the system (SIGTERM).
//
// The bar makes its own panels, menus and hotkeys. The windows it opens (the call
// dialogs, the history windows, the settings) and what runs beside it for the session are
// made by the program (app/desktop) and handed in; the bar reports the session's steps
// through its signals.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_actions.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/data/agent_session.h"
#include "agentdesk/gui/desk_hotkeys.h"
#include "common/prompts.h"

class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace agentdesk {

class CallDialogs;
class DeskLog;
class MakeCallSequence;
class HotSpotBar;
class InterceptPickup;
class QueueMonitor;
class TfrmIntercept_PM62;
class HistoryWindows;
class QueuePanel;
class SettingsWindows;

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
    // The make-call sequence (none: the bar does not dial).
    MakeCallSequence* makeCall = nullptr;
    // The desktop portal's shortcuts, in a Wayland session (none: X11 key grabs only).
    PortalShortcuts* portal = nullptr;
  };
  // The windows the bar opens; each may be missing, then its hot spot does nothing.
  struct Windows {
    CallDialogs* callDialogs = nullptr;
    HistoryWindows* history = nullptr;  // embedded in the history area after the login
    SettingsWindows* settings = nullptr;
  };

  explicit TfrmMain_PM62_Agent(Services services, QWidget* parent = nullptr);
  ~TfrmMain_PM62_Agent() override;
  // Hands the bar its windows; before it is first shown.
  void setWindows(const Windows& windows);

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
  // Shows a text in the message panel, red or in the panel's own colour.
  void showMessage(const QString& text, bool red);
  // A click on the bar's hot spot of that name or hint, as the agent would make it.
  void clickHotSpot(const QString& name, const QString& hint);
  // Which key each hotkey action has now and what holds it (the settings show it).
  HotkeyBindings& hotkeyBindings() { return hotkeys_->bindings(); }
  // An action of `agentdesk --action`: through the same paths as the hot spots and
  // hotkeys, with their guards; refused before the login.
  ActionReply runAction(const DeskAction& action);

  // For the tests and the demo's screenshots.
  HotSpotBar* bar() const { return bar_; }
  QToolButton* stateButton() const { return bAgent_State_; }
  QLabel* messagePanel() const { return panel_Msg_; }
  CallPanel visiblePanel() const { return panel_; }
  bool historyOpen() const { return s_.desk->isHistoryAreaOpen(); }
  QListWidget* screenLog() const { return lbListView_; }
  QueuePanel* queuePanel() const { return lbMonitor_; }
  TfrmIntercept_PM62* interceptWindow() const;
  CallDialogs* callDialogs() const { return windows_.callDialogs; }
  HistoryWindows* historyWindows() const { return windows_.history; }
  SettingsWindows* settingsWindows() const { return windows_.settings; }

 signals:
  // The login was cancelled: the program ends.
  void loginCancelled();
  // The login succeeded and the agent's options are loaded; the control connects next.
  void loggedIn();
  // The control was made visible and the bar shows the session: what runs beside the
  // bar for the session starts now.
  void sessionStarted();
  // The bar closes for good: the worker threads that hand work to windows end now,
  // before the control is hidden and the windows go.
  void stopping();
  // "콜서버" from the bar's menu or the settings.
  void callServerRequested();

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
  void onPanelHotSpot(const QString& name);
  // The call-control hot spots (mute, hold, hang up, transfer): refused while the phone
  // is down.
  AgentDesk::Outcome callControl(const QString& name);
  // The hints of the hot spots with hotkeys, from what holds each key now.
  void refreshHotkeyHints();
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
  void onHotkey(HotkeyAction action);

  Services s_;
  DeskHotkeys* hotkeys_ = nullptr;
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
  Windows windows_;
};

}  // namespace agentdesk
