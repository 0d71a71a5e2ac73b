/*
 * Builds the frameless settings dialog and moves setting values between it and the AgentSession.
 * The constructor builds a title strip with two hot spots, a body holding a top button row and
 * three tab pages (general, hot keys, C2D), and then FormCreate() fills the controls from
 * OpeningGeneralPage and OpeningC2DPage. Each page's save button reads its controls into a page
 * struct, turns it into writes with the matching *Writes function, applies them with
 * ApplySettingWrites, and closes the dialog. Because the dialog deletes itself on close, every
 * handler that calls close() ends its life. The other buttons start helper programs or call the
 * optional callbacks in Actions.
 */
#include "agentdesk/gui/settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agentdesk/core/settings_rules.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/hotkey_bindings.h"
#include "common/process_helpers.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

// Height of the title strip. The body is placed directly below it, and the strip's hot spots are
// laid out within it.
constexpr int kStripHeight = 30;
// Hot spot names, used both to register the spots and to tell clicks apart in onSkinHotSpot.
const QString kInfo = QStringLiteral("Info");
const QString kLogView = QStringLiteral("LogView");
// Caption of the notice prompts shown after a save or reset.
const QString kNotice = QStringLiteral("안내");

// The object name is taken from the Latin-1 name, so each control can be found by it with
// findChild.
QCheckBox* checkBox(const char* name, const QString& caption, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

QRadioButton* radio(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QRadioButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// primary is passed through to ActionButton; the minimum height keeps all page buttons the same
// height.
QPushButton* button(const char* name, const QString& caption, QWidget* parent,
                    bool primary = false) {
  QPushButton* b = ActionButton(caption, parent, primary);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumHeight(28);
  return b;
}

// A white card on the page that holds a group of options.
QFrame* card(QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("card"));
  frame->setStyleSheet(QStringLiteral("QFrame#card { background: %1; border: 1px solid %2;"
                                      " border-radius: 4px; }")
                           .arg(look::kField.name(), look::kRule.name()));
  return frame;
}

// A page of switches: a card with its check boxes at the top, filled in by the caller.
struct SwitchPage {
  QWidget* page;
  QVBoxLayout* layout;  // the page's column
  QFrame* card;
  QVBoxLayout* list;  // the card's column
};
// The page gets no parent here; QTabWidget::addTab reparents it when the builder returns it.
SwitchPage switchPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  QFrame* frame = card(page);
  auto* list = new QVBoxLayout(frame);
  list->setContentsMargins(10, 10, 10, 10);
  list->setSpacing(8);
  layout->addWidget(frame);
  return {page, layout, frame, list};
}

// The page's save button at its bottom right.
void addSaveRow(QVBoxLayout* layout, QPushButton* save) {
  save->setMinimumWidth(96);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  layout->addLayout(buttons);
}

// A one-pixel line in the rule colour, placed between option groups on a card.
QFrame* rule(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(look::kRule.name()));
  return line;
}

// The look of the pages: flat tabs on the work colour, group titles in the muted
// colour, check boxes and radio buttons in the text colour.
QString pageStyleSheet() {
  return QStringLiteral(
             "QTabWidget::pane { border: 1px solid %1; border-radius: 4px; background: %2;"
             " top: -1px; }"
             "QTabBar::tab { background: %3; color: %4; border: 1px solid %1;"
             " border-bottom: none; border-top-left-radius: 4px; border-top-right-radius: 4px;"
             " padding: 5px 10px; margin-right: 2px; }"
             "QTabBar::tab:selected { background: %2; color: %5; border-top: 2px solid %9; }"
             "QTabBar::tab:hover:!selected { background: %6; }"
             "QGroupBox { background: %7; border: 1px solid %1; border-radius: 4px;"
             " margin-top: 10px; padding: 8px 8px 6px 8px; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px;"
             " color: %4; }"
             "QCheckBox, QRadioButton { color: %5; spacing: 6px; }"
             "QCheckBox:disabled, QRadioButton:disabled { color: %8; }")
      .arg(look::kRule.name(), look::kWork.name(), look::kPanel.name(), look::kMuted.name(),
           look::kText.name(), look::kSecondary.name(), look::kField.name(),
           look::kFieldBorder.name(), look::kAccent.name());
}

// lighter(135) raises the bar colour's brightness by 35%, so the hot spots stand out from the
// strip.
HotSpotLook stripLook(const QString& label) {
  HotSpotLook look;
  look.fill = look::kBar.lighter(135);
  look.label = label;
  look.font = look::UiFont(11, true);
  return look;
}

}  // namespace

// Builds every widget and then loads values. With WA_DeleteOnClose set, every close() below also
// destroys the dialog. An empty programFolder falls back to ProgramFolder().
TfrmSetting_PM62::TfrmSetting_PM62(AgentSession& session, UserPrompts& prompts, Actions actions,
                                   QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      session_(session),
      prompts_(prompts),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("TfrmSetting_PM62"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  setFont(look::UiFont(12));
  if (actions_.programFolder.isEmpty()) actions_.programFolder = ProgramFolder();

  // The skin: the strip with its hot spots, and below it a plain bar that drags the
  // dialog wherever no control lies.
  QLabel* title = nullptr;
  // The title label comes back through the last argument and is narrowed below.
  skin_ = AddTitleStrip(this, kWidth, kStripHeight, QStringLiteral("환경 설정"), &title);
  skin_->setObjectName(QStringLiteral("HotSpotImage1"));
  // Hot spots run right to left, 34 px apart and 30×22 px at y = 4. LogView sits at kWidth − 96
  // and Info at kWidth − 62, which leaves the rightmost 28 px of the strip free.
  skin_->addHotSpot(kLogView, QRect(kWidth - 28 - 2 * 34, 4, 30, 22), QStringLiteral("로그"));
  skin_->setHotSpotLook(kLogView, stripLook(QStringLiteral("로그")));
  skin_->addHotSpot(kInfo, QRect(kWidth - 28 - 34, 4, 30, 22), QStringLiteral("정보"));
  skin_->setHotSpotLook(kInfo, stripLook(QStringLiteral("i")));
  title->setFixedWidth(kWidth - 120);
  connect(skin_, &HotSpotBar::hotSpotClicked, this,
          [this](const QString& name, const QString&) { onSkinHotSpot(name); });

  // The dialog has no layout of its own, so the body is given its geometry by hand below the
  // strip.
  auto* body = new HotSpotBar(this);
  body->setObjectName(QStringLiteral("body"));
  body->setBackgroundColor(look::kWork);
  body->setGeometry(0, kStripHeight, kWidth, kHeight - kStripHeight);
  // Set on the body, the style sheet cascades to the tab pages and to all their controls.
  body->setStyleSheet(pageStyleSheet() + look::FieldStyleSheet(12));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  // buildTop uses body->layout(), so it has to run after the QVBoxLayout above is set.
  buildTop(body);

  pages_ = new QTabWidget(body);
  pages_->setObjectName(QStringLiteral("PageControl"));
  // With scroll buttons off, all three tabs have to fit the width; the spaces in the captions
  // widen the tabs.
  pages_->tabBar()->setUsesScrollButtons(false);
  pages_->addTab(buildGeneralPage(), QStringLiteral("일반 설정"));
  pages_->addTab(buildHotKeyPage(), QStringLiteral("  단축키(핫키)   "));
  pages_->addTab(buildC2DPage(), QStringLiteral("   C2D    "));
  layout->addWidget(pages_, 1);

  // FormCreate writes into the controls of all three pages, so it runs only after they are built.
  FormCreate();
}

void TfrmSetting_PM62::buildTop(QWidget* body) {
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  AdvGlowButton1 = button("AdvGlowButton1", QStringLiteral("자주하는 질문"), body);
  bRemote = button("bRemote", QStringLiteral("원격지원"), body);
  bCallServer = button("bCallServer", QStringLiteral("콜서버"), body);
  AdvGlowButton1->setIcon(MakeDrawnIcon(DrawnIcon::Search, look::kText, 14));
  bRemote->setIcon(MakeDrawnIcon(DrawnIcon::Headset, look::kText, 14));
  bCallServer->setIcon(MakeDrawnIcon(DrawnIcon::Phone, look::kText, 14));
  for (QPushButton* b : {AdvGlowButton1, bRemote, bCallServer}) row->addWidget(b);
  row->addStretch(1);
  Label1 = MutedLabel(QString(), body);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(look::UiFont(11));
  row->addWidget(Label1);
  // The cast relies on the body's layout being the QVBoxLayout made in the constructor.
  static_cast<QVBoxLayout*>(body->layout())->addLayout(row);

  connect(AdvGlowButton1, &QPushButton::clicked, this, &TfrmSetting_PM62::AdvGlowButton1Click);
  connect(bRemote, &QPushButton::clicked, this, &TfrmSetting_PM62::bRemoteClick);
  connect(bCallServer, &QPushButton::clicked, this, &TfrmSetting_PM62::bCallServerClick);
}

QWidget* TfrmSetting_PM62::buildGeneralPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setSpacing(8);

  // Both radio buttons share the group box as parent, so Qt's auto-exclusivity lets only one be
  // checked.
  auto* place = new QGroupBox(QStringLiteral("로그인시 메인화면 위치 설정"), page);
  auto* placeRow = new QHBoxLayout(place);
  placeRow->setContentsMargins(6, 8, 6, 2);
  rbCenter = radio("rbCenter", QStringLiteral("화면 가운데"), place);
  rbUser = radio("rbUser", QStringLiteral("현재 위치"), place);
  placeRow->addWidget(rbCenter);
  placeRow->addSpacing(24);
  placeRow->addWidget(rbUser);
  placeRow->addStretch(1);
  layout->addWidget(place);

  QFrame* options = card(page);
  auto* list = new QVBoxLayout(options);
  list->setContentsMargins(10, 8, 10, 8);
  list->setSpacing(7);
  cbCallPopup_YN = checkBox("cbCallPopup_YN", QStringLiteral("콜팝업정보 활성화"), options);
  cbCallPopup_Auto_Close = checkBox(
      "cbCallPopup_Auto_Close", QStringLiteral("콜팝업정보 전화 끊어지면 자동 사라짐"), options);
  cbRingPopup =
      checkBox("cbRingPopup", QStringLiteral("콜팝업정보 화면 위치 가운데로 초기화"), options);
  cbDialInfoView = checkBox("cbDialInfoView", QStringLiteral("'전화걸기' 정보 사용"), options);
  cbDialInfoView_AutoExit =
      checkBox("cbDialInfoView_AutoExit",
               QStringLiteral("'전화걸기' 정보... '전화끊기' 버튼 클릭시 자동 종료"), options);
  cbCallLog_Divide = checkBox("cbCallLog_Divide", QStringLiteral("'통화내역'  창 분리"), options);
  cbPersonCallServer =
      checkBox("cbPersonCallServer",
               QStringLiteral("개인 콜서버 사용. (콜마너 (탁송), 콜마트, G365, CRM)"), options);
  cbAuto_Hangup = checkBox(
      "cbAuto_Hangup", QStringLiteral("자동 전화 끊기. (고객이 먼저 전화를 끊었을 경우)"), options);
  cbWaitCall_Auto_Display =
      checkBox("cbWaitCall_Auto_Display",
               QStringLiteral("'상담대기' 가 아닐때, 대기중인 고객 정보 자동 표시."), options);
  cbBusyQueue_YN =
      checkBox("cbBusyQueue_YN",
               QStringLiteral("강제 호전환 사용. (통화중인 상담원에게 호전환 할 경우)"), options);
  cbWork_State = checkBox("cbWork_State",
                          QStringLiteral("전화 끊어지고,  '업무처리' 상태로 자동 변경."), options);
  cbAuto_Recover =
      checkBox("cbAuto_Recover", QStringLiteral("네트워크 장애 시 자동 재접속"), options);
  // The options in groups: the ring popup, dial information, the windows, the call.
  const QList<QList<QCheckBox*>> groups = {
      {cbCallPopup_YN, cbCallPopup_Auto_Close, cbRingPopup},
      {cbDialInfoView, cbDialInfoView_AutoExit},
      {cbCallLog_Divide, cbPersonCallServer},
      {cbAuto_Hangup, cbWaitCall_Auto_Display, cbBusyQueue_YN, cbWork_State},
      {cbAuto_Recover}};
  // Comparing addresses skips the rule before the first group, so the five groups are separated by
  // four rules.
  for (const QList<QCheckBox*>& group : groups) {
    if (&group != &groups.front()) list->addWidget(rule(options));
    for (QCheckBox* box : group) list->addWidget(box);
  }
  layout->addWidget(options);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  // These buttons are not kept as members; their clicks are the only link to them.
  QPushButton* bPopup_Init = button("bPopup_Init", QStringLiteral("모든 팝업 창 초기화  "), page);
  QPushButton* bBell_Test = button("bBell_Test", QStringLiteral("벨"), page);
  bBell_Test->setIcon(MakeDrawnIcon(DrawnIcon::Play, look::kAccent, 12));
  QPushButton* bOK = button("bOK", QStringLiteral("확 인"), page, true);
  bOK->setMinimumWidth(96);
  buttons->addWidget(bPopup_Init);
  buttons->addWidget(bBell_Test);
  buttons->addStretch(1);
  buttons->addWidget(bOK);
  layout->addLayout(buttons);

  connect(bPopup_Init, &QPushButton::clicked, this, &TfrmSetting_PM62::bPopup_InitClick);
  connect(bBell_Test, &QPushButton::clicked, this, &TfrmSetting_PM62::bBell_TestClick);
  connect(bOK, &QPushButton::clicked, this, &TfrmSetting_PM62::bOKClick);
  return page;
}

QWidget* TfrmSetting_PM62::buildHotKeyPage() {
  const SwitchPage keys = switchPage();
  cbWait_F6 = checkBox("cbWait_F6", QStringLiteral("상담대기 [ F6 ] 키 사용"), keys.card);
  cbWork_F7 = checkBox("cbWork_F7", QStringLiteral("업무처리 [ F7 ] 키 사용"), keys.card);
  keys.list->addWidget(cbWait_F6);
  keys.list->addWidget(cbWork_F7);
  // The keys held now: an action without one can be bound in the desktop environment's
  // own shortcut settings with its command.
  hotkeyTable_ = new QTableWidget(0, 4, keys.page);
  hotkeyTable_->setObjectName(QStringLiteral("hotkeyTable"));
  hotkeyTable_->setHorizontalHeaderLabels({QStringLiteral("동작"), QStringLiteral("키"),
                                           QStringLiteral("방식"), QStringLiteral("명령줄")});
  hotkeyTable_->verticalHeader()->hide();
  hotkeyTable_->horizontalHeader()->setStretchLastSection(true);
  hotkeyTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  hotkeyTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  keys.layout->addWidget(hotkeyTable_, 1);
  // Without a HotkeyBindings object, the table stays at zero rows and is never refreshed.
  if (actions_.hotkeys != nullptr) {
    connect(actions_.hotkeys, &HotkeyBindings::changed, this, &TfrmSetting_PM62::showHotkeys);
    showHotkeys();
  }
  QPushButton* save = button("bHotKey_Save", QStringLiteral("  수정"), keys.page, true);
  addSaveRow(keys.layout, save);
  connect(save, &QPushButton::clicked, this, &TfrmSetting_PM62::bHotKey_SaveClick);
  return keys.page;
}

// Rebuilds every row on each change. setRowCount drops or adds rows, and setItem replaces the old
// items. A binding without a key shows "-".
void TfrmSetting_PM62::showHotkeys() {
  const QList<HotkeyBinding>& bindings = actions_.hotkeys->all();
  hotkeyTable_->setRowCount(static_cast<int>(bindings.size()));
  for (int row = 0; row < bindings.size(); ++row) {
    const HotkeyBinding& b = bindings[row];
    const QString cells[] = {b.description, b.key.isEmpty() ? QStringLiteral("-") : b.key,
                             HolderName(b.holder), ActionCommandOf(b)};
    for (int column = 0; column < 4; ++column)
      hotkeyTable_->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  hotkeyTable_->resizeColumnsToContents();
}

// The two radio buttons share gbAutoCallOption, so they are mutually exclusive. Disabling that box
// also disables both radios and eATI.
QWidget* TfrmSetting_PM62::buildC2DPage() {
  const SwitchPage c2d = switchPage();
  QWidget* page = c2d.page;
  QVBoxLayout* layout = c2d.layout;
  cbC2D = checkBox("cbC2D", QStringLiteral("C2D 전용 창 활성"), c2d.card);
  cbC2D_AutoCall = checkBox("cbC2D_AutoCall", QStringLiteral("자동으로 전화 걸기"), c2d.card);
  c2d.list->addWidget(cbC2D);
  c2d.list->addWidget(cbC2D_AutoCall);

  gbAutoCallOption = new QGroupBox(QStringLiteral(" 자동으로 전화 걸기 옵션 "), page);
  gbAutoCallOption->setObjectName(QStringLiteral("gbAutoCallOption"));
  auto* options = new QVBoxLayout(gbAutoCallOption);
  options->setContentsMargins(6, 10, 6, 4);
  options->setSpacing(8);
  rbAuto_Call_Option_1 =
      radio("rbAuto_Call_Option_1", QStringLiteral("전화 끊어지고 바로 걸기"), gbAutoCallOption);
  rbAuto_Call_Option_2 =
      radio("rbAuto_Call_Option_2", QStringLiteral("몇 초 후 걸기"), gbAutoCallOption);
  // The delay is free text; bC2D_Save passes it to C2DWrites unchanged.
  eATI = new QLineEdit(gbAutoCallOption);
  eATI->setObjectName(QStringLiteral("eATI"));
  eATI->setFixedSize(48, 24);
  eATI->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* delayed = new QHBoxLayout;
  delayed->setSpacing(6);
  delayed->addWidget(rbAuto_Call_Option_2);
  delayed->addWidget(eATI);
  delayed->addWidget(MutedLabel(QStringLiteral("초( 기본 5초 이상) "), gbAutoCallOption));
  delayed->addStretch(1);
  options->addWidget(rbAuto_Call_Option_1);
  options->addLayout(delayed);
  layout->addWidget(gbAutoCallOption);
  layout->addStretch(1);

  bC2D_Save = button("bC2D_Save", QStringLiteral("  수정"), page, true);
  addSaveRow(layout, bC2D_Save);
  connect(bC2D_Save, &QPushButton::clicked, this, &TfrmSetting_PM62::bC2D_SaveClick);
  return page;
}

void TfrmSetting_PM62::FormCreate() {
  const AgentSession& s = session_;
  const GeneralPage general = OpeningGeneralPage(s);
  (general.mainAtCurrentPlace ? rbUser : rbCenter)->setChecked(true);
  cbCallPopup_YN->setChecked(general.callPopup);
  cbCallPopup_Auto_Close->setChecked(general.callPopupAutoClose);
  cbDialInfoView->setChecked(general.dialInfoView);
  cbDialInfoView_AutoExit->setChecked(general.dialInfoViewExit);
  cbCallLog_Divide->setChecked(general.callLogDiv);
  cbPersonCallServer->setChecked(general.personCallServer);
  cbAuto_Hangup->setChecked(general.autoHangup);
  cbAuto_Recover->setChecked(general.autoRecover);
  cbWork_State->setChecked(general.workState);
  // The VMS-dependent boxes still show their saved values but are greyed out when
  // VmsOptionsOffered is false. bOKClick still reads them, and GeneralPageWrites also receives
  // UseVMS.
  const bool vms = VmsOptionsOffered(s.UseVMS);
  cbBusyQueue_YN->setChecked(general.busyQueue);
  cbWaitCall_Auto_Display->setChecked(general.waitCallAutoDisplay);
  cbBusyQueue_YN->setEnabled(vms);
  cbWaitCall_Auto_Display->setEnabled(vms);

  cbWait_F6->setChecked(s.HotKeyF6);
  cbWork_F7->setChecked(s.HotKeyF7);

  const QString version = s.InstalledVersion;
  setWindowTitle(QStringLiteral("환경 설정 - v") + version);
  Label1->setText(QStringLiteral("v") + version);
  // The call-server button is shown only when the session uses a personal call server.
  bCallServer->setVisible(s.PersonCallServer);

  const C2DPage c2d = OpeningC2DPage(s);
  cbC2D->setChecked(c2d.c2d);
  cbC2D_AutoCall->setChecked(c2d.autoCall);
  // At opening, the options box follows the saved auto-call value; afterwards the toggled
  // connection below keeps it in step.
  gbAutoCallOption->setEnabled(c2d.autoCall);
  (c2d.optionAtOnce ? rbAuto_Call_Option_1 : rbAuto_Call_Option_2)->setChecked(true);
  eATI->setText(c2d.interval);
  // A C2DAllowed of 0 leaves the C2D page viewable but not savable.
  bC2D_Save->setEnabled(s.C2DAllowed != 0);
  pages_->setCurrentIndex(0);

  // Connected after the values are shown, so that the boxes open as the session says.
  connect(cbCallPopup_YN, &QCheckBox::toggled, this, [this](bool on) {
    if (!on) cbCallPopup_Auto_Close->setChecked(false);  // closing needs the popup
  });
  // Unchecking auto-call greys out the delay options, and checking it enables them again.
  connect(cbC2D_AutoCall, &QCheckBox::toggled, gbAutoCallOption, &QWidget::setEnabled);
  // clicked, unlike toggled, fires only on user clicks, so setChecked in code shows no restart
  // notice.
  connect(cbPersonCallServer, &QCheckBox::clicked, this,
          &TfrmSetting_PM62::cbPersonCallServerMouseUp);
}

// Reads every general option into a GeneralPage. cbRingPopup is never loaded in FormCreate, so it
// opens unchecked each time and only asks for a one-time reset.
void TfrmSetting_PM62::bOKClick() {
  GeneralPage page;
  page.mainAtCurrentPlace = rbUser->isChecked();
  page.resetRingPopupPlace = cbRingPopup->isChecked();
  page.dialInfoView = cbDialInfoView->isChecked();
  page.dialInfoViewExit = cbDialInfoView_AutoExit->isChecked();
  page.callPopup = cbCallPopup_YN->isChecked();
  page.callPopupAutoClose = cbCallPopup_Auto_Close->isChecked();
  page.callLogDiv = cbCallLog_Divide->isChecked();
  page.personCallServer = cbPersonCallServer->isChecked();
  page.autoHangup = cbAuto_Hangup->isChecked();
  page.autoRecover = cbAuto_Recover->isChecked();
  page.waitCallAutoDisplay = cbWaitCall_Auto_Display->isChecked();
  page.busyQueue = cbBusyQueue_YN->isChecked();
  page.workState = cbWork_State->isChecked();
  const QWidget* main = parentWidget();
  // The main window's position is passed for the "current place" option; without a parent, (0, 0)
  // is passed.
  const QPoint mainTopLeft = main != nullptr ? main->pos() : QPoint();
  ApplySettingWrites(GeneralPageWrites(page, mainTopLeft, session_.UseVMS), session_);
  close();
}

// Saves only the two F-key switches; the bindings table is display only.
void TfrmSetting_PM62::bHotKey_SaveClick() {
  ApplySettingWrites(HotKeyWrites(cbWait_F6->isChecked(), cbWork_F7->isChecked()), session_);
  prompts_.message(
      QStringLiteral(
          "핫키 사용 유무 변경시 \r\n\r\n반드시 프로그램을 다시 시작해야 적용됩니다.!!!\r\n\r\n"),
      kNotice, PromptIcon::Information);
  close();
}

// interval is the raw eATI text, even when the delayed option is not chosen.
void TfrmSetting_PM62::bC2D_SaveClick() {
  C2DPage page;
  page.c2d = cbC2D->isChecked();
  page.autoCall = cbC2D_AutoCall->isChecked();
  page.optionAtOnce = rbAuto_Call_Option_1->isChecked();
  page.interval = eATI->text();
  ApplySettingWrites(C2DWrites(page), session_);
  close();
}

// Resets the popup positions at once, independent of the page's save button, and leaves the dialog
// open.
void TfrmSetting_PM62::bPopup_InitClick() {
  ApplySettingWrites(PopupResetWrites(), session_);
  prompts_.message(QStringLiteral("모든 팝업창 위치를 초기화 했습니다!!!     \r\n\r\n"), kNotice,
                   PromptIcon::Information);
}

// Shown on every user click, whether it checks or unchecks the box.
void TfrmSetting_PM62::cbPersonCallServerMouseUp() {
  prompts_.message(
      QStringLiteral(
          "개인 콜서버 사용 유무 변경시 \r\n\r\n반드시 프로그램을 다시 시작해야 적용됩니다.!!!\r\n\r\n"),
      kNotice, PromptIcon::Information);
}

void TfrmSetting_PM62::bInfoClick() {
  prompts_.message(SettingsInfoText(session_), QStringLiteral("Information"),
                   PromptIcon::Information);
}

// Each callback is optional; the dialog closes whether or not one is set.
void TfrmSetting_PM62::bBell_TestClick() {
  if (actions_.openBellTest) actions_.openBellTest();
  close();
}

void TfrmSetting_PM62::bLogViewClick() {
  if (actions_.openLogView) actions_.openLogView();
  close();
}

// RunExeFile gets the program folder, the executable name, an argument and a mode string, all
// passed as they stand.
void TfrmSetting_PM62::bRemoteClick() {
  RunExeFile(actions_.programFolder, QStringLiteral("remotehelp.exe"), QString(),
             QStringLiteral("ONE"));
  close();
}

void TfrmSetting_PM62::AdvGlowButton1Click() {
  RunExeFile(actions_.programFolder, QStringLiteral("faqview.exe"), QStringLiteral("PM62_Agent"),
             QStringLiteral("MULTI"));
  close();
}

void TfrmSetting_PM62::bCallServerClick() {
  if (actions_.showCallServer) actions_.showCallServer();
  close();
}

// Hot spot names other than the two registered here are ignored.
void TfrmSetting_PM62::onSkinHotSpot(const QString& name) {
  // "종료" is the strip's own: it closes without saving.
  if (name == kInfo) bInfoClick();
  if (name == kLogView) bLogViewClick();
}

}  // namespace agentdesk
