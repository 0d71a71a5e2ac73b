/*
 * Lets the agent transfer the current call. A target number and a caller ID are gathered in two
 * fields, from typing, the agent tree, the services list or a routing branch, and startTransfer
 * hands both to a CallTransfer. CallTransfer keeps the transfer's state; the dialog only mirrors
 * it, re-enabling its three buttons on buttonsChanged and rejecting itself on closeRequested. The
 * desk is kept told whether the target is a routing branch: choosing a branch row records its name
 * and code, while typing in the number field, activating an agent or showing the dialog clears it.
 * The routing tab shows only for calls that use database routing.
 */
#include "agentdesk/gui/dialogs/transfer_dialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/call_transfer.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/agent_tree_view.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/widgets/look.h"

namespace agentdesk {

TfrmCTITransfer_PM62::TfrmCTITransfer_PM62(Services services, QWidget* mainWindow)
    : CallDialogFrame(QStringLiteral("호전환"), kTallSize,
                      {reg::Transfer_CallOption, reg::Transfer_CallX, reg::Transfer_CallY},
                      mainWindow),
      s_(services),
      db_(DialogDbSettings(*services.session)) {
  setWindowTitle(QStringLiteral("호전환 >>"));
  // CallTransfer is made before buildControls, because the button connections there take it as
  // their receiver and would not connect to a null one.
  transfer_ = new CallTransfer(*s_.desk, *s_.session, *s_.log, *s_.prompts, *s_.timers, this);
  buildControls();
  // This is set after buildControls, since TreeView1_ exists only from then on; CallTransfer
  // rebuilds the tree through this callback.
  transfer_->setDirectoryRebuild([this] { TreeView1_->rebuild(); });
  connect(transfer_, &CallTransfer::buttonsChanged, this, &TfrmCTITransfer_PM62::showButtons);
  connect(transfer_, &CallTransfer::closeRequested, this, &QDialog::reject);
  // One call up front makes the buttons match the transfer's state before its first
  // buttonsChanged.
  showButtons();
  FormShow();
}

TfrmCTITransfer_PM62::~TfrmCTITransfer_PM62() = default;

void TfrmCTITransfer_PM62::buildControls() {
  QWidget* body = this->body();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(10, 8, 10, 10);
  layout->setSpacing(8);

  auto* direct = new QGroupBox(QStringLiteral("호전환 대상 직접 입력"), body);
  auto* fields = new QGridLayout(direct);
  fields->setHorizontalSpacing(8);
  fields->setVerticalSpacing(6);
  ePhoneNum_ = new QLineEdit(direct);
  ePhoneNum_->setFont(look::UiFont(15, true));
  ePhoneNum_->setFixedHeight(30);
  eCID_ = new QLineEdit(direct);
  eCID_->setFixedHeight(28);
  fields->addWidget(MutedLabel(QStringLiteral("수신"), direct), 0, 0);
  fields->addWidget(ePhoneNum_, 0, 1);
  fields->addWidget(MutedLabel(QStringLiteral("발신"), direct), 1, 0);
  fields->addWidget(eCID_, 1, 1);
  layout->addWidget(direct);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  bMakeCall_ = ActionButton(QStringLiteral("전화\n걸기"), body, true);
  bTransferDone_ = ActionButton(QStringLiteral("호전환\n완   료"), body);
  bTransferRollback_ = ActionButton(QStringLiteral("  다 시\n당겨받기"), body);
  for (QPushButton* b : {bMakeCall_, bTransferDone_, bTransferRollback_}) {
    b->setFixedHeight(48);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  pages_ = new QTabWidget(body);
  layout->addWidget(pages_, 1);

  // The organisation chart.
  auto* agentsPage = new QWidget;
  auto* agentsLayout = new QVBoxLayout(agentsPage);
  agentsLayout->setContentsMargins(6, 6, 6, 6);
  agentsLayout->addWidget(MutedLabel(QStringLiteral("상담그룹 / 상담원 선택"), agentsPage));
  TreeView1_ = new AgentTreeView(s_.desk->cti(), agentsPage);
  agentsLayout->addWidget(TreeView1_, 1);
  bRefresh_ = ActionButton(QStringLiteral("새로고침 / 전체 확장"), agentsPage);
  agentsLayout->addWidget(bRefresh_);
  pages_->addTab(agentsPage, QStringLiteral("내선번호"));

  // The caller IDs: the company's services with their search.
  servicesPage_ = new ServicesPage(
      db_, *s_.prompts, s_.session->CompanyID,
      {QStringLiteral("호전환 DB 연결 ERROR......"), QStringLiteral("호전환 검색  ERROR......")});
  pages_->addTab(servicesPage_, QStringLiteral("서비스번호"));

  // The branches of call routing (the third column, the branch code, stays hidden).
  auto* routingPage = new QWidget;
  auto* routingLayout = new QVBoxLayout(routingPage);
  routingLayout->setContentsMargins(6, 6, 6, 6);
  GradientLabel4_ = new QLabel(routingPage);
  GradientLabel4_->setFont(look::UiFont(12, true));
  routingLayout->addWidget(GradientLabel4_);
  adsg_DBRout_ = MakeGrid(routingPage, {QStringLiteral("지역명"), QStringLiteral("전화번호"),
                                        QStringLiteral("지점코드")});
  // The hidden code column still holds its text, which chooseBranch reads for the desk.
  adsg_DBRout_->setColumnHidden(2, true);
  adsg_DBRout_->horizontalHeader()->setStretchLastSection(false);
  adsg_DBRout_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  adsg_DBRout_->setColumnWidth(1, 130);
  routingLayout->addWidget(adsg_DBRout_, 1);
  pages_->addTab(routingPage, QStringLiteral("Call 라우팅"));

  connect(bMakeCall_, &QPushButton::clicked, this, &TfrmCTITransfer_PM62::startTransfer);
  connect(bTransferDone_, &QPushButton::clicked, transfer_, &CallTransfer::complete);
  connect(bTransferRollback_, &QPushButton::clicked, transfer_, &CallTransfer::takeBack);
  connect(bRefresh_, &QPushButton::clicked, this, &TfrmCTITransfer_PM62::refreshTree);
  // A tree target is an agent, not a branch, so the branch is cleared before the transfer starts
  // at once with the agent's extension and the current caller ID.
  connect(TreeView1_, &AgentTreeView::agentActivated, this, [this](const QString& extension) {
    ePhoneNum_->setText(extension);
    s_.desk->routingBranchCleared();
    startTransfer();
  });
  // eventFilter sees every key of the number field: each one clears the branch, and Enter starts
  // the transfer.
  ePhoneNum_->installEventFilter(this);
  connect(servicesPage_, &ServicesPage::serviceClicked, eCID_, &QLineEdit::setText);
  // A single click takes the branch together with its name from the grid's first column.
  connect(adsg_DBRout_, &QTableWidget::cellClicked, this,
          [this](int row, int) { chooseBranch(row, true); });
  connect(adsg_DBRout_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // The first click of the double click has taken the branch's name.
    chooseBranch(row, false);
    startTransfer();
  });
}

void TfrmCTITransfer_PM62::FormShow() {
  AgentDesk& desk = *s_.desk;
  pages_->setCurrentIndex(kAgentsPage);
  // The caller ID starts as the call's DNIS; with none, it starts as the text stored under
  // reg::LAST_TRY_CID.
  eCID_->setText(!desk.call().DNIS.isEmpty() ? desk.call().DNIS : ReadText(reg::LAST_TRY_CID));
  // Whether the agent may change the caller ID comes from the desk's outgoing settings, read again
  // at each showing.
  eCID_->setEnabled(desk.outgoing().CIDEditEnabled);
  s_.dataModule->SELECT_cti_agent_list(QString(), *s_.dbAgents);
  TreeView1_->rebuild();
  // Example: UseVMS 3 with DBRoutingYN "y" shows the tab and loads the branches; UseVMS 2, or any
  // flag other than Y, hides the tab and leaves the grid unloaded.
  const bool routing =
      s_.session->UseVMS > 2 && desk.call().DBRoutingYN.toUpper() == QLatin1String("Y");
  pages_->setTabVisible(kRoutingPage, routing);
  if (routing) loadBranches();
  // Each showing starts with no branch chosen, whatever an earlier showing picked.
  desk.routingBranchCleared();
  servicesPage_->showServices(*s_.services);
}

QTableWidget* TfrmCTITransfer_PM62::serviceGrid() const { return servicesPage_->grid(); }
QLineEdit* TfrmCTITransfer_PM62::serviceNameSearch() const { return servicesPage_->nameSearch(); }
QLineEdit* TfrmCTITransfer_PM62::serviceNoSearch() const { return servicesPage_->numberSearch(); }

bool TfrmCTITransfer_PM62::routingPageVisible() const { return pages_->isTabVisible(kRoutingPage); }

void TfrmCTITransfer_PM62::loadBranches() {
  const CurrentCall& call = s_.desk->call();
  GradientLabel4_->setText(QStringLiteral("서비스 번호 : ") + call.ServiceNo);
  QVector<BranchRow> rows;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The branches are read for the call's Dns within the company, under a wait cursor that is
  // restored before the result is checked.
  const DbOutcome outcome = LoadBranches(db_, *s_.prompts, call.Dns, s_.session->CompanyID, &rows);
  QApplication::restoreOverrideCursor();
  // On failure the grid keeps whatever rows it held before.
  if (!outcome.ok()) return;
  adsg_DBRout_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    SetCell(adsg_DBRout_, i, 0, rows[i].name);
    SetCell(adsg_DBRout_, i, 1, rows[i].targetNo);
    SetCell(adsg_DBRout_, i, 2, rows[i].code);
  }
}

void TfrmCTITransfer_PM62::chooseBranch(int row, bool setName) {
  // With setName false the name the desk already holds is kept; on a double click, that is the
  // name the preceding single click took from the grid.
  const QString name =
      setName ? CellText(adsg_DBRout_, row, 0) : s_.desk->outgoing().RoutingBranchName;
  ePhoneNum_->setText(CellText(adsg_DBRout_, row, 1));
  // An empty or non-numeric code cell turns into 0 here.
  s_.desk->routingBranchChosen(name, CellText(adsg_DBRout_, row, 2).toInt());  // 0: no number
  // The branch sees the customer's number.
  eCID_->setText(s_.desk->call().ANI);
}

void TfrmCTITransfer_PM62::refreshTree() {
  s_.log->AddLog(QStringLiteral("==>상담원 상태 시작"));
  TreeView1_->rebuild();
  s_.log->AddLog(QStringLiteral("==>상담원 상태 종료"));
}

// Every way of starting a transfer ends here, passing the two fields' texts as they stand.
void TfrmCTITransfer_PM62::startTransfer() { transfer_->start(ePhoneNum_->text(), eCID_->text()); }

void TfrmCTITransfer_PM62::showButtons() {
  bMakeCall_->setEnabled(transfer_->transferEnabled());
  // Completing and taking back share one condition, so these two buttons are enabled and disabled
  // together.
  bTransferDone_->setEnabled(transfer_->completionEnabled());
  bTransferRollback_->setEnabled(transfer_->completionEnabled());
}

bool TfrmCTITransfer_PM62::eventFilter(QObject* watched, QEvent* event) {
  // Any key, not only a digit, counts as typing and clears the branch; all keys but Enter then go
  // on to CallDialogFrame's filter.
  if (watched == ePhoneNum_ && event->type() == QEvent::KeyPress) {
    // A number typed by hand is no routing branch.
    s_.desk->routingBranchCleared();
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      startTransfer();
      return true;  // Enter never reaches the dialog's default button
    }
  }
  return CallDialogFrame::eventFilter(watched, event);
}

// The desk is told on every close, and the close is always allowed.
bool TfrmCTITransfer_PM62::closeQuery() {
  s_.desk->callDialogClosed();
  return true;
}

}  // namespace agentdesk
