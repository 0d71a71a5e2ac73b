// TfrmLogin_PM62_Agent: the login window. Borderless, always on top, centred on the
// screen, 335 pixels wide and 140 high with its settings panel folded in (194 folded
// out). Its face is a HotSpotBar (HotSpotImage1) with the hot spots "로그인", "설정",
// "찾기", "듣기" and "종료"; the fields lie on it:
//
//   eID, ePWD (shows *), ePhone       agent ID, password, extension
//   eCTIServerIP                      CTI server address (settings panel)
//   cbSound_Check, eSoundFile         queue alarm sound on/off and its file (settings panel)
//   bPlayStop                         stops the test sound; shown while it plays
//   bMain_Setting                     opens the settings dialog (settings panel)
//   bRemote                           starts remote support ("원격지원", on the title bar)
//   Label1                            the installed version
//
// The window is a dialog: the main window runs it with exec() and goes on with OK
// (the session values are filled) or ends the program with Cancel ("종료"). The logic
// of the OK button lives in LoginSteps (login_steps.h); the window keeps its fields,
// the hourglass cursor and the test sound.
//
// When created it puts Config.ini's prefill into the fields; when first shown it reads
// the settings into the session, fills the fields from the last login (replacing the
// Config.ini ID), folds the settings panel in (out, with the focus on the CTI server's
// field, when no server is known yet: a first start) and starts agentupdate from the
// program folder unless AutoUpdate is "N".
#pragma once

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/login_steps.h"
#include "agentdesk/data/sound_player.h"
#include "common/prompts.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace agentdesk {

class HotSpotBar;

class TfrmLogin_PM62_Agent final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 335;
  static constexpr int kFoldedHeight = 140;
  static constexpr int kUnfoldedHeight = 194;

  // Chooses the alarm sound file: nothing when cancelled, the chosen path (which may be
  // empty) when confirmed. The file dialog "Open cover text" by default.
  using FileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& folder)>;

  // The session values, services, CRM call servers and directory belong to the main
  // window, the prompts to the program; all outlive the window. Without a player the
  // window plays its test sound with a QtSoundPlayer of its own.
  TfrmLogin_PM62_Agent(AgentSession& session, TMyCollection& services, CrmCompanyTable& crmServers,
                       AgentDirectory& directory, UserPrompts& prompts,
                       SoundPlayer* player = nullptr, QWidget* parent = nullptr);
  ~TfrmLogin_PM62_Agent() override;

  // The steps behind the OK button (their database settings and clock setter can be
  // replaced before the window is used).
  LoginSteps& steps() { return steps_; }
  TestSound& testSound() { return *testSound_; }
  HotSpotBar* hotSpotImage() const { return HotSpotImage1; }

  // Where agentupdate and remotehelp are started from: ProgramFolder() by default.
  void setProgramFolder(const QString& folder) { programFolder_ = folder; }
  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  // Opens the desktop's settings dialog (the main window keeps it); none: bMain_Setting
  // does nothing.
  void setSettingsOpener(std::function<void()> open) { openSettings_ = std::move(open); }

  // The fields as they are now.
  LoginForm form() const;
  bool isFoldedOut() const { return foldedOut_; }

 public slots:
  // Logs in: the checks and steps of LoginSteps::bOKClick; closes with OK on success.
  void bOKClick();
  // Folds the settings panel out or in.
  void bSettingClick();
  // Chooses the alarm sound file into eSoundFile.
  void bFileSearchClick();
  // Plays the sound of eSoundFile, or stops it when it plays.
  void bFilePlayClick();
  void bPlayStopClick();
  // Starts the remote-support program.
  void bRemoteClick();
  // Opens the settings dialog.
  void bMain_SettingClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void buildFace();
  void setFields(const LoginForm& form);
  void setFoldedOut(bool out);
  void updateSoundControls();
  void onHotSpot(const QString& name);
  void startCompanion(const QString& exeName);

  AgentSession& session_;
  UserPrompts& prompts_;
  LoginSteps steps_;
  std::unique_ptr<SoundPlayer> ownPlayer_;
  std::unique_ptr<TestSound> testSound_;
  QString programFolder_;
  FileChooser chooseFile_;
  std::function<void()> openSettings_;
  bool foldedOut_ = false;
  bool shownOnce_ = false;

  HotSpotBar* HotSpotImage1 = nullptr;
  QLineEdit* eID = nullptr;
  QLineEdit* ePWD = nullptr;
  QLineEdit* ePhone = nullptr;
  QLineEdit* eCTIServerIP = nullptr;
  QCheckBox* cbSound_Check = nullptr;
  QLineEdit* eSoundFile = nullptr;
  QPushButton* bPlayStop = nullptr;
  QPushButton* bMain_Setting = nullptr;
  QPushButton* bRemote = nullptr;
  QLabel* Label1 = nullptr;
};

}  // namespace agentdesk
