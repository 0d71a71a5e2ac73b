/*
 * One widget serves three history lists: the call log, the customer log and missed calls. They are
 * set apart by a HistoryLog value and a column table, which the three subclasses at the end only
 * choose. The filter bar is built per log kind, leaving absent fields null, and the code reading
 * the bar tests the optional ones for null. A search goes from bOKClick to SELECT_CTI_Call_Log,
 * which reads the rows through ReadRoute, refills the grid through fillRow and rebuilds the two
 * number lists from the result. Cells carry button roles painted by GridButtonDelegate; its clicks
 * come back to ButtonClick, which picks the action by the column's Cell.
 */
#include "agentdesk/gui/history/history_log_windows.h"

#include "agentdesk/data/read_replica.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "agentdesk/gui/history/memo_window.h"
#include "common/clock.h"
#include "common/text_helpers.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"
#include "grid_buttons.h"

namespace agentdesk {
namespace {

using Cell = HistoryLogWindow::Cell;
using Column = HistoryLogWindow::Column;

// This is the same yellow as the delegate's "I" button, used for the whole Direction cell of an
// inbound call.
const QColor kInbound{0xff, 0xf4, 0xb8};  // inbound calls' "I/O" cells
constexpr int kFieldHeight = 24;

// Widths fit the call log's visible columns into the history area (704 pixels).
const QVector<Column> kCallLogColumns = {
    {Cell::ServiceName, "서비스명", 72}, {Cell::InTime, "호인입시간(전화건시간)", 150},
    {Cell::Direction, "I/O", 30},        {Cell::Caller, "발신번호", 92},
    {Cell::CallerDial, "", 28},          {Cell::Called, "수신번호", 92},
    {Cell::CalledDial, "", 28},          {Cell::Memo, "상담내역", 146},
    {Cell::CallerFull, "", 0},           {Cell::CalledFull, "", 0},
    {Cell::CallNo, "접수번호", 60},      {Cell::Reject, "수신거부", 64},
};

// Zero-width columns are hidden by Init_Grid yet still filled, so numbersAt can read full numbers
// from them; AgentId lets playRecording compare the row's agent with the session's.
const QVector<Column> kCustomerLogColumns = {
    {Cell::ServiceName, "서비스명", 72}, {Cell::GroupName, "상담그룹", 64},
    {Cell::AgentName, "상담원", 60},     {Cell::InTime, "호인입시간(전화건시간)", 150},
    {Cell::Direction, "I/O", 30},        {Cell::Caller, "발신번호", 92},
    {Cell::CallerDial, "", 28},          {Cell::Called, "수신번호", 92},
    {Cell::CalledDial, "", 28},          {Cell::Memo, "상담내역", 160},
    {Cell::CallerFull, "", 0},           {Cell::CalledFull, "", 0},
    {Cell::CallNo, "접수번호", 60},      {Cell::AgentId, "상담원ID", 100},
    {Cell::Reject, "수신거부", 60},
};

// This table has no CalledFull, so numbersAt falls back to Called; without Direction, CalledDial
// or Reject those buttons never appear here, and Blank is an empty 40-pixel column.
const QVector<Column> kMissCallLogColumns = {
    {Cell::ServiceName, "서비스명", 72}, {Cell::InTime, "호인입시간(전화건시간)", 130},
    {Cell::Caller, "발신번호", 92},      {Cell::CallerDial, "", 28},
    {Cell::Called, "수신번호", 92},      {Cell::Status, "처리상태", 60},
    {Cell::Memo, "상담내역", 160},       {Cell::AgentName, "상담원", 60},
    {Cell::GroupName, "상담그룹", 64},   {Cell::CallerFull, "", 0},
    {Cell::CallNo, "접수번호", 60},      {Cell::Blank, "", 40},
};

QStringList headersOf(const QVector<Column>& columns) {
  QStringList headers;
  for (const Column& c : columns) headers << QString::fromUtf8(c.header);
  return headers;
}

QComboBox* filterCombo(QWidget* parent, bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(editable);
  // Typed text stays filter text and never becomes a list item.
  if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setFixedHeight(kFieldHeight);
  combo->setMinimumWidth(90);
  return combo;
}

void fillFilter(QComboBox* combo, const FilterList& list) {
  combo->clear();
  for (const FilterList::Entry& entry : list.entries) combo->addItem(entry.name, entry.id);
  // An empty list still offers one "(전체)" entry whose id is empty, so currentData gives an empty
  // filter.
  if (combo->count() == 0) combo->addItem(QStringLiteral("(전체)"), QString());
}

}  // namespace

HistoryLogWindow::HistoryLogWindow(HistoryServices services, HistoryLog log,
                                   QVector<Column> columns, QWidget* parent)
    : QWidget(parent), s_(services), log_(log), columns_(std::move(columns)) {
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The bar is built before the grid so it sits above it, and after the layout exists, since
  // buildFilterBar adds to layout().
  buildFilterBar();
  grid_ = MakeGrid(this, headersOf(columns_));
  grid_->setFont(look::UiFont(11));
  grid_->verticalHeader()->setDefaultSectionSize(22);
  grid_->horizontalHeader()->setStretchLastSection(false);
  grid_->setWordWrap(false);
  grid_->setMouseTracking(true);  // the buttons' hover look
  grid_->setFrameShape(QFrame::NoFrame);
  buttons_ = new GridButtonDelegate(grid_);
  grid_->setItemDelegate(buttons_);
  connect(buttons_, &GridButtonDelegate::clicked, this, &HistoryLogWindow::ButtonClick);
  layout->addWidget(grid_, 1);
  // Applies the table's widths and hidden columns before the first search.
  Init_Grid();
}

const Clock& HistoryLogWindow::clock() const {
  // Without a clock among the services, the system clock is used.
  return s_.clock != nullptr ? *s_.clock : SystemClock();
}

void HistoryLogWindow::buildFilterBar() {
  auto* bar = new QWidget(this);
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, look::kPanel);
  bar->setPalette(palette);
  auto* grid = new QGridLayout(bar);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  layout()->addWidget(bar);

  // Pair p puts its label in grid column 2p and its field in 2p+1, so pair 2 uses columns 4 and 5.
  auto addPair = [&](int row, int pair, const char* label, QWidget* field) {
    grid->addWidget(MutedLabel(QString::fromUtf8(label), bar), row, pair * 2);
    grid->addWidget(field, row, pair * 2 + 1);
  };
  auto dateEdit = [bar] {
    auto* edit = new QDateEdit(bar);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setFixedHeight(kFieldHeight);
    return edit;
  };

  dtStart_ = dateEdit();
  dtEnd_ = dateEdit();
  addPair(0, 0, "조회시작일", dtStart_);
  addPair(0, 1, "조회종료일", dtEnd_);

  auto* limits = new QWidget(bar);
  auto* limitRow = new QHBoxLayout(limits);
  limitRow->setContentsMargins(0, 0, 0, 0);
  limitRow->setSpacing(4);
  eRowLimet_ = new QLineEdit(QString::number(kDefaultRowLimit), limits);
  eRowLimet_->setMaxLength(kRowLimitLength);
  // The validator accepts only digits, up to kRowLimitLength of them; an empty field is allowed
  // here and handled by bOKClick.
  eRowLimet_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kRowLimitLength)), eRowLimet_));
  eRowLimet_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eRowLimet_->setFixedSize(56, kFieldHeight);
  eNumOfResult_ = new QLineEdit(limits);
  eNumOfResult_->setReadOnly(true);
  eNumOfResult_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  eNumOfResult_->setFixedSize(56, kFieldHeight);
  eNumOfResult_->setFocusPolicy(Qt::NoFocus);
  limitRow->addWidget(eRowLimet_);
  limitRow->addWidget(MutedLabel(QStringLiteral("/"), limits));
  limitRow->addWidget(eNumOfResult_);
  limitRow->addStretch(1);
  addPair(0, 2, "조회개수", limits);

  cbCall_ID_ = filterCombo(bar, true);
  cbDnis_ID_ = filterCombo(bar, true);
  addPair(1, 0, "발신번호", cbCall_ID_);
  addPair(1, 1, "수신번호", cbDnis_ID_);
  // Call type is offered outside missed calls, group and agent outside the call log, and memo
  // search only in the customer log.
  if (log_ != HistoryLog::MissedCalls) {
    cbCallType_ = filterCombo(bar, false);
    cbCallType_->addItems({QString::fromUtf8(kCallTypeAll), QString::fromUtf8(kCallTypeInbound),
                           QString::fromUtf8(kCallTypeOutbound)});
    addPair(1, 2, "착발신구분", cbCallType_);
  }
  if (log_ != HistoryLog::CallLog) {
    cbGroupID_ = filterCombo(bar, false);
    cbAgentID_ = filterCombo(bar, false);
    addPair(2, 0, "상담그룹", cbGroupID_);
    addPair(2, 1, "상담원", cbAgentID_);
    // activated fires only on the user's picks, so FormShow's setCurrentIndex does not reload the
    // agents through this connection.
    connect(cbGroupID_, &QComboBox::activated, this, &HistoryLogWindow::cbGroupIDClick);
  }
  if (log_ == HistoryLog::CustomerLog) {
    eStrMemo_ = new QLineEdit(bar);
    eStrMemo_->setFixedHeight(kFieldHeight);
    addPair(2, 2, "메모검색", eStrMemo_);
  }

  bOK_ = ActionButton(QStringLiteral("검 색"), bar, true);
  bOK_->setIcon(MakeDrawnIcon(DrawnIcon::Search, Qt::white, 14));
  bOK_->setFixedWidth(76);
  bOK_->setMinimumHeight(kFieldHeight);
  // The search button spans every row in column 6, to the right of the three pairs.
  grid->addWidget(bOK_, 0, 6, grid->rowCount(), 1);
  for (int pair = 0; pair < 3; ++pair) grid->setColumnStretch(pair * 2 + 1, 1);
  connect(bOK_, &QPushButton::clicked, this, &HistoryLogWindow::bOKClick);

  // Enter in any filter field searches.
  for (QWidget* field : std::initializer_list<QWidget*>{dtStart_, dtEnd_, eRowLimet_, cbCallType_,
                                                        cbGroupID_, cbAgentID_, eStrMemo_}) {
    // Fields not built for this log are null and are skipped.
    if (field != nullptr) field->installEventFilter(this);
  }
  for (QComboBox* combo : {cbCall_ID_, cbDnis_ID_}) {
    combo->installEventFilter(this);
    // Keys typed into an editable combo reach its line edit, so both are watched.
    combo->lineEdit()->installEventFilter(this);
  }
}

bool HistoryLogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      bOKClick();
      // Enter is consumed, so the field itself does not also act on it.
      return true;
    }
    if (watched == eRowLimet_ && !key->text().isEmpty()) {
      QChar typed = key->text().at(0);
      // NumKeyFilter nulls a character it rejects, and a null character swallows the key.
      NumKeyFilter(typed);
      if (typed.isNull()) return true;  // digits and backspace only
    }
  }
  return QWidget::eventFilter(watched, event);
}

int HistoryLogWindow::columnOf(Cell cell) const {
  for (int c = 0; c < columns_.size(); ++c) {
    if (columns_[c].cell == cell) return c;
  }
  // -1 means this log's table has no such column.
  return -1;
}

QString HistoryLogWindow::cellText(int row, Cell cell) const {
  const int column = columnOf(cell);
  return column < 0 ? QString() : CellText(grid_, row, column);
}

QString HistoryLogWindow::buttonAt(int row, int column) const {
  const QTableWidgetItem* item = grid_->item(row, column);
  // No button role, or GridButton::None stored as 0, means no button.
  if (item == nullptr || item->data(kGridButtonRole).toInt() == 0) return {};
  // A hidden column, such as Reject with RejectUse off, reports no button, so a stray click there
  // does nothing.
  if (grid_->isColumnHidden(column)) return {};
  return item->data(kGridButtonCaptionRole).toString();
}

QRect HistoryLogWindow::buttonRect(int row, int column) const {
  const QModelIndex index = grid_->model()->index(row, column);
  // This is the geometry the delegate paints with, taken from the cell's current rectangle in the
  // view.
  return GridButtonDelegate::buttonRect(grid_->visualRect(index), index);
}

bool HistoryLogWindow::buttonsAsLetters() const { return buttons_->lettersOnly(); }

void HistoryLogWindow::FormShow() {
  resetPeriod();
  Init_Grid();
  // The call log has no group or agent filter, so it stops after resetting the period and the
  // grid.
  if (cbGroupID_ == nullptr) return;
  const AgentSession& session = *s_.session;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FilterList groups;
  s_.dataModule->SELECT_cti_group_list_ComboBox(groups);
  fillFilter(cbGroupID_, groups);
  QString agentsOf;  // empty: every agent
  // When locked, the session's group is looked up from index 1, past the first entry; if it is not
  // found, the combo stays on its first entry, still disabled, and every agent is listed.
  if (LocksGroupFilter(session.CompanyID)) {
    for (int i = 1; i < cbGroupID_->count(); ++i) {
      if (cbGroupID_->itemData(i).toString() == session.GroupID) {
        cbGroupID_->setCurrentIndex(i);
        agentsOf = session.GroupID;
        break;
      }
    }
    cbGroupID_->setEnabled(false);
  } else {
    cbGroupID_->setEnabled(true);
  }
  loadAgents(agentsOf);
  QApplication::restoreOverrideCursor();
}

void HistoryLogWindow::resetPeriod() {
  const SearchDates dates = InitialSearchDates(clock().now());
  dtStart_->setDate(dates.start);
  dtEnd_->setDate(dates.end);
}

void HistoryLogWindow::loadAgents(const QString& groupId) {
  FilterList agents;
  s_.dataModule->SELECT_cti_agent_list_ComboBox(groupId, agents);
  fillFilter(cbAgentID_, agents);
}

void HistoryLogWindow::cbGroupIDClick(int index) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  loadAgents(cbGroupID_->itemData(index).toString());
  QApplication::restoreOverrideCursor();
}

void HistoryLogWindow::Init_Grid() {
  grid_->clearContents();
  grid_->setRowCount(0);
  for (int c = 0; c < columns_.size(); ++c) {
    const Column& column = columns_[c];
    // Example: a zero-width column is always hidden, and the Reject column is also hidden when
    // RejectUse is off, whatever its width.
    const bool hidden =
        column.width == 0 || (column.cell == Cell::Reject && !s_.session->RejectUse);
    grid_->setColumnHidden(c, hidden);
    if (!hidden) grid_->setColumnWidth(c, column.width);
  }
}

void HistoryLogWindow::bOKClick() {
  // An empty limit searches the starting number of rows, and says so.
  if (eRowLimet_->text().trimmed().isEmpty())
    eRowLimet_->setText(QString::number(kDefaultRowLimit));
  // When LargeSearchAllowed refuses the limit, nothing is searched and the grid stays as it was.
  if (!LargeSearchAllowed(*s_.history, *s_.prompts, RowLimitOf(eRowLimet_->text()))) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SELECT_CTI_Call_Log();
  QApplication::restoreOverrideCursor();
}

int HistoryLogWindow::SELECT_CTI_Call_Log() {
  const AgentSession& session = *s_.session;
  HistoryFilter filter;
  filter.start = dtStart_->date();
  filter.end = dtEnd_->date();
  // Filters absent from this log stay at HistoryFilter's defaults.
  if (cbGroupID_ != nullptr) filter.groupId = cbGroupID_->currentData().toString();
  if (cbAgentID_ != nullptr) filter.agentId = cbAgentID_->currentData().toString();
  filter.callerText = cbCall_ID_->currentText();
  filter.dnisText = cbDnis_ID_->currentText();
  if (eStrMemo_ != nullptr) filter.memo = eStrMemo_->text();
  if (cbCallType_ != nullptr) filter.callType = cbCallType_->currentText();
  filter.limit = RowLimitOf(eRowLimet_->text());

  // Settings are taken from the session at each search, so changes reach the next one.
  db_.setSettings(DialogDbSettings(session));
  QVector<CallRecordRow> rows;
  const HistorySearch search = BuildHistorySearch(log_, filter, session);
  const DbOutcome outcome =
      ReadRoute::shared().read(db_, ReadReplicaSettings::of(session), [&](DbConnection& from) {
        return SearchCallRecords(from, *s_.prompts, log_, search, &rows);
      });
  if (outcome.status == DbStatus::ConnectFailed) return 0;  // the grid keeps what it showed

  // Any status other than a failed connection resets the grid and lists, keeping whatever rows
  // came back.
  Init_Grid();
  // The typed filter texts are saved before the combos are cleared and restored after the refill.
  const QString callerText = filter.callerText;
  const QString dnisText = filter.dnisText;
  cbCall_ID_->clear();
  cbDnis_ID_->clear();
  cbCall_ID_->addItem(QString());
  // Each list starts with a blank entry.
  cbDnis_ID_->addItem(QString());
  // The lists offer the numbers of the result as the agent may see them: masked with
  // NumberMarking (a masked number still filters, as a part of the stored ones).
  auto listed = [&](const QString& number) {
    return session.NumberMarking ? MaskedNumber(number) : number;
  };
  // The sets keep each list free of repeats, in first-seen order; rows with callers A, B, A list
  // blank, A, B.
  QSet<QString> callers;
  QSet<QString> dnises;
  // Letters-only mode follows whether a large search was confirmed.
  buttons_->setLettersOnly(s_.history->LargeSearchConfirmed);
  // Updates stay off while the rows are filled, so the grid repaints once.
  grid_->setUpdatesEnabled(false);
  grid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rows.size(); ++r) {
    fillRow(r, rows[r]);
    const QString caller = listed(rows[r].callerId);
    if (!callers.contains(caller)) {
      callers.insert(caller);
      cbCall_ID_->addItem(caller);
    }
    const QString dnis = listed(rows[r].dnisId);
    if (!dnises.contains(dnis)) {
      dnises.insert(dnis);
      cbDnis_ID_->addItem(dnis);
    }
  }
  grid_->setUpdatesEnabled(true);
  eNumOfResult_->setText(QString::number(rows.size()));
  cbCall_ID_->setEditText(callerText);
  cbDnis_ID_->setEditText(dnisText);
  // Returns 1 when rows were found and 0 otherwise, a failed connection included.
  return rows.isEmpty() ? 0 : 1;
}

void HistoryLogWindow::fillRow(int row, const CallRecordRow& record) {
  const AgentSession& session = *s_.session;
  const bool missed = log_ == HistoryLog::MissedCalls;
  // Missed calls take their shown and full numbers by a different rule than the other logs, both
  // under NumberMarking.
  const RecordNumbers n = missed ? MissedCallNumbers(record, session.NumberMarking)
                                 : CallLogNumbers(record, session.NumberMarking);
  const bool inbound = IsInbound(record);
  const QString direction = inbound ? QStringLiteral("I") : QStringLiteral("O");
  for (int c = 0; c < columns_.size(); ++c) {
    const Cell cell = columns_[c].cell;
    QString text;
    GridButton button = GridButton::None;
    QString caption;
    switch (cell) {
      case Cell::ServiceName:
        text = record.serviceName;
        break;
      case Cell::GroupName:
        text = record.groupName;
        break;
      case Cell::AgentName:
        text = record.agentName;
        break;
      case Cell::InTime:
        text = record.inTime;
        // The stop button "X" sits beside the time only when recordings may be heard, and never in
        // missed calls.
        if (session.RecListen && !missed) {
          button = GridButton::RightEnd;
          caption = QStringLiteral("X");
        }
        break;
      case Cell::Direction:
        text = direction;
        // When recordings may be heard, the I/O cell itself becomes the play button.
        if (session.RecListen) {
          button = GridButton::Fill;
          caption = direction;
        }
        break;
      case Cell::Caller:
        text = n.caller;
        break;
      case Cell::Called:
        text = n.called;
        break;
      case Cell::CallerDial:
      case Cell::CalledDial:
        button = GridButton::Fill;
        caption = QStringLiteral("T");
        break;
      case Cell::Memo:
        text = record.memo;
        button = GridButton::RightEnd;
        caption = QStringLiteral("M");
        break;
      case Cell::CallerFull:
        text = n.callerFull;
        break;
      case Cell::CalledFull:
        text = n.calledFull;
        break;
      case Cell::CallNo:
        text = record.callNo;
        break;
      case Cell::AgentId:
        text = record.agentId;
        break;
      case Cell::Status:
        text = record.status;
        break;
      case Cell::Reject:
        // Only inbound calls can be blocked, and only with RejectUse on.
        if (session.RejectUse && inbound) {
          button = GridButton::Fill;
          caption = QStringLiteral("수신거부");
        }
        break;
      case Cell::Blank:
        break;
    }
    auto* item = new QTableWidgetItem(text);
    if (button != GridButton::None) {
      item->setData(kGridButtonRole, static_cast<int>(button));
      item->setData(kGridButtonCaptionRole, caption);
      // A dial button's tooltip shows the shown number of its own side.
      if (caption == QLatin1String("T"))
        item->setToolTip(cell == Cell::CallerDial ? n.caller : n.called);
    }
    if (cell == Cell::Direction) {
      item->setTextAlignment(Qt::AlignCenter);
      if (inbound) item->setBackground(kInbound);
    }
    grid_->setItem(row, c, item);
  }
}

RecordNumbers HistoryLogWindow::numbersAt(int row) const {
  RecordNumbers n;
  n.caller = cellText(row, Cell::Caller);
  n.called = cellText(row, Cell::Called);
  n.callerFull = cellText(row, Cell::CallerFull);
  // Tables without CalledFull use the shown called number as the full one.
  n.calledFull = columnOf(Cell::CalledFull) >= 0 ? cellText(row, Cell::CalledFull) : n.called;
  return n;
}

void HistoryLogWindow::ButtonClick(int row, int column) {
  // The click arrives queued, so the grid may have been refilled meanwhile and the row or column
  // may be gone.
  if (row < 0 || row >= grid_->rowCount() || column < 0 || column >= columns_.size()) return;
  // The click is checked again against the current item: a cell without a button, or a hidden one,
  // ignores it.
  if (buttonAt(row, column).isEmpty()) return;
  // HistoryButtonsIgnored decides from the log kind and the agent state whether any button acts.
  if (HistoryButtonsIgnored(log_, s_.desk->agentState())) return;
  // Any acting button first stops the desk's "timeAutoWait" timer.
  s_.desk->timer("timeAutoWait").stop();
  // The row is selected, so the grid marks which row the action is for.
  grid_->selectRow(row);
  switch (columns_[column].cell) {
    case Cell::InTime:
      stopRecording();
      break;
    case Cell::Direction:
      playRecording(row);
      break;
    case Cell::CallerDial:
      callBack(row, true);
      break;
    case Cell::CalledDial:
      callBack(row, false);
      break;
    case Cell::Memo:
      editMemo(row);
      break;
    case Cell::Reject:
      blockCaller(row);
      break;
    default:
      break;
  }
}

void HistoryLogWindow::stopRecording() {
  const AgentSession& session = *s_.session;
  if (!session.RecListen) return;
  s_.desk->cti().CTIPlay_RecordFile_Stop(session.AgentID, session.ExtensionNo);
}

void HistoryLogWindow::playRecording(int row) {
  const AgentSession& session = *s_.session;
  if (!session.RecListen) return;
  // In the customer log, hearing a recording goes through OthersRecordingAllowed, which is told
  // whether the row's agent id is the session's own.
  if (log_ == HistoryLog::CustomerLog &&
      !OthersRecordingAllowed(*s_.history, *s_.prompts, session.RecListenAnMsg,
                              cellText(row, Cell::AgentId) == session.AgentID)) {
    return;
  }
  // The recording is named by the row's call number.
  s_.desk->cti().Play_RecordFile(session.AgentID, session.ExtensionNo, cellText(row, Cell::CallNo));
}

void HistoryLogWindow::callBack(int row, bool caller) {
  // Without a make-call service, the dial buttons do nothing.
  if (s_.makeCall == nullptr) return;
  const RecordNumbers numbers = numbersAt(row);
  const CallBack plan =
      caller ? CallerCallBack(log_, numbers,
                              [this](const QString& serviceNo) {
                                return s_.dataModule->SELECT_Tb_buz_contact_info_Count(serviceNo);
                              })
             : CalledCallBack(numbers);
  // The desk learns the number and the preset caller ID before the make-call dialog opens with the
  // plan's display text.
  s_.desk->callBackPlanned(plan.dialNumber, plan.presetCid);
  s_.makeCall->Agent_MakeCall_PM62(plan.display, static_cast<int>(MakeCallKind::Dialog));
}

void HistoryLogWindow::editMemo(int row) {
  const QString callNo = cellText(row, Cell::CallNo);
  const int memoColumn = columnOf(Cell::Memo);
  const QString before = CellText(grid_, row, memoColumn);
  QString text = before;
  // The loop reopens the memo window only when the text could not be stored as typed; every other
  // outcome ends it.
  for (;;) {
    auto* memo = new TfrmMemo_PM62(s_.session->CallLogDiv, window(), this);
    memo->setWindowTitle(QStringLiteral("상담 내역 >> 접수번호 : ") + callNo);
    memo->setMemo(text);
    // Posted with a zero delay so that memoWindowOpened fires once exec has started, with the
    // window showing.
    QTimer::singleShot(0, memo, [this, memo] { emit memoWindowOpened(memo); });
    const bool saved = memo->exec() == QDialog::Accepted;
    text = memo->memoText();
    // The text is read before the window is deleted.
    delete memo;
    // Nothing to store when the text is the one the record holds.
    if (!saved || text == before) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MemoSave save = s_.dataModule->SaveCallMemo(callNo, text);
    QApplication::restoreOverrideCursor();
    // The cell shows what the record holds: it takes the memo only when the database did.
    if (save.outcome == MemoSaved::Saved) break;
    s_.prompts->warning(QStringLiteral("메모 저장"), MemoSaveMessage(save, callNo));
    // Characters the database cannot hold: the window opens again with the text as typed.
    if (save.outcome != MemoSaved::NotStorable) return;
  }
  if (QTableWidgetItem* item = grid_->item(row, memoColumn)) {
    item->setText(text);
  }
}

void HistoryLogWindow::blockCaller(int row) {
  const RecordNumbers numbers = numbersAt(row);
  // The agent confirms first, with No as the default answer.
  if (!s_.prompts->question(QStringLiteral("안내"),
                            QStringLiteral("전화번호 - \r\n\r\n   ") + numbers.caller +
                                QStringLiteral("\r\n\r\n수신거부로 등록하시겠습니까?!! "),
                            PromptIcon::Question, PromptAnswer::No, false))
    return;
  // The full caller number is blocked against the shown called number; a count above zero reports
  // success.
  const int added = s_.dataModule->INSERT_BlackList(numbers.callerFull, numbers.called);
  s_.prompts->message(added > 0 ? QStringLiteral(" 수신거부가 등록되었습니다!!!")
                                : QStringLiteral(" 수신거부가 등록되지 않았습니다!!!"));
}

TfrmCall_Log_PM62::TfrmCall_Log_PM62(HistoryServices services, QWidget* parent)
    : HistoryLogWindow(services, HistoryLog::CallLog, kCallLogColumns, parent) {
  setObjectName(QStringLiteral("TfrmCall_Log_PM62"));
}

TfrmCustomer_Log_PM62::TfrmCustomer_Log_PM62(HistoryServices services, QWidget* parent)
    : HistoryLogWindow(services, HistoryLog::CustomerLog, kCustomerLogColumns, parent) {
  setObjectName(QStringLiteral("TfrmCustomer_Log_PM62"));
}

TfrmMissCall_Log_PM62::TfrmMissCall_Log_PM62(HistoryServices services, QWidget* parent)
    : HistoryLogWindow(services, HistoryLog::MissedCalls, kMissCallLogColumns, parent) {
  setObjectName(QStringLiteral("TfrmMissCall_Log_PM62"));
}

}  // namespace agentdesk
