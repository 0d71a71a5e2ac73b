// The agent directory as the call dialogs use it: the tree's groups and node texts, the
// busy check of a transfer target, the choice of transfer, and a node's text read back.
#include <gtest/gtest.h>

#include "agentdesk/core/agent_tree.h"

using namespace agentdesk;

namespace {

// Fills only the fields that the tree, the busy check and the id lookup read. Every other field of
// the row keeps its default.
TAgent_List2 entry(const char* id, const char* name, const char* group, const char* groupName,
                   const char* extension, int state) {
  TAgent_List2 e;
  e.AgentID = QString::fromUtf8(id);
  e.AgentName = QString::fromUtf8(name);
  e.GroupID = QString::fromUtf8(group);
  e.GroupName = QString::fromUtf8(groupName);
  e.Extension = QString::fromUtf8(extension);
  e.CurrentState = state;
  return e;
}

// Rows are appended in the order given. That order matters because group nodes and first-match
// lookups both depend on it.
AgentDirectory directoryOf(std::initializer_list<TAgent_List2> entries) {
  AgentDirectory d;
  for (const TAgent_List2& e : entries) d.append(e);
  return d;
}

}  // namespace

// BuildAgentTree walks the rows in order and opens a new group node whenever GroupID differs from
// the previous row. A group that comes back later is not merged, so G100, G200, G100 gives three
// nodes. An agent node's text is the name, the extension in parentheses, then the state label in
// brackets. State 0 marks the agent logged out; state 3 does not.
TEST(AgentTree, AGroupNodeStartsWhereverTheGroupChanges) {
  const AgentDirectory d = directoryOf({
      entry("AG01", "김민준", "G100", "상담1팀", "2001", 3),
      entry("AG02", "이서연", "G100", "상담1팀", "2002", 0),
      entry("AG03", "박지훈", "G200", "상담2팀", "2003", 4),
      entry("AG06", "한도윤", "G100", "상담1팀", "2006", 21),
  });
  const QVector<AgentTreeGroup> groups = BuildAgentTree(d);
  ASSERT_EQ(groups.size(), 3) << "G100 again after G200 is a node of its own";
  EXPECT_EQ(groups[0].name, QStringLiteral("상담1팀"));
  EXPECT_EQ(groups[1].name, QStringLiteral("상담2팀"));
  EXPECT_EQ(groups[2].name, QStringLiteral("상담1팀"));
  ASSERT_EQ(groups[0].agents.size(), 2);
  const AgentTreeAgent& first = groups[0].agents[0];
  EXPECT_EQ(first.text, QStringLiteral("김민준(2001) - [ 상담대기 ]"));
  EXPECT_EQ(first.agentId, QStringLiteral("AG01"));
  EXPECT_EQ(first.extension, QStringLiteral("2001"));
  EXPECT_FALSE(first.loggedOut);
  EXPECT_EQ(groups[0].agents[1].text, QStringLiteral("이서연(2002) - [ 로그아웃 ]"));
  EXPECT_TRUE(groups[0].agents[1].loggedOut);
  EXPECT_EQ(groups[1].agents[0].text, QStringLiteral("박지훈(2003) - [ 상담중 ]"));
  EXPECT_EQ(groups[2].agents[0].text, QStringLiteral("한도윤(2006) - [ 내선통화중 ]"));
  // An empty directory gives an empty list, not a group node with no agents.
  EXPECT_TRUE(BuildAgentTree(AgentDirectory()).isEmpty());
}

// The sweep runs from -1 to 40, so both edges of each busy range are checked. Only 4 to 8 and 21
// to 24 count as busy; 3, 9, 20 and 25 do not.
TEST(AgentTree, BusyStatesAreTheCallStates) {
  for (int s = -1; s <= 40; ++s) {
    const bool expected = (s >= 4 && s <= 8) || (s >= 21 && s <= 24);
    EXPECT_EQ(IsBusyAgentState(s), expected) << s;
  }
}

// CheckTargetBusy uses the first row whose Extension equals the target and reports that row's busy
// flag and AgentID. 2001 is therefore free through AG01, even though AG09 at 2001 is in state 4. A
// target with no row, such as an outside number or empty text, is not busy and gives an empty id.
TEST(AgentTree, TheFirstEntryWithTheTargetsExtensionDecides) {
  const AgentDirectory d = directoryOf({
      entry("AG01", "김민준", "G100", "상담1팀", "2001", 3),
      entry("AG02", "이서연", "G100", "상담1팀", "2002", 5),
      entry("AG09", "예전상담", "G100", "상담1팀", "2001", 4),  // a later entry at 2001
      entry("AG03", "박지훈", "G200", "상담2팀", "2003", 22),
  });
  struct Case {
    const char* target;
    bool busy;
    const char* agentId;
  };
  const Case cases[] = {
      {"2001", false, "AG01"},   {"2002", true, "AG02"}, {"2003", true, "AG03"},
      {"0234561111", false, ""},  // an outside number: no entry, never busy
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const BusyCheck check = CheckTargetBusy(d, QString::fromUtf8(c.target));
    EXPECT_EQ(check.busy, c.busy) << c.target;
    EXPECT_EQ(check.agentId, QString::fromUtf8(c.agentId)) << c.target;
  }
}

// In these rows, a forced transfer comes only with useVms 1 and a busy target. With useVms 3 the
// log already reports forced transfer in use, but an idle target still gets a normal transfer.
// With useVms 0 or 2, a busy target is refused whatever busyQueue says, and an idle one is
// transferred normally. The log's first half depends only on useVms here.
TEST(AgentTree, ForcedTransferNeedsTheVoiceServerTheOptionAndABusyTarget) {
  struct Case {
    int useVms;
    bool busyQueue;
    bool busy;
    TransferKind kind;
    const char* line;
  };
  const Case cases[] = {
      {1, true, true, TransferKind::Forced, "==>강제 호전환 사용 // 강제 호전환"},
      {3, true, false, TransferKind::Normal, "==>강제 호전환 사용 // 일반 호전환"},
      {0, true, true, TransferKind::RefusedBusy,
       "==>강제 호전환 미사용 // 일반 호전환 ===> 상대방 통화중. 실패 처리"},
      {2, false, true, TransferKind::RefusedBusy,
       "==>강제 호전환 미사용 // 일반 호전환 ===> 상대방 통화중. 실패 처리"},
      {0, true, false, TransferKind::Normal, "==>강제 호전환 미사용 // 일반 호전환"},
      {2, false, false, TransferKind::Normal, "==>강제 호전환 미사용 // 일반 호전환"},
  };
  for (const Case& c : cases) {
    const TransferPlan plan = PlanTransfer(c.useVms, c.busyQueue, c.busy);
    EXPECT_EQ(plan.kind, c.kind) << c.useVms << c.busyQueue << c.busy;
    EXPECT_EQ(plan.logLine, QString::fromUtf8(c.line)) << c.useVms << c.busyQueue << c.busy;
  }
}

// ParseAgentNodeText takes the text before '(' as the name and the text up to ')' as the
// extension, so an empty name or an empty extension still parses. A group node with no
// parentheses, or text with an unclosed '(', returns false. In that case the outputs are not
// checked.
TEST(AgentTree, ANodesTextGivesBackTheAgent) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"박지훈(2003) - [ 상담중 ]", true, "박지훈", "2003"}, {"(2003)", true, "", "2003"},
      {"박지훈() - [ 상담중 ]", true, "박지훈", ""},         {"상담2팀", false, "", ""},
      {"박지훈(2003 - [ 상담중 ]", false, "", ""},
  };
  for (const Case& c : cases) {
    QString name;
    QString extension;
    EXPECT_EQ(ParseAgentNodeText(QString::fromUtf8(c.text), &name, &extension), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
    EXPECT_EQ(extension, QString::fromUtf8(c.extension)) << c.text;
  }

  // AgentIdOf needs both the name and the extension to match, and returns the first matching row's
  // id: AG13 here, not AG23. A mismatch in either field gives an empty QString.
  const AgentDirectory d = directoryOf({
      entry("AG03", "박지훈", "G200", "상담2팀", "2003", 4),
      entry("AG13", "박지훈", "G200", "상담2팀", "2013", 4),
      entry("AG23", "박지훈", "G200", "상담2팀", "2013", 4),
  });
  EXPECT_EQ(AgentIdOf(d, QStringLiteral("박지훈"), QStringLiteral("2013")), QStringLiteral("AG13"));
  EXPECT_EQ(AgentIdOf(d, QStringLiteral("박지훈"), QStringLiteral("2004")), QString());
  EXPECT_EQ(AgentIdOf(d, QStringLiteral("이서연"), QStringLiteral("2003")), QString());
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
