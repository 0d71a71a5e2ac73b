// The settings dialog, the log viewer and the bell test on the offscreen platform: what
// the pages open with, each save button's values in the real registry store and the
// session, the boxes the dialog shows, the buttons that start something and close, the
// keeper that allows one dialog at a time, and the openers (the main window's "설정",
// the login's settings button). A launcher and a sound player of the tests' own stand in
// for the started programs and the sound device.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/desk_timer.h"
#include "agentdesk/gui/bell_test_window.h"
#include "agentdesk/gui/hotkey_bindings.h"
#include "agentdesk/gui/log_view_window.h"
#include "agentdesk/gui/login_window.h"
#include "agentdesk/gui/main_window.h"
#include "agentdesk/gui/settings_dialog.h"
#include "agentdesk/gui/settings_windows.h"
#include "common/config_keys.h"
#include "common/log_file.h"
#include "common/widgets/hot_spot_bar.h"
#include "desk_probe.h"
#include "fake_sound_player.h"
#include "recording_launcher.h"
#include "registry_fixture.h"

namespace {

using namespace agentdesk;

// Looks a widget up by object name. A missing name fails the test but still returns null, so
// callers that dereference the result rely on the name existing.
template <typename T>
T* child(const QWidget* window, const char* name) {
  T* widget = window->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Clicks a hot spot where it is drawn.
void clickHotSpot(HotSpotBar* bar, const QString& name) {
  // hotSpot returns null for an unknown name. ASSERT_NE then returns only from this helper, and
  // the test itself goes on.
  const HotSpotBar::HotSpot* spot = bar->hotSpot(name);
  ASSERT_NE(spot, nullptr) << name.toStdString();
  // The centre of the spot's bounds, in bar coordinates, hits it wherever the skin draws it.
  QTest::mouseClick(bar, Qt::LeftButton, {}, spot->bounds.center());
}

// Lets a closed dialog with WA_DeleteOnClose go.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// RegistryFixture supplies dir and the registry store. Each test opens one dialog at a time, kept
// in a QPointer so that its self-deletion shows as null.
class SettingsDialogTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The program folder handed to the dialog. The starting buttons build their launched paths
    // from it.
    std::filesystem::create_directories(dir / "bin");
    // Programs are recorded rather than started. TearDown sets the launcher back to null.
    SetLauncher(&launcher);
    mainWindow.move(320, 40);  // left 320, top 40
    // The version the title and Label1 are expected to show.
    session.InstalledVersion = QStringLiteral("2.05");
    session.UseVMS = 1;
    // With C2DAllowed at 1 the click-to-dial save button is enabled; one test sets it to 0 to see
    // it disabled.
    session.C2DAllowed = 1;
  }
  void TearDown() override {
    // Once the dialog has freed itself the QPointer is null, and deleting null does nothing.
    delete dialog;
    SetLauncher(nullptr);
  }

  // The action hooks only record their names, so a test can tell which action a button took
  // without any other window opening.
  TfrmSetting_PM62& open() {
    TfrmSetting_PM62::Actions actions;
    actions.hotkeys = &hotkeys;
    actions.showCallServer = [this] { hooks << QStringLiteral("callServer"); };
    actions.openBellTest = [this] { hooks << QStringLiteral("bellTest"); };
    actions.openLogView = [this] { hooks << QStringLiteral("logView"); };
    actions.programFolder = QString::fromStdString((dir / "bin").string());
    // Parented to mainWindow, whose position the general page's save writes to the store.
    dialog = new TfrmSetting_PM62(session, prompts, actions, &mainWindow);
    dialog->show();
    // Waits until the offscreen window is exposed, so that clicks and drags land on a laid-out
    // dialog.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
    return *dialog;
  }

  template <typename T>
  T* find(const char* name) const {
    return child<T>(dialog.data(), name);
  }
  QCheckBox* box(const char* name) const { return find<QCheckBox>(name); }
  QPushButton* button(const char* name) const { return find<QPushButton>(name); }

  // The dialog closed and was freed.
  bool closedAndFreed() {
    // A WA_DeleteOnClose close only posts a deferred delete. Until it is sent, the QPointer stays
    // set.
    runDeferredDeletes();
    return dialog.isNull();
  }

  QWidget mainWindow;
  AgentSession session;
  RecordingPrompts prompts;
  RecordingLauncher launcher;
  QStringList hooks;
  HotkeyBindings hotkeys;
  // Guarded pointer: it becomes null when the dialog deletes itself.
  QPointer<TfrmSetting_PM62> dialog;
};

// The session flags are set before open, and the checks expect the boxes to show them as the
// dialog opens.
TEST_F(SettingsDialogTest, OpensWithTheSessionsOptionsAndTheStoredPlace) {
  // With MainOption stored as 2, the place starts on rbUser.
  WriteText(reg::MainOption, QStringLiteral("2"));
  session.CallPopup = false;
  session.CallPopupAutoClose = true;
  session.DialInfoView = true;
  session.CallLogDiv = true;
  session.AutoHangup = false;
  session.WorkState = true;
  session.BusyQueue = true;
  session.WaitCallAutoDisplay = true;
  session.HotKeyF7 = true;
  open();

  EXPECT_EQ(dialog->size(), QSize(425, 580));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("환경 설정 - v2.05"));
  EXPECT_EQ(find<QLabel>("Label1")->text(), QStringLiteral("v2.05"));
  EXPECT_EQ(dialog->pages()->currentIndex(), 0);
  EXPECT_EQ(dialog->pages()->tabText(1), QStringLiteral("  단축키(핫키)   "));
  EXPECT_TRUE(find<QRadioButton>("rbUser")->isChecked());
  const struct {
    const char* name;
    bool checked;
  } boxes[] = {{"cbCallPopup_YN", false},
               {"cbCallPopup_Auto_Close", true},
               {"cbRingPopup", false},
               {"cbDialInfoView", true},
               {"cbDialInfoView_AutoExit", false},
               {"cbCallLog_Divide", true},
               {"cbPersonCallServer", false},
               {"cbAuto_Hangup", false},
               {"cbWaitCall_Auto_Display", true},
               {"cbBusyQueue_YN", true},
               {"cbWork_State", true},
               {"cbWait_F6", false},
               {"cbWork_F7", true}};
  // The stream names the box whose state differs.
  for (const auto& b : boxes) EXPECT_EQ(box(b.name)->isChecked(), b.checked) << b.name;
  EXPECT_TRUE(box("cbBusyQueue_YN")->isEnabled());
  // isVisibleTo checks whether the button would show whenever the dialog does. PersonCallServer is
  // not set here, so it is hidden.
  EXPECT_FALSE(button("bCallServer")->isVisibleTo(dialog));
}

// With UseVMS at 0, both queue boxes open unchecked and disabled although the store and the
// session say true. After saving, BUSY_QUEUE_YN still reads true while WaitCall_Auto_Display
// becomes false.
TEST_F(SettingsDialogTest, WithoutVmsTheQueueOptionsAreOffAndSavingKeepsTheForcedTransfer) {
  WriteFlag(reg::BUSY_QUEUE_YN, true);
  WriteFlag(reg::WaitCall_Auto_Display, true);
  session.UseVMS = 0;
  session.BusyQueue = true;
  session.WaitCallAutoDisplay = true;
  session.PersonCallServer = true;
  open();
  for (const char* name : {"cbBusyQueue_YN", "cbWaitCall_Auto_Display"}) {
    EXPECT_FALSE(box(name)->isChecked()) << name;
    EXPECT_FALSE(box(name)->isEnabled()) << name;
  }
  EXPECT_TRUE(button("bCallServer")->isVisibleTo(dialog));
  EXPECT_TRUE(find<QRadioButton>("rbCenter")->isChecked()) << "no stored place: the centre";

  button("bOK")->click();
  EXPECT_TRUE(ReadFlag(reg::BUSY_QUEUE_YN));
  EXPECT_TRUE(session.BusyQueue);
  EXPECT_FALSE(ReadFlag(reg::WaitCall_Auto_Display));
  EXPECT_FALSE(session.WaitCallAutoDisplay);
  // With nothing stored the centre option is chosen, and saving writes it as 1.
  EXPECT_EQ(ReadText(reg::MainOption), QStringLiteral("1"));
  EXPECT_TRUE(closedAndFreed());
}

TEST_F(SettingsDialogTest, SavingTheGeneralPageWritesEveryOptionAndTheMainWindowsPlace) {
  open();
  find<QRadioButton>("rbUser")->click();
  // With a default session each of these boxes opens unchecked, so one click turns it on, as the
  // checks after saving expect.
  for (const char* name : {"cbRingPopup", "cbDialInfoView", "cbDialInfoView_AutoExit",
                           "cbCallLog_Divide", "cbBusyQueue_YN", "cbWork_State"})
    box(name)->click();
  box("cbCallPopup_Auto_Close")->click();
  box("cbAuto_Hangup")->click();  // off
  button("bOK")->click();

  EXPECT_EQ(ReadInt(reg::MainX), 40) << "the main window's top";
  EXPECT_EQ(ReadInt(reg::MainY), 320) << "the main window's left";
  EXPECT_EQ(ReadText(reg::MainOption), QStringLiteral("2"));
  EXPECT_EQ(ReadText(reg::ScreenOption), QStringLiteral("1"));
  EXPECT_EQ(ReadText(reg::CALL_POPUP_WINK), QStringLiteral("N"));
  EXPECT_EQ(ReadText(reg::AUTO_HANGUP), QStringLiteral("N"));
  EXPECT_EQ(ReadText(reg::CALL_POPUP_AUTO_CLOSE), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::BUSY_QUEUE_YN), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::PERSON_CALL_SERVER), QStringLiteral("N"));
  // The running desktop's copies, and what the next login reads.
  AgentSession next;
  // A fresh session filled from the store shows the values were written there, not only copied
  // into the running session.
  ReadSessionSettings(next);
  for (const AgentSession* s : {&session, &next}) {
    EXPECT_TRUE(s->DialInfoView && s->DialInfoViewExit && s->CallLogDiv && s->WorkState);
    EXPECT_TRUE(s->CallPopup && s->CallPopupAutoClose && s->BusyQueue);
    EXPECT_FALSE(s->AutoHangup);
  }
  EXPECT_TRUE(closedAndFreed());
}

// Unchecking cbCallPopup_YN clears the auto-close box, and checking it again does not restore it.
// After the third click, saving writes N for both.
TEST_F(SettingsDialogTest, TurningThePopupOffAlsoTurnsItsAutomaticClosingOff) {
  session.CallPopupAutoClose = true;
  open();
  box("cbCallPopup_YN")->click();
  EXPECT_FALSE(box("cbCallPopup_Auto_Close")->isChecked());
  box("cbCallPopup_YN")->click();  // back on: the closing stays off
  EXPECT_FALSE(box("cbCallPopup_Auto_Close")->isChecked());
  box("cbCallPopup_YN")->click();
  button("bOK")->click();
  EXPECT_EQ(ReadText(reg::CALL_POPUP_YN), QStringLiteral("N"));
  EXPECT_EQ(ReadText(reg::CALL_POPUP_AUTO_CLOSE), QStringLiteral("N"));
  EXPECT_FALSE(session.CallPopup);
  EXPECT_FALSE(session.CallPopupAutoClose);
}

// bPopup_Init resets MakeCallOption to 1, leaves MainOption at 2 and shows one notice. Unlike the
// save buttons, it leaves the dialog open even after deferred deletes run.
TEST_F(SettingsDialogTest, ThePopupResetSaysSoAndStaysOpenWithTheMainPlaceKept) {
  WriteText(reg::MainOption, QStringLiteral("2"));
  WriteText(reg::MakeCallOption, QStringLiteral("2"));
  open();
  button("bPopup_Init")->click();
  EXPECT_EQ(ReadText(reg::MakeCallOption), QStringLiteral("1"));
  EXPECT_EQ(ReadText(reg::MainOption), QStringLiteral("2"));
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].title, QStringLiteral("안내"));
  EXPECT_EQ(prompts.prompts()[0].text,
            QStringLiteral("모든 팝업창 위치를 초기화 했습니다!!!     \r\n\r\n"));
  runDeferredDeletes();
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
}

// cbWait_F6 opens unchecked and F7 is unset, so one click and a save write Y and N. The restart
// notice follows, and the dialog closes.
TEST_F(SettingsDialogTest, TheHotKeysAreSavedWithTheRestartNotice) {
  open();
  box("cbWait_F6")->click();
  button("bHotKey_Save")->click();
  EXPECT_EQ(ReadText(reg::F6), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::F7), QStringLiteral("N"));
  EXPECT_TRUE(session.HotKeyF6);
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt notice = prompts.prompts()[0];
  EXPECT_EQ(notice.title, QStringLiteral("안내"));
  EXPECT_EQ(notice.icon, PromptIcon::Information);
  EXPECT_EQ(notice.text, QStringLiteral("핫키 사용 유무 변경시 \r\n\r\n반드시 프로그램을 다시 "
                                        "시작해야 적용됩니다.!!!\r\n\r\n"));
  EXPECT_TRUE(closedAndFreed());
}

// Each row gives the action's label, the held key or "-", what holds it and the command that binds
// it. The first action has no command.
TEST_F(SettingsDialogTest, TheHotKeyPageShowsWhatHoldsEachKeyAndTheCommandToBindIt) {
  hotkeys.set(QStringLiteral("ready"), QStringLiteral("F6"), HotkeyBinding::Holder::X11);
  hotkeys.set(QStringLiteral("hangup"), QStringLiteral("Ctrl+Win+Alt+Space"),
              HotkeyBinding::Holder::Portal);
  open();
  QTableWidget* table = find<QTableWidget>("hotkeyTable");
  ASSERT_NE(table, nullptr);
  // Reads the cells afresh on each call, so the last check sees the table after the binding
  // changed.
  const auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    return cells;
  };
  ASSERT_EQ(table->rowCount(), 4);
  EXPECT_EQ(row(0), (QStringList{"전화걸기", "-", "없음", ""}));
  EXPECT_EQ(row(1), (QStringList{"상담대기", "F6", "X11", "agentdesk --action ready"}));
  EXPECT_EQ(row(2), (QStringList{"업무처리", "-", "없음", "agentdesk --action aftercall"}));
  EXPECT_EQ(row(3),
            (QStringList{"전화끊기", "Ctrl+Win+Alt+Space", "포털", "agentdesk --action hangup"}));
  // What holds a key changes while the page is open (the portal reports new keys).
  hotkeys.set(QStringLiteral("ready"), {}, HotkeyBinding::Holder::None);
  // The open page follows hotkeys.set without being reopened.
  EXPECT_EQ(row(1), (QStringList{"상담대기", "-", "없음", "agentdesk --action ready"}));
}

// Clicking the box by itself only shows the restart notice. The key stays empty until the dialog
// is confirmed.
TEST_F(SettingsDialogTest, ThePersonalCallServerBoxWarnsThatItCountsFromTheNextStart) {
  open();
  box("cbPersonCallServer")->click();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].title, QStringLiteral("안내"));
  EXPECT_EQ(prompts.prompts()[0].text,
            QStringLiteral("개인 콜서버 사용 유무 변경시 \r\n\r\n반드시 프로그램을 다시 시작해야 "
                           "적용됩니다.!!!\r\n\r\n"));
  EXPECT_EQ(ReadText(reg::PERSON_CALL_SERVER), QString()) << "saved only with 확 인";
}

// The auto-call group is disabled until cbC2D_AutoCall is ticked. An interval of 3 is saved as 5
// in both the store and the session.
TEST_F(SettingsDialogTest, TheClickToDialPageSavesTheIntervalOfAtLeastFiveSeconds) {
  session.C2DAutoOption = 1;
  session.C2DAutoInterval = 10;
  open();
  auto* group = find<QGroupBox>("gbAutoCallOption");
  EXPECT_FALSE(group->isEnabled());
  EXPECT_TRUE(find<QRadioButton>("rbAuto_Call_Option_1")->isChecked());
  EXPECT_EQ(find<QLineEdit>("eATI")->text(), QStringLiteral("10"));
  box("cbC2D_AutoCall")->click();
  EXPECT_TRUE(group->isEnabled());
  box("cbC2D")->click();
  find<QRadioButton>("rbAuto_Call_Option_2")->click();
  // Below the least interval accepted, so it comes back as 5.
  find<QLineEdit>("eATI")->setText(QStringLiteral("3"));
  button("bC2D_Save")->click();
  EXPECT_EQ(ReadText(reg::C2D), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::C2D_AutoCall), QStringLiteral("Y"));
  EXPECT_EQ(ReadText(reg::C2D_Auto_Option), QStringLiteral("2"));
  EXPECT_EQ(ReadText(reg::C2D_Auto_Interval), QStringLiteral("5"));
  EXPECT_EQ(session.C2DAutoInterval, 5);
  EXPECT_EQ(session.C2DAutoOption, 2);
  EXPECT_TRUE(session.C2D && session.C2DAutoCall);
  EXPECT_TRUE(closedAndFreed());
}

// With C2DAllowed at 0 the save button is disabled, so the click does nothing. No key is written,
// the session keeps C2D off, and the dialog stays open.
TEST_F(SettingsDialogTest, ClickToDialCannotBeSavedWhereTheSystemDoesNotAllowIt) {
  session.C2DAllowed = 0;
  open();
  box("cbC2D")->click();
  button("bC2D_Save")->click();
  EXPECT_FALSE(button("bC2D_Save")->isEnabled());
  EXPECT_EQ(ReadText(reg::C2D), QString());
  EXPECT_FALSE(session.C2D);
  EXPECT_FALSE(closedAndFreed());
}

// The Info hot spot gives one prompt whose fields are padded and separated by CRLF pairs. The
// company ID comes from the session, and the dialog stays open afterwards.
TEST_F(SettingsDialogTest, TheInformationBoxNamesTheEditionAndTheInstallation) {
  session.CompanyID = QStringLiteral("DEMO01");
  session.AgentID = QStringLiteral("AG01");
  open();
  clickHotSpot(dialog->skin(), QStringLiteral("Info"));
  ASSERT_EQ(prompts.prompts().size(), 1);
  const Prompt info = prompts.prompts()[0];
  EXPECT_EQ(info.title, QStringLiteral("Information"));
  EXPECT_TRUE(info.text.contains(QStringLiteral("\r\n\r\n  회사 ID     : DEMO01              ")));
  EXPECT_TRUE(info.text.contains(QStringLiteral("\r\n\r\n  버전        : 2.06              ")));
  EXPECT_FALSE(closedAndFreed());
}

// The buttons that start something close the dialog afterwards; "종료" closes without
// saving.
TEST_F(SettingsDialogTest, TheStartingButtonsActThenClose) {
  // The folder the launched paths in the cases start with.
  const QString bin = QString::fromStdString((dir / "bin").string());
  const struct {
    const char* control;  // a button, or a hot spot of the skin
    QString launched;
    QString hook;
  } cases[] = {
      {"bRemote", bin + QStringLiteral("/remotehelp|"), {}},
      {"AdvGlowButton1", bin + QStringLiteral("/faqview|PM62_Agent"), {}},
      {"bCallServer", {}, QStringLiteral("callServer")},
      {"bBell_Test", {}, QStringLiteral("bellTest")},
      {"LogView", {}, QStringLiteral("logView")},
      {"종료", {}, {}},
  };
  // With PersonCallServer on, bCallServer is shown, so its case can click it.
  session.PersonCallServer = true;
  for (const auto& c : cases) {
    launcher.started.clear();
    hooks.clear();
    open();
    box("cbWork_State")->click();  // never saved by these
    const QString name = QString::fromUtf8(c.control);
    // A name the skin knows as a hot spot is clicked on the skin. Any other name is taken as a
    // push button's object name.
    if (dialog->skin()->hasHotSpot(name))
      clickHotSpot(dialog->skin(), name);
    else
      button(c.control)->click();
    // Each case expects exactly one launch or exactly one hook, or neither for the plain close.
    EXPECT_EQ(launcher.started, c.launched.isEmpty() ? QStringList() : QStringList{c.launched})
        << c.control;
    EXPECT_EQ(hooks, c.hook.isEmpty() ? QStringList() : QStringList{c.hook}) << c.control;
    EXPECT_TRUE(closedAndFreed()) << c.control;
    // Work_State still empty shows the close did not save the toggled box.
    EXPECT_EQ(ReadText(reg::Work_State), QString()) << c.control;
  }
}

// A press beside the hot spots, a move of (30, 20) and a release move the dialog by that same
// offset.
TEST_F(SettingsDialogTest, DraggingTheSkinMovesTheDialog) {
  open();
  const QPoint before = dialog->pos();
  HotSpotBar* skin = dialog->skin();
  const QPoint grip(150, 15);  // on the title, beside the hot spots
  // A hot spot under the grip would make the press a click instead of a drag.
  ASSERT_TRUE(skin->hotSpotAt(grip).isEmpty());
  QTest::mousePress(skin, Qt::LeftButton, {}, grip);
  QTest::mouseMove(skin, grip + QPoint(30, 20));
  QTest::mouseRelease(skin, Qt::LeftButton, {}, grip + QPoint(30, 20));
  EXPECT_EQ(dialog->pos(), before + QPoint(30, 20));
}

// The keeper of the main window: one settings dialog at a time, the log viewer and the
// bell test created once and only hidden when closed.
class SettingsWindowsTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // The keeper gets the session, the prompts and the fake player; the braces leave its other
    // services empty.
    windows = new SettingsWindows({&session, &prompts, {}, &player, {}}, &mainWindow);
  }
  void TearDown() override {
    // The windows go before the session, the prompts and the player they use.
    qDeleteAll(mainWindow.findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    SettingsDialogTest::TearDown();
  }
  SettingsWindows* windows = nullptr;
  FakeSoundPlayer player;
};

// openSettings returns the dialog while one is open. After close, settings() is null at once, and
// a second open builds a new dialog while the first still waits for deletion.
TEST_F(SettingsWindowsTest, ThereIsOneSettingsDialogAtATimeOwnedByTheMainWindow) {
  QPointer<TfrmSetting_PM62> first = windows->openSettings();
  EXPECT_EQ(first->parentWidget(), &mainWindow);
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(windows->openSettings(), first.data());
  // Counts every descendant of mainWindow of that type, not only direct children.
  EXPECT_EQ(mainWindow.findChildren<TfrmSetting_PM62*>().size(), 1);
  first->close();
  EXPECT_EQ(windows->settings(), nullptr) << "closed, even before it is deleted";
  TfrmSetting_PM62* second = windows->openSettings();
  EXPECT_NE(second, nullptr);
  EXPECT_TRUE(second->isVisible());
  runDeferredDeletes();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(mainWindow.findChildren<TfrmSetting_PM62*>().size(), 1);
  second->close();
}

// Closing only hides these two windows: the openers return the same pointers and show them again.
TEST_F(SettingsWindowsTest, TheLogViewerAndTheBellTestAreMadeOnceAndHiddenWhenClosed) {
  TfrmSetting_PM62* settings = windows->openSettings();
  clickHotSpot(settings->skin(), QStringLiteral("LogView"));
  TfrmPrg_LogView* logView = windows->logView();
  ASSERT_NE(logView, nullptr);
  EXPECT_TRUE(logView->isVisible());
  EXPECT_EQ(logView->parentWidget(), &mainWindow);
  logView->close();
  EXPECT_FALSE(logView->isVisible());

  // The LogView click closed the first settings dialog, so this call makes a fresh one.
  child<QPushButton>(windows->openSettings(), "bBell_Test")->click();
  TfrmBell_Test* bell = windows->bellTest();
  ASSERT_NE(bell, nullptr);
  EXPECT_TRUE(bell->isVisible());
  bell->close();
  // Running deferred deletes here shows the closed bell test was not scheduled for deletion: the
  // opener still returns the same object.
  runDeferredDeletes();
  EXPECT_EQ(windows->openBellTest(), bell);
  EXPECT_EQ(windows->openLogView(), logView);
  EXPECT_TRUE(logView->isVisible() && bell->isVisible());
}

// The login runs modally; the settings dialog it opens must take the agent's input.
TEST_F(SettingsWindowsTest, TheLoginsSettingsButtonOpensTheDialogAboveTheLogin) {
  TMyCollection services;
  CrmCompanyTable crm;
  AgentDirectory directory;
  FakeSoundPlayer loginPlayer;
  // The login is built with its own fake player, apart from the keeper's.
  TfrmLogin_PM62_Agent login(session, services, crm, directory, prompts, &loginPlayer, &mainWindow);
  login.setProgramFolder(QString::fromStdString((dir / "bin").string()));
  // The opener goes through the keeper, so the dialog is parented to mainWindow rather than to the
  // login.
  login.setSettingsOpener([this] { windows->openSettings(); });
  login.setWindowModality(Qt::ApplicationModal);
  login.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &login);
  child<QPushButton>(&login, "bMain_Setting")->click();
  TfrmSetting_PM62* settings = windows->settings();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_EQ(settings->parentWidget(), &mainWindow);
  // Only an application-modal dialog shown after the login becomes the active modal widget and
  // takes input above it.
  EXPECT_EQ(settings->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(QApplication::activeModalWidget(), settings);
  settings->close();
  login.close();
}

// The program home points at a temp folder with an empty log directory, and the launcher records
// the files opened.
class LogViewTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    std::filesystem::create_directories(dir / "home" / "log");
    SetProgramHome(QString::fromStdString((dir / "home").string()));
    SetLauncher(&launcher);
  }
  void TearDown() override { SetLauncher(nullptr); }

  // Double-clicks the calendar's selected day, as the agent does.
  void doubleClickDay(TfrmPrg_LogView& window, const QDate& day) {
    // Selecting the date moves the calendar's current index to that day. Its cell is then
    // double-clicked in the calendar's internal table view.
    window.calendar()->setSelectedDate(day);
    auto* view = window.calendar()->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    const QRect cell = view->visualRect(view->currentIndex());
    ASSERT_TRUE(cell.isValid());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  }

  RecordingPrompts prompts;
  RecordingLauncher launcher;
};

// An empty file at yesterday's LogFilePath counts as a log and is opened. For two days ago there
// is no file, so nothing opens and a prompt titled 로그 names the date as yyyy-MM-dd.
TEST_F(LogViewTest, ADoubleClickedDayOpensItsLogOrSaysThereIsNone) {
  TfrmPrg_LogView window(prompts);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("로그"));
  EXPECT_EQ(window.size(), QSize(180, 181));
  EXPECT_EQ(window.calendar()->selectedDate(), QDate::currentDate());

  const QDate day = QDate::currentDate().addDays(-1);
  QFile log(LogFilePath(day));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  log.close();
  doubleClickDay(window, day);
  EXPECT_EQ(launcher.opened, QStringList{LogFilePath(day)});
  EXPECT_TRUE(prompts.prompts().isEmpty());

  const QDate empty = QDate::currentDate().addDays(-2);
  doubleClickDay(window, empty);
  EXPECT_EQ(launcher.opened.size(), 1) << "nothing opened for a day without a log";
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts()[0].title, QStringLiteral("로그"));
  EXPECT_TRUE(prompts.prompts()[0].text.contains(empty.toString(QStringLiteral("yyyy-MM-dd"))));
}

class BellTestTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    QFile file(sound);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four bytes, so the file exists. Playing succeeds or fails only as the fake player is told
    // to.
    file.write("RIFF");
    // The window's sound field starts with the session's QueueAlarmFile.
    session.QueueAlarmFile = sound;
    window = std::make_unique<TfrmBell_Test>(session, prompts, &player);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QLineEdit* field() const { return child<QLineEdit>(window.get(), "eSoundFile"); }
  QPushButton* play() const { return child<QPushButton>(window.get(), "bFilePlay"); }

  QString sound = QString::fromStdString((dir / "ring.wav").string());
  AgentSession session;
  RecordingPrompts prompts;
  FakeSoundPlayer player;
  std::unique_ptr<TfrmBell_Test> window;
};

// The button toggles between 듣기 and 정지: the first click plays, the second stops once. After
// player.end the label is back without a second play.
TEST_F(BellTestTest, ListenAndStopToggleThePlayerOnce) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("벨소리 테스트"));
  EXPECT_EQ(field()->text(), sound);
  EXPECT_EQ(play()->text(), QStringLiteral("듣기"));
  play()->click();
  EXPECT_EQ(player.played, QStringList{sound});
  EXPECT_EQ(play()->text(), QStringLiteral("정지"));
  play()->click();
  EXPECT_EQ(player.stops, 1);
  EXPECT_EQ(play()->text(), QStringLiteral("듣기"));

  play()->click();
  player.end();  // played to its end: once, no repeat
  EXPECT_EQ(play()->text(), QStringLiteral("듣기"));
  EXPECT_EQ(player.played.size(), 2);
  EXPECT_TRUE(prompts.prompts().isEmpty());
}

// A missing path is caught before the player is asked. An existing file that the player fails on
// gives the other text. Both are Warning prompts titled 오류 and systemModal.
TEST_F(BellTestTest, AMissingOrUnplayableFileShowsItsErrorAboveEveryWindow) {
  const struct {
    const char* what;
    bool missing;
    QString text;
  } cases[] = {
      {"missing", true, QStringLiteral("벨소리 파일이 존재하지 않습니다..!!!")},
      {"unsupported", false, QStringLiteral("지원하지 않는 음원 파일입니다!!")},
  };
  for (const auto& c : cases) {
    prompts.clear();
    player.played.clear();
    // Appending .gone gives a path that does not exist.
    field()->setText(c.missing ? sound + QStringLiteral(".gone") : sound);
    play()->click();
    // Makes the fake report a failure, which the window handles as an unplayable file.
    if (!c.missing) player.fail();
    EXPECT_EQ(player.played.size(), c.missing ? 0 : 1) << c.what;
    EXPECT_EQ(play()->text(), QStringLiteral("듣기")) << c.what;
    ASSERT_EQ(prompts.prompts().size(), 1) << c.what;
    const Prompt error = prompts.prompts()[0];
    EXPECT_EQ(error.text, c.text);
    EXPECT_EQ(error.title, QStringLiteral("오류"));
    EXPECT_EQ(error.icon, PromptIcon::Warning);
    EXPECT_TRUE(error.systemModal) << c.what;
  }
}

// Closing calls the player's close once and clears playing. Shown again, the button reads 듣기 and a
// click plays a second time.
TEST_F(BellTestTest, ClosingStopsThePlayerAndTheNextOpeningListensAgain) {
  play()->click();
  window->close();
  EXPECT_EQ(player.closes, 1);
  EXPECT_FALSE(window->isPlaying());
  window->show();
  EXPECT_EQ(play()->text(), QStringLiteral("듣기"));
  play()->click();
  EXPECT_EQ(player.played.size(), 2);
}

// nullopt is a cancelled chooser and keeps the field silently. An empty string is a confirmation
// without a file: the field stays and one prompt appears. A path replaces the field.
TEST_F(BellTestTest, TheChosenFileGoesIntoTheField) {
  const QString noFile = QStringLiteral("Text 파일을 선택해 주세요");
  const struct {
    std::optional<QString> chosen;
    QString field;
    QStringList prompts;
  } cases[] = {
      {std::nullopt, sound, {}},     // cancelled
      {QString(), sound, {noFile}},  // confirmed without a file
      {QStringLiteral("/tmp/other.mp3"), QStringLiteral("/tmp/other.mp3"), {}},
  };
  for (const auto& c : cases) {
    prompts.clear();
    field()->setText(sound);
    // The chooser receives the field's current text as its starting point.
    window->setFileChooser([&](QWidget*, const QString& current) {
      EXPECT_EQ(current, sound);
      return c.chosen;
    });
    child<QPushButton>(window.get(), "Button1")->click();
    EXPECT_EQ(field()->text(), c.field);
    EXPECT_EQ(prompts.texts(), c.prompts);
  }
}

// The main window's "설정" hot spot, behind the bar's phone guard.
TEST(MainWindowSettings, TheSettingsHotSpotOpensOneDialogWhileThePhoneIsUp) {
  TempDir dir;
  ::setenv("AGENTDESK_REGISTRY", (dir / "registry").c_str(), 1);
  AgentSession session;
  TMyCollection services;
  DeskLog deskLog;
  RecordingPrompts prompts;
  ManualTimerFactory timers;
  RpcctlControl control;
  AgentDesk desk(control, session, services, deskLog, prompts, timers);
  TfrmMain_PM62_Agent window(TfrmMain_PM62_Agent::Services{&desk, &session, &deskLog, &prompts,
                                                           &control, [] { return false; }});
  // The keeper is parented to the main window and gets no sound player.
  window.setWindows(
      {.settings = new SettingsWindows({&session, &prompts, {}, nullptr, QString()}, &window)});
  window.show();

  // With the phone lost, the bar's guard keeps the hot spot from opening the dialog.
  DeskProbe::setAgentState(desk, state::kPhoneLost);
  clickHotSpot(window.bar(), QStringLiteral("설정"));
  EXPECT_EQ(window.settingsWindows()->settings(), nullptr);

  DeskProbe::setAgentState(desk, state::kWaiting);
  clickHotSpot(window.bar(), QStringLiteral("설정"));
  TfrmSetting_PM62* settings = window.settingsWindows()->settings();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->isVisible());
  window.clickHotSpot(QString(), QStringLiteral("설정"));  // the menu's "설   정"
  // The menu entry reaches the same keeper, so a second request still leaves one dialog.
  EXPECT_EQ(window.findChildren<TfrmSetting_PM62*>().size(), 1);
  settings->close();
  window.closeWithoutAsking();
}

}  // namespace
