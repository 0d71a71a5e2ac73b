// The make-call dialog and the dial information windows on the offscreen platform: what
// Enter does by option, the speed dials (Ctrl+digit, saving and loading through the
// database), the masked number, the caller-ID refusals, the service search, the saved
// place; the strip's re-dial and which dial information window a call uses.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/data/dm_mysql.h"
#include "agentdesk/gui/dialogs/call_dialogs.h"
#include "common/clock.h"
#include "common/config_keys.h"
#include "db_test_support.h"
#include "desk_probe.h"

using namespace agentdesk;

namespace {

// A speed-dial owner of this test alone: the shared database's seeded agents stay as
// the other tests expect them.
const QString kAgent = QStringLiteral("AG77");

class MakeCallDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("AGENTDESK_REGISTRY",
             (registry.path() + QStringLiteral("/registry")).toUtf8().constData(), 1);
    session.AgentID = kAgent;
    session.CompanyID = QStringLiteral("DEMO01");
    // Without a configured test database only the port is set, from closedPort(); tests that need
    // rows start with REQUIRE_TEST_DB instead.
    if (testDbConfigured()) {
      const DbSettings db = testDbSettings();
      session.DBHost = db.host;
      session.DBPort = db.port;
    } else {
      session.DBPort = closedPort();
    }
    // One item is filled and added twice. The name-sorted grid therefore shows the second one
    // added ("15881000") in row 0 and the first ("15882000") in row 1.
    TMyCollectionItem item;
    item.ServiceName = QStringLiteral("주문접수");
    item.ServiceNo = QStringLiteral("15882000");
    services.add(item);
    item.ServiceName = QStringLiteral("대표상담");
    item.ServiceNo = QStringLiteral("15881000");
    services.add(item);
    deskLog.setScreenLogOn(true);
    // The order of these steps matters: makeCall takes *desk, and both dialog builders take
    // makeCall and dataModule, so each must exist before the next is made.
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    dataModule.DatabaseOpen(session);
    makeCall = std::make_unique<MakeCallSequence>(*desk, session, deskLog, prompts);
    dialogs = std::make_unique<CallDialogs>(
        CallDialogs::Services{desk.get(), &session, &services, makeCall.get(), &dataModule,
                              &deskLog, &prompts, &timers, &agents, &SystemClock()},
        &bar);
    // A frameless bar at a fixed geometry makes the positions below it exact. The strip lands at
    // (300, 156): bar top 100 plus height 56, at the bar's left edge. The make-call dialog lands
    // two pixels lower, at (300, 158).
    bar.setWindowFlags(Qt::FramelessWindowHint);
    bar.setGeometry(300, 100, 704, 56);
  }

  // Every call builds a new dialog over the same session, desk and database. Earlier speed dials
  // or a saved place are therefore seen only through those shared objects, not through the dialog
  // itself.
  std::unique_ptr<TfrmMakeCall_PM62> open() {
    auto dialog = std::make_unique<TfrmMakeCall_PM62>(
        TfrmMakeCall_PM62::Services{desk.get(), &session, &services, makeCall.get(), &dataModule,
                                    &deskLog, &prompts},
        &bar);
    dialog->show();
    dialog->activateWindow();
    // EXPECT, not ASSERT, because gtest's ASSERT macros can only be used in functions returning
    // void. Without an active window, the key clicks sent by the tests would not reach the dialog.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    return dialog;
  }
  static void enter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }

  QTemporaryDir registry;
  QWidget bar;
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  // Members are built in declaration order, so prompts is constructed before dataModule receives
  // it. The three unique_ptrs are declared last, so they are destroyed first, before the objects
  // they point to.
  TdmMySql_PM62 dataModule{prompts};
  AgentDirectory agents;
  std::unique_ptr<AgentDesk> desk;
  std::unique_ptr<MakeCallSequence> makeCall;
  std::unique_ptr<CallDialogs> dialogs;
};

TEST_F(MakeCallDialogTest, EnterDoesWhatTheOptionSays) {
  // For each option the same steps run: set the option, choose a number, open a fresh dialog, give
  // a caller ID, switch to page 1 and press Enter in the number box.
  for (int option : {1, 2, 3}) {
    session.MakeCallOption = option;
    desk->numberChosen(QStringLiteral("0212345678"), QStringLiteral("0212345678"));
    auto dialog = open();
    dialog->callerId()->setText(QStringLiteral("15881000"));
    dialog->pages()->setCurrentIndex(1);
    enter(dialog->dialNumber());
    // Whatever the option, Enter brings the tab widget back to page 0.
    EXPECT_EQ(dialog->pages()->currentIndex(), 0) << option;
    switch (option) {
      case 1:
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(desk->cti().outboundCid(), QStringLiteral("15881000"));
        break;
      case 2:
        // result() stays 0 because the dialog was neither accepted nor closed.
        EXPECT_EQ(dialog->result(), 0) << "still open";
        EXPECT_TRUE(dialog->serviceNameSearch()->hasFocus());
        break;
      case 3:
        EXPECT_TRUE(dialog->serviceNoSearch()->hasFocus());
        break;
    }
    // The radio button for the option in use is checked when the dialog opens.
    EXPECT_TRUE(dialog->optionButton(option)->isChecked());
  }
}

TEST_F(MakeCallDialogTest, AMaskedNumberIsDialledUnmaskedUntilTheAgentEditsIt) {
  // The first argument is what is shown, the second is what is dialled. Here the shown number
  // hides its last two digits.
  desk->numberChosen(QStringLiteral("010123456**"), QStringLiteral("01012345678"));
  auto dialog = open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("전화걸기 >> 010123456**"));
  dialog->callerId()->setText(QStringLiteral("15881000"));
  dialog->bMakeCallClick();
  // Without an edit, the real number is dialled and the masked one is kept for display.
  EXPECT_EQ(desk->outgoing().DialNumber, QStringLiteral("01012345678"));
  EXPECT_EQ(desk->outgoing().DialDisplayNumber, QStringLiteral("010123456**"));

  // A second dialog over the same desk: typing a new number replaces both the title and the number
  // dialled.
  auto edited = open();
  edited->dialNumber()->setText(QStringLiteral("0311112222"));
  EXPECT_EQ(edited->windowTitle(), QStringLiteral("전화걸기 >> 0311112222"));
  edited->callerId()->setText(QStringLiteral("15881000"));
  edited->bMakeCallClick();
  EXPECT_EQ(desk->outgoing().DialNumber, QStringLiteral("0311112222"));
}

TEST_F(MakeCallDialogTest, ARefusedCallerIdEmptiesTheBoxAndKeepsTheDialogOpen) {
  desk->numberChosen(QStringLiteral("0212345678"), QStringLiteral("0212345678"));
  auto dialog = open();
  // A caller ID this check refuses. Exactly one prompt appears, carrying the text
  // CallerIdRuleMessage gives for 44.
  dialog->callerId()->setText(QStringLiteral("0505-123-4567"));
  dialog->bMakeCallClick();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].title, QStringLiteral("발신번호 변경 오류"));
  EXPECT_EQ(prompts.prompts()[0].text, CallerIdRuleMessage(44));
  // The refused caller ID is cleared, and the dialog neither accepts nor closes.
  EXPECT_TRUE(dialog->callerId()->text().isEmpty());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), 0);
}

TEST_F(MakeCallDialogTest, TheServiceGridIsSortedAndAClickPicksTheCallerId) {
  auto dialog = open();
  QTableWidget* grid = dialog->serviceGrid();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("대표상담")) << "sorted by name";
  // Clicking row 1 (the first service added) copies its service number into the caller-ID box.
  emit grid->cellClicked(1, 0);
  EXPECT_EQ(dialog->callerId()->text(), QStringLiteral("15882000"));
  // Speed-dial rows are zero-based and labelled one-based: row 4 is Ctrl + 5, and row 2 is Ctrl +
  // 3.
  EXPECT_EQ(dialog->speedDialGrid()->item(4, 0)->text(), QStringLiteral("Ctrl + 5"));
}

TEST_F(MakeCallDialogTest, SpeedDialsAreSavedAndLoadedAndCtrlDigitDialsThem) {
  REQUIRE_TEST_DB();
  // Starts from no rows for AG77, so speed dials left by an earlier run cannot show up.
  testQuery("DELETE FROM ag_agent_hotnumber WHERE agent_id = 'AG77'", "");
  auto dialog = open();
  // The callback list opens with the default caller-ID entry and is followed by the company's
  // services; findData below picks an entry by its service number.
  ASSERT_GE(dialog->callbackList()->count(), 2) << "the services of the company";
  EXPECT_EQ(dialog->callbackList()->itemText(0), QStringLiteral("기본 발신번호"));
  dialog->saveSpeedDialButton()->click();  // no hot key chosen: nothing is stored
  EXPECT_TRUE(testQuery("SELECT phoneno FROM ag_agent_hotnumber WHERE agent_id = 'AG77'", "phoneno")
                  .isEmpty());

  // Index 2 is stored as hotkey "3". The surrounding spaces of the phone number are trimmed before
  // storing, as the row checked below shows.
  dialog->hotKeyBox()->setCurrentIndex(2);
  dialog->personPhone()->setText(QStringLiteral(" 0319990000 "));
  dialog->personName()->setText(QStringLiteral("홍길동"));
  dialog->callbackList()->setCurrentIndex(
      dialog->callbackList()->findData(QStringLiteral("15882000")));
  dialog->saveSpeedDialButton()->click();
  // On failure, the texts of any prompts shown are printed.
  EXPECT_TRUE(prompts.prompts().isEmpty()) << prompts.texts().join('|').toStdString();
  EXPECT_EQ(testQuery("SELECT hotkey, phoneno, name, callback FROM ag_agent_hotnumber "
                      "WHERE agent_id = 'AG77'",
                      "hotkey, phoneno, name, callback"),
            (QVector<QStringList>{{"3", "0319990000", QStringLiteral("홍길동"), "15882000"}}));
  // Saving also fills the grid row at once: row 2, name column 2.
  EXPECT_EQ(dialog->speedDialGrid()->item(2, 2)->text(), QStringLiteral("홍길동"));

  // A new dialog loads it; Ctrl+3 picks the row and accepts at once.
  dialog.reset();
  auto next = open();
  EXPECT_EQ(next->speedDialGrid()->item(2, 1)->text(), QStringLiteral("0319990000"));
  // Ctrl+3 takes row 2: it dials the stored number, uses the stored callback as caller ID, accepts
  // the dialog, and selects the matching hot key.
  QTest::keyClick(next->dialNumber(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(next->result(), QDialog::Accepted);
  EXPECT_EQ(desk->outgoing().DialNumber, QStringLiteral("0319990000"));
  EXPECT_EQ(desk->cti().outboundCid(), QStringLiteral("15882000"));
  EXPECT_EQ(next->hotKeyBox()->currentIndex(), 2);

  // An empty row: the number is missing.
  auto empty = open();
  // The keypad modifier does not stop Ctrl+5 from being taken as a speed dial. Row 4 has no
  // number, so a prompt appears and the dialog stays open.
  QTest::keyClick(empty->dialNumber(), Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_FALSE(prompts.prompts().isEmpty());
  EXPECT_EQ(prompts.prompts().last().text, QStringLiteral("수신 전화번호를 입력해 주세요!!"));
  EXPECT_EQ(empty->result(), 0);
  // Removes the test's rows so the shared database is left as it was found.
  testQuery("DELETE FROM ag_agent_hotnumber WHERE agent_id = 'AG77'", "");
}

// Needs the database: none of the fixture's services contains the search text, so every row shown
// comes from the query.
TEST_F(MakeCallDialogTest, TheServiceSearchRefillsTheGrid) {
  REQUIRE_TEST_DB();
  auto dialog = open();
  dialog->serviceNameSearch()->setText(QStringLiteral("배송"));
  enter(dialog->serviceNameSearch());
  QTableWidget* grid = dialog->serviceGrid();
  ASSERT_GE(grid->rowCount(), 1);
  for (int r = 0; r < grid->rowCount(); ++r)
    EXPECT_TRUE(grid->item(r, 0)->text().contains(QStringLiteral("배송")));
  EXPECT_EQ(dialog->result(), 0) << "Enter in a search box does not accept";
}

TEST_F(MakeCallDialogTest, ClosingKeepsThePlaceAndTheMarkerOnlyWithTheHistoryOpen) {
  // Starts a dial so closing the dialog can be seen to reset the call kind, or not.
  desk->dialStarted();
  auto dialog = open();
  EXPECT_EQ(dialog->pos(), QPoint(300, 158)) << "below the bar";
  dialog->move(50, 60);
  // With the history area closed, rejecting clears the call kind. It also writes the option and
  // the dialog's place to the registry.
  dialog->reject();
  EXPECT_EQ(desk->callKind(), CallKind::None);
  EXPECT_EQ(ReadText(reg::MakeCallOption), QStringLiteral("2"));
  EXPECT_EQ(ReadInt(reg::MakeCallX), dialog->y());
  EXPECT_EQ(ReadInt(reg::MakeCallY), dialog->x());

  // With the history area open, rejecting leaves the call kind at Dialling. The new dialog opens
  // where the last one was, not below the bar.
  desk->historyAreaToggled(true);
  desk->dialStarted();
  auto again = open();
  EXPECT_EQ(again->pos(), dialog->pos()) << "where the last one was";
  again->reject();
  EXPECT_EQ(desk->callKind(), CallKind::Dialling);
}

TEST_F(MakeCallDialogTest, EachCallUsesTheDialInformationWindowOfTheHistoryState) {
  // false selects the strip, which sits right below the bar. The box is not created on this path.
  dialogs->showDialInfo(false, QStringLiteral("c1"), QStringLiteral("0212345678"),
                        QStringLiteral("15881000"));
  ASSERT_NE(dialogs->dialInfoStrip(), nullptr);
  EXPECT_TRUE(dialogs->dialInfoStrip()->isVisible());
  EXPECT_EQ(dialogs->dialInfoStrip()->pos(), QPoint(300, 156));
  EXPECT_EQ(dialogs->dialInfoBox(), nullptr);
  dialogs->dialInfoStrip()->hide();
  // true selects the box, titled with the call ID it was given. The strip, already created, stays
  // hidden.
  dialogs->showDialInfo(true, QStringLiteral("c2"), QStringLiteral("0311112222"),
                        QStringLiteral("15881000"));
  ASSERT_NE(dialogs->dialInfoBox(), nullptr);
  EXPECT_TRUE(dialogs->dialInfoBox()->isVisible());
  EXPECT_FALSE(dialogs->dialInfoStrip()->isVisible()) << "made before, shown only when chosen";
  EXPECT_EQ(dialogs->dialInfoBox()->windowTitle(), QStringLiteral("c2"));
  // closeDialInfoWindows reports true here and hides the box.
  EXPECT_TRUE(dialogs->closeDialInfoWindows());
  EXPECT_FALSE(dialogs->dialInfoBox()->isVisible());
}

TEST_F(MakeCallDialogTest, TheStripRedialsOnlyWhenTheAgentIsFree) {
  // The strip starts with a caller ID the check refuses, so the first Enter only shows the rule
  // message and clears the box.
  dialogs->showDialInfo(false, QStringLiteral("c"), QStringLiteral("0212345678"),
                        QStringLiteral("060-1234"));
  TfrmDialInfo_PM62* strip = dialogs->dialInfoStrip();
  // With agent state 4, the second Enter, now with an accepted caller ID, shows no prompt and
  // dials nothing.
  DeskProbe::setAgentState(*desk, 4);
  enter(strip->dialNumber());
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].text, CallerIdRuleMessage(44));
  EXPECT_TRUE(strip->callerId()->text().isEmpty());

  strip->callerId()->setText(QStringLiteral("15881000"));
  enter(strip->dialNumber());
  EXPECT_EQ(prompts.prompts().size(), 1) << "talking: nothing is shown";
  EXPECT_TRUE(desk->outgoing().LastDialledNumber.isEmpty()) << "and nothing dialled";

  // With state 3 the same Enter dials the strip's number and stores the caller ID as the last one
  // tried.
  DeskProbe::setAgentState(*desk, 3);
  enter(strip->dialNumber());
  EXPECT_EQ(desk->outgoing().LastDialledNumber, QStringLiteral("0212345678"));
  EXPECT_EQ(ReadText(reg::LAST_TRY_CID), QStringLiteral("15881000"));
  // Escape hides the strip.
  QTest::keyClick(strip->dialNumber(), Qt::Key_Escape);
  EXPECT_FALSE(strip->isVisible());
}

}  // namespace

namespace {

// The call's end closes the newest ring popup, but never one with a memo not yet saved.
TEST_F(MakeCallDialogTest, TheCallsEndClosesTheNewestPopupUnlessItsMemoIsUnsaved) {
  // Needs the database. closeRingPopup returns how many popups it closed: 0 when none is open.
  REQUIRE_TEST_DB();
  CurrentCall call;
  call.CallID = QStringLiteral("1003");
  call.ANI = QStringLiteral("0311234567");
  EXPECT_EQ(dialogs->closeRingPopup(), 0) << "none open";
  // Each showRingPopup makes a new popup for the same call; ringPopup() then returns the newest
  // one.
  ASSERT_TRUE(dialogs->showRingPopup(call));
  QPointer<TfrmRingPopup_PM62> first = dialogs->ringPopup();
  ASSERT_TRUE(dialogs->showRingPopup(call));
  QPointer<TfrmRingPopup_PM62> second = dialogs->ringPopup();
  EXPECT_NE(first, second) << "a new popup per ring";
  EXPECT_TRUE(first->isVisible()) << "the earlier one stays open";

  // Unsaved memo text on the newest popup blocks the close. Once the memo is cleared, exactly one
  // popup closes.
  second->memo()->setPlainText(QStringLiteral("고객 요청 메모"));
  EXPECT_EQ(dialogs->closeRingPopup(), 0);
  EXPECT_TRUE(second->isVisible());
  second->memo()->clear();
  EXPECT_EQ(dialogs->closeRingPopup(), 1);
  // The closed popup is destroyed only after events are processed. After that the QPointer to it
  // is null, while the older popup is untouched.
  QTest::qWait(0);
  EXPECT_TRUE(second.isNull());
  EXPECT_FALSE(first.isNull());
  first->close();
}

}  // namespace
