/*
 * Builds the outgoing-call dialog: number and caller-ID fields above three tabs for the company's
 * services, nine speed dials stored per agent and company, and the choice of what Enter in the
 * number does. The constructor builds the widgets, and FormShow then fills them from the desk's
 * pending outgoing call, the last tried caller ID, the service list, the contact drop-down and the
 * saved speed dials. The call button, a service or speed-dial double-click, Ctrl+1 to Ctrl+9, and
 * Enter under option 1 all end in bMakeCallClick, which accepts the dialog only when the make-call
 * logic agrees. A hidden field carries the unmasked number beside the shown one.
 */
#include "agentdesk/gui/dialogs/make_call_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kSpeedDials = 9;

}  // namespace

TfrmMakeCall_PM62::TfrmMakeCall_PM62(Services services, QWidget* mainWindow)
    : CallDialogFrame(QStringLiteral("전화걸기"), kTallSize,
                      {reg::MakeCallOption, reg::MakeCallX, reg::MakeCallY}, mainWindow),
      s_(services),
      db_(DialogDbSettings(*services.session)) {
  setWindowTitle(QStringLiteral("전화걸기..."));
  buildControls();
  setWindowTitle(QStringLiteral("전화걸기 >> "));
  // Logged before FormShow appends the dialed number to the title.
  s_.log->AddLog(windowTitle());
  // FormShow needs every widget from buildControls.
  FormShow();
}

void TfrmMakeCall_PM62::buildControls() {
  QWidget* body = this->body();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);

  auto* top = new QGridLayout;
  top->setHorizontalSpacing(8);
  top->setVerticalSpacing(6);
  auto label = [body](const QString& text) {
    auto* l = new QLabel(text, body);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(look::kMuted.name()));
    return l;
  };
  eDialNum_ = new QLineEdit(body);
  eDialNum_->setFont(look::UiFont(15, true));
  eDialNum_->setFixedHeight(30);
  eDialNum_Org_ = new QLineEdit(body);
  // Never shown; it holds the unmasked number passed to checkAndAccept and is overwritten by every
  // edit of eDialNum_.
  eDialNum_Org_->hide();
  eCID_ = new QLineEdit(body);
  eCID_->setFixedHeight(28);
  bMakeCall_ = ActionButton(QStringLiteral("  전화걸기"), body, true);
  bMakeCall_->setIcon(MakeDrawnIcon(DrawnIcon::Phone, Qt::white, 16));
  bMakeCall_->setFixedSize(96, 64);
  top->addWidget(label(QStringLiteral("수신번호")), 0, 0);
  top->addWidget(eDialNum_, 0, 1);
  top->addWidget(label(QStringLiteral("발신번호")), 1, 0);
  top->addWidget(eCID_, 1, 1);
  // The call button spans both rows, beside the number and the caller ID.
  top->addWidget(bMakeCall_, 0, 2, 2, 1);
  layout->addLayout(top);

  AdvOfficePager2_ = new QTabWidget(body);
  layout->addWidget(AdvOfficePager2_, 1);

  // Page 1: the caller IDs (the company's services) with their search.
  servicesPage_ = new ServicesPage(
      db_, *s_.prompts, s_.session->CompanyID,
      {QStringLiteral("DB 연결 ERROR......"), QStringLiteral("사용자 검색  ERROR......")});
  AdvOfficePager2_->addTab(servicesPage_, QStringLiteral("   발신(CID) 번호   "));

  // Page 2: the speed dials.
  auto* dialPage = new QWidget;
  auto* dialLayout = new QVBoxLayout(dialPage);
  dialLayout->setContentsMargins(6, 6, 6, 6);
  adsg_DialList_ = MakeGrid(dialPage, {QStringLiteral("단축키"), QStringLiteral("전화번호"),
                                       QStringLiteral("고객명"), QStringLiteral("발신번호")});
  // Row index is hot key minus one, e.g. Ctrl+4 is row 3.
  adsg_DialList_->setRowCount(kSpeedDials);
  adsg_DialList_->setColumnWidth(0, 64);
  adsg_DialList_->setColumnWidth(1, 92);
  adsg_DialList_->setColumnWidth(2, 64);
  dialLayout->addWidget(adsg_DialList_, 1);
  auto* form = new QGridLayout;
  cbHotKey_ = new QComboBox(dialPage);
  for (int n = 1; n <= kSpeedDials; ++n) cbHotKey_->addItem(QStringLiteral("Ctrl + %1").arg(n));
  // No hot key is selected at first, so saveSpeedDial does nothing until the agent picks one.
  cbHotKey_->setCurrentIndex(-1);
  ePersonPhone_ = new QLineEdit(dialPage);
  ePersonName_ = new QLineEdit(dialPage);
  ccbCallBack_List_ = new QComboBox(dialPage);
  ccbCallBack_List_->setToolTip(QStringLiteral("상당그룹명      상담그룹ID"));
  bDialList_Save_ = ActionButton(QStringLiteral("  수정"), dialPage);
  form->addWidget(new QLabel(QStringLiteral("단축키"), dialPage), 0, 0);
  form->addWidget(cbHotKey_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("전화번호"), dialPage), 1, 0);
  form->addWidget(ePersonPhone_, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("고객명"), dialPage), 2, 0);
  form->addWidget(ePersonName_, 2, 1);
  form->addWidget(new QLabel(QStringLiteral("발신번호"), dialPage), 3, 0);
  form->addWidget(ccbCallBack_List_, 3, 1);
  form->addWidget(bDialList_Save_, 4, 1, Qt::AlignRight);
  dialLayout->addLayout(form);
  AdvOfficePager2_->addTab(dialPage, QStringLiteral("  전화번호 Data Store  "));

  // Page 3: what Enter in the number does.
  auto* optionPage = new QWidget;
  auto* optionLayout = new QVBoxLayout(optionPage);
  auto* group =
      new QGroupBox(QStringLiteral("수신전화번호 입력 후 Enter 키 입력시 다음 행동"), optionPage);
  auto* groupLayout = new QVBoxLayout(group);
  const char* optionTexts[] = {"전화걸기", "발신(CID)번호 '서비스명으로 검색' 으로 커서이동",
                               "발신(CID)번호 '서비스번호로 검색' 으로 커서이동"};
  // options_[i] stands for option i + 1, the value kept in MakeCallOption.
  for (int i = 0; i < 3; ++i) {
    options_[i] = new QRadioButton(QString::fromUtf8(optionTexts[i]), group);
    groupLayout->addWidget(options_[i]);
  }
  bOption_Save_ = ActionButton(QStringLiteral("  수정"), optionPage);
  optionLayout->addWidget(group);
  optionLayout->addWidget(bOption_Save_, 0, Qt::AlignRight);
  optionLayout->addStretch(1);
  AdvOfficePager2_->addTab(optionPage, QStringLiteral("  옵션  "));

  connect(bMakeCall_, &QPushButton::clicked, this, &TfrmMakeCall_PM62::bMakeCallClick);
  // Fires on programmatic setText too, including in FormShow and pickSpeedDial.
  connect(eDialNum_, &QLineEdit::textChanged, this, &TfrmMakeCall_PM62::onDialNumberEdited);
  eDialNum_->installEventFilter(this);
  eCID_->installEventFilter(this);
  // A single click only fills the caller ID; a double click fills it and dials.
  connect(servicesPage_, &ServicesPage::serviceClicked, eCID_, &QLineEdit::setText);
  connect(servicesPage_, &ServicesPage::serviceDoubleClicked, this, [this](const QString& number) {
    eCID_->setText(number);
    bMakeCallClick();
  });
  connect(adsg_DialList_, &QTableWidget::cellClicked, this,
          [this](int row, int) { pickSpeedDial(row + 1, false); });
  connect(adsg_DialList_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { pickSpeedDial(row + 1, true); });
  connect(bDialList_Save_, &QPushButton::clicked, this, &TfrmMakeCall_PM62::saveSpeedDial);
  connect(bOption_Save_, &QPushButton::clicked, this, &TfrmMakeCall_PM62::saveOption);
  // Ctrl+1 to Ctrl+9, on the main keyboard or the numeric pad, anywhere in the program.
  for (int n = 1; n <= kSpeedDials; ++n) {
    // Key_0 + n gives the digit keys 1 to 9. The keypad digits carry KeypadModifier, so they need
    // their own combination.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_0 + n)),
          QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key(Qt::Key_0 + n))}) {
      auto* shortcut = new QShortcut(QKeySequence(keys), this);
      shortcut->setContext(Qt::ApplicationShortcut);
      // n is captured by value so each shortcut keeps its own hot key, and a shortcut dials at
      // once.
      connect(shortcut, &QShortcut::activated, this, [this, n] { pickSpeedDial(n, true); });
    }
  }
}

void TfrmMakeCall_PM62::FormShow() {
  const OutgoingCall& o = s_.desk->outgoing();
  // Setting the shown number fires textChanged, which copies it into eDialNum_Org_, so the
  // unmasked number must be written after this line.
  eDialNum_->setText(o.DialDisplayNumber);
  eDialNum_Org_->setText(o.DialNumber);  // the unmasked form until the agent edits
  setWindowTitle(QStringLiteral("전화걸기 >> ") + eDialNum_->text());
  // An empty preset falls back to the caller ID last tried, read from stored settings.
  eCID_->setText(o.PresetCID.isEmpty() ? ReadText(reg::LAST_TRY_CID) : o.PresetCID);
  eCID_->setEnabled(o.CIDEditEnabled);
  eDialNum_->setFocus();
  fillServiceGrid();
  ServiceDropDown dropDown;
  s_.dataModule->SELECET_tb_buz_contact_info(dropDown);
  ccbCallBack_List_->clear();
  // The first entry stands for the default caller ID and carries an empty service number as its
  // data. saveSpeedDial stores the selected entry's data.
  ccbCallBack_List_->addItem(QStringLiteral("기본 발신번호"), QString());
  for (const ServiceDropDown::Item& item : dropDown.items) {
    // The label shows number then name, and the data is the service number that pickSpeedDial
    // looks up.
    ccbCallBack_List_->addItem(QStringLiteral("%1   %2").arg(item.serviceNo, item.name),
                               item.serviceNo);
  }
  loadSpeedDials();
  const int option = s_.session->MakeCallOption;
  // Values outside 1 to 3 fall back to the first button: 0 selects index 0, and 3 selects index 2.
  options_[(option >= 1 && option <= 3) ? option - 1 : 0]->setChecked(true);
  AdvOfficePager2_->setCurrentIndex(0);
}

void TfrmMakeCall_PM62::onDialNumberEdited(const QString& text) {
  eDialNum_Org_->setText(text);
  setWindowTitle(QStringLiteral("전화걸기 >> ") + text);
}

void TfrmMakeCall_PM62::fillServiceGrid() {
  const TMyCollection& services = *s_.services;
  servicesPage_->showServices(services);
  // With no services, the key column of the speed-dial grid is left unlabelled and the count is
  // only logged.
  if (services.count() == 0) {
    s_.log->AddLog(
        QStringLiteral("Make Call(ㅉㅉ) --- Group_List Count: %1").arg(services.count()));
    return;
  }
  for (int n = 1; n <= kSpeedDials; ++n)
    SetCell(adsg_DialList_, n - 1, 0, QStringLiteral("Ctrl + %1").arg(n));
}

void TfrmMakeCall_PM62::loadSpeedDials() {
  QVector<SpeedDial> dials;
  // If the load fails, the grid keeps what it showed before.
  if (!LoadSpeedDials(db_, *s_.prompts, s_.session->AgentID, s_.session->CompanyID, &dials).ok())
    return;
  for (int row = 0; row < kSpeedDials; ++row) {
    // Columns 1 to 3 are cleared first so hot keys no longer stored show empty; the key labels in
    // column 0 stay.
    for (int column = 1; column <= 3; ++column) SetCell(adsg_DialList_, row, column, QString());
  }
  for (const SpeedDial& dial : dials) {
    // Hot keys outside 1 to 9 are skipped; if two rows share a hot key, the later one fills the
    // row.
    if (dial.hotkey < 1 || dial.hotkey > kSpeedDials) continue;
    SetCell(adsg_DialList_, dial.hotkey - 1, 1, dial.phone);
    SetCell(adsg_DialList_, dial.hotkey - 1, 2, dial.name);
    SetCell(adsg_DialList_, dial.hotkey - 1, 3, dial.callback);
  }
}

void TfrmMakeCall_PM62::pickSpeedDial(int hotkey, bool accept) {
  if (hotkey < 1 || hotkey > kSpeedDials) return;
  const int row = hotkey - 1;
  const QString phone = CellText(adsg_DialList_, row, 1);
  const QString callback = CellText(adsg_DialList_, row, 3);
  eDialNum_->setText(phone);
  // An empty stored caller ID leaves the current one in place.
  if (!callback.isEmpty()) eCID_->setText(callback);
  cbHotKey_->setCurrentIndex(row);
  ePersonPhone_->setText(phone);
  ePersonName_->setText(CellText(adsg_DialList_, row, 2));
  // findData gives -1 when no entry holds that service number, and max turns it into 0, the
  // default entry.
  ccbCallBack_List_->setCurrentIndex(std::max(0, ccbCallBack_List_->findData(callback)));
  // When accept is true, the call is placed at once; otherwise the fields are only filled for
  // viewing or editing.
  if (accept) bMakeCallClick();
}

void TfrmMakeCall_PM62::saveSpeedDial() {
  if (cbHotKey_->currentIndex() < 0) return;
  SpeedDial dial;
  // Combo index 0 is hot key 1.
  dial.hotkey = cbHotKey_->currentIndex() + 1;
  dial.phone = ePersonPhone_->text().trimmed();
  dial.name = ePersonName_->text().trimmed();
  dial.callback = ccbCallBack_List_->currentData().toString();
  if (!SaveSpeedDial(db_, *s_.prompts, s_.session->AgentID, s_.session->CompanyID, dial).ok())
    return;
  // Reloaded so the grid shows what is stored; a failed save leaves it unchanged.
  loadSpeedDials();
}

void TfrmMakeCall_PM62::saveOption() {
  int option = 1;
  for (int i = 0; i < 3; ++i) {
    // Defaults to option 1 when no button is checked.
    if (options_[i]->isChecked()) option = i + 1;
  }
  WriteInt(reg::MakeCall_Option, option);
  // The session is updated too, so onNumberEnter uses the new choice at once.
  s_.session->MakeCallOption = option;
  AdvOfficePager2_->setCurrentIndex(0);
}

// These accessors expose the services page's grid and search fields.
QTableWidget* TfrmMakeCall_PM62::serviceGrid() const { return servicesPage_->grid(); }
QLineEdit* TfrmMakeCall_PM62::serviceNameSearch() const { return servicesPage_->nameSearch(); }
QLineEdit* TfrmMakeCall_PM62::serviceNoSearch() const { return servicesPage_->numberSearch(); }

QRadioButton* TfrmMakeCall_PM62::optionButton(int option) const {
  // Gives nullptr for any option outside 1 to 3.
  return option >= 1 && option <= 3 ? options_[option - 1] : nullptr;
}

void TfrmMakeCall_PM62::bMakeCallClick() {
  bool clearCid = false;
  // The make-call logic gets the shown number, the unmasked number and the caller ID, and it can
  // ask for the caller ID to be cleared when it refuses.
  if (s_.makeCall->checkAndAccept(eDialNum_->text(), eDialNum_Org_->text(), eCID_->text(),
                                  &clearCid)) {
    accept();
    return;
  }
  // A refused call keeps the dialog open with the numbers as they are, apart from the optional
  // caller-ID clear.
  if (clearCid) eCID_->clear();
}

void TfrmMakeCall_PM62::onNumberEnter() {
  // Enter on an empty number does nothing, whatever the option.
  if (eDialNum_->text().isEmpty()) return;
  // Switches to the services tab so the search field that takes focus is visible.
  AdvOfficePager2_->setCurrentIndex(0);
  switch (s_.session->MakeCallOption) {
    case 2:
      servicesPage_->nameSearch()->setFocus();
      break;
    case 3:
      servicesPage_->numberSearch()->setFocus();
      break;
    // Option 1 and any value other than 2 or 3 dial at once.
    default:
      bMakeCallClick();
      break;
  }
}

bool TfrmMakeCall_PM62::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the caller-ID field follows the same option as Enter in the number.
  if ((watched == eDialNum_ || watched == eCID_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      onNumberEnter();
      return true;  // Enter never reaches the dialog's default button
    }
  }
  return CallDialogFrame::eventFilter(watched, event);
}

bool TfrmMakeCall_PM62::closeQuery() {
  // Always allows the close after telling the desk.
  s_.desk->callDialogClosed();
  return true;
}

}  // namespace agentdesk
