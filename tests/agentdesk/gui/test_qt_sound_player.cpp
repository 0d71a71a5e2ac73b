// The Qt Multimedia player with real files: a file that is not a sound is reported
// through failed(), once, and the player counts as stopped afterwards.
#include "agentdesk/gui/qt_sound_player.h"

#include "temp_dir.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QtSoundPlayer, AFileThatIsNotASoundIsReportedOnce) {
  TempDir dir;
  const QString path = QString::fromStdString((dir / "not a sound.wav").string());
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is text, not RIFF audio\n");
  }
  agentdesk::QtSoundPlayer player;
  EXPECT_TRUE(player.isStopped());  // nothing loaded before the first play
  QSignalSpy failed(&player, &agentdesk::SoundPlayer::failed);
  QSignalSpy finished(&player, &agentdesk::SoundPlayer::finished);
  player.play(path);
  ASSERT_TRUE(failed.wait(5000));
  QTest::qWait(100);  // a second report of the same failure would arrive here
  EXPECT_EQ(failed.count(), 1);
  EXPECT_FALSE(failed.first().at(0).toString().isEmpty());
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(player.isStopped());
  player.close();
}

}  // namespace
