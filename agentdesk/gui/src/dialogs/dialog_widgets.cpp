/*
 * Shared builders for the call dialogs: styled action buttons, read-only grids with cell helpers,
 * muted labels, and the drawn title strip with its close spot. ServicesPage combines these into a
 * service list with name and number search fields. Searches go through SearchServices against the
 * database and fill the grid, and a click on a row emits that row's service number.
 */
#include "agentdesk/gui/dialogs/dialog_widgets.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

namespace agentdesk {

QPushButton* ActionButton(const QString& text, QWidget* parent, bool primary) {
  auto* button = new QPushButton(text, parent);
  // The button never becomes the dialog's default while it has focus, so Enter does not press it.
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  // Primary buttons use the accent colour with white text, and the others use the secondary
  // colour; both share one disabled look.
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                     " padding: 4px 8px; font-weight: bold; }"
                     "QPushButton:hover { background: %3; }"
                     "QPushButton:disabled { background: %4; color: %5; }")
          .arg(primary ? look::kAccent.name() : look::kSecondary.name(),
               primary ? QStringLiteral("white") : look::kText.name(),
               primary ? look::kAccent.lighter(115).name() : look::kRule.name(),
               look::kPanel.name(), look::kMuted.name()));
  return button;
}

QTableWidget* MakeGrid(QWidget* parent, const QStringList& headers) {
  // One column per header; rows are read-only and are selected whole, one at a time.
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setHorizontalHeaderLabels(headers);
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->verticalHeader()->setDefaultSectionSize(24);
  grid->setAlternatingRowColors(true);
  return grid;
}

QString CellText(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  // An empty cell gives an empty string rather than a null item.
  return item != nullptr ? item->text() : QString();
}

void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
  // The grid takes the new item and deletes any item it held in that cell before.
  grid->setItem(row, column, new QTableWidgetItem(text));
}

QLabel* MutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(look::kMuted.name()));
  return label;
}

HotSpotBar* AddTitleStrip(QWidget* window, int width, int height, const QString& titleText,
                          QLabel** title) {
  auto* strip = new HotSpotBar(window);
  strip->setGeometry(0, 0, width, height);
  strip->setBackgroundColor(look::kBar);
  const QString close = QStringLiteral("종료");
  // The close spot is 26 pixels square and centred vertically: a 30-pixel-high strip puts it at y
  // = 2.
  strip->addHotSpot(close, QRect(width - 28, (height - 26) / 2, 26, 26), close);
  HotSpotLook closeLook;
  closeLook.fill = look::kDanger;
  closeLook.label = QStringLiteral("×");
  closeLook.font = look::UiFont(15, true);
  strip->setHotSpotLook(close, closeLook);
  QObject::connect(strip, &HotSpotBar::hotSpotClicked, window,
                   [window](const QString&, const QString& hint) {
                     // close() on a dialog ends in done(), so CallDialogFrame's closeQuery still
                     // decides whether it closes.
                     if (hint == QStringLiteral("종료")) window->close();
                   });
  auto* label = new QLabel(titleText, strip);
  // The label stops 48 pixels short of the right edge to leave the close spot uncovered.
  label->setGeometry(10, 0, width - 48, height);
  label->setFont(look::UiFont(13, true));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarText.name()));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  // title is optional; pass nullptr when the label is not needed.
  if (title != nullptr) *title = label;
  return strip;
}

ServicesPage::ServicesPage(DbConnection& db, UserPrompts& prompts, QString companyId,
                           DbMessages searchMessages, QWidget* parent)
    : QWidget(parent),
      db_(db),
      prompts_(prompts),
      companyId_(std::move(companyId)),
      messages_(std::move(searchMessages)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  grid_ = MakeGrid(this, {QStringLiteral("서비스명"), QStringLiteral("서비스번호")});
  grid_->setColumnWidth(0, 150);
  layout->addWidget(grid_, 1);
  name_ = new QLineEdit(this);
  name_->setPlaceholderText(QStringLiteral("(서비스명으로 검색)"));
  number_ = new QLineEdit(this);
  number_->setPlaceholderText(QStringLiteral("(서비스번호로 검색)"));
  for (QLineEdit* box : {name_, number_}) {
    const bool byName = box == name_;
    QAction* button = box->addAction(MakeDrawnIcon(DrawnIcon::Search, look::kMuted, 16),
                                     QLineEdit::TrailingPosition);
    // Both the trailing search icon and Return run the same search for that field.
    connect(button, &QAction::triggered, this, [this, byName] { search(byName); });
    connect(box, &QLineEdit::returnPressed, this, [this, byName] { search(byName); });
    layout->addWidget(box);
  }
  connect(grid_, &QTableWidget::cellClicked, this,
          [this](int row, int) { emit serviceClicked(CellText(grid_, row, 1)); });
  connect(grid_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { emit serviceDoubleClicked(CellText(grid_, row, 1)); });
}

void ServicesPage::showServices(const TMyCollection& services) {
  // Sorting is off while rows are written, so they stay where SetCell puts them; then the whole
  // list is sorted once by name.
  grid_->setSortingEnabled(false);
  grid_->setRowCount(services.count());
  for (int i = 0; i < services.count(); ++i) {
    SetCell(grid_, i, 0, services.item(i).ServiceName);
    SetCell(grid_, i, 1, services.item(i).ServiceNo);
  }
  grid_->sortItems(0);
}

void ServicesPage::search(bool byName) {
  QVector<ServiceRow> rows;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The wait cursor is restored before the outcome is checked, so an early return leaves the
  // normal cursor.
  const DbOutcome outcome = SearchServices(db_, prompts_, messages_, companyId_,
                                           byName ? name_->text() : number_->text(), byName, &rows);
  QApplication::restoreOverrideCursor();
  if (!outcome.ok()) return;  // the grid keeps what it showed
  // Search results replace the rows in the order the query returns them, without sorting.
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    SetCell(grid_, i, 0, rows[i].name);
    SetCell(grid_, i, 1, rows[i].number);
  }
}

}  // namespace agentdesk
