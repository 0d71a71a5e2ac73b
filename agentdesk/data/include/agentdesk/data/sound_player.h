// Playing a sound file (wav or mp3) and the login window's test sound.
//
// SoundPlayer is the desktop's one way to play a file: the program uses the Qt
// Multimedia player of the widget library (QtSoundPlayer), tests a player of their own.
// TestSound is the login's "듣기" button on top of it: it plays the chosen file again
// 500 ms after each normal end until the agent stops it.
//
// Both live on the user-interface thread (they are QObjects with signals and a timer).
#pragma once

#include "common/prompts.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace agentdesk {

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens `path` and plays it from its beginning. A file that cannot be opened or
  // played is reported through failed(), possibly only after the call returned.
  virtual void play(const QString& path) = 0;
  // Stops playing. No finished() follows.
  virtual void stop() = 0;
  // Stops and lets go of the file.
  virtual void close() = 0;
  // True when nothing plays (never started, stopped, ended or failed).
  virtual bool isStopped() const = 0;

 signals:
  // The sound played to its end by itself.
  void finished();
  // The file could not be opened or played; `error` says why.
  void failed(const QString& error);
};

class TestSound : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRepeatDelayMs = 500;

  // `player` and `prompts` outlive the test sound.
  TestSound(SoundPlayer& player, UserPrompts& prompts, QObject* parent = nullptr);

  // The pause between the end of the sound and its next start.
  void setRepeatDelay(int milliseconds) { repeat_.setInterval(milliseconds); }
  int repeatDelay() const { return repeat_.interval(); }

  // "듣기": plays `file` when no test sound plays, else stops it. A missing file shows
  // "벨소리 파일이 존재하지 않습니다..!!!", a file the player cannot open
  // "지원하지 않는 음원 파일입니다!!" (title "오류", warning icon, above every window).
  void playOrStop(const QString& file);
  // "Stop": stops the sound; the next "듣기" plays again.
  void stop();
  // Stops the sound and closes the player (the login does it before it ends).
  void release();

  bool isPlaying() const { return playing_; }
  // A repeat is waiting for its pause to end (the sound then starts again if the player
  // is stopped by then).
  bool repeatPending() const { return repeat_.isActive(); }

 signals:
  // The window shows its stop button while a test sound plays.
  void playingChanged(bool playing);

 private:
  void setPlaying(bool playing);
  void onFinished();
  void onFailed();
  void onRepeat();

  SoundPlayer& player_;
  UserPrompts& prompts_;
  QTimer repeat_;
  QString file_;
  bool playing_ = false;
};

}  // namespace agentdesk
