// The main bar: hot spots routed by name and hint behind the state guard, the call
// panels, the state button's caption and colours, and the on-screen log's limit.
#include "agentdesk/gui/main_window.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include "agentdesk/gui/intercept_window.h"

#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/intercept_pickup.h"
#include "agentdesk/core/queue_monitor.h"
#include "agentdesk/data/base64.h"
#include "agentdesk/gui/widgets/queue_panel.h"
#include "common/config_keys.h"
#include "common/process_helpers.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"
#include "desk_probe.h"
#include "recording_launcher.h"

#include <QCoreApplication>
#include <QTimer>

using namespace agentdesk;

namespace {

// Points AGENTDESK_REGISTRY at a fresh temporary folder per test, builds the AgentDesk on an
// RpcctlControl and manual timers, and shows the bar; subclasses set placeSaved or withQueue
// before calling this SetUp.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("AGENTDESK_REGISTRY",
             (registry.path() + QStringLiteral("/registry")).toUtf8().constData(), 1);
    // The saved place is written before the window exists, so its constructor sees MainOption "2"
    // and the coordinates.
    if (placeSaved) {
      WriteText(reg::MainOption, QStringLiteral("2"));
      WriteInt(reg::MainX, 100);
      WriteInt(reg::MainY, 300);
    }
    deskLog.setScreenLogOn(true);
    desk = std::make_unique<AgentDesk>(control, session, services, deskLog, prompts, timers);
    // The parts are pointers into fixture members; window is declared last, so it is destroyed
    // before everything it points to.
    TfrmMain_PM62_Agent::Services parts{desk.get(), &session, &deskLog,
                                        &prompts,   &control, [] { return false; }};
    // Only with withQueue are the monitor and the pick-up built and handed to the window;
    // otherwise this SetUp leaves those parts unset.
    if (withQueue) {
      monitor = std::make_unique<QueueMonitor>(*desk, session, services, deskLog, timers, nullptr);
      pickup = std::make_unique<InterceptPickup>(*desk, session, deskLog, prompts, timers);
      parts.monitor = monitor.get();
      parts.pickup = pickup.get();
    }
    window = std::make_unique<TfrmMain_PM62_Agent>(parts);
    window->show();
    // After the window is built the screen log is switched on again, so it is on whatever the
    // construction did.
    deskLog.setScreenLogOn(true);
  }

  // Matches text anywhere in the joined screen lines, so a message is found even with a prefix
  // before it.
  bool logged(const QString& text) const { return deskLog.screenLines().join('\n').contains(text); }
  // Clicks the middle of a hot spot of `bar`.
  static void click(HotSpotBar* bar, const QString& name) {
    const HotSpotBar::HotSpot* spot = bar->hotSpot(name);
    ASSERT_NE(spot, nullptr) << name.toStdString();
    // Clicks the spot's centre in the bar's own coordinates.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, spot->bounds.center());
  }

  QTemporaryDir registry;
  bool placeSaved = false;
  bool withQueue = false;  // the queue monitor and the pick-up behind the panel
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  std::unique_ptr<AgentDesk> desk;
  std::unique_ptr<QueueMonitor> monitor;
  std::unique_ptr<InterceptPickup> pickup;
  std::unique_ptr<TfrmMain_PM62_Agent> window;
};

class WaitingWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    withQueue = true;
    MainWindowTest::SetUp();
  }
  static WaitingList OneCaller() {
    WaitingList list;
    list.total = 1;
    list.rows = {{QStringLiteral("대표번호"), 0x00FFFF, QStringLiteral("1588"),
                  QStringLiteral("01011110000")}};
    return list;
  }
};

}  // namespace

TEST_F(MainWindowTest, TheBarsHotSpotsWorkOnlyWhileThePhoneIsUp) {
  // With the phone lost the guard refuses the hot spot and logs it, and history stays closed.
  DeskProbe::setAgentState(*desk, state::kPhoneLost);
  click(window->bar(), QStringLiteral("통화내역"));
  EXPECT_FALSE(window->historyOpen());
  EXPECT_TRUE(logged(QStringLiteral("HotSpotClick() - 전화 끊어저서 리턴 !!!")));

  DeskProbe::setAgentState(*desk, state::kWaiting);
  click(window->bar(), QStringLiteral("통화내역"));
  EXPECT_TRUE(window->historyOpen());
  // Opening history grows the bar to kOpenHeight and sets the desk's call kind to Dialling; the
  // second click shrinks it back to kBarHeight.
  EXPECT_EQ(window->height(), TfrmMain_PM62_Agent::kOpenHeight);
  EXPECT_EQ(desk->callKind(), CallKind::Dialling);
  click(window->bar(), QStringLiteral("통화내역"));
  EXPECT_FALSE(window->historyOpen());
  EXPECT_EQ(window->height(), TfrmMain_PM62_Agent::kBarHeight);

  click(window->bar(), QStringLiteral("투명"));
  // "투명" toggles opacity between 100/255, about 0.39, and fully opaque.
  EXPECT_NEAR(window->windowOpacity(), 100.0 / 255.0, 0.01);
  click(window->bar(), QStringLiteral("투명"));
  EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);

  click(window->bar(), QStringLiteral("c_wait"));  // already waiting: the caption only
  EXPECT_EQ(window->stateButton()->text(), QStringLiteral("상담대기중"));
}

TEST_F(MainWindowTest, WithoutAnX11DisplayNoHotkeyIsHeldAndTheHintsNameNoKey) {
  // The offscreen platform has no X server to grab keys on.
  for (const HotkeyBinding& b : window->hotkeyBindings().all()) {
    // With no holder every binding's key is empty, so the hints give only the action's name.
    EXPECT_EQ(b.holder, HotkeyBinding::Holder::None) << b.id.toStdString();
    EXPECT_TRUE(b.key.isEmpty()) << b.id.toStdString();
  }
  EXPECT_EQ(window->bar()->hotSpot(QStringLiteral("c_wait"))->hint, QStringLiteral("상담대기"));
  EXPECT_EQ(window->bar()->hotSpot(QStringLiteral("c_work"))->hint, QStringLiteral("업무처리"));
  // Once a key is held the hint names it.
  window->hotkeyBindings().set(QStringLiteral("ready"), QStringLiteral("Ctrl+Win+Alt+Home"),
                               HotkeyBinding::Holder::Portal);
  // The key text gets spaces around each '+' and follows the action name in brackets.
  EXPECT_EQ(window->bar()->hotSpot(QStringLiteral("c_wait"))->hint,
            QStringLiteral("상담대기(Ctrl + Win + Alt + Home)"));
}

TEST_F(MainWindowTest, ClosingAsksEvenWithThePhoneDown) {
  DeskProbe::setAgentState(*desk, state::kPhoneLost);
  click(window->bar(), QStringLiteral("Exit"));  // No is preselected
  // With no answer queued the first prompt ends with the preselected No, so the bar stays; the
  // second click gets the queued Yes and closes it.
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().first().title, QStringLiteral("프로그램 종료"));
  EXPECT_EQ(prompts.prompts().first().text, QStringLiteral("프로그램을 종료하시겠습니까?  "));
  EXPECT_TRUE(window->isVisible());
  prompts.queueAnswer(PromptAnswer::Yes);
  click(window->bar(), QStringLiteral("Exit"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(logged(QStringLiteral("== 종료 ==================")));
}

TEST_F(MainWindowTest, TheAnswerPanelAnswersAndTheStateButtonShowsTheState) {
  // Emitting the desk's signals directly drives the window as the desk would.
  emit desk->panelChanged(CallPanel::Answer);
  EXPECT_EQ(window->visiblePanel(), CallPanel::Answer);
  // The answer panel is the visible child HotSpotBar with a "전화받기" spot; if several match, the
  // last one found wins.
  auto panels = window->bar()->findChildren<HotSpotBar*>();
  HotSpotBar* answer = nullptr;
  for (HotSpotBar* p : panels) {
    if (p->isVisible() && p->hasHotSpot(QStringLiteral("전화받기"))) answer = p;
  }
  ASSERT_NE(answer, nullptr);
  // The answer click is acted on in the ringing state, and the call-control panel then shows.
  DeskProbe::setAgentState(*desk, state::kRinging);
  click(answer, QStringLiteral("전화받기"));
  EXPECT_TRUE(logged(QStringLiteral("전화 받기 버튼!!!!")));
  EXPECT_EQ(window->visiblePanel(), CallPanel::CallControl);

  emit desk->stateCaptionChanged(QStringLiteral("상담대기"));
  emit desk->stateLookChanged(state::kWaiting);
  EXPECT_EQ(window->stateButton()->text(), QStringLiteral("상담대기"));
  // The waiting look's stylesheet holds "#ffff00" and bold; the phone-lost look's holds "#000000".
  EXPECT_TRUE(window->stateButton()->styleSheet().contains(QStringLiteral("#ffff00")));
  EXPECT_TRUE(window->stateButton()->styleSheet().contains(QStringLiteral("bold")));
  emit desk->stateLookChanged(state::kPhoneLost);
  EXPECT_TRUE(window->stateButton()->styleSheet().contains(QStringLiteral("#000000")));
}

TEST_F(MainWindowTest, TheOnScreenLogNeverHoldsMoreThan501Lines) {
  // 501 lines fill the list; the next line clears it and starts again with that one line instead
  // of dropping the oldest.
  for (int i = 0; i < 501; ++i) deskLog.AddLog(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(window->screenLog()->count(), 501);
  deskLog.AddLog(QStringLiteral("the next"));
  EXPECT_EQ(window->screenLog()->count(), 1);
  EXPECT_TRUE(window->screenLog()->item(0)->text().endsWith(QStringLiteral("the next")));
}

class SavedPlaceTest : public MainWindowTest {
 protected:
  void SetUp() override {
    placeSaved = true;
    MainWindowTest::SetUp();
  }
};

// With MainOption "2" the stored place is used with MainX as y and MainY as x, so MainX 100 and
// MainY 300 put the bar at (300, 100).
TEST_F(SavedPlaceTest, MainOption2KeepsTheSavedPlace) {
  // MainX is the top, MainY the left.
  EXPECT_EQ(window->pos(), QPoint(300, 100));
}

TEST_F(MainWindowTest, TheWaitingWindowPicksTheRowsCustomerAndRemembersItsPlace) {
  window->move(300, 100);  // high on the screen: the window opens below the bar
  // Parented to the bar and created with new; close() frees it, so no delete follows.
  auto* waiting = new TfrmIntercept_PM62(deskLog, prompts, window.get());
  WaitingList list;
  list.total = 3;
  list.rows = {
      {QStringLiteral("대표번호"), 0x00FFFF, QStringLiteral("1588"), QStringLiteral("01011110000")},
      {QStringLiteral("상담"), 0, QStringLiteral("1577"), QStringLiteral("01022220000")}};
  waiting->setList(list);
  waiting->show();
  // The first showing, with no place saved, logs "Intercept 1" with a top of 158 below the bar and
  // the bar's left of 300.
  EXPECT_TRUE(logged(QStringLiteral(">Intercept 1 Top: 158, Left: 300")))
      << deskLog.screenLines().join('\n').toStdString();
  ASSERT_EQ(waiting->rowCount(), 2);
  QSignalSpy picks(waiting, &TfrmIntercept_PM62::pick);
  auto* table = waiting->findChild<QTableWidget*>();
  // The buttons in columns 1 and 2 of row 1 both emit pick with that row's customer,
  // "01022220000".
  for (int column : {1, 2}) {
    qobject_cast<QPushButton*>(table->cellWidget(1, column))->click();
  }
  ASSERT_EQ(picks.count(), 2);
  EXPECT_EQ(picks.at(0).at(0).toString(), QStringLiteral("01022220000"));
  EXPECT_EQ(picks.at(1).at(0).toString(), QStringLiteral("01022220000"));

  // Moving then closing saves option "2" with WaitCallX holding the top, 70, and WaitCallY the
  // left, 40, the same swap as MainX and MainY.
  waiting->move(40, 70);
  waiting->close();  // deletes itself
  EXPECT_TRUE(logged(QStringLiteral("=>[Intercept]CLOSE 콜화면 Top: 70, Left: 40")));
  EXPECT_EQ(ReadText(reg::WaitCallOption), QStringLiteral("2"));
  EXPECT_EQ(ReadInt(reg::WaitCallX), 70);
  EXPECT_EQ(ReadInt(reg::WaitCallY), 40);
  // A new window reads the saved place, logs "Intercept" without the "1" and opens at (40, 70).
  auto* again = new TfrmIntercept_PM62(deskLog, prompts, window.get());
  again->setList(list);
  again->show();
  EXPECT_TRUE(logged(QStringLiteral(">Intercept Top: 70, Left: 40")));
  EXPECT_EQ(again->pos(), QPoint(40, 70));
  again->close();
}

TEST_F(WaitingWindowTest, TheAgentsCloseKeepsItShutTheProgramsCloseDoesNot) {
  emit monitor->waitingShown(OneCaller());
  QPointer<TfrmIntercept_PM62> waiting = window->interceptWindow();
  ASSERT_FALSE(waiting.isNull());
  EXPECT_TRUE(waiting->isVisible());
  // Owned by the bar, and still a window of its own.
  EXPECT_EQ(waiting->parentWidget(), window.get());
  EXPECT_TRUE(waiting->isWindow());

  // The program closes it (the queue emptied): it may show again at the next poll.
  emit monitor->waitingClosed();
  // Runs the pending deleteLater calls, so the QPointer is null once the window is freed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(waiting.isNull()) << "freed when closed";
  // A close by the program does not mark the queue window shut.
  EXPECT_FALSE(desk->isQueueWindowShut());

  // The agent closes it: no automatic showing until asked for again.
  emit monitor->waitingShown(OneCaller());
  ASSERT_NE(window->interceptWindow(), nullptr);
  window->interceptWindow()->close();
  // A close by the agent marks it shut and clears any request to show it.
  EXPECT_TRUE(desk->isQueueWindowShut());
  EXPECT_FALSE(desk->isQueueWindowRequested());
}

TEST_F(MainWindowTest, FunInitReleasesTheMuteAndHoldLooks) {
  HotSpotBar* hold = nullptr;
  for (HotSpotBar* p : window->bar()->findChildren<HotSpotBar*>()) {
    // The bar holding "음차단" also holds "홀드", and both are latched by muteHoldChanged.
    if (p->hasHotSpot(QStringLiteral("음차단"))) hold = p;
  }
  ASSERT_NE(hold, nullptr);
  emit desk->muteHoldChanged(true, true);
  ASSERT_TRUE(hold->isHotSpotLatched(QStringLiteral("음차단")));
  ASSERT_TRUE(hold->isHotSpotLatched(QStringLiteral("홀드")));
  desk->FunInit();  // the reconnect timer's reset
  // FunInit clears the desk's mute and unlatches both hot spots.
  EXPECT_FALSE(desk->isMuted());
  EXPECT_FALSE(hold->isHotSpotLatched(QStringLiteral("음차단")));
  EXPECT_FALSE(hold->isHotSpotLatched(QStringLiteral("홀드")));
}

TEST_F(MainWindowTest, AnsweringStopsTheRingingBlinkAtOnce) {
  // The phone is connected first; ringing plus blinkChanged then starts the queue panel's blink.
  desk->cti().phoneConnected();
  DeskProbe::setRinging(*desk, true);
  emit desk->blinkChanged();
  ASSERT_TRUE(window->queuePanel()->blinking());
  DeskProbe::setAgentState(*desk, state::kRinging);
  desk->bAnswerClick();
  EXPECT_FALSE(window->queuePanel()->blinking()) << "not only at the next poll";

  DeskProbe::setRinging(*desk, true);  // a ring, answered by the auto-answer timer
  emit desk->blinkChanged();
  ASSERT_TRUE(window->queuePanel()->blinking());
  // start(1000) only arms the manual timer; fire() runs its timeout at once, without waiting the
  // 1000 ms.
  desk->timer("timerAutoAnswer").start(1000);
  ASSERT_TRUE(timers.fire("timerAutoAnswer"));
  EXPECT_FALSE(window->queuePanel()->blinking());
}

TEST(StateCaption, TheTextColourFollowsTheBackgroundsLightness) {
  const QColor dark = look::kText;
  const QColor white(Qt::white);
  struct Case {
    int state;
    QColor text;
  };
  const Case cases[] = {
      {state::kWaiting, dark},     // yellow
      {11, dark},                  // the light grey-blue of the other states
      {4, white},                  // red
      {state::kRinging, white},    // blue
      {25, white},                 // green
      {state::kPhoneLost, white},  // black
  };
  for (const Case& c : cases) {
    // Colours are in BGR order: the low byte is red, the next green, the third blue, so 0x0000FF
    // gives red 255, green 0, blue 0.
    const uint32_t bgr = LookOfState(c.state).colour;
    const QColor background(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                            static_cast<int>((bgr >> 16) & 0xFF));
    // CaptionColourOn gives look::kText on the light backgrounds, yellow and grey-blue, and white
    // on the darker ones.
    EXPECT_EQ(TfrmMain_PM62_Agent::CaptionColourOn(background), c.text)
        << c.state << ' ' << background.name().toStdString();
  }
}

TEST_F(MainWindowTest, TheWaitingStatesCaptionIsDarkOnItsYellow) {
  emit desk->stateLookChanged(state::kWaiting);
  EXPECT_TRUE(window->stateButton()->styleSheet().contains(
      QStringLiteral("color: %1;").arg(look::kText.name())))
      << window->stateButton()->styleSheet().toStdString();
}

TEST_F(MainWindowTest, EndingTheProgramNeitherAsksNorWaits) {
  int exitCode = -1;
  QTimer deadline;  // only against a hang of the test itself
  deadline.setSingleShot(true);
  // Exit code 2 comes only from the deadline, so a 0 from exec means endProgram ended the loop
  // itself.
  QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  deadline.start(20000);
  QTimer::singleShot(0, window.get(), [this] { window->endProgram(); });
  // Runs the application's event loop; endProgram, called from the zero-delay timer inside it,
  // must end the loop with 0 and show no prompt.
  exitCode = QCoreApplication::exec();
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(prompts.prompts().isEmpty()) << "no close question";
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(logged(QStringLiteral("== 종료 ==================")));
}

TEST_F(MainWindowTest, TheMonitoringHandOffCarriesTheIdAndPasswordAsCp949) {
  RecordingLauncher launcher;
  // The launcher is a local, so it is hooked just for the click and unhooked at once.
  SetLauncher(&launcher);
  session.AgentID = QStringLiteral("상담01");
  session.AgentPassword = QStringLiteral("암호");
  session.GroupID = QStringLiteral("administrators");
  QPushButton* button = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("모니터링")) button = b;
  }
  ASSERT_NE(button, nullptr);
  button->click();
  SetLauncher(nullptr);
  // "상담01" and "암호" in CP949.
  EXPECT_EQ(ReadText(reg::app), QString::fromLatin1(Base64Encode3("\xbb\xf3\xb4\xe3"
                                                                  "01")));
  EXPECT_EQ(ReadText(reg::app1), QString::fromLatin1(Base64Encode3("\xbe\xcf\xc8\xa3")));
}
