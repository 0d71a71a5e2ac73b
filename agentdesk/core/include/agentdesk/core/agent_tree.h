// The agent directory as the call dialogs show and use it: the tree of groups and agents
// with their live states (transfer and extension-call dialogs), the busy check before a
// transfer, the choice between forced and normal transfer, and reading an agent back
// from a node's text (the supervisor's context menu).
#pragma once

#include <QString>
#include <QVector>

#include "agentdesk/data/agent_session.h"

namespace agentdesk {

struct AgentTreeAgent {
  QString text;  // name + "(" + extension + ") - [ " + state label + " ]"
  QString agentId;
  QString extension;
  bool loggedOut = false;  // drawn grey; the others bold blue
};

struct AgentTreeGroup {
  QString name;
  QVector<AgentTreeAgent> agents;
};

// Slots 1 to count: a new group node wherever the group ID changes from the previous entry.
QVector<AgentTreeGroup> BuildAgentTree(const AgentDirectory& directory);

// 4 to 8 and 21 to 24: the agent is in a call.
bool IsBusyAgentState(int state);

// The first directory entry whose extension is the target decides: busy when its state
// is a busy one. No entry: not busy.
struct BusyCheck {
  bool busy = false;
  QString agentId;  // the entry's agent (when found)
};
BusyCheck CheckTargetBusy(const AgentDirectory& directory, const QString& target);

enum class TransferKind {
  Forced,       // TransferQx: the call queues at the busy agent
  Normal,       // TransferEx
  RefusedBusy,  // the target talks and forced transfer is off: nothing is sent
};
struct TransferPlan {
  TransferKind kind = TransferKind::Normal;
  QString logLine;
};
// Forced transfer is available when the installation has the voice server (UseVMS > 0)
// and the agent turned BUSY_QUEUE_YN on.
TransferPlan PlanTransfer(int useVms, bool busyQueue, bool targetBusy);

// A node's text split back: the name before "(", the extension between "(" and ")".
// False when the text has no such parentheses.
bool ParseAgentNodeText(const QString& text, QString* name, QString* extension);
// The agent ID of the first entry with that name and extension (empty when none).
QString AgentIdOf(const AgentDirectory& directory, const QString& name, const QString& extension);

}  // namespace agentdesk
