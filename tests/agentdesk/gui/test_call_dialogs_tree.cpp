// The transfer and extension-call dialogs on the offscreen platform, over the real
// control logged in as AG01 against the simulator and the database of the pm62db
// fixture (company DEMO01): the organisation chart, the supervisor's menu, calling an
// extension, and the transfer dialog's call-routing page with its branches.
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/call_transfer.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/agent_tree_view.h"
#include "agentdesk/gui/dialogs/extension_call_dialog.h"
#include "agentdesk/gui/dialogs/transfer_dialog.h"
#include "db_test_support.h"
#include "desk_fixture.h"
#include "desk_probe.h"
#include "registry_fixture.h"

namespace {

using namespace agentdesk;
using agentdesk::testing::Desk;
using agentdesk::testing::SimDesk;

// Logs AG01 in against the simulator with the test database and company DEMO01 before each test.
// Each test then builds the dialogs it needs over that logged-in desk.
class CallDialogsTest : public RegistryFixture {
 protected:
  void SetUp() override {
    // The registry fixture's setup runs first, so its settings exist before the desk opens the
    // database and logs in.
    RegistryFixture::SetUp();
    REQUIRE_TEST_DB();
    // The roster is loaded into dbAgents, and the CTI layer is pointed at this same directory,
    // which the dialogs also receive.
    agentdesk::testing::AddRosterAgents(dbAgents);
    d.desk->cti().setDatabaseAgents(&dbAgents);
    const DbSettings db = testDbSettings();
    d.session.DBHost = db.host;
    d.session.DBPort = db.port;
    d.session.CompanyID = QStringLiteral("DEMO01");
    // The database is opened only after the session carries the test host, port and company.
    dm.DatabaseOpen(d.session);
    // An ASSERT failure in SetUp ends the test before its body runs.
    ASSERT_TRUE(d.loginAndWait());
  }

  // A colleague logged in through a session of its own, in `state`.
  void colleague(const char* id, const char* password, const char* extension, int state) {
    // Each colleague gets its own simulator desktop on the simulator's RPC port. The vector keeps
    // those logins alive until the fixture ends.
    colleagues.push_back(std::make_unique<simtest::Desktop>(t.sim.rpcPort()));
    ASSERT_EQ(colleagues.back()->Login(id, password, extension), 1);
    // rfind("ok", 0) == 0 is a starts-with check on the simulator console's answer.
    ASSERT_EQ(t.console(std::string("state ") + id + " " + std::to_string(state)).rfind("ok", 0),
              0u);
  }

  // Each dialog has timers of its own: a dialog's timers go with it.
  std::unique_ptr<TfrmExtension_MakeCall_PM62> extensionDialog(TimerFactory& timers) {
    // Every service is one of the fixture's members, passed by pointer. These live for the whole
    // test, longer than any dialog made here.
    auto dialog = std::make_unique<TfrmExtension_MakeCall_PM62>(
        TfrmExtension_MakeCall_PM62::Services{d.desk.get(), &d.session, &dm, &dbAgents, &d.prompts,
                                              &timers},
        nullptr);
    // Showing the dialog gives its tree real item geometry, which centreOf and the visibility
    // checks rely on.
    dialog->show();
    return dialog;
  }
  std::unique_ptr<TfrmCTITransfer_PM62> transferDialog(TimerFactory& timers) {
    auto dialog = std::make_unique<TfrmCTITransfer_PM62>(
        TfrmCTITransfer_PM62::Services{d.desk.get(), &d.session, &d.services, &dm, &dbAgents,
                                       &d.deskLog, &d.prompts, &timers},
        nullptr);
    dialog->show();
    return dialog;
  }

  static QPoint centreOf(const QTreeWidget* tree, const QTreeWidgetItem* item) {
    // The centre is in viewport coordinates, as the click helpers and QTest mouse calls on the
    // viewport expect.
    return tree->visualItemRect(item).center();
  }
  static void rightClick(QTreeWidget* tree, const QPoint& at) {
    // The event carries the local point and that same point mapped to global coordinates. It is
    // sent synchronously to the viewport, where a real right click arrives.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &event);
  }

  // Members initialise in declaration order, so t must come first: d refers into it, and dm is
  // built from d.prompts.
  SimDesk t;
  Desk& d = t.d;
  AgentDirectory dbAgents;
  TdmMySql_PM62 dm{d.prompts};
  // Members are destroyed in reverse order, so the colleagues' sessions end before the desk they
  // share the simulator with.
  std::vector<std::unique_ptr<simtest::Desktop>> colleagues;
};

TEST_F(CallDialogsTest, TheSupervisorsMenuOpensForLevelSixOverAnAgentInACallOnly) {
  colleague("AG02", "2222", "2002", 4);  // 상담중
  colleague("AG03", "3333", "2003", 3);  // 상담대기
  struct Case {
    int level;
    const char* node;  // an extension, or "" for the first group node
    bool opens;
  };
  // Only level 6 over an agent in state 4 (2002) opens the menu. At levels 1 and 5 no menu object
  // exists at all.
  const Case cases[] = {
      {6, "2002", true}, {6, "2003", false}, {6, "", false}, {1, "2002", false}, {5, "2002", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " node '" << c.node << "'");
    d.session.AgentLevel = c.level;
    // Each case gets a fresh timer factory and dialog, so no timer or menu carries over from the
    // case before.
    ManualTimerFactory timers;
    auto dialog = extensionDialog(timers);
    AgentTreeView* tree = dialog->tree();
    QTreeWidgetItem* node =
        *c.node != '\0' ? tree->agentNode(QString::fromUtf8(c.node)) : tree->topLevelItem(0);
    ASSERT_NE(node, nullptr);
    rightClick(tree, centreOf(tree, node));
    QMenu* menu = dialog->contextMenu();
    EXPECT_EQ(menu != nullptr && menu->isVisible(), c.opens) << node->text(0).toStdString();
    // Visibility and existence are checked apart. At level 6 the menu exists even when it stays
    // hidden over a waiting agent or a group.
    EXPECT_EQ(menu != nullptr, c.level == 6) << "the menu exists for level 6 only";
    if (menu != nullptr) menu->hide();
  }

  // The menu names the agent it was opened over.
  d.session.AgentLevel = 6;
  ManualTimerFactory timers;
  auto dialog = extensionDialog(timers);
  AgentTreeView* tree = dialog->tree();
  QTreeWidgetItem* busy = tree->agentNode(QStringLiteral("2002"));
  ASSERT_EQ(busy->text(0), QStringLiteral("이서연(2002) - [ 상담중 ]"));
  rightClick(tree, centreOf(tree, busy));
  ASSERT_TRUE(dialog->contextMenu()->isVisible());
  dialog->contextMenu()->hide();
  d.prompts.clear();
  // Answering No to the confirmation sends no hang-up, and the dialog stays open.
  d.prompts.queueAnswer(PromptAnswer::No);
  dialog->forceHangupAction()->trigger();
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  const Prompt p = d.prompts.prompts().first();
  EXPECT_EQ(p.title, QStringLiteral("강제 전화끊기"));
  // The confirmation text must end in exactly 21 spaces after the question.
  EXPECT_EQ(p.text,
            QStringLiteral("상담원이름: 이서연\r\n\r\n상담원 ID  : AG02\r\n\r\n내선번호   : "
                           "2002\r\n\r\n강제로 전화를 끊으시겠습니까?") +
                QString(21, u' '));
  EXPECT_EQ(p.icon, PromptIcon::Warning);
  EXPECT_EQ(p.buttons, PromptButtons::YesNo);
  EXPECT_TRUE(p.systemModal);
  EXPECT_TRUE(dialog->isVisible());

  // A pick-up finishes its steps before the dialog may close. AG02 shows as talking but
  // holds no call: the server refuses the take-over, and the dialog closes after it.
  rightClick(tree, centreOf(tree, tree->agentNode(QStringLiteral("2002"))));
  dialog->contextMenu()->hide();
  // Yes confirms the take-over, so the pick-up starts its wait.
  d.prompts.queueAnswer(PromptAnswer::Yes);
  dialog->forcePickupAction()->trigger();
  ASSERT_EQ(d.prompts.prompts().size(), 2);
  EXPECT_EQ(d.prompts.prompts().last().title, QStringLiteral("강제 당겨받기"));
  // reject() during the pick-up's wait does not close the dialog. Closing happens only after the
  // wait timer fires and the server answers.
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible()) << "the wait before the take-over runs";
  // The wait ends only when the test fires timerSupervisorWait by hand. The refusal is then
  // logged.
  ASSERT_TRUE(timers.fire("timerSupervisorWait"));
  EXPECT_TRUE(d.logged(QStringLiteral("CTIForceIntercept() - 호전환 작업이 실패하였습니다.")));
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(CallDialogsTest, TheExtensionDialogCallsAnExtensionOfAtMostFourCharacters) {
  for (const bool historyOpen : {false, true}) {
    SCOPED_TRACE(historyOpen ? "history panel open" : "history panel closed");
    // The desk's history-panel state decides the call kind left after the dialog dials:
    // choosing-agent when the panel is open, none when it is closed.
    d.desk->historyAreaToggled(historyOpen);
    d.desk->agentChoiceStarted();
    ManualTimerFactory timers;
    auto dialog = extensionDialog(timers);
    // Six characters are typed, and the box keeps only the first four.
    QTest::keyClicks(dialog->phoneNumber(), QStringLiteral("200219"));
    EXPECT_EQ(dialog->phoneNumber()->text(), QStringLiteral("2002")) << "four characters at most";
    QTest::keyClick(dialog->phoneNumber(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(d.desk->outgoing().DialDisplayNumber, QStringLiteral("2002"));
    EXPECT_EQ(d.desk->outgoing().DialNumber, QStringLiteral("2002"));
    // The outbound caller ID is AG01's own extension, 2001, not the number dialled.
    EXPECT_EQ(d.desk->cti().outboundCid(), QStringLiteral("2001")) << "the agent's own extension";
    EXPECT_EQ(d.desk->callKind(), historyOpen ? CallKind::ChoosingAgent : CallKind::None);
  }
  EXPECT_TRUE(d.prompts.prompts().isEmpty());

  // Nothing typed: the message, and the dialog stays.
  ManualTimerFactory timers;
  auto dialog = extensionDialog(timers);
  // Enter on an empty box shows the input-error message and does not accept the dialog.
  QTest::keyClick(dialog->phoneNumber(), Qt::Key_Enter);
  ASSERT_EQ(d.prompts.prompts().size(), 1);
  EXPECT_EQ(d.prompts.prompts().first().title, QStringLiteral("입력 오류"));
  EXPECT_EQ(d.prompts.prompts().first().text, QStringLiteral("전화번호를 입력해 주세요!!"));
  EXPECT_TRUE(dialog->isVisible());
  // Five characters (an extension longer than the box): nothing at all.
  dialog->callNumber(QStringLiteral("20021"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(d.prompts.prompts().size(), 1);
  // A double click on a colleague calls its extension.
  AgentTreeView* tree = dialog->tree();
  QTreeWidgetItem* ag03 = tree->agentNode(QStringLiteral("2003"));
  ASSERT_NE(ag03, nullptr);
  // A single click first selects the node, then the double click on it dials.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, ag03));
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centreOf(tree, ag03));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(d.desk->outgoing().DialNumber, QStringLiteral("2003"));
}

TEST_F(CallDialogsTest, TheChartShowsGroupsAndStatesAndKeepsThemWhenTheServerFails) {
  colleague("AG02", "2222", "2002", 4);
  ManualTimerFactory timers;
  auto dialog = extensionDialog(timers);
  AgentTreeView* tree = dialog->tree();
  // The chart has two groups. The first is bold and expanded and holds two agents. Agent nodes
  // read "name(extension) - [ state ]" and carry the agent ID in kAgentIdRole.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* team1 = tree->topLevelItem(0);
  EXPECT_EQ(team1->text(0), QStringLiteral("상담1팀"));
  EXPECT_TRUE(team1->font(0).bold());
  EXPECT_TRUE(team1->isExpanded());
  ASSERT_EQ(team1->childCount(), 2);
  QTreeWidgetItem* ag01 = team1->child(0);
  EXPECT_EQ(ag01->text(0), QStringLiteral("김민준(2001) - [ 상담대기 ]"));
  EXPECT_EQ(ag01->data(0, AgentTreeView::kAgentIdRole).toString(), QStringLiteral("AG01"));
  EXPECT_TRUE(ag01->font(0).bold());
  QTreeWidgetItem* ag03 = tree->topLevelItem(1)->child(0);
  EXPECT_EQ(ag03->text(0), QStringLiteral("박지훈(2003) - [ 로그아웃 ]"));
  EXPECT_FALSE(ag03->font(0).bold());
  // A logged-out agent is not bold and is drawn in a colour different from an active one.
  EXPECT_NE(ag03->foreground(0).color(), ag01->foreground(0).color()) << "logged out: grey";

  // The state changes only in the simulator, and the refresh button's rebuild is what shows it in
  // the tree.
  EXPECT_EQ(t.console("state AG02 3").rfind("ok", 0), 0u);
  QTest::mouseClick(dialog->refreshButton(), Qt::LeftButton);
  EXPECT_EQ(tree->agentNode(QStringLiteral("2002"))->text(0),
            QStringLiteral("이서연(2002) - [ 상담대기 ]"));

  // After the simulator drops the connection, rebuild reports failure but keeps the old nodes and
  // their last texts.
  t.console("drop");
  EXPECT_FALSE(tree->rebuild());
  EXPECT_EQ(tree->topLevelItemCount(), 2) << "the nodes stay";
  EXPECT_EQ(tree->agentNode(QStringLiteral("2002"))->text(0),
            QStringLiteral("이서연(2002) - [ 상담대기 ]"));
}

TEST_F(CallDialogsTest, TheRoutingPageNeedsTheVoiceServerAndRoutingOnTheService) {
  struct Case {
    int useVms;
    const char* routingYN;
    bool shown;
  };
  // Among these cases the page shows only for UseVMS 3 or 4 with routing "Y", in either letter
  // case.
  const Case cases[] = {{1, "Y", false}, {2, "Y", false}, {0, "Y", false},
                        {3, "N", false}, {3, "Y", true},  {4, "y", true}};
  // DeskProbe writes the current call's fields directly, giving the dialog a called number, a
  // service and queue 5001 without a real call.
  DeskProbe::call(*d.desk).ANI = QStringLiteral("01012345678");
  DeskProbe::call(*d.desk).DNIS = QStringLiteral("0270001000");
  DeskProbe::call(*d.desk).ServiceNo = QStringLiteral("15881000");
  DeskProbe::call(*d.desk).Dns = QStringLiteral("5001");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "UseVMS " << c.useVms << " db_routing_yn " << c.routingYN);
    d.session.UseVMS = c.useVms;
    DeskProbe::call(*d.desk).DBRoutingYN = QString::fromUtf8(c.routingYN);
    // An empty branch with code 0 is chosen before each dialog. Each dialog must then open with
    // RoutingChosen false.
    d.desk->routingBranchChosen(QString(), 0);
    ManualTimerFactory timers;
    auto dialog = transferDialog(timers);
    EXPECT_EQ(dialog->routingPageVisible(), c.shown);
    EXPECT_FALSE(d.desk->outgoing().RoutingChosen);
    // Whether or not the routing page is shown, the dialog opens on the agents page.
    EXPECT_EQ(dialog->pages()->currentIndex(), int{TfrmCTITransfer_PM62::kAgentsPage});
    QTableWidget* branches = dialog->branchGrid();
    if (!c.shown) {
      // When the page is hidden, its branch grid stays empty.
      EXPECT_EQ(branches->rowCount(), 0);
      continue;
    }
    EXPECT_EQ(dialog->branchLabel()->text(), QStringLiteral("서비스 번호 : 15881000"));
    ASSERT_EQ(branches->rowCount(), 3) << "the valid branches of queue 5001";
    EXPECT_EQ(branches->item(0, 0)->text(), QStringLiteral("강남지점"));
    EXPECT_EQ(branches->item(1, 1)->text(), QStringLiteral("0325554444"));
    EXPECT_EQ(branches->item(2, 2)->text(), QStringLiteral("12"));
    // The third column, holding a code such as 12 in the last row, stays hidden.
    EXPECT_TRUE(branches->isColumnHidden(2));
  }
  EXPECT_TRUE(d.prompts.prompts().isEmpty());
}

TEST_F(CallDialogsTest, ABranchClickChoosesRoutingAndTypingANumberUndoesIt) {
  d.session.UseVMS = 3;
  DeskProbe::call(*d.desk).ANI = QStringLiteral("01012345678");
  DeskProbe::call(*d.desk).DNIS = QStringLiteral("0270001000");
  DeskProbe::call(*d.desk).ServiceNo = QStringLiteral("15881000");
  DeskProbe::call(*d.desk).Dns = QStringLiteral("5001");
  DeskProbe::call(*d.desk).DBRoutingYN = QStringLiteral("Y");
  ManualTimerFactory timers;
  auto dialog = transferDialog(timers);
  // Before routing is chosen, the caller ID shows the called number and cannot be edited.
  EXPECT_EQ(dialog->callerId()->text(), QStringLiteral("0270001000")) << "the called number";
  EXPECT_FALSE(dialog->callerId()->isEnabled());
  EXPECT_TRUE(dialog->transferButton()->isEnabled());
  EXPECT_FALSE(dialog->completeButton()->isEnabled());
  EXPECT_FALSE(dialog->takeBackButton()->isEnabled());
  EXPECT_EQ(dialog->transferButton()->text(), QStringLiteral("전화\n걸기"));

  dialog->pages()->setCurrentIndex(TfrmCTITransfer_PM62::kRoutingPage);
  QTableWidget* branches = dialog->branchGrid();
  // Row 1 of the grid is the second valid branch. Its name is in column 0.
  const QRect incheon = branches->visualItemRect(branches->item(1, 0));
  QTest::mouseClick(branches->viewport(), Qt::LeftButton, {}, incheon.center());
  const OutgoingCall& o = d.desk->outgoing();
  EXPECT_TRUE(o.RoutingChosen);
  EXPECT_EQ(o.RoutingBranchName, QStringLiteral("인천지점"));
  EXPECT_EQ(o.RoutingBranchCode, 14);
  EXPECT_EQ(dialog->phoneNumber()->text(), QStringLiteral("0325554444"));
  // Choosing a branch fills in its phone number and switches the caller ID to the customer's
  // number.
  EXPECT_EQ(dialog->callerId()->text(), QStringLiteral("01012345678")) << "the customer's number";

  // Any key typed by hand cancels the branch choice; the digit is appended to the branch's number.
  QTest::keyClick(dialog->phoneNumber(), Qt::Key_5);
  EXPECT_FALSE(o.RoutingChosen) << "a number typed by hand";
  EXPECT_EQ(dialog->phoneNumber()->text(), QStringLiteral("03255544445"));

  // Enter starts the transfer (the agent has no call: the server refuses it).
  QTest::keyClick(dialog->phoneNumber(), Qt::Key_Return);
  // The log line shows the dialled number and the caller ID used.
  EXPECT_TRUE(d.logged(QStringLiteral("[IN] 호전환 >> 수신: 03255544445, 발신: 01012345678")));
  EXPECT_TRUE(dialog->transferButton()->isEnabled());
  // After the server refuses, the transfer button is enabled again and Timer_wait is not running.
  EXPECT_FALSE(timers.find("Timer_wait")->isActive());

  // A service row gives the caller ID.
  dialog->pages()->setCurrentIndex(TfrmCTITransfer_PM62::kServicesPage);
  QTableWidget* services = dialog->serviceGrid();
  ASSERT_EQ(services->rowCount(), 1);
  QTest::mouseClick(services->viewport(), Qt::LeftButton, {},
                    services->visualItemRect(services->item(0, 0)).center());
  // Clicking a service row puts its service number into the caller ID.
  EXPECT_EQ(dialog->callerId()->text(), QStringLiteral("15881000"));

  QTest::mouseClick(dialog->refreshButton(), Qt::LeftButton);
  const QStringList lines = d.deskLog.screenLines();
  ASSERT_GE(lines.size(), 2);
  // Refreshing logs the end of the agent-state display and then its start, as the first two screen
  // lines.
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("==>상담원 상태 종료")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("==>상담원 상태 시작")));
}

}  // namespace
