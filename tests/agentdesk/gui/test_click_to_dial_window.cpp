// The click-to-dial window on the offscreen platform: the automatic mode's label and
// buttons, the campaign list from the database of the pm62db fixture with its number
// buttons, and the question before closing while automatic dialling runs. The control
// is not connected: a dial reaches the CTI client (its log line) and fails there.
#include "agentdesk/gui/dialogs/click_to_dial_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/make_call.h"
#include "campaign_test_company.h"
#include "common/config_keys.h"
#include "common/widgets/hot_spot_bar.h"
#include "desk_probe.h"

using namespace agentdesk;

namespace {

// Each test gets a fresh desk over an RpcctlControl that is never connected, a MakeCallSequence
// over that desk, and at most one window at a time. The window is held in a QPointer, so a test
// can see when closing has deleted it.
class ClickToDialWindowTest : public ::testing::Test {
 protected:
  // The overwrite flag of 1 replaces any AGENTDESK_REGISTRY value already in the process, so every
  // test points it at a path inside its own temporary directory.
  void SetUp() override {
    ::setenv("AGENTDESK_REGISTRY",
             (registry.path() + QStringLiteral("/registry")).toUtf8().constData(), 1);
    session.AgentID = QStringLiteral("AG01");
    // Without a configured database the session keeps its default host and port, and
    // REQUIRE_TEST_DB in each test stops the test before anything is opened.
    if (testDbConfigured()) {
      const DbSettings db = testDbSettings();
      session.DBHost = db.host;
      session.DBPort = db.port;
    }
    // The screen log must be on, because makeCallLines reads screenLines to count dials.
    deskLog.setScreenLogOn(true);
    // The desk is built before makeCall, which takes a reference to it. Both use the session, the
    // log and the prompts that are declared above them, so those outlive them.
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    makeCall = std::make_unique<MakeCallSequence>(*desk, session, deskLog, prompts);
  }
  // If a test already closed the window, the QPointer is null and this deletes nullptr, which does
  // nothing.
  void TearDown() override { delete window.data(); }

  // A window on the list of `company`, shown.
  TfrmMakeCall_C2D* open(const CampaignTestCompany& company) {
    // The company is set before the window is built, because the list test reads the rows right
    // after open.
    session.CompanyID = company.id;
    // The window has no parent, so the fixture owns it: TearDown deletes it, or a test does.
    window = new TfrmMakeCall_C2D(*desk, session, *makeCall, deskLog, prompts, timers, nullptr);
    window->show();
    return window;
  }
  // Reads the text of the button in column 1 of every row, with an empty string for a row that has
  // no button. Two numbers followed by the END row give three entries.
  QStringList customerButtons() const {
    QStringList texts;
    for (int r = 0; r < window->grid()->rowCount(); ++r) {
      const QPushButton* button = window->numberButton(r, 1);
      texts << (button != nullptr ? button->text() : QString());
    }
    return texts;
  }
  // The close is found by its hot-spot label and clicked at its centre. The ASSERT_NE returns from
  // this helper only; the calling test goes on.
  void clickClose() {
    HotSpotBar* strip = window->strip();
    const HotSpotBar::HotSpot* spot = strip->hotSpot(QStringLiteral("종료"));
    ASSERT_NE(spot, nullptr);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, spot->bounds.center());
    // This runs any pending deleteLater now, so the QPointer is already null when the caller
    // checks it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Each dial that reaches the CTI client writes one line with this marker, even though the
  // control then fails it.
  int makeCallLines() const {
    return static_cast<int>(
        deskLog.screenLines().filter(QStringLiteral("MakeCall >>>>>>>>>>>> ")).size());
  }

  QTemporaryDir registry;
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  // Members are destroyed in reverse order, so window, makeCall and desk go before the control,
  // the session and the other pieces they refer to.
  std::unique_ptr<AgentDesk> desk;
  std::unique_ptr<MakeCallSequence> makeCall;
  QPointer<TfrmMakeCall_C2D> window;
};

}  // namespace

TEST_F(ClickToDialWindowTest, ShowsTheAutomaticModeAndKeepsItsButtonsInStep) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("W", 1);
  struct Mode {
    bool autoCall;
    bool running;
    const char* label;
    bool startEnabled;
    bool stopEnabled;
  };
  // There are three cases: automatic dialling off, on and idle, and on and running. Both "on"
  // cases show the same label; only the enabled buttons differ.
  for (const Mode& m : {Mode{false, false, "  자동 - 미사용 ", false, false},
                        Mode{true, false, "  자동 - 사용     ", true, false},
                        Mode{true, true, "  자동 - 사용     ", false, true}}) {
    SCOPED_TRACE(::testing::Message() << "auto " << m.autoCall << ", running " << m.running);
    session.C2DAutoCall = m.autoCall;
    session.C2DRunning = m.running;
    // A new window is opened for each case, so the flags are read as the window is built.
    open(company);
    EXPECT_EQ(window->autoLabel()->text(), QString::fromUtf8(m.label));
    EXPECT_EQ(window->startButton()->isEnabled(), m.startEnabled);
    EXPECT_EQ(window->stopButton()->isEnabled(), m.stopEnabled);
    // Each window is deleted before the next open, so the QPointer always names the one being
    // checked.
    delete window.data();
  }

  session.C2DAutoCall = true;
  session.C2DRunning = false;
  open(company);
  EXPECT_EQ(window->size(), QSize(341, 290));
  EXPECT_EQ(window->listButton()->toolTip(), QStringLiteral("전화 목록 가져오기"));
  EXPECT_EQ(window->startButton()->toolTip(), QStringLiteral("C2D 자동으로 전화걸기 시작"));
  EXPECT_EQ(window->stopButton()->toolTip(), QStringLiteral("C2D 자동으로 전화걸기 종료"));
  DeskTimer& timer = window->clickToDial().timer();
  EXPECT_FALSE(timer.isActive());
  // Start sets the session's running flag and arms the 2000 ms timer. Stop below undoes both and
  // swaps which button is enabled.
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  EXPECT_TRUE(session.C2DRunning);
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 2000);
  EXPECT_FALSE(window->startButton()->isEnabled());
  EXPECT_TRUE(window->stopButton()->isEnabled());
  QTest::mouseClick(window->stopButton(), Qt::LeftButton);
  EXPECT_FALSE(session.C2DRunning);
  EXPECT_FALSE(timer.isActive());
  EXPECT_TRUE(window->startButton()->isEnabled());
  EXPECT_FALSE(window->stopButton()->isEnabled());
}

TEST_F(ClickToDialWindowTest, ListsTheCampaignAndANumberButtonDialsItsRow) {
  REQUIRE_TEST_DB();
  // A company with two numbers to dial.
  CampaignTestCompany company("L", 2);
  // The desk is put in the waiting state before the window opens, so the dial below goes as far as
  // the CTI client's log line.
  DeskProbe::setAgentState(*desk, state::kWaiting);
  open(company);
  QTableWidget* grid = window->grid();
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("캠페인명"));
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("고객번호"));
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("발신번호"));
  // Each number has its own row, and the list ends with an END row.
  EXPECT_EQ(customerButtons(), (QStringList{Number(1), Number(2), QStringLiteral("END")}));
  EXPECT_EQ(grid->item(0, 0)->text(), kTestCampaign);
  EXPECT_EQ(window->numberButton(1, 2)->text(), CallerId(2));

  // The caller-ID button of row 1 dials the row like its number does.
  QTest::mouseClick(window->numberButton(0, 2), Qt::LeftButton);
  // A click on row 0's caller-ID button fills both fields from that row. It logs one dial, marks
  // the number as dialled, and removes the row, so Number(2) moves to row 0 and END to row 1.
  EXPECT_EQ(window->dialNumber()->text(), Number(1));
  EXPECT_EQ(window->callerId()->text(), CallerId(1));
  EXPECT_EQ(makeCallLines(), 1);
  EXPECT_EQ(company.dialled(), QStringList{Number(1)});
  EXPECT_EQ(customerButtons(), (QStringList{Number(2), QStringLiteral("END")}));

  // END dials nothing.
  QTest::mouseClick(window->numberButton(1, 1), Qt::LeftButton);
  EXPECT_EQ(makeCallLines(), 1);
  EXPECT_EQ(window->dialNumber()->text(), Number(1));

  // The list button loads the list: without the database its message, the list stays.
  session.DBPort = closedPort();
  QTest::mouseClick(window->listButton(), Qt::LeftButton);
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("DB 연결 ERROR...... 10")});
  EXPECT_EQ(customerButtons(), (QStringList{Number(2), QStringLiteral("END")}));
}

TEST_F(ClickToDialWindowTest, ClosingWhileAutomaticDiallingRunsAsksFirst) {
  REQUIRE_TEST_DB();
  CampaignTestCompany company("Q", 1);
  session.C2DAutoCall = true;

  // Not running: closes at once and remembers its place.
  open(company);
  // The position is read back after the move, so the comparison uses what the window system
  // applied.
  window->move(120, 80);
  const QPoint place = window->pos();
  // With automatic dialling on but not running, closing asks nothing and deletes the window.
  clickClose();
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(prompts.prompts().isEmpty());
  EXPECT_EQ(ReadText(reg::C2D_Option), QStringLiteral("2"));
  EXPECT_EQ(ReadInt(reg::C2D_X), place.y());
  EXPECT_EQ(ReadInt(reg::C2D_Y), place.x());

  open(company);
  // A second window opens at the position saved by the first close.
  EXPECT_EQ(window->pos(), place) << "opens where it was closed";
  QTest::mouseClick(window->startButton(), Qt::LeftButton);
  ASSERT_TRUE(session.C2DRunning);

  // The queued No is the answer the next prompt gets, so this close is refused: the window stays
  // and the timer keeps running.
  prompts.queueAnswer(PromptAnswer::No);
  clickClose();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(session.C2DRunning);
  EXPECT_TRUE(window->clickToDial().timer().isActive());
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt asked = prompts.prompts().at(0);
  EXPECT_EQ(asked.title, QStringLiteral("안내"));
  EXPECT_EQ(
      asked.text,
      QStringLiteral(
          "\r\n현재 자동 전화걸기 중 입니다!!!!\r\n\r\n\r\n종료하고 나가시겠습니까? \r\n\r\n"));
  EXPECT_EQ(asked.buttons, PromptButtons::YesNo);
  EXPECT_EQ(asked.icon, PromptIcon::Warning);
  EXPECT_TRUE(asked.systemModal);

  // Yes closes the window and clears the running flag. That makes two prompts in all, one for each
  // close that happened while dialling ran.
  prompts.queueAnswer(PromptAnswer::Yes);
  clickClose();
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(session.C2DRunning);
  EXPECT_EQ(prompts.prompts().size(), 2) << "asked once per close";
}
