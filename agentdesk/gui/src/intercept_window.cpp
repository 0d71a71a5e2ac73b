/*
 * A floating, always-on-top window listing waiting customers, from which the agent picks one up.
 * setList fills a three-column table: a coloured service name, then the service number and the
 * customer number as buttons. Both buttons emit pick with the row's customer. Label1_ shows the
 * total. On the first show, place() positions the window from saved settings and the main window's
 * geometry, and logs which case applied. Closing saves the position, sets WaitCallOption to "2" so
 * the saved position is used next time, emits closed, and the window deletes itself.
 */
#include "agentdesk/gui/intercept_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/window_placement.h"
#include "common/config_keys.h"
#include "common/prompts.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 260;

// 0x00BBGGRR as the colour it names.
QColor colourOf(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

TfrmIntercept_PM62::TfrmIntercept_PM62(DeskLog& log, UserPrompts& prompts, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      log_(log),
      prompts_(prompts),
      mainWindow_(mainWindow) {
  setWindowTitle(QStringLiteral("대기중인 고객"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kWidth, kHeight);
  setFont(look::UiFont(12));
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(QStringLiteral("받으실 번호 버튼을 한번만 클릭해 주세요."), this);
  hint->setStyleSheet(QStringLiteral("color: #5f6b78;"));
  Label1_ = new QLabel(this);
  Label1_->setFont(look::UiFont(12, true));
  auto* header = new QHBoxLayout;
  header->addWidget(hint, 1);
  header->addWidget(Label1_);
  layout->addLayout(header);
  adsg_CIDList_ = new QTableWidget(0, 3, this);
  adsg_CIDList_->setHorizontalHeaderLabels(
      {QStringLiteral("서비스명"), QStringLiteral("서비스번호"), QStringLiteral("고객 번호")});
  adsg_CIDList_->verticalHeader()->hide();
  adsg_CIDList_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  adsg_CIDList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  adsg_CIDList_->setSelectionMode(QAbstractItemView::NoSelection);
  layout->addWidget(adsg_CIDList_);
  // A double-click does not pick anyone up; it only reminds the agent to click a button once.
  connect(adsg_CIDList_, &QTableWidget::cellDoubleClicked, this, [this] {
    prompts_.warning(
        QStringLiteral("당겨받기 안내"),
        QStringLiteral(
            "받으시려는\r\n\r\n서비스 번호 혹은 고객번호 버튼을  \r\n\r\n한번만 클릭해 주세요!!!"));
  });
}

void TfrmIntercept_PM62::setList(const WaitingList& list) {
  // Rows are reused. setItem replaces the old items, and setCellWidget deletes the old buttons it
  // replaces.
  adsg_CIDList_->setRowCount(static_cast<int>(list.rows.size()));
  for (int r = 0; r < list.rows.size(); ++r) {
    const WaitingRow& row = list.rows[r];
    auto* name = new QTableWidgetItem(row.serviceName);
    const QColor colour = colourOf(row.colour);
    name->setBackground(colour);
    // Dark backgrounds (lightness below 128) get white text, and light ones get the normal text
    // colour.
    name->setForeground(colour.lightness() < 128 ? QColor(Qt::white) : look::kText);
    adsg_CIDList_->setItem(r, 0, name);
    // The customer is copied into each lambda, so a click emits the value as it was at setList
    // time.
    const QString customer = row.customer;
    for (int column : {1, 2}) {
      auto* button = new QPushButton(column == 1 ? row.serviceNumber : row.customer);
      // Either button picks the customer of its row up.
      connect(button, &QPushButton::clicked, this, [this, customer] { emit pick(customer); });
      adsg_CIDList_->setCellWidget(r, column, button);
    }
  }
  Label1_->setText(QStringLiteral(" - (%1)").arg(list.total));
}

int TfrmIntercept_PM62::rowCount() const { return adsg_CIDList_->rowCount(); }

QString TfrmIntercept_PM62::customerAt(int row) const {
  // This reads the text of the column 2 button. A row without one, or an out-of-range row, gives
  // an empty string.
  const auto* button = qobject_cast<const QPushButton*>(adsg_CIDList_->cellWidget(row, 2));
  return button != nullptr ? button->text() : QString();
}

void TfrmIntercept_PM62::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // placed_ keeps later shows, such as restores, from moving a window the agent has already
  // placed.
  if (!placed_) {
    placed_ = true;
    place();
  }
}

void TfrmIntercept_PM62::place() {
  SavedPlace saved;
  // The saved position is used only after a close has written "2". Top is read from WaitCallX and
  // left from WaitCallY, matching closeEvent.
  saved.use = ReadText(reg::WaitCallOption) == QLatin1String("2");
  saved.top = ReadInt(reg::WaitCallX);
  saved.left = ReadInt(reg::WaitCallY);
  const QRect bar = mainWindow_ != nullptr ? mainWindow_->geometry() : QRect();
  // Without a primary screen, a 1920×1080 screen size is assumed.
  const QScreen* screen = QGuiApplication::primaryScreen();
  bool below = false;
  move(CallDialogPlace(bar, screen != nullptr ? screen->size() : QSize(1920, 1080), size(), saved,
                       &below));
  // The log line tells the three placements apart: saved position, `below` set, or neither.
  const char* format = saved.use ? ">Intercept Top: %1, Left: %2"
                       : below   ? ">Intercept 1 Top: %1, Left: %2"
                                 : ">Intercept 2 Top: %1, Left: %2";
  log_.AddLog(QString::fromUtf8(format).arg(y()).arg(x()));
}

void TfrmIntercept_PM62::closeEvent(QCloseEvent* event) {
  const int top = y();
  const int left = x();
  log_.AddLog(QStringLiteral("=>[Intercept]CLOSE 콜화면 Top: %1, Left: %2").arg(top).arg(left));
  // A 0,0 position is not saved, but the option is still set to "2".
  if (top != 0 || left != 0) {
    WriteInt(reg::WaitCallX, top);
    WriteInt(reg::WaitCallY, left);
  }
  WriteText(reg::WaitCallOption, QStringLiteral("2"));
  emit closed();
  event->accept();
}

}  // namespace agentdesk
