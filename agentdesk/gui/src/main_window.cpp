/*
 * Drives the agent's main window: a frameless, always-on-top bar with clickable hot spots, a state
 * button with a popup menu, a queue panel, a message label, three stacked call panels and a
 * history area that can be folded out. The constructor builds the widgets and wires AgentDesk,
 * QueueMonitor and DeskLog signals to them. The first show runs the login and starts the session.
 * Hot spots, hotkeys, menus, command-line actions and window messages are turned into AgentDesk or
 * make-call requests. panel_ remembers which call panel is showing, and runAction uses it to
 * refuse call actions that do not fit it.
 */
#include "agentdesk/gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/desk_messages.h"
#include "agentdesk/core/intercept_pickup.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/monitoring_handoff.h"
#include "agentdesk/core/queue_monitor.h"
#include "agentdesk/data/desk_version.h"
#include "agentdesk/gui/desk_hotkeys.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
#include "agentdesk/gui/history/history_windows.h"
#include "agentdesk/gui/intercept_window.h"
#include "agentdesk/gui/settings_windows.h"
#include "agentdesk/gui/widgets/queue_panel.h"
#include "common/config_keys.h"
#include "common/process_helpers.h"
#include "common/text_helpers.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

// Fixed fills for the call panels: the panels' background, the ordinary call buttons, the answer
// button and the hang-up button.
const QColor kCallPanel{0x24, 0x30, 0x3c};
const QColor kCallButton{0x3a, 0x4b, 0x5c};
const QColor kAnswer{0x2e, 0x8b, 0x57};
const QColor kHangup{0xc0, 0x39, 0x2b};

// 0x00BBGGRR as the colour it names.
QColor colourOf(uint32_t bgr) {
  // Takes the low byte as red, the next as green and the third as blue, so 0x00332211 gives red
  // 0x11, green 0x22 and blue 0x33; the top byte is ignored.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// Bold UI font at pixelSize. Bar hot spots use the default 12, and the single large buttons of the
// answer and dial panels use 15.
HotSpotLook buttonLook(const QString& label, const QColor& fill, int pixelSize = 12) {
  HotSpotLook look;
  look.fill = fill;
  look.label = label;
  look.font = look::UiFont(pixelSize, true);
  return look;
}

// Ends the program: leaves the running event loops. Without a running loop (a window
// driven by hand, as in the tests) there is nothing to leave, and exit() would make the
// next loop end at once.
void leaveEventLoops() {
  // loopLevel counts the exec() calls currently running on this thread.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

}  // namespace

// FormCreate runs inside the constructor, so every widget and connection exists before setWindows
// is called or the window is first shown.
TfrmMain_PM62_Agent::TfrmMain_PM62_Agent(Services services, QWidget* parent)
    : QMainWindow(parent), s_(std::move(services)) {
  FormCreate();
}

// Any member of Windows may be null, and each use below checks for it. The history window's
// monitoring request is routed to the same slot as the monitoring button.
void TfrmMain_PM62_Agent::setWindows(const Windows& windows) {
  windows_ = windows;
  if (windows_.history != nullptr) {
    connect(windows_.history, &HistoryWindows::monitoringRequested, this,
            &TfrmMain_PM62_Agent::startMonitoring);
  }
}

TfrmMain_PM62_Agent::~TfrmMain_PM62_Agent() = default;

// Writes through DeskLog, so s_.log must be set from construction on.
void TfrmMain_PM62_Agent::log(const QString& text) { s_.log->AddLog(text); }

void TfrmMain_PM62_Agent::FormCreate() {
  setWindowTitle(QStringLiteral("frmMain_PM62_Agent"));
  // The fixed size covers only the bar; toggleHistory changes it to kOpenHeight while the history
  // area is open.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kBarHeight);
  s_.log->setScreenLogOn(false);  // the login sets it from Debug_Mode

  auto* central = new QWidget(this);
  setCentralWidget(central);
  // Order matters: buildBar makes bar_, panel_Msg_ and bMonitering_; buildPanels parents the call
  // panels to bar_ and raises panel_Msg_ above them; buildHistory raises bMonitering_ above the
  // later Panel2_; buildMenus needs bAgent_State_ and bar_.
  buildBar();
  buildPanels();
  buildHistory();
  buildMenus();

  // Placement: "2" keeps the saved place (top MainX, left MainY), else the centre.
  if (ReadText(reg::MainOption) == QLatin1String("2")) {
    // The stored values are used as they are, with no check against the screen's geometry.
    move(ReadInt(reg::MainY), ReadInt(reg::MainX));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Puts the window's centre on the centre of the primary screen's available area.
    move(area.center() - QPoint(kWidth / 2, kBarHeight / 2));
  }
  // A crash must not leave the monitoring hand-off (with the agent's password) behind.
  ClearMonitoringHandOff();
  log(QStringLiteral("== 시작 ==(%1)").arg(QLatin1String(kDeskVersion)));
  // The hotkeys must exist before refreshHotkeyHints, which reads their bindings; the first call
  // fills the hints at start and the changed signal keeps them current.
  hotkeys_ = new DeskHotkeys(*s_.log, s_.portal, this);
  connect(&hotkeys_->bindings(), &HotkeyBindings::changed, this,
          &TfrmMain_PM62_Agent::refreshHotkeyHints);
  connect(hotkeys_, &DeskHotkeys::pressed, this, &TfrmMain_PM62_Agent::onHotkey);
  refreshHotkeyHints();

  // The desk pushes its state caption, state look, call panel and message into the bar. The queue
  // panel's look is refreshed whenever its lines, blink phase or message change.
  AgentDesk* desk = s_.desk;
  connect(desk, &AgentDesk::stateCaptionChanged, this,
          [this](const QString& caption) { bAgent_State_->setText(caption); });
  connect(desk, &AgentDesk::stateLookChanged, this, &TfrmMain_PM62_Agent::setStateLook);
  connect(desk, &AgentDesk::panelChanged, this, &TfrmMain_PM62_Agent::showPanel);
  connect(desk, &AgentDesk::messagePanelChanged, this, &TfrmMain_PM62_Agent::showMessage);
  connect(desk, &AgentDesk::queuePanelLines, this, [this](const QStringList& lines) {
    lbMonitor_->setRows(lines);
    refreshQueueLook();
  });
  connect(desk, &AgentDesk::queuePanelCleared, this, &TfrmMain_PM62_Agent::refreshQueueLook);
  connect(desk, &AgentDesk::blinkChanged, this, &TfrmMain_PM62_Agent::refreshQueueLook);
  connect(desk, &AgentDesk::messagePanelChanged, this, &TfrmMain_PM62_Agent::refreshQueueLook);
  // The queue monitor is optional; without it the queue panel gets rows only from the desk and the
  // waiting window is never shown.
  if (s_.monitor != nullptr) {
    connect(s_.monitor, &QueueMonitor::panelChanged, this, [this] {
      lbMonitor_->setRows(s_.monitor->rows());
      refreshQueueLook();
    });
    connect(s_.monitor, &QueueMonitor::waitingShown, this, &TfrmMain_PM62_Agent::showWaiting);
    connect(s_.monitor, &QueueMonitor::waitingClosed, this, &TfrmMain_PM62_Agent::closeWaiting);
  }
  // The latch keys must match the hot-spot names given to panel_Hold_ in buildPanels.
  connect(desk, &AgentDesk::muteHoldChanged, this, [this](bool muted, bool held) {
    panel_Hold_->setHotSpotLatched(QStringLiteral("음차단"), muted);
    panel_Hold_->setHotSpotLatched(QStringLiteral("홀드"), held);
  });
  connect(desk, &AgentDesk::muteHoldLooksReleased, this, [this] {
    panel_Hold_->setHotSpotLatched(QStringLiteral("음차단"), false);
    panel_Hold_->setHotSpotLatched(QStringLiteral("홀드"), false);
  });
  // Goes through close(), so closeEvent still asks the agent unless endProgram has cleared
  // askOnClose_.
  connect(desk, &AgentDesk::closeRequested, this, &QWidget::close);
  // While the desktop reconnects by itself, no state can be chosen.
  connect(desk, &AgentDesk::serverLinkChanged, bAgent_State_, &QWidget::setEnabled);
  connect(s_.log, &DeskLog::screenChanged, this, &TfrmMain_PM62_Agent::refreshScreenLog);
}

void TfrmMain_PM62_Agent::buildBar() {
  // The bar fills the whole window height while it is folded; every hot spot below has a fixed
  // rectangle in bar coordinates.
  bar_ = new HotSpotBar(centralWidget());
  bar_->setGeometry(0, 0, kWidth, kBarHeight);
  bar_->setBackgroundColor(look::kBar);
  const QColor slate = look::kBar.lighter(130);
  struct Spot {
    const char* name;
    QRect rect;
    const char* hint;
    const char* label;
  };
  // The name is the key for clickHotSpot and refreshHotkeyHints, and clickHotSpot also matches
  // most hint texts, so changing a hint changes what a click does. The hints of c_wait and c_work
  // are replaced by refreshHotkeyHints.
  const Spot spots[] = {
      {"c_wait", {151, 28, 77, 26}, "상담대기(Ctrl + Win + Alt + Home)", "상담대기"},
      {"c_work", {228, 28, 76, 26}, "업무처리(Ctrl + Win + Alt + End)", "업무처리"},
      {"통화내역", {459, 28, 76, 26}, "통화내역", "통화내역"},
      {"조직도", {458, 0, 77, 26}, "조직도", "조직도"},
      {"숨김", {649, 0, 27, 27}, "숨김", "–"},
      {"Exit", {676, 0, 27, 27}, "종료", "×"},
      {"설정", {676, 28, 26, 26}, "설정", "⚙"},
      {"투명", {649, 28, 26, 26}, "투명", "◐"},
      {"팝업", {48, 12, 61, 23}, "팝업", "팝업"},
  };
  for (const Spot& spot : spots) {
    const QString name = QString::fromUtf8(spot.name);
    bar_->addHotSpot(name, spot.rect, QString::fromUtf8(spot.hint));
    // Only Exit gets the danger fill; every other bar spot gets a lighter shade of the bar colour.
    const bool exit = name == QLatin1String("Exit");
    bar_->setHotSpotLook(name,
                         buttonLook(QString::fromUtf8(spot.label), exit ? look::kDanger : slate));
  }
  connect(bar_, &HotSpotBar::hotSpotClicked, this, &TfrmMain_PM62_Agent::clickHotSpot);

  auto* brand = new QLabel(QStringLiteral("Orvanta"), bar_);
  brand->setGeometry(8, 36, 140, 18);
  brand->setFont(look::UiFont(11, true));
  brand->setStyleSheet(QStringLiteral("color: #9aa8b7;"));
  // The label lets mouse events through, so clicks and context-menu requests on it reach the bar
  // underneath.
  brand->setAttribute(Qt::WA_TransparentForMouseEvents);

  // Sits in the top row above the c_wait and c_work spots. Its menu is attached in buildMenus, and
  // until the desk reports a state it shows the kNone caption and look.
  bAgent_State_ = new QToolButton(bar_);
  bAgent_State_->setGeometry(151, 2, 152, 25);
  bAgent_State_->setPopupMode(QToolButton::InstantPopup);
  bAgent_State_->setFont(look::UiFont(12));
  bAgent_State_->setText(CTIStateCodeToString(state::kNone));
  setStateLook(state::kNone);

  lbMonitor_ = new QueuePanel(bar_);
  lbMonitor_->setGeometry(538, 5, 109, 46);
  connect(lbMonitor_, &QueuePanel::doubleClicked, this, &TfrmMain_PM62_Agent::onQueueDoubleClick);

  // Spans the state button and call-panel area, so while shown it covers them. It is filled with
  // the connecting text and then hidden until FormShow shows it.
  panel_Msg_ = new QLabel(bar_);
  panel_Msg_->setGeometry(151, 2, 384, 52);
  panel_Msg_->setAlignment(Qt::AlignCenter);
  panel_Msg_->setWordWrap(true);
  panel_Msg_->setFont(look::UiFont(13, true));
  showMessage(QStringLiteral("전화기와 연결중 입니다. 잠시만 기다려 주세요!!"), false);
  panel_Msg_->hide();

  // Child of the central widget, not the bar; FormShow shows it only for the "administrators"
  // group.
  bMonitering_ = new QPushButton(QStringLiteral("모니터링"), centralWidget());
  bMonitering_->setGeometry(640, 58, 63, 25);
  bMonitering_->setFont(look::UiFont(11));
  bMonitering_->hide();
  connect(bMonitering_, &QPushButton::clicked, this, &TfrmMain_PM62_Agent::startMonitoring);
}

void TfrmMain_PM62_Agent::buildPanels() {
  // Every call panel gets the same rectangle next to the state button, and showPanel keeps at most
  // one of them visible.
  auto makePanel = [this] {
    auto* panel = new HotSpotBar(bar_);
    panel->setGeometry(305, 0, 156, kBarHeight);
    panel->setBackgroundColor(kCallPanel);
    panel->setDragMovesWindow(false);
    panel->hide();
    connect(panel, &HotSpotBar::hotSpotClicked, this,
            [this](const QString& name, const QString&) { onPanelHotSpot(name); });
    return panel;
  };
  panel_RevCall_ = makePanel();
  panel_RevCall_->addHotSpot(QStringLiteral("전화받기"), QRect(2, 2, 152, 52));
  panel_RevCall_->setHotSpotLook(QStringLiteral("전화받기"),
                                 buttonLook(QStringLiteral("전화받기"), kAnswer, 15));
  panel_MakeCall_ = makePanel();
  panel_MakeCall_->addHotSpot(QStringLiteral("MakeCall"), QRect(2, 2, 152, 52),
                              QStringLiteral("전화걸기(Ctrl + Win + Alt + Enter)"));
  panel_MakeCall_->setHotSpotLook(QStringLiteral("MakeCall"),
                                  buttonLook(QStringLiteral("전화걸기"), look::kAccent, 15));
  panel_Hold_ = makePanel();
  const struct {
    const char* name;
    QRect rect;
    QColor fill;
  } holdSpots[] = {{"음차단", {0, 0, 76, 27}, kCallButton},
                   {"홀드", {78, 0, 75, 27}, kCallButton},
                   {"전화끊기", {0, 28, 76, 26}, kHangup},
                   {"호전환", {78, 28, 76, 26}, kCallButton}};
  for (const auto& spot : holdSpots) {
    const QString name = QString::fromUtf8(spot.name);
    // The name is also the hint, and callControl and the mute/hold latches match on these same
    // names.
    panel_Hold_->addHotSpot(name, spot.rect, name);
    panel_Hold_->setHotSpotLook(name, buttonLook(name, spot.fill));
  }
  // panel_Msg_ was made before these panels, so it must be raised again to stay on top.
  panel_Msg_->raise();
}

void TfrmMain_PM62_Agent::buildHistory() {
  Panel2_ = new QWidget(centralWidget());
  // The history area lies directly below the bar and is only within the window while toggleHistory
  // has enlarged it.
  Panel2_->setGeometry(0, kBarHeight, kWidth, kOpenHeight - kBarHeight);
  Panel2_->setAutoFillBackground(true);
  QPalette palette = Panel2_->palette();
  palette.setColor(QPalette::Window, look::kWork);
  Panel2_->setPalette(palette);
  auto* layout = new QVBoxLayout(Panel2_);
  layout->setContentsMargins(0, 2, 0, 0);
  tabs_ = new QTabWidget(Panel2_);
  tabs_->setFont(look::UiFont(12));
  layout->addWidget(tabs_);
  // The three history windows fill these pages after login.
  for (const char* title : {"개인내역", "전체내역", "미연결콜 내역"}) {
    // Placeholder pages at indexes 0, 1 and 2, which FormShow hands to the history windows in that
    // order.
    tabs_->addTab(new QWidget(tabs_), QString::fromUtf8(title));
  }
  // Parented to the tab widget, but added as a page only in FormShow when the session is in debug
  // mode.
  lbListView_ = new QListWidget(tabs_);
  lbListView_->setFont(look::UiFont(11));
  lbListView_->hide();  // a page only with Debug_Mode ("로그")
  Panel2_->hide();
  // Panel2_ was created after the button and would cover it otherwise.
  bMonitering_->raise();
}

void TfrmMain_PM62_Agent::buildMenus() {
  PopupMenu1_ = new QMenu(this);
  PopupMenu1_->setFont(look::UiFont(12));
  AgentDesk* desk = s_.desk;
  // These entries call the desk directly, without the phone-down check that clickHotSpot applies.
  PopupMenu1_->addAction(QStringLiteral("상담대기"), desk, &AgentDesk::mWaitCallClick);
  PopupMenu1_->addAction(QStringLiteral("휴식"), desk, &AgentDesk::mRestClick);
  PopupMenu1_->addAction(QStringLiteral("식사"), desk, &AgentDesk::mMealClick);
  PopupMenu1_->addAction(QStringLiteral("화장실"), desk, &AgentDesk::mToiletClick);
  PopupMenu1_->addAction(QStringLiteral("부재중"), desk, &AgentDesk::mAbsenceClick);
  PopupMenu1_->addAction(QStringLiteral("업무처리"), desk, &AgentDesk::mWorkClick);
  bAgent_State_->setMenu(PopupMenu1_);

  // The bar's context menu.
  PopupMenu2_ = new QMenu(this);
  PopupMenu2_->setFont(look::UiFont(12));
  PopupMenu2_->addAction(QStringLiteral("보이기"), this, [this] { showNormal(); });
  // The object name lets FormShow find this action and enable it from session.PersonCallServer.
  QAction* callServer = PopupMenu2_->addAction(QStringLiteral("콜서버"), this,
                                               [this] { emit callServerRequested(); });
  callServer->setObjectName(QStringLiteral("pmCallServer"));
  PopupMenu2_->addAction(QStringLiteral("설   정"), this,
                         [this] { clickHotSpot(QString(), QStringLiteral("설정")); });
  PopupMenu2_->addAction(QStringLiteral("숨기기"), this, [this] { showMinimized(); });
  PopupMenu2_->addSeparator();
  PopupMenu2_->addAction(QStringLiteral("원격지원"), this, [] {
    RunExeFile(ProgramFolder(), QStringLiteral("remotehelp.exe"), QString(), QStringLiteral("ONE"));
  });
  PopupMenu2_->addSeparator();
  // Goes through closeEvent and its confirmation.
  PopupMenu2_->addAction(QStringLiteral("종 료"), this, &QWidget::close);
  // The menu opens at the clicked point, mapped from bar coordinates to the screen.
  bar_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bar_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu2_->popup(bar_->mapToGlobal(at)); });
}

void TfrmMain_PM62_Agent::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Login and session set-up run only on the first show; later shows, such as a restore from
  // minimized, only raise the window.
  if (!shownOnce_) {
    shownOnce_ = true;
    FormShow();
  }
  raise();
}

void TfrmMain_PM62_Agent::FormShow() {
  // runLogin is optional. When it returns false, loginCancelled is emitted and none of the session
  // set-up below runs.
  if (s_.runLogin && !s_.runLogin()) {
    emit loginCancelled();
    return;
  }
  // After a successful login the session must be set; its fields drive everything below.
  AgentSession& session = *s_.session;
  s_.desk->agentOptionsLoaded();
  emit loggedIn();
  s_.log->setScreenLogOn(session.DebugMode);
  log(QStringLiteral(">>>>>Login 성공<<<<<<"));
  showMessage(QStringLiteral("전화기와 연결중 입니다. 잠시만 기다려 주세요!!"), false);
  // F6 and F7 when the settings choose them, and the desktop portal's shortcuts.
  const QString parentWindow = QGuiApplication::platformName() == QLatin1String("xcb")
                                   ? QStringLiteral("x11:%1").arg(winId(), 0, 16)
                                   : QString();
  hotkeys_->sessionStarted(session.HotKeyF6, session.HotKeyF7, parentWindow);
  s_.control->setVisible(true);  // its initialisation event connects and logs in
  log(QStringLiteral("상담원 ID: %1 로그인 완료!!!").arg(session.AgentID));
  // Must follow login so the history windows are built on the three placeholder pages.
  if (windows_.history != nullptr)
    windows_.history->createOn(tabs_->widget(0), tabs_->widget(1), tabs_->widget(2));
  tabs_->setCurrentIndex(0);
  // After login the dial panel shows until the desk reports another panel.
  showPanel(CallPanel::Dial);
  bMonitering_->setVisible(session.GroupID == QLatin1String("administrators"));
  if (session.DebugMode) tabs_->addTab(lbListView_, QStringLiteral("로그"));
  if (QAction* callServer = PopupMenu2_->findChild<QAction*>(QStringLiteral("pmCallServer"))) {
    callServer->setEnabled(session.PersonCallServer);
  }
  emit sessionStarted();
  if (s_.monitor != nullptr) s_.monitor->checkAlarmFile();
  s_.desk->setMapAutoClose(false);
  // When C2DAllowed is 0, all three C2D flags are cleared whatever the login set.
  if (session.C2DAllowed == 0) {
    session.C2D = false;
    session.C2DAutoCall = false;
    session.C2DRunning = false;
  }
}

void TfrmMain_PM62_Agent::closeEvent(QCloseEvent* event) {
  // The prompt defaults to No. Declining ignores the event, so the window stays open and nothing
  // is torn down.
  if (askOnClose_ && !s_.prompts->question(QStringLiteral("프로그램 종료"),
                                           QStringLiteral("프로그램을 종료하시겠습니까?  "),
                                           PromptIcon::Question, PromptAnswer::No)) {
    event->ignore();
    return;
  }
  log(QStringLiteral("== 종료 ==================\r\n"));
  // Clears the hand-off on a normal close as well as at start.
  ClearMonitoringHandOff();
  hotkeys_->release();
  // The worker threads end before the windows they hand work to.
  emit stopping();
  s_.control->setVisible(false);
  // The windows the bar owns go with it (the separate history window keeps a taskbar
  // entry of its own, so it is not hidden with the bar by itself).
  if (windows_.history != nullptr) windows_.history->closeHistoryWindow();
  // Goes through closeWaiting, so the intercept window's closed handler does not report a
  // dismissal by the agent.
  closeWaiting();
  event->accept();
  // Closing the bar ends the program, whatever other window is still open.
  leaveEventLoops();
}

void TfrmMain_PM62_Agent::endProgram() {
  // Skips the confirmation; askOnClose_ is never set back, so any later close is unconfirmed too.
  askOnClose_ = false;
  close();
  leaveEventLoops();  // also when the bar was never shown
}

void TfrmMain_PM62_Agent::changeEvent(QEvent* event) {
  // Staying on top: when the program loses the focus the bar stays above the others.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) raise();
  QMainWindow::changeEvent(event);
}

void TfrmMain_PM62_Agent::clickHotSpot(const QString& name, const QString& hint) {
  // Exit is handled before the phone-down check, so the bar can be closed whatever the phone
  // state.
  if (name == QLatin1String("Exit") || hint == QStringLiteral("종료")) {
    close();
    return;
  }
  AgentDesk* desk = s_.desk;
  // While the phone is down, every other hot spot is dropped and logged, including hide,
  // transparency and settings.
  if (IsPhoneDown(desk->agentState())) {
    log(QStringLiteral("HotSpotClick() - 전화 끊어저서 리턴 !!!"));
    return;
  }
  // The checks are not exclusive: each line whose name or hint matches runs its action.
  if (name == QLatin1String("c_wait")) desk->mWaitCallClick();
  if (name == QLatin1String("c_work")) desk->mWorkClick();
  if (hint == QStringLiteral("투명")) toggleOpacity();
  if (hint == QStringLiteral("숨김")) showMinimized();
  if (hint == QStringLiteral("상담대기")) desk->mWaitCallClick();
  if (hint == QStringLiteral("업무처리")) desk->mWorkClick();
  if (hint == QStringLiteral("조직도") && s_.makeCall != nullptr) s_.makeCall->organisationChart();
  if (hint == QStringLiteral("통화내역")) toggleHistory();
  if (hint == QStringLiteral("팝업") && windows_.callDialogs != nullptr)
    windows_.callDialogs->showCallPopupAgain();
  if (hint == QStringLiteral("설정") && windows_.settings != nullptr)
    windows_.settings->openSettings();
}

// Answering and dialling skip the phone-down check; mute, hold, hang-up and transfer go through
// callControl, which applies it.
void TfrmMain_PM62_Agent::onPanelHotSpot(const QString& name) {
  AgentDesk* desk = s_.desk;
  if (name == QStringLiteral("전화받기")) {
    desk->bAnswerClick();
    return;
  }
  if (name == QLatin1String("MakeCall")) {
    if (s_.makeCall != nullptr) s_.makeCall->makeCallButton();
    return;
  }
  callControl(name);
}

// Returns the desk's outcome for mute, hold and hang-up, and a refusal while the phone is down.
// Transfer only opens the dialog, and it and any other name return a default-constructed Outcome.
AgentDesk::Outcome TfrmMain_PM62_Agent::callControl(const QString& name) {
  AgentDesk* desk = s_.desk;
  if (IsPhoneDown(desk->agentState())) {
    log(QStringLiteral("HotSpotClick() - 전화 끊어저서 리턴 !!!"));
    return AgentDesk::Outcome::refused(QStringLiteral("전화기가 연결되지 않음"));
  }
  if (name == QStringLiteral("음차단")) return desk->bMuteClick();
  if (name == QStringLiteral("홀드")) return desk->bHoldClick();
  if (name == QStringLiteral("전화끊기")) return desk->bAgent_HangupClick();
  if (name == QStringLiteral("호전환") && windows_.callDialogs != nullptr)
    windows_.callDialogs->runTransfer();
  return {};
}

ActionReply TfrmMain_PM62_Agent::runAction(const DeskAction& action) {
  // A misused action is answered before anything is logged.
  if (const auto misuse = ActionMisuse(action)) return *misuse;
  log(QStringLiteral("[명령줄 동작] ") + action.name +
      (action.argument.isEmpty() ? QString() : QLatin1Char(' ') + action.argument));
  AgentDesk* desk = s_.desk;
  const QString& name = action.name;
  // state, show and hide work before login. The state reply is the code and its caption, or the
  // code and the reconnecting text while the desk recovers.
  if (name == QLatin1String("state")) {
    const int code = desk->agentState();
    return {ActionStatus::Taken,
            QString::number(code) + QLatin1Char(' ') +
                (desk->isRecovering() ? QStringLiteral("재접속 중") : CTIStateCodeToString(code))};
  }
  if (name == QLatin1String("show")) {
    bringToFront();
    return {};
  }
  if (name == QLatin1String("hide")) {
    showMinimized();
    return {};
  }
  // A desk that is recovering its link was logged in; it answers as the bar would.
  const bool loggedIn = isVisible() && desk->agentState() != state::kNone;
  if (!loggedIn && !desk->isRecovering())
    return {ActionStatus::Refused, QStringLiteral("로그인 전")};
  // The call's hot spots are on the panel the call shows: answering on the ringing
  // panel, the call controls on the call's.
  const bool controlsCall = name == QLatin1String("hangup") || name == QLatin1String("hold") ||
                            name == QLatin1String("mute") || name == QLatin1String("transfer");
  // panel_ is set only by showPanel, so these checks follow what the desk last asked the bar to
  // show.
  if (controlsCall && panel_ != CallPanel::CallControl)
    return {ActionStatus::Refused, QStringLiteral("통화 중이 아님")};
  if (name == QLatin1String("answer") && panel_ != CallPanel::Answer)
    return {ActionStatus::Refused, QStringLiteral("울리는 전화가 없음")};
  // At most one of the name checks below matches; a name that matches none leaves outcome as
  // constructed.
  AgentDesk::Outcome outcome;
  if (name == QLatin1String("ready")) outcome = desk->mWaitCallClick();
  if (name == QLatin1String("aftercall")) outcome = desk->mWorkClick();
  if (name == QLatin1String("answer")) outcome = desk->bAnswerClick();
  if (name == QLatin1String("hangup")) outcome = callControl(QStringLiteral("전화끊기"));
  if (name == QLatin1String("hold")) outcome = callControl(QStringLiteral("홀드"));
  if (name == QLatin1String("mute")) outcome = callControl(QStringLiteral("음차단"));
  if (name == QLatin1String("transfer")) outcome = callControl(QStringLiteral("호전환"));
  // The second message argument is the digits of the last tried caller ID stored in the settings.
  if (name == QLatin1String("dial")) {
    // As the CTI host's dial request without a caller ID: the make-call dialog's rules,
    // and the dialog opens with the number when it needs the agent.
    if (s_.makeCall == nullptr ||
        !HandleDeskMessage(*desk, s_.makeCall, WindowMessage::DialFromThread,
                           {action.argument, OnlyNumber(ReadText(reg::LAST_TRY_CID))}))
      outcome = AgentDesk::Outcome::refused(QStringLiteral("전화걸기 안 됨"));
  }
  if (!outcome.taken) return {ActionStatus::Refused, outcome.reason};
  return {};
}

void TfrmMain_PM62_Agent::showPanel(CallPanel panel) {
  // Unchanged keeps both panel_ and the panels' visibility; any other value shows at most the one
  // matching panel.
  if (panel == CallPanel::Unchanged) return;
  panel_ = panel;
  panel_MakeCall_->setVisible(panel == CallPanel::Dial);
  panel_Hold_->setVisible(panel == CallPanel::CallControl);
  panel_RevCall_->setVisible(panel == CallPanel::Answer);
  panel_Msg_->raise();
}

void TfrmMain_PM62_Agent::setStateLook(int code) {
  // The state's colour is stored as 0x00BBGGRR. The button fades from a light grey at the top to
  // that colour, and the caption colour is picked against the darker end.
  const StateLook state = LookOfState(code);
  const QColor end = colourOf(state.colour);
  const QColor text = CaptionColourOn(end);
  bAgent_State_->setStyleSheet(
      QStringLiteral("QToolButton { border: 1px solid #1e2731; border-radius: 4px; color: %1; "
                     "font-weight: %2; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                     "stop:0 #f4f6f8, stop:1 %3); } QToolButton::menu-indicator { "
                     "subcontrol-position: right center; right: 6px; }")
          .arg(text.name(), state.bold ? QStringLiteral("bold") : QStringLiteral("normal"),
               end.name()));
}

QColor TfrmMain_PM62_Agent::CaptionColourOn(const QColor& background) {
  // Perceived lightness (ITU-R BT.601 luma): pure yellow is light, pure blue dark, which
  // HSL lightness (the mean of the brightest and darkest channel) does not tell apart.
  const int luma =
      (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
  // Pure yellow (255, 255, 0) gives (76245 + 149685 + 0) / 1000 = 225, so the dark text colour;
  // pure blue gives 29210 / 1000 = 29, so white.
  return luma >= 150 ? look::kText : QColor(Qt::white);
}

void TfrmMain_PM62_Agent::showMessage(const QString& text, bool red) {
  // An empty text is the way to hide the message label.
  if (text.isEmpty()) {
    panel_Msg_->hide();
    return;
  }
  panel_Msg_->setText(text);
  panel_Msg_->setStyleSheet(QStringLiteral("background: #f4f6f8; border-radius: 4px; color: %1;")
                                .arg(red ? QStringLiteral("#c0392b") : QStringLiteral("#27303b")));
  panel_Msg_->show();
  // Raised so it covers whichever call panel is showing.
  panel_Msg_->raise();
}

void TfrmMain_PM62_Agent::toggleHistory() {
  // The desk holds the open state; each branch reports the change back through historyAreaToggled.
  const bool open = s_.desk->isHistoryAreaOpen();
  // With CallLogDiv set, an open area is folded first, then the separate window is shown; the area
  // never opens in this mode.
  if (s_.session->CallLogDiv && windows_.history != nullptr) {
    // The history opens as a window of its own; the area stays shut.
    if (open) {
      Panel2_->hide();
      s_.desk->historyAreaToggled(false);
      setFixedSize(kWidth, kBarHeight);
    }
    windows_.history->showHistoryWindow();
    return;
  }
  if (open) {
    Panel2_->hide();
    s_.desk->historyAreaToggled(false);
    setFixedSize(kWidth, kBarHeight);
  } else {
    // The history periods are reset every time the area opens.
    if (windows_.history != nullptr) windows_.history->resetPeriods();
    setFixedSize(kWidth, kOpenHeight);
    Panel2_->show();
    // Keeps the waiting-customers window shut while the history is open.
    s_.desk->historyAreaToggled(true);
  }
}

void TfrmMain_PM62_Agent::toggleOpacity() {
  // Switches between fully opaque and 100/255, about 0.39. The 0.99 threshold allows for the
  // rounding of the opacity the platform reports back.
  setWindowOpacity(windowOpacity() > 0.99 ? 100.0 / 255.0 : 1.0);
}

// Reached from the monitoring button and from the history window's monitoring request.
void TfrmMain_PM62_Agent::startMonitoring() { StartMonitoring(*s_.session); }

void TfrmMain_PM62_Agent::refreshQueueLook() {
  AgentDesk& desk = *s_.desk;
  const bool alarm = s_.monitor != nullptr && s_.monitor->alarmOn();
  // The panel is highlighted while the monitor's alarm is on or a call is ringing.
  lbMonitor_->setLook(alarm || desk.isRinging(), desk.blinkPhase(), desk.cti().isPhoneConnected());
}

// Null until showWaiting first creates the window.
TfrmIntercept_PM62* TfrmMain_PM62_Agent::interceptWindow() const { return intercept_.data(); }

void TfrmMain_PM62_Agent::showWaiting(const WaitingList& list) {
  // Without a pickup service the waiting window is never created or shown.
  if (s_.pickup == nullptr) return;
  // Created once, on first need, and reused for later lists.
  if (!intercept_) {
    intercept_ = new TfrmIntercept_PM62(*s_.log, *s_.prompts, this);
    // Owned by the bar: above it, closed and freed with it; still a window of its own.
    intercept_->setParent(this, intercept_->windowFlags() | Qt::Window);
    connect(intercept_, &TfrmIntercept_PM62::pick, s_.pickup, &InterceptPickup::pick);
    connect(s_.pickup, &InterceptPickup::done, this, &TfrmMain_PM62_Agent::closeWaiting,
            Qt::UniqueConnection);
    connect(intercept_, &TfrmIntercept_PM62::closed, this, [this] {
      // Dismissed by the agent: no automatic showing until the agent opens it again
      // (the queue panel's double click) or the queue empties.
      s_.desk->queueWindowClosed(!closingWaiting_);
    });
  }
  intercept_->setList(list);
  intercept_->show();
}

void TfrmMain_PM62_Agent::closeWaiting() {
  if (!intercept_) return;
  // The flag is true only while this close runs, so the closed handler can tell a close by code
  // from one by the agent.
  closingWaiting_ = true;
  intercept_->close();
  closingWaiting_ = false;
}

void TfrmMain_PM62_Agent::onQueueDoubleClick() {
  // A double click does nothing when UseVMS is below 1.
  if (s_.session->UseVMS < 1) return;
  WriteText(reg::WaitCallOption, QStringLiteral("1"));  // centred when it next opens
  // The desk is asked to open the window only when the panel's rows show waiting customers.
  if (WaitingCustomersShown(lbMonitor_->rows())) s_.desk->queueWindowRequested();
}

void TfrmMain_PM62_Agent::refreshScreenLog() {
  // Rebuilds the whole list from the log's screen lines on every change.
  lbListView_->clear();
  lbListView_->addItems(s_.log->screenLines());
}

void TfrmMain_PM62_Agent::refreshHotkeyHints() {
  // A hint names its key only while something holds it.
  const auto hint = [this](const QString& action, const QString& label) {
    const HotkeyBinding* b = hotkeys_->bindings().find(action);
    if (b == nullptr || b->key.isEmpty()) return label;
    QString key = b->key;
    key.replace(QLatin1Char('+'), QStringLiteral(" + "));
    return label + QLatin1Char('(') + key + QLatin1Char(')');
  };
  bar_->setHotSpotHint(QStringLiteral("c_wait"),
                       hint(QStringLiteral("ready"), QStringLiteral("상담대기")));
  bar_->setHotSpotHint(QStringLiteral("c_work"),
                       hint(QStringLiteral("aftercall"), QStringLiteral("업무처리")));
  panel_MakeCall_->setHotSpotHint(QStringLiteral("MakeCall"),
                                  hint(QStringLiteral("makecall"), QStringLiteral("전화걸기")));
}

// Hotkeys skip the phone-down check used by the hot spots.
void TfrmMain_PM62_Agent::onHotkey(HotkeyAction action) {
  AgentDesk* desk = s_.desk;
  switch (action) {
    case HotkeyAction::MakeCall:
      bringToFront();
      if (s_.makeCall != nullptr) s_.makeCall->makeCallHotkey();
      break;
    case HotkeyAction::Ready:
      desk->mWaitCallClick();
      break;
    case HotkeyAction::AfterCall:
      desk->mWorkClick();
      break;
    case HotkeyAction::Hangup:
      log(QStringLiteral("[전화끊기 핫키!!!!]"));
      desk->bAgent_HangupClick();
      break;
  }
}

void TfrmMain_PM62_Agent::bringToFront() {
  // Restores first, then raises and activates a visible window, or shows a hidden one, which on
  // the first show also runs FormShow.
  if (isMinimized()) showNormal();
  if (isVisible()) {
    raise();
    activateWindow();
  } else {
    show();
  }
}

// Returns true for BringToFront and otherwise whatever HandleDeskMessage returns.
bool TfrmMain_PM62_Agent::handleMessage(WindowMessage message, const MessageArgs& args) {
  if (message == WindowMessage::BringToFront) {
    bringToFront();
    return true;
  }
  return HandleDeskMessage(*s_.desk, s_.makeCall, message, args);
}

}  // namespace agentdesk
