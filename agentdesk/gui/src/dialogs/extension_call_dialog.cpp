/*
 * Builds the extension-call dialog, which has a number field and call button above a tab holding
 * the agent tree. The constructor queries the agent list and then rebuilds the tree. Pressing the
 * button, pressing Enter in the field, or activating an agent in the tree each lead to callNumber.
 * callNumber hands the number to the desk, sets the outbound caller ID to the agent's own
 * extension and accepts the dialog. Agents at kSupervisorLevel also get a context menu on agents
 * in a call, which sends forced hang-up or pick-up through SupervisorActions; closeQuery refuses
 * to close while those actions are busy.
 */
#include "agentdesk/gui/dialogs/extension_call_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/supervisor_actions.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/agent_tree_view.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/prompts.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kSupervisorLevel = 6;

}  // namespace

TfrmExtension_MakeCall_PM62::TfrmExtension_MakeCall_PM62(Services services, QWidget* mainWindow)
    : CallDialogFrame(QStringLiteral("내선통화"), kTallSize,
                      {reg::Exten_CallOption, reg::Exten_CallX, reg::Exten_CallY}, mainWindow),
      s_(services) {
  setWindowTitle(QStringLiteral("내선 통화 >> "));
  // Created before buildControls, because the signal connections at the end of buildControls and
  // the supervisor menu actions dereference supervisor_.
  supervisor_ = new SupervisorActions(*s_.desk, *s_.session, *s_.prompts, *s_.timers, this);
  buildControls();
  // The agent list is queried before the first tree rebuild below.
  s_.dataModule->SELECT_cti_agent_list(QString(), *s_.dbAgents);
  TreeView1_->rebuild();
  pages_->setCurrentIndex(0);
}

TfrmExtension_MakeCall_PM62::~TfrmExtension_MakeCall_PM62() = default;

void TfrmExtension_MakeCall_PM62::buildControls() {
  QWidget* body = this->body();
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);

  auto* top = new QGridLayout;
  top->setHorizontalSpacing(8);
  auto* label = new QLabel(QStringLiteral("수신번호"), body);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(look::kMuted.name()));
  ePhoneNum_ = new QLineEdit(body);
  ePhoneNum_->setMaxLength(kMaxNumberLength);
  ePhoneNum_->setFont(look::UiFont(15, true));
  ePhoneNum_->setFixedHeight(30);
  bMakeCall_ = ActionButton(QStringLiteral("  전화걸기"), body, true);
  bMakeCall_->setIcon(MakeDrawnIcon(DrawnIcon::Phone, Qt::white, 16));
  bMakeCall_->setFixedHeight(34);
  top->addWidget(label, 0, 0);
  top->addWidget(ePhoneNum_, 0, 1);
  top->addWidget(bMakeCall_, 0, 2);
  layout->addLayout(top);

  pages_ = new QTabWidget(body);
  auto* agentsPage = new QWidget;
  auto* agentsLayout = new QVBoxLayout(agentsPage);
  agentsLayout->setContentsMargins(6, 6, 6, 6);
  TreeView1_ = new AgentTreeView(s_.desk->cti(), agentsPage);
  agentsLayout->addWidget(TreeView1_, 1);
  bRefresh_ = ActionButton(QStringLiteral("새로고침 / 전체 확장"), agentsPage);
  agentsLayout->addWidget(bRefresh_);
  pages_->addTab(agentsPage, QStringLiteral("상담원"));
  layout->addWidget(pages_, 1);

  // Only sessions at kSupervisorLevel get the menu and its actions; for anyone else they are not
  // created here, and openContextMenu is never connected.
  if (s_.session->AgentLevel == kSupervisorLevel) {
    PopupMenu1_ = new QMenu(this);
    forceHangup_ = PopupMenu1_->addAction(QStringLiteral("강제 전화끊기"));
    forcePickup_ = PopupMenu1_->addAction(QStringLiteral("강제 당겨받기"));
    connect(forceHangup_, &QAction::triggered, this,
            [this] { supervisor_->forceHangup(menuName_, menuExtension_); });
    connect(forcePickup_, &QAction::triggered, this,
            [this] { supervisor_->forcePickup(menuName_, menuExtension_); });
    TreeView1_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TreeView1_, &QWidget::customContextMenuRequested, this,
            &TfrmExtension_MakeCall_PM62::openContextMenu);
  }

  connect(bMakeCall_, &QPushButton::clicked, this, [this] { callNumber(ePhoneNum_->text()); });
  ePhoneNum_->installEventFilter(this);
  // Activating an agent copies its extension into the field and calls it at once. An empty
  // extension only clears the field, so the empty-number warning never appears from the tree.
  connect(TreeView1_, &AgentTreeView::agentActivated, this, [this](const QString& extension) {
    ePhoneNum_->setText(extension);
    if (!extension.isEmpty()) callNumber(extension);
  });
  connect(bRefresh_, &QPushButton::clicked, TreeView1_, &AgentTreeView::rebuild);
  connect(supervisor_, &SupervisorActions::treeRebuildRequested, TreeView1_,
          &AgentTreeView::rebuild);
  connect(supervisor_, &SupervisorActions::closeRequested, this, &QDialog::reject);
}

void TfrmExtension_MakeCall_PM62::openContextMenu(const QPoint& position) {
  const QTreeWidgetItem* item = TreeView1_->itemAt(position);
  // Only over a colleague in a call.
  if (!AgentTreeView::isAgentNode(item) || !item->text(0).contains(QStringLiteral("상담중")))
    return;
  // The parsed name and extension are kept in members that the menu actions read when triggered.
  // If parsing fails, the menu stays hidden and the earlier values remain.
  if (!ParseAgentNodeText(item->text(0), &menuName_, &menuExtension_)) return;
  // itemAt works in viewport coordinates, so the position is mapped from the viewport, not the
  // tree, to screen coordinates.
  PopupMenu1_->popup(TreeView1_->viewport()->mapToGlobal(position));
}

void TfrmExtension_MakeCall_PM62::callNumber(const QString& number) {
  if (number.isEmpty()) {
    s_.prompts->warning(QStringLiteral("입력 오류"), QStringLiteral("전화번호를 입력해 주세요!!"));
    return;
  }
  // A longer number is dropped without a message. Typed input cannot reach this because the field
  // caps its length, but an extension from the tree is passed here unclipped.
  if (number.size() > kMaxNumberLength) return;  // no extension
  // The same text is passed as both arguments.
  s_.desk->numberChosen(number, number);
  // An extension call always shows the agent's own extension.
  s_.desk->cti().setOutboundCid(s_.session->ExtensionNo);
  accept();
}

bool TfrmExtension_MakeCall_PM62::eventFilter(QObject* watched, QEvent* event) {
  // Only key presses in the number field are handled here; everything else goes to the frame's
  // filter.
  if (watched == ePhoneNum_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      callNumber(ePhoneNum_->text());
      return true;  // Enter never reaches the dialog's default button
    }
  }
  return CallDialogFrame::eventFilter(watched, event);
}

bool TfrmExtension_MakeCall_PM62::closeQuery() {
  // A forced hang-up or pick-up finishes its steps before the dialog goes.
  if (supervisor_->busy()) return false;
  s_.desk->callDialogClosed();
  return true;
}

}  // namespace agentdesk
