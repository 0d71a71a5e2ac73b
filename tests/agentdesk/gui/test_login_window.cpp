// The login window on the offscreen platform: its fields and their rules, the fold-out
// panel, Enter in the fields, the hot spots, the test sound, the file search, the start
// of the update launcher, Cancel and OK through exec(), and the face as painted. Each
// test has its own registry store, program home (Config.ini, log/) and program folder;
// a launcher of the test records what would be started.
#include "agentdesk/gui/login_window.h"
#include "common/config_keys.h"
#include "common/log_file.h"
#include "common/process_helpers.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

#include "fake_sound_player.h"
#include "login_test_company.h"
#include "recording_launcher.h"
#include "registry_fixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using namespace agentdesk;
using Window = TfrmLogin_PM62_Agent;

// Polls `done` while pumping events in 10 ms slices for at most about one second, then asks once
// more, so a condition that turns true during the last slice still counts; the test sound's repeat
// is waited for this way.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Each test gets a fresh registry store from RegistryFixture plus a home folder with log/ and a
// bin folder under its own directory; the window is only built by open(), so a test can write
// Config.ini and registry values first.
class LoginWindowTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The log folder must exist under the program home, since logLines() reads the day's log file
    // from there.
    std::filesystem::create_directories(dir / "home" / "log");
    std::filesystem::create_directories(dir / "bin");
    SetProgramHome(path("home"));
    // Process starts go to the recording launcher, so the update launcher and remote help are
    // recorded and not run; TearDown sets it back to nullptr.
    SetLauncher(&launcher);
  }
  void TearDown() override {
    // The window is destroyed while the launcher is still hooked, so anything it starts or logs
    // while closing still reaches the recording launcher.
    window.reset();
    SetLauncher(nullptr);
  }

  // Turns a name relative to the test directory into an absolute QString; "bin/agentupdate", for
  // example, gives dir/bin/agentupdate.
  QString path(const std::string& name) const {
    return QString::fromStdString((dir / name).string());
  }

  void writeFile(const std::string& name, const QByteArray& content) const {
    QFile file(path(name));
    // ASSERT_TRUE in a void helper ends only this helper, not the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // Creates the window (Config.ini is read here) and shows it (the registry is read here).
  Window& open(bool show = true) {
    // Every dependency is a fixture member, so a test can inspect session, services, crm and
    // directory after the window has filled them; Config.ini is read in this constructor.
    window = std::make_unique<Window>(session, services, crm, directory, prompts, &player);
    window->setProgramFolder(path("bin"));
    // A 20 ms pause between repeats keeps the repeat test well inside waitFor's one second limit.
    window->testSound().setRepeatDelay(20);
    // With show false only the constructor has run, which lets a test see the Config.ini values
    // before show() reads the registry over them.
    if (show) {
      window->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    return *window;
  }

  template <typename T>
  T* child(const char* name) const {
    // EXPECT_NE rather than ASSERT lets this value-returning template report the missing name and
    // still return, so a caller then gets nullptr.
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }

  // Clicks a hot spot of the face where it is.
  void clickHotSpot(const QString& name) {
    HotSpotBar* face = window->hotSpotImage();
    const HotSpotBar::HotSpot* spot = face->hotSpot(name);
    ASSERT_NE(spot, nullptr) << name.toStdString();
    // Clicks the centre of the spot's bounds in the HotSpotBar's own coordinates, so it hits the
    // spot wherever the face has placed it, folded or unfolded.
    QTest::mouseClick(face, Qt::LeftButton, {}, spot->bounds.center());
  }

  QStringList logLines() const {
    // Buffered log output is flushed first, so the last lines written by the window are in the
    // file when it is read.
    FlushLog();
    QFile file(LogFilePath(QDate::currentDate()));
    QStringList lines;
    // A missing log file gives an empty list rather than a failure.
    if (!file.open(QIODevice::ReadOnly)) return lines;
    // Lines end in CR LF; each one drops a prefix as long as the sample "[L00][00:00:00.000] ", 20
    // characters, leaving only the message to compare exactly.
    for (const QString& line :
         QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
      lines << line.mid(QStringLiteral("[L00][00:00:00.000] ").size());
    return lines;
  }

  AgentSession session;
  TMyCollection services;
  CrmCompanyTable crm;
  AgentDirectory directory;
  RecordingPrompts prompts;
  FakeSoundPlayer player;
  RecordingLauncher launcher;
  // Held by pointer so TearDown and the per-case loop of the update test can destroy the window
  // and build a new one.
  std::unique_ptr<Window> window;
};

TEST_F(LoginWindowTest, OpensCentredAndFoldedWithTheLastLoginAndTheConfigPassword) {
  // Config.ini supplies an ID and a password with their flags, while the registry holds another
  // login ID, so the test sees which source wins before and after show().
  writeFile("home/Config.ini", "[MAIN]\nID_FLAG=1\nSMS_ID=INI_ID\nPWD_FLAG=1\nSMS_PWD=ini-pw\n");
  WriteText(reg::Version, QStringLiteral("2.06"));
  WriteText(reg::Com_ID, QStringLiteral("DEMO01"));
  WriteText(reg::LAST_LOGIN_ID, QStringLiteral("AG02"));
  WriteText(reg::LAST_LOGIN_EXT, QStringLiteral("2002"));
  WriteText(reg::CTI_SERVER_IP_ADDRESS, QStringLiteral("10.0.0.7"));
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  WriteText(reg::QUEUE_ALARM_RING_FILE, QStringLiteral("/sounds/bell.wav"));

  // Not shown yet: eID and ePWD still hold what Config.ini gave them.
  open(false);
  EXPECT_EQ(field("eID")->text(), QStringLiteral("INI_ID"));  // Config.ini when created
  EXPECT_EQ(field("ePWD")->text(), QStringLiteral("ini-pw"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  EXPECT_EQ(field("eID")->text(), QStringLiteral("AG02"));  // the saved login ID replaces it
  // No password was written to the registry, and the Config.ini one survives show().
  EXPECT_EQ(field("ePWD")->text(), QStringLiteral("ini-pw"));
  EXPECT_EQ(field("ePWD")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field("ePhone")->text(), QStringLiteral("2002"));
  EXPECT_EQ(field("eCTIServerIP")->text(), QStringLiteral("10.0.0.7"));
  EXPECT_TRUE(child<QCheckBox>("cbSound_Check")->isChecked());
  EXPECT_EQ(field("eSoundFile")->text(), QStringLiteral("/sounds/bell.wav"));
  EXPECT_TRUE(field("eSoundFile")->isEnabled());
  // The version label is the registry value followed by one space; with no version it is a lone
  // space, as the next test checks.
  EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral("2.06 "));
  EXPECT_EQ(session.CompanyID, QStringLiteral("DEMO01"));
  // The port is asserted though no port was written to the registry or Config.ini here.
  EXPECT_EQ(session.DBPort, 53308);

  // 335 by 140 is the folded size; folding out adds 54 pixels to reach 194, as the fold test
  // checks.
  EXPECT_EQ(window->size(), QSize(335, 140));
  EXPECT_FALSE(window->isFoldedOut());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The window centre matches the centre of the screen's available geometry, not of its full
  // geometry.
  EXPECT_EQ(window->geometry().center(), window->screen()->availableGeometry().center());
  EXPECT_EQ(window->hotSpotImage()->hotSpotNames(),
            (QStringList{"로그인", "설정", "종료", "찾기", "듣기"}));
  // The stop button only shows while the test sound plays.
  EXPECT_TRUE(child<QPushButton>("bPlayStop")->isHidden());
}

TEST_F(LoginWindowTest, AFreshUserStartsWithEmptyFieldsAndTheSoundControlsOff) {
  // Config.ini gives an ID, yet eID is empty after open(): showing replaces the Config.ini ID with
  // the registry's last login ID even when none is stored.
  writeFile("home/Config.ini", "[MAIN]\nID_FLAG=1\nSMS_ID=INI_ID\n");
  open();
  for (const char* name : {"eID", "ePWD", "ePhone", "eCTIServerIP", "eSoundFile"})
    EXPECT_EQ(field(name)->text(), QString()) << name;
  EXPECT_FALSE(child<QCheckBox>("cbSound_Check")->isChecked());
  EXPECT_FALSE(field("eSoundFile")->isEnabled());
  // The find and listen hot spots are disabled along with the sound field while the box is
  // unchecked.
  EXPECT_FALSE(window->hotSpotImage()->isHotSpotEnabled(QStringLiteral("찾기")));
  EXPECT_FALSE(window->hotSpotImage()->isHotSpotEnabled(QStringLiteral("듣기")));
  EXPECT_EQ(child<QLabel>("Label1")->text(), QStringLiteral(" "));
  // No CTI server known: the settings panel is open and waits for its address.
  EXPECT_TRUE(window->isFoldedOut());
  // Focus goes to the server address field here; with an address stored it goes to eID, as the
  // next test shows.
  EXPECT_EQ(window->focusWidget(), field("eCTIServerIP"));
}

TEST_F(LoginWindowTest, FieldsHaveTheirSizesAndTheSettingsPanelFoldsOutAndIn) {
  WriteText(reg::CTI_SERVER_IP_ADDRESS, QStringLiteral("10.0.0.7"));
  open();
  // With a CTI server address stored the window opens folded and eID takes the focus.
  EXPECT_EQ(window->focusWidget(), field("eID"));
  const struct {
    const char* name;
    QSize size;
  } fields[] = {{"eID", {175, 26}},
                {"ePWD", {175, 26}},
                {"ePhone", {175, 26}},
                {"eCTIServerIP", {170, 18}},
                {"eSoundFile", {148, 18}}};
  for (const auto& f : fields) EXPECT_EQ(field(f.name)->size(), f.size) << f.name;

  // The panel counts as shown when the server field's rectangle, mapped into window coordinates,
  // lies wholly inside the window; folded, it sits below the 140 pixel height.
  const auto panelShown = [&] {
    const QRect server(field("eCTIServerIP")->mapTo(window.get(), QPoint(0, 0)),
                       field("eCTIServerIP")->size());
    return window->rect().contains(server);
  };
  EXPECT_FALSE(panelShown());
  // Three clicks on "설정" toggle the fold: out to 194, in to 140, out to 194; the face is resized
  // with the window and the hot spot stays latched only while folded out.
  const QSize sizes[] = {{335, 194}, {335, 140}, {335, 194}};
  for (const QSize& size : sizes) {
    clickHotSpot(QStringLiteral("설정"));
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(window->hotSpotImage()->size(), size);
    EXPECT_EQ(panelShown(), size.height() == 194);
    EXPECT_EQ(window->hotSpotImage()->isHotSpotLatched(QStringLiteral("설정")),
              size.height() == 194);
  }
  // Folding in and out shows no prompt.
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(LoginWindowTest, MissingFieldsAreAskedForAndTheWindowStaysOpen) {
  open();
  struct Case {
    const char* id;
    const char* password;
    const char* phone;
    const char* server;
    const char* message;
    int height;  // after the attempt
  };
  // The third case leaves password, extension and server empty and still gets only the extension
  // message: one prompt per attempt, for the first missing field in the order ID, extension,
  // server, and an empty password is accepted. Only the server message ends with two CR LF pairs
  // and folds the panel out.
  const Case cases[] = {
      {"", "pw", "2001", "127.0.0.1", "ID를 입력해 주세요!!!!!", 140},
      {"AG01", "pw", "", "127.0.0.1", "내선번호를 입력해 주세요!!!!!", 140},
      {"AG01", "", "", "", "내선번호를 입력해 주세요!!!!!", 140},  // the password may be empty
      {"AG01", "pw", "2001", "", "서버 IP 주소를 입력해 주세요!!!!!\r\n\r\n", 194},  // folds out
  };
  for (const Case& c : cases) {
    prompts.clear();
    // Each case starts folded at 140 pixels; the resize and the bSettingClick below undo the
    // fold-out left by a server case.
    window->resize(335, 140);
    field("eID")->setText(QString::fromUtf8(c.id));
    field("ePWD")->setText(QString::fromUtf8(c.password));
    field("ePhone")->setText(QString::fromUtf8(c.phone));
    field("eCTIServerIP")->setText(QString::fromUtf8(c.server));
    // bSettingClick toggles, so it is called only when folded out, to fold back in.
    if (window->isFoldedOut()) window->bSettingClick();
    clickHotSpot(QStringLiteral("로그인"));
    ASSERT_EQ(prompts.prompts().size(), 1) << c.message;
    const Prompt shown = prompts.prompts().first();
    EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
    EXPECT_EQ(shown.title, QStringLiteral("입력 오류"));
    EXPECT_EQ(shown.icon, PromptIcon::Warning);
    EXPECT_TRUE(shown.systemModal);
    EXPECT_TRUE(window->isVisible());
    // result() stays Rejected: a refused attempt leaves the dialog running and does not accept it.
    EXPECT_EQ(window->result(), QDialog::Rejected);  // not closed with OK
    EXPECT_EQ(window->height(), c.height) << c.message;
  }
  // No refused attempt saves the login ID.
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_ID), QString());
}

TEST_F(LoginWindowTest, EnterInTheIdPasswordAndExtensionFieldsLogsIn) {
  open();
  window->bSettingClick();  // every field reachable
  const struct {
    const char* name;
    bool logsIn;
  } cases[] = {{"eID", true},
               {"ePWD", true},
               {"ePhone", true},
               {"eCTIServerIP", false},
               {"eSoundFile", false}};
  // The sound box is checked so eSoundFile is enabled and can take the focus and the key.
  child<QCheckBox>("cbSound_Check")->setChecked(true);
  for (const auto& c : cases) {
    prompts.clear();
    QLineEdit* f = field(c.name);
    f->setFocus();
    QTest::keyClick(f, Qt::Key_Return);
    // All fields are empty, so a login attempt shows the ID prompt; Return in the server and sound
    // fields shows nothing at all.
    EXPECT_EQ(prompts.texts(),
              c.logsIn ? QStringList{QStringLiteral("ID를 입력해 주세요!!!!!")} : QStringList{})
        << c.name;
  }
  // Escape does not cancel the login.
  QTest::keyClick(field("eID"), Qt::Key_Escape);
  // The dialog stays visible after Escape.
  EXPECT_TRUE(window->isVisible());
}

TEST_F(LoginWindowTest, TheSoundCheckBoxEnablesTheFileControls) {
  open();
  int chooserCalls = 0;
  // Counts its calls and returns nullopt, as a cancelled choice would, so the field is left alone.
  window->setFileChooser([&](QWidget*, const QString&) -> std::optional<QString> {
    ++chooserCalls;
    return std::nullopt;
  });
  // The file only has to exist for "듣기" to hand its path to the player.
  writeFile("bell.wav", "RIFF");
  field("eSoundFile")->setText(path("bell.wav"));
  window->bSettingClick();
  QCheckBox* check = child<QCheckBox>("cbSound_Check");

  clickHotSpot(QStringLiteral("찾기"));
  clickHotSpot(QStringLiteral("듣기"));
  EXPECT_EQ(chooserCalls, 0);
  // While the box is unchecked, clicks on both hot spots neither open the chooser nor play
  // anything.
  EXPECT_TRUE(player.played.isEmpty());

  // Clicks near the box's left edge at mid height, where its indicator is drawn, so the box
  // toggles as on a user's click and the file controls are enabled.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
  ASSERT_TRUE(check->isChecked());
  EXPECT_TRUE(field("eSoundFile")->isEnabled());
  clickHotSpot(QStringLiteral("찾기"));
  EXPECT_EQ(chooserCalls, 1);
  clickHotSpot(QStringLiteral("듣기"));
  EXPECT_EQ(player.played, QStringList{path("bell.wav")});

  // setChecked without a click also disables the field and "찾기", so the controls follow the box's
  // state, not the click itself.
  check->setChecked(false);
  EXPECT_FALSE(field("eSoundFile")->isEnabled());
  EXPECT_FALSE(window->hotSpotImage()->isHotSpotEnabled(QStringLiteral("찾기")));
}

TEST_F(LoginWindowTest, TheTestSoundRepeatsUntilStopped) {
  writeFile("bell.wav", "RIFF");
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  WriteText(reg::QUEUE_ALARM_RING_FILE, path("bell.wav"));
  open();
  window->bSettingClick();
  QPushButton* stop = child<QPushButton>("bPlayStop");

  clickHotSpot(QStringLiteral("듣기"));
  // The first play starts at once on the click.
  EXPECT_EQ(player.played.size(), 1);
  EXPECT_TRUE(stop->isVisible());
  // Ending the current play arms the 20 ms repeat delay set in open(); after it the same file
  // plays a second time.
  player.end();
  ASSERT_TRUE(waitFor([&] { return player.played.size() == 2; }));  // after the pause

  // Stopping tells the player to stop, hides the button and leaves the test sound not playing.
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(player.stopped);
  EXPECT_FALSE(stop->isVisible());
  EXPECT_FALSE(window->testSound().isPlaying());

  clickHotSpot(QStringLiteral("듣기"));  // plays again
  EXPECT_EQ(player.played.size(), 3);
  clickHotSpot(QStringLiteral("듣기"));  // and "듣기" while it plays stops it
  EXPECT_FALSE(stop->isVisible());
  // The toggling click stopped the sound without starting another play.
  EXPECT_EQ(player.played.size(), 3);

  // A path to a file that does not exist gives a prompt and no play.
  field("eSoundFile")->setText(path("missing.wav"));
  clickHotSpot(QStringLiteral("듣기"));
  EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("벨소리 파일이 존재하지 않습니다..!!!")});
  EXPECT_EQ(player.played.size(), 3);
}

TEST_F(LoginWindowTest, FileSearchPutsTheChosenFileIntoTheField) {
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  open();
  window->bSettingClick();
  struct Case {
    std::optional<QString> chosen;
    QString field;
    QStringList messages;
  };
  // The cases run in order against one field: a chosen path is written; nullopt leaves the last
  // path in place; an empty QString also leaves it but prompts for a choice.
  const Case cases[] = {
      {QStringLiteral("/sounds/새 벨.mp3"), QStringLiteral("/sounds/새 벨.mp3"), {}},
      {std::nullopt, QStringLiteral("/sounds/새 벨.mp3"), {}},  // cancelled
      {QString(),
       QStringLiteral("/sounds/새 벨.mp3"),
       {QStringLiteral("Text 파일을 선택해 주세요")}},
  };
  QString startedIn;
  for (const Case& c : cases) {
    prompts.clear();
    // Records the folder the chooser starts in; c is captured by reference, which holds for the
    // one iteration in which the chooser is called.
    window->setFileChooser([&](QWidget*, const QString& folder) {
      startedIn = folder;
      return c.chosen;
    });
    clickHotSpot(QStringLiteral("찾기"));
    EXPECT_EQ(field("eSoundFile")->text(), c.field);
    EXPECT_EQ(prompts.texts(), c.messages);
  }
  EXPECT_EQ(startedIn, path("bin"));  // the program folder
}

TEST_F(LoginWindowTest, TheUpdateLauncherStartsUnlessSwitchedOff) {
  struct Case {
    const char* autoUpdate;  // nullptr: missing
    bool installed;
    bool started;
  };
  // A missing AutoUpdate starts the launcher when installed; only an exact "N" switches it off, so
  // a lowercase "n" still starts it; a program that is not installed is never started.
  const Case cases[] = {
      {nullptr, true, true}, {nullptr, false, false},  // while the value is missing
      {"Y", true, true},     {"n", true, true},       {"N", true, false},
  };
  for (const Case& c : cases) {
    launcher.started.clear();
    // The program file is removed and written again per case so each case sees only its own
    // install state; registry values carry over, and each later case writes its own AutoUpdate
    // value.
    std::filesystem::remove(dir / "bin" / "agentupdate");
    if (c.installed) writeFile("bin/agentupdate", "#!/bin/sh\n");
    if (c.autoUpdate != nullptr) WriteText(reg::AutoUpdate, QString::fromLatin1(c.autoUpdate));
    open();
    // Each start is recorded as the program path followed by '|', with nothing after it here.
    EXPECT_EQ(launcher.started,
              c.started ? QStringList{path("bin/agentupdate") + QLatin1Char('|')} : QStringList{})
        << (c.autoUpdate ? c.autoUpdate : "(missing)") << ' ' << c.installed;
    // Destroying the window ends the case, so the next open() builds a new one that reads
    // AutoUpdate again.
    window.reset();
  }
  // The missing program was logged, and the window opened all the same.
  EXPECT_TRUE(logLines().contains(
      QStringLiteral("agentupdate.exe: not found in %1, not started").arg(path("bin"))))
      << logLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LoginWindowTest, TheRemoteSupportButtonStartsRemoteHelp) {
  // AutoUpdate "N" keeps the update launcher from starting, so the only recorded start is remote
  // help.
  WriteText(reg::AutoUpdate, QStringLiteral("N"));
  writeFile("bin/remotehelp", "#!/bin/sh\n");
  open();
  auto* remote = window->findChild<QPushButton*>(QStringLiteral("bRemote"));
  ASSERT_NE(remote, nullptr);
  EXPECT_TRUE(remote->isVisible()) << "offered with the settings panel folded in";
  EXPECT_EQ(remote->text(), QStringLiteral("원격지원"));
  QTest::mouseClick(remote, Qt::LeftButton);
  // The click starts remotehelp from the program folder with the same path-and-'|' record as the
  // update launcher.
  EXPECT_EQ(launcher.started, QStringList{path("bin/remotehelp") + QLatin1Char('|')});
}

TEST_F(LoginWindowTest, CloseEndsTheDialogWithCancel) {
  open(false);
  // exec() runs its own event loop; the zero-delay timer fires inside it and clicks "종료" once the
  // dialog is running, which ends it with Rejected.
  QTimer::singleShot(0, window.get(), [this] { clickHotSpot(QStringLiteral("종료")); });
  EXPECT_EQ(window->exec(), QDialog::Rejected);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(prompts.texts().isEmpty());
}

TEST_F(LoginWindowTest, CompleteLoginEndsTheDialogWithOkAndStopsTheTestSound) {
  // This test runs only with the test database; the company created here is the one Com_ID names,
  // and the port and CTI host below point at that database.
  REQUIRE_TEST_DB();
  LoginTestCompany company;
  company.create();
  WriteText(reg::Com_ID, company.id);
  WriteText(reg::DB_SERVER_SERVICE_PORT, QString::number(testDbSettings().port));
  WriteText(reg::LAST_LOGIN_ID, QStringLiteral("LA1"));
  WriteText(reg::CTI_SERVER_IP_ADDRESS, testDbSettings().host);
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  writeFile("bell.wav", "RIFF");
  WriteText(reg::QUEUE_ALARM_RING_FILE, path("bell.wav"));
  open(false);
  int clockSets = 0;
  // The setter reports NotPermitted, so the login must go on without setting the clock; clockSets
  // counts one attempt.
  window->steps().setClockSetter([&](std::chrono::system_clock::time_point) {
    ++clockSets;
    return platform::ClockSetResult::NotPermitted;
  });

  // Runs inside exec(): starts the test sound, fills the password and "20-01", then presses Return
  // in the extension field to log in with the saved ID.
  QTimer::singleShot(0, window.get(), [this] {
    window->bFilePlayClick();  // a test sound still plays when the agent logs in
    field("ePWD")->setText(QStringLiteral("pw-1"));
    field("ePhone")->setText(QStringLiteral("20-01"));
    QTest::keyClick(field("ePhone"), Qt::Key_Return);
  });
  EXPECT_EQ(window->exec(), QDialog::Accepted);
  EXPECT_TRUE(prompts.texts().isEmpty()) << prompts.texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(player.played.size(), 1);
  // One play and one close: the login stops the test sound before the dialog ends.
  EXPECT_EQ(player.closes, 1);
  EXPECT_FALSE(window->testSound().isPlaying());
  EXPECT_EQ(clockSets, 1);
  EXPECT_EQ(session.AgentID, QStringLiteral("LA1"));
  // The extension "20-01" is kept as "2001" without its dash, in the session and in
  // LAST_LOGIN_EXT.
  EXPECT_EQ(session.ExtensionNo, QStringLiteral("2001"));
  EXPECT_TRUE(session.QueueAlarm);
  EXPECT_EQ(services.count(), 3);
  EXPECT_EQ(crm.count(), 2);
  EXPECT_EQ(directory.count(), 3);
  EXPECT_EQ(ReadText(reg::LAST_LOGIN_EXT), QStringLiteral("2001"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the hourglass is gone
}

// The face as painted: the slate title bar, the work area, white fields, the blue
// login hot spot, and the panel below the fold. With AGENTDESK_SCREENSHOT_DIR set, the
// two pictures are kept there as login_folded.png and login_unfolded.png.
TEST_F(LoginWindowTest, TheFaceIsPaintedInTheDesktopsColours) {
  // Only a password comes from Config.ini here; the ID, extension, server and sound file come from
  // the registry, so every field shows text in the pictures.
  writeFile("home/Config.ini", "[MAIN]\nPWD_FLAG=1\nSMS_PWD=secret\n");
  WriteText(reg::Version, QStringLiteral("2.06"));
  WriteText(reg::LAST_LOGIN_ID, QStringLiteral("AG01"));
  WriteText(reg::LAST_LOGIN_EXT, QStringLiteral("2001"));
  WriteText(reg::CTI_SERVER_IP_ADDRESS, QStringLiteral("192.168.10.20"));
  WriteText(reg::QUEUE_ALARM_RING_YN, QStringLiteral("Y"));
  WriteText(reg::QUEUE_ALARM_RING_FILE, QStringLiteral("/usr/share/sounds/대기알림.wav"));
  open();
  // Pending events are processed so layout and painting are done before grab().
  QApplication::processEvents();
  const QImage folded = window->grab().toImage();
  window->bSettingClick();
  QApplication::processEvents();
  const QImage unfolded = window->grab().toImage();
  const QByteArray shots = qgetenv("AGENTDESK_SCREENSHOT_DIR");
  if (!shots.isEmpty()) {
    folded.save(QString::fromUtf8(shots) + QStringLiteral("/login_folded.png"));
    unfolded.save(QString::fromUtf8(shots) + QStringLiteral("/login_unfolded.png"));
  }

  // Grabs are in device pixels; at() scales logical coordinates by the ratio, so with a ratio of 2
  // the point (200, 4) reads pixel (400, 8).
  const qreal ratio = folded.devicePixelRatio();
  const auto at = [ratio](const QImage& image, int x, int y) {
    return image.pixelColor(qRound(x * ratio), qRound(y * ratio));
  };
  EXPECT_EQ(folded.size(), QSize(335, 140) * ratio);
  EXPECT_EQ(unfolded.size(), QSize(335, 194) * ratio);
  EXPECT_EQ(at(folded, 200, 4), look::kBar);      // title bar
  EXPECT_EQ(at(folded, 8, 132), look::kWork);     // work area
  EXPECT_EQ(at(folded, 240, 50), look::kField);   // inside eID, right of its text
  EXPECT_EQ(at(folded, 266, 41), look::kAccent);  // the "로그인" hot spot
  EXPECT_EQ(at(unfolded, 6, 190), look::kPanel);  // the settings panel
  // Text was drawn: the label column and the title hold more than their background.
  int inked = 0;
  // Scans a 60 by 22 logical block of the label column, x 16 to 75 and y 40 to 61, 1320 points in
  // all; more than 40 that differ from the work colour shows text was drawn.
  for (int x = 16; x < 76; ++x)
    for (int y = 40; y < 62; ++y) inked += at(folded, x, y) != look::kWork;
  EXPECT_GT(inked, 40);
}

}  // namespace
