// The desktop's sound player on Qt Multimedia (QMediaPlayer with a QAudioOutput on the
// default device). The media player is created at the first play, so that a window
// that never plays a sound does not load the multimedia back end.
//
// An end of the file reports finished(); a file the back end cannot open or decode, or
// an output that fails, reports failed() once per play. A back end that cannot work
// (Qt 6.4's GStreamer back end without the GStreamer base and good plugins, which
// would crash the program) is never started: every play reports failed() and the log
// names the missing elements.
#pragma once

#include "agentdesk/data/sound_player.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace agentdesk {

class QtSoundPlayer final : public SoundPlayer {
  Q_OBJECT

 public:
  explicit QtSoundPlayer(QObject* parent = nullptr);
  ~QtSoundPlayer() override;

  void play(const QString& path) override;
  void stop() override;
  void close() override;
  bool isStopped() const override;

 private:
  // False when the back end cannot be used.
  bool ensurePlayer();
  void reportFailure(const QString& error);

  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> output_;
  bool failureReported_ = false;
};

}  // namespace agentdesk
