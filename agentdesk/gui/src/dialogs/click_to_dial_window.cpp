/*
 * Builds the click-to-dial window on CallDialogFrame: two read-only fields with the last dialled
 * customer and caller numbers, a grid of campaign numbers, and buttons to reload the list and to
 * start or stop automatic dialling. The window only displays and forwards. The list, the dialling
 * and the running state live in its ClickToDial member, which the window drives through reload,
 * startAuto, stopAuto and dialRow and listens to through rowsChanged, runningChanged and dialled.
 * Every non-spontaneous show reloads the list. Closing while automatic dialling runs needs the
 * user's consent and stops the dialling first.
 */
#include "agentdesk/gui/dialogs/click_to_dial_window.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/prompts.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kNumberColumnWidth = 104;

// A read-only field of fixed height, used for both shown numbers.
QLineEdit* shownField(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setReadOnly(true);
  field->setFixedHeight(24);
  return field;
}

// A square button with a drawn icon; what it does is in its hint.
QPushButton* iconButton(DrawnIcon icon, const QColor& colour, const QString& hint,
                        QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setIcon(MakeDrawnIcon(icon, colour, 16));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(30, 26);
  button->setToolTip(hint);
  button->setCursor(Qt::PointingHandCursor);
  // The disabled state uses the panel colour for both background and border, so a disabled button
  // fades into the panel.
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 4px; }"
                     "QPushButton:hover { border: 1px solid %3; }"
                     "QPushButton:disabled { background: %4; border: 1px solid %4; }")
          .arg(look::kField.name(), look::kFieldBorder.name(), look::kAccent.name(),
               look::kPanel.name()));
  return button;
}

// Made without a parent; setCellWidget in fillGrid gives the grid ownership.
QPushButton* numberCellButton(const QString& text) {
  auto* button = new QPushButton(text);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 3px; padding: 0px 4px; }"
                     "QPushButton:hover { border: 1px solid %4; color: %4; }")
          .arg(look::kSecondary.name(), look::kText.name(), look::kFieldBorder.name(),
               look::kAccent.name()));
  return button;
}

}  // namespace

TfrmMakeCall_C2D::TfrmMakeCall_C2D(AgentDesk& desk, AgentSession& session,
                                   MakeCallSequence& makeCall, DeskLog& log, UserPrompts& prompts,
                                   TimerFactory& timers, QWidget* mainWindow)
    : CallDialogFrame(QStringLiteral("C2D 전화걸기"), QSize(kWidth, kHeight),
                      SavedPlaceKeys{reg::C2D_Option, reg::C2D_X, reg::C2D_Y}, mainWindow),
      session_(session),
      prompts_(prompts),
      source_(session, prompts, log),
      clickToDial_(desk, session, makeCall, source_, timers) {
  setWindowTitle(QStringLiteral("C2D 전화걸기"));
  // The window is destroyed on close, not just hidden.
  setAttribute(Qt::WA_DeleteOnClose);

  auto* layout = new QVBoxLayout(body());
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);

  auto* fields = new QHBoxLayout;
  fields->setSpacing(4);
  eDialNum_ = shownField(body());
  eDialNum_->setObjectName(QStringLiteral("eDialNum"));
  eCID_ = shownField(body());
  eCID_->setObjectName(QStringLiteral("eCID"));
  fields->addWidget(MutedLabel(QStringLiteral("고객번호:"), body()));
  fields->addWidget(eDialNum_, 1);
  fields->addSpacing(4);
  fields->addWidget(MutedLabel(QStringLiteral("발신번호:"), body()));
  fields->addWidget(eCID_, 1);
  layout->addLayout(fields);

  adsg_C2D_List_ = new QTableWidget(0, 3, body());
  adsg_C2D_List_->setObjectName(QStringLiteral("adsg_C2D_List"));
  adsg_C2D_List_->setHorizontalHeaderLabels(
      {QStringLiteral("캠페인명"), QStringLiteral("고객번호"), QStringLiteral("발신번호")});
  adsg_C2D_List_->verticalHeader()->hide();
  adsg_C2D_List_->verticalHeader()->setDefaultSectionSize(26);
  QHeaderView* header = adsg_C2D_List_->horizontalHeader();
  // The campaign column takes the spare width; the two number columns stay at kNumberColumnWidth.
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column : {1, 2}) {
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    adsg_C2D_List_->setColumnWidth(column, kNumberColumnWidth);
  }
  adsg_C2D_List_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // No selection or focus: the grid is used only through the buttons in its number cells.
  adsg_C2D_List_->setSelectionMode(QAbstractItemView::NoSelection);
  adsg_C2D_List_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(adsg_C2D_List_, 1);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(4);
  Label2_ = new QLabel(body());
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setFont(look::UiFont(12, true));
  Label2_->setStyleSheet(QStringLiteral("color: %1;").arg(look::kText.name()));
  controls->addWidget(Label2_, 1);
  bGet_List_ =
      iconButton(DrawnIcon::Folder, look::kText, QStringLiteral("전화 목록 가져오기"), body());
  bGet_List_->setObjectName(QStringLiteral("bGet_List"));
  bbC2D_Auto_Start_ = iconButton(DrawnIcon::Play, look::kAccent,
                                 QStringLiteral("C2D 자동으로 전화걸기 시작"), body());
  bbC2D_Auto_Start_->setObjectName(QStringLiteral("bbC2D_Auto_Start"));
  bbC2D_Auto_Stop_ = iconButton(DrawnIcon::Stop, look::kDanger,
                                QStringLiteral("C2D 자동으로 전화걸기 종료"), body());
  bbC2D_Auto_Stop_->setObjectName(QStringLiteral("bbC2D_Auto_Stop"));
  controls->addWidget(bGet_List_);
  controls->addWidget(bbC2D_Auto_Start_);
  controls->addWidget(bbC2D_Auto_Stop_);
  layout->addLayout(controls);

  // A reload replaces the rows, which come back through rowsChanged into fillGrid.
  connect(bGet_List_, &QPushButton::clicked, this, [this] { clickToDial_.reload(); });
  connect(bbC2D_Auto_Start_, &QPushButton::clicked, this, [this] { clickToDial_.startAuto(); });
  connect(bbC2D_Auto_Stop_, &QPushButton::clicked, this, [this] { clickToDial_.stopAuto(); });
  connect(&clickToDial_, &ClickToDial::rowsChanged, this, &TfrmMakeCall_C2D::fillGrid);
  connect(&clickToDial_, &ClickToDial::runningChanged, this, &TfrmMakeCall_C2D::showAutoMode);
  connect(&clickToDial_, &ClickToDial::dialled, this,
          [this](const QString& number, const QString& callerId) {
            eDialNum_->setText(number);
            eCID_->setText(callerId);
          });
  // Fills the grid and sets the button states once, before any ClickToDial signal arrives.
  fillGrid();
  showAutoMode();
}

TfrmMakeCall_C2D::~TfrmMakeCall_C2D() = default;

QPushButton* TfrmMakeCall_C2D::numberButton(int row, int column) const {
  // Returns nullptr when the cell holds no button, as in the placeholder row of an empty list.
  return qobject_cast<QPushButton*>(adsg_C2D_List_->cellWidget(row, column));
}

void TfrmMakeCall_C2D::showEvent(QShowEvent* event) {
  // The base show runs first, so the window is placed before the list reloads.
  CallDialogFrame::showEvent(event);
  if (event->spontaneous()) return;  // the window system showed it again: nothing new
  showAutoMode();
  clickToDial_.reload();
}

void TfrmMakeCall_C2D::showAutoMode() {
  const bool autoCall = session_.C2DAutoCall;
  const bool running = clickToDial_.running();
  // The label follows the session's auto-call setting. With auto-call on and nothing running,
  // Start is enabled and Stop disabled; while running it is the reverse. With auto-call off, both
  // stay disabled.
  Label2_->setText(autoCall ? QStringLiteral("  자동 - 사용     ")
                            : QStringLiteral("  자동 - 미사용 "));
  bbC2D_Auto_Start_->setEnabled(autoCall && !running);
  bbC2D_Auto_Stop_->setEnabled(autoCall && running);
}

void TfrmMakeCall_C2D::fillGrid() {
  const QVector<CampaignNumber>& rows = clickToDial_.rows();
  adsg_C2D_List_->setRowCount(0);  // drops the old rows with their buttons
  // An empty list keeps one empty row under the header.
  adsg_C2D_List_->setRowCount(std::max<int>(static_cast<int>(rows.size()), 1));
  for (int r = 0; r < rows.size(); ++r) {
    const CampaignNumber& number = rows.at(r);
    adsg_C2D_List_->setItem(r, 0, new QTableWidgetItem(number.campaign));
    for (int column : {1, 2}) {
      auto* button = numberCellButton(column == 1 ? number.customer : number.dnis);
      // Either number of the row dials the row.
      connect(button, &QPushButton::clicked, this, [this, r] { clickToDial_.dialRow(r + 1); });
      adsg_C2D_List_->setCellWidget(r, column, button);
    }
  }
}

bool TfrmMakeCall_C2D::closeQuery() {
  // With nothing running, the window closes without asking.
  if (!clickToDial_.running()) return true;
  if (!prompts_.question(
          QStringLiteral("안내"),
          QStringLiteral(
              "\r\n현재 자동 전화걸기 중 입니다!!!!\r\n\r\n\r\n종료하고 나가시겠습니까? \r\n\r\n"),
          PromptIcon::Warning, PromptAnswer::Yes))
    return false;
  clickToDial_.stopAuto();
  return true;
}

}  // namespace agentdesk
