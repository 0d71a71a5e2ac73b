// The organisation chart of the transfer and extension-call dialogs: the agent groups as
// bold top-level nodes and under each its agents as "name(extension) - [ state ]", bold
// blue, or grey while logged out; everything expanded. Each rebuild asks the CTI server
// for the agents and their live states; when the server does not answer with a list the
// chart keeps what it showed.
#pragma once

#include <QTreeWidget>

#include "agentdesk/core/agent_tree.h"

namespace agentdesk {

class CtiClient;

class AgentTreeView final : public QTreeWidget {
  Q_OBJECT

 public:
  // Data of an agent node (column 0).
  static constexpr int kAgentIdRole = Qt::UserRole;
  static constexpr int kExtensionRole = Qt::UserRole + 1;

  explicit AgentTreeView(CtiClient& cti, QWidget* parent = nullptr);

  // Reads the agent directory again (GetAgentListV2) and shows it. False when the server
  // failed; the nodes then stay as they were.
  bool rebuild();
  // Shows these groups in place of the current nodes.
  void fill(const QVector<AgentTreeGroup>& groups);

  static bool isAgentNode(const QTreeWidgetItem* item);
  // The first agent node whose extension is `extension` (nullptr when none).
  QTreeWidgetItem* agentNode(const QString& extension) const;

 signals:
  // A double click on an agent node.
  void agentActivated(const QString& extension);

 private:
  void markGroup(QTreeWidgetItem* current, QTreeWidgetItem* previous);

  CtiClient& cti_;
};

}  // namespace agentdesk
