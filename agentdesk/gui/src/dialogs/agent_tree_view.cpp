/*
 * Shows the agent directory as a two-level tree: one bold folder node per group, with a headset
 * node for each of its agents beneath. rebuild asks the CTI client for the agent list and, only if
 * that succeeds, refills the tree from the client's directory through BuildAgentTree. Agent nodes
 * carry their agent id and extension in item data roles. A double click on an agent emits
 * agentActivated with its extension, and changing the current item underlines the chosen group.
 */
#include "agentdesk/gui/dialogs/agent_tree_view.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "agentdesk/core/cti_client.h"
#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr QColor kLoggedOut{0x9a, 0xa3, 0xad};
constexpr QColor kAgent{0x1f, 0x4e, 0xb4};

}  // namespace

AgentTreeView::AgentTreeView(CtiClient& cti, QWidget* parent) : QTreeWidget(parent), cti_(cti) {
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(true);
  setIndentation(16);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    // Group nodes emit nothing here; only agent nodes report their extension.
    if (isAgentNode(item)) emit agentActivated(item->data(0, kExtensionRole).toString());
  });
  connect(this, &QTreeWidget::currentItemChanged, this, &AgentTreeView::markGroup);
}

bool AgentTreeView::rebuild() {
  // A result below 1 reports failure and leaves the current tree as it was.
  if (cti_.GetAgentListV2() < 1) return false;
  fill(BuildAgentTree(cti_.directory()));
  return true;
}

void AgentTreeView::fill(const QVector<AgentTreeGroup>& groups) {
  {
    const QSignalBlocker quiet(this);  // the old current node goes with the others
    // With signals blocked, markGroup is not called for items that clear() is deleting.
    clear();
  }
  const QIcon groupIcon = MakeDrawnIcon(DrawnIcon::Folder, look::kMuted, 16);
  const QIcon agentIcon = MakeDrawnIcon(DrawnIcon::Headset, kAgent, 16);
  QFont bold = font();
  bold.setBold(true);
  for (const AgentTreeGroup& group : groups) {
    auto* groupNode = new QTreeWidgetItem(this, {group.name});
    groupNode->setIcon(0, groupIcon);
    groupNode->setFont(0, bold);
    for (const AgentTreeAgent& agent : group.agents) {
      auto* node = new QTreeWidgetItem(groupNode, {agent.text});
      node->setIcon(0, agentIcon);
      node->setData(0, kAgentIdRole, agent.agentId);
      node->setData(0, kExtensionRole, agent.extension);
      // Logged-out agents are grey and plain; logged-in agents are blue and bold.
      if (agent.loggedOut) {
        node->setForeground(0, kLoggedOut);
      } else {
        node->setForeground(0, kAgent);
        node->setFont(0, bold);
      }
    }
  }
  expandAll();
}

bool AgentTreeView::isAgentNode(const QTreeWidgetItem* item) {
  // Groups are top-level items, so any item that has a parent is an agent.
  return item != nullptr && item->parent() != nullptr;
}

QTreeWidgetItem* AgentTreeView::agentNode(const QString& extension) const {
  for (int g = 0; g < topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = topLevelItem(g);
    for (int a = 0; a < group->childCount(); ++a) {
      // Returns the first agent whose extension matches, or nullptr after every group has been
      // searched.
      if (group->child(a)->data(0, kExtensionRole).toString() == extension) return group->child(a);
    }
  }
  return nullptr;
}

void AgentTreeView::markGroup(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // The chosen group node is underlined as well as bold.
  for (QTreeWidgetItem* item : {previous, current}) {
    // Agent nodes keep their own font. Only group nodes change: the underline is removed from the
    // previous one and set on the current one.
    if (item == nullptr || isAgentNode(item)) continue;
    QFont f = item->font(0);
    f.setUnderline(item == current);
    item->setFont(0, f);
  }
}

}  // namespace agentdesk
