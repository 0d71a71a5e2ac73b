/*
 * Reads the 1-based agent directory for four jobs: grouping agents into tree nodes, checking
 * whether an extension is busy, choosing how a transfer is made, and finding an agent again from a
 * node's text. Node text is built as "name(extension) - [ label ]", and ParseAgentNodeText and
 * AgentIdOf depend on that format to recover the ID.
 */
#include "agentdesk/core/agent_tree.h"

#include "agentdesk/core/agent_states.h"

namespace agentdesk {

QVector<AgentTreeGroup> BuildAgentTree(const AgentDirectory& directory) {
  QVector<AgentTreeGroup> groups;
  QString previousGroup;
  for (int slot = 1; slot <= directory.count(); ++slot) {
    const TAgent_List2& entry = directory[slot];
    // A new group starts whenever GroupID differs from the entry before it. Agents of one group
    // merge only when they are adjacent: a group split by another gives two nodes with the same
    // name.
    if (groups.isEmpty() || entry.GroupID != previousGroup) {
      groups.push_back({entry.GroupName, {}});
      previousGroup = entry.GroupID;
    }
    AgentTreeAgent agent;
    agent.text =
        QStringLiteral("%1(%2) - [ %3 ]")
            .arg(entry.AgentName, entry.Extension, CTIStateCodeToString(entry.CurrentState));
    agent.agentId = entry.AgentID;
    agent.extension = entry.Extension;
    // This is derived from the text, so a name or extension that contains the logout label also
    // marks the agent as logged out.
    agent.loggedOut = agent.text.contains(QStringLiteral("로그아웃"));
    groups.back().agents.push_back(agent);
  }
  return groups;
}

bool IsBusyAgentState(int s) { return (s >= 4 && s <= 8) || (s >= 21 && s <= 24); }

BusyCheck CheckTargetBusy(const AgentDirectory& directory, const QString& target) {
  for (int slot = 1; slot <= directory.count(); ++slot) {
    const TAgent_List2& entry = directory[slot];
    // The first entry with this extension decides the result. When nothing matches, such as an
    // outside number, a value-initialised BusyCheck is returned.
    if (entry.Extension == target) return {IsBusyAgentState(entry.CurrentState), entry.AgentID};
  }
  return {};
}

// Examples: useVms 1, busyQueue true, targetBusy true gives Forced. useVms 0 with targetBusy true
// gives RefusedBusy. useVms 0 with targetBusy false gives Normal.
TransferPlan PlanTransfer(int useVms, bool busyQueue, bool targetBusy) {
  if (useVms > 0 && busyQueue) {
    if (targetBusy)
      return {TransferKind::Forced, QStringLiteral("==>강제 호전환 사용 // 강제 호전환")};
    return {TransferKind::Normal, QStringLiteral("==>강제 호전환 사용 // 일반 호전환")};
  }
  if (targetBusy) {
    return {TransferKind::RefusedBusy,
            QStringLiteral("==>강제 호전환 미사용 // 일반 호전환 ===> 상대방 통화중. 실패 처리")};
  }
  return {TransferKind::Normal, QStringLiteral("==>강제 호전환 미사용 // 일반 호전환")};
}

bool ParseAgentNodeText(const QString& text, QString* name, QString* extension) {
  const qsizetype open = text.indexOf(QLatin1Char('('));
  const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(')'), open + 1);
  // The name is everything before the first "(" and the extension lies between it and the next
  // ")". "Kim(1234) - [ x ]" gives Kim and 1234.
  if (open < 0 || close < 0) return false;
  *name = text.left(open);
  *extension = text.mid(open + 1, close - open - 1);
  return true;
}

QString AgentIdOf(const AgentDirectory& directory, const QString& name, const QString& extension) {
  for (int slot = 1; slot <= directory.count(); ++slot) {
    const TAgent_List2& entry = directory[slot];
    if (entry.AgentName == name && entry.Extension == extension) return entry.AgentID;
  }
  return {};
}

}  // namespace agentdesk
