// TfrmBell_Test: "벨소리 테스트", a small fixed dialog centred on the screen where the
// agent listens to a sound file: the field eSoundFile (label "벨소리", starting with the
// session's queue alarm file), "..." (Button1) to choose a wav or mp3 file and bFilePlay,
// which reads "듣기" while nothing plays and "정지" while the sound plays once.
//
// A missing file shows "벨소리 파일이 존재하지 않습니다..!!!", a file the player cannot
// play "지원하지 않는 음원 파일입니다!!" (title "오류", warning icon, above every window).
// When the sound ends by itself the button reads "듣기" again. Closing stops the player
// and lets go of the file; the window is only hidden, and the next opening shows it again.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/sound_player.h"
#include "common/prompts.h"

class QLineEdit;
class QPushButton;

namespace agentdesk {

class TfrmBell_Test final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 96;

  // Chooses a sound file: nothing when cancelled, the chosen path (which may be empty)
  // when confirmed. The file dialog "Open cover text" by default.
  using FileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& file)>;

  // `session` and `prompts` outlive the window. Without a player the window plays with a
  // QtSoundPlayer of its own.
  TfrmBell_Test(const AgentSession& session, UserPrompts& prompts, SoundPlayer* player = nullptr,
                QWidget* parent = nullptr);
  ~TfrmBell_Test() override;

  void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  bool isPlaying() const { return playing_; }

 public slots:
  void Button1Click();
  void bFilePlayClick();

 protected:
  // Every way of closing (the window's close button, Esc) comes here.
  void done(int result) override;

 private:
  void setPlaying(bool playing);
  void onFailed();

  UserPrompts& prompts_;
  std::unique_ptr<SoundPlayer> ownPlayer_;
  SoundPlayer* player_ = nullptr;
  FileChooser chooseFile_;
  bool playing_ = false;

  QLineEdit* eSoundFile = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* bFilePlay = nullptr;
};

}  // namespace agentdesk
