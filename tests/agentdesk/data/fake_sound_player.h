// A sound player the test drives: it records what it was told and ends or fails the
// sound when the test says so. Stands in for the sound device, which tests do not have.
#pragma once

#include "agentdesk/data/sound_player.h"

#include <QStringList>

class FakeSoundPlayer final : public agentdesk::SoundPlayer {
 public:
  void play(const QString& path) override {
    played << path;
    stopped = false;
  }
  void stop() override {
    ++stops;
    stopped = true;
  }
  void close() override {
    ++closes;
    stopped = true;
  }
  bool isStopped() const override { return stopped; }

  // The sound reached its end.
  void end() {
    stopped = true;
    emit finished();
  }
  // The player could not open or play the file.
  void fail() {
    stopped = true;
    emit failed(QStringLiteral("unsupported format"));
  }

  QStringList played;
  int stops = 0;
  int closes = 0;
  bool stopped = true;
};
