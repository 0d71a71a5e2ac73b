#include "agentdesk/data/sound_player.h"

#include <QFileInfo>

namespace agentdesk {
namespace {

void warn(UserPrompts& prompts, const QString& text) {
  prompts.warning(QStringLiteral("오류"), text);
}

}  // namespace

TestSound::TestSound(SoundPlayer& player, UserPrompts& prompts, QObject* parent)
    : QObject(parent), player_(player), prompts_(prompts) {
  repeat_.setSingleShot(true);
  repeat_.setInterval(kRepeatDelayMs);
  connect(&repeat_, &QTimer::timeout, this, &TestSound::onRepeat);
  connect(&player_, &SoundPlayer::finished, this, &TestSound::onFinished);
  connect(&player_, &SoundPlayer::failed, this, &TestSound::onFailed);
}

void TestSound::playOrStop(const QString& file) {
  if (!QFileInfo(file).isFile()) {
    warn(prompts_, QStringLiteral("벨소리 파일이 존재하지 않습니다..!!!"));
    return;
  }
  if (playing_) {
    stop();
    return;
  }
  file_ = file;
  setPlaying(true);
  player_.play(file_);
}

void TestSound::stop() {
  repeat_.stop();
  if (playing_) player_.stop();
  setPlaying(false);
}

void TestSound::release() {
  stop();
  player_.close();
}

void TestSound::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  emit playingChanged(playing_);
}

void TestSound::onFinished() {
  // The sound ended by itself: after the pause it starts again, unless the agent
  // stopped it meanwhile or something else started the player.
  if (playing_) repeat_.start();
}

void TestSound::onRepeat() {
  if (playing_ && player_.isStopped()) player_.play(file_);
}

void TestSound::onFailed() {
  if (!playing_) return;  // a late report of a sound already stopped
  repeat_.stop();
  player_.stop();
  setPlaying(false);
  warn(prompts_, QStringLiteral("지원하지 않는 음원 파일입니다!!"));
}

}  // namespace agentdesk
