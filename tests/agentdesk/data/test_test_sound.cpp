// The login's test sound over a player of the test's own: no sound device is needed,
// the test says when the sound ends or fails. The repeat pause is shortened so that
// the real timer fires within a few dozen milliseconds.
#include "agentdesk/data/sound_player.h"

#include "fake_sound_player.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace agentdesk;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "data_test_test_sound";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

// Runs the event loop until `done` or about three seconds have passed.
bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

class TestSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    QFile file(bell);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFF");
    sound.setRepeatDelay(20);
    QObject::connect(&sound, &TestSound::playingChanged, [this](bool on) { shownStop << on; });
  }

  TempDir dir;
  const QString bell = QString::fromStdString((dir / "벨소리.wav").string());
  FakeSoundPlayer player;
  RecordingPrompts prompts;
  TestSound sound{player, prompts};
  QList<bool> shownStop;  // the stop button shown (true) and hidden
};

TEST_F(TestSoundTest, RepeatsAfterEachNormalEndUntilStopped) {
  EXPECT_EQ((TestSound{player, prompts}.repeatDelay()), 500);

  sound.playOrStop(bell);
  EXPECT_EQ(player.played, QStringList{bell});
  EXPECT_TRUE(sound.isPlaying());
  EXPECT_EQ(shownStop, QList<bool>{true});

  player.end();
  EXPECT_EQ(player.played.size(), 1);  // not at once: after the pause
  ASSERT_TRUE(waitFor([&] { return player.played.size() == 2; }));
  player.end();
  ASSERT_TRUE(waitFor([&] { return player.played.size() == 3; }));
  EXPECT_EQ(player.played, (QStringList{bell, bell, bell}));

  sound.stop();
  EXPECT_TRUE(player.stopped);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_EQ(shownStop, (QList<bool>{true, false}));
  player.end();  // a late notice changes nothing
  EXPECT_FALSE(sound.repeatPending());
  EXPECT_EQ(player.played.size(), 3);
  EXPECT_TRUE(prompts.texts().isEmpty());

  // The next "듣기" plays again.
  sound.playOrStop(bell);
  EXPECT_EQ(player.played.size(), 4);
  EXPECT_TRUE(sound.isPlaying());
}

TEST_F(TestSoundTest, StopDuringThePauseCancelsTheRepeat) {
  sound.setRepeatDelay(60);
  sound.playOrStop(bell);
  player.end();
  ASSERT_TRUE(sound.repeatPending());
  sound.stop();
  EXPECT_FALSE(sound.repeatPending());
  EXPECT_EQ(player.played.size(), 1);
}

TEST_F(TestSoundTest, PlayAgainOnlyWhenThePlayerIsStopped) {
  sound.playOrStop(bell);
  player.end();
  player.stopped = false;  // something else plays on the player meanwhile
  ASSERT_TRUE(sound.repeatPending());
  ASSERT_TRUE(waitFor([&] { return !sound.repeatPending(); }));  // the pause ended
  EXPECT_EQ(player.played.size(), 1);
}

TEST_F(TestSoundTest, ListenWhilePlayingStops) {
  sound.playOrStop(bell);
  sound.playOrStop(bell);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_EQ(player.stops, 1);
  EXPECT_EQ(player.played.size(), 1);
  EXPECT_EQ(shownStop, (QList<bool>{true, false}));
}

TEST_F(TestSoundTest, MissingFileIsReportedAndNothingPlays) {
  for (const QString& file : {QString::fromStdString((dir / "없는파일.wav").string()),
                              QString::fromStdString(dir.path().string()), QString()}) {
    prompts.clear();
    sound.playOrStop(file);
    ASSERT_EQ(prompts.prompts().size(), 1) << file.toStdString();
    const Prompt shown = prompts.prompts().first();
    EXPECT_EQ(shown.text, QStringLiteral("벨소리 파일이 존재하지 않습니다..!!!"));
    EXPECT_EQ(shown.title, QStringLiteral("오류"));
    EXPECT_EQ(shown.icon, PromptIcon::Warning);
    EXPECT_TRUE(shown.systemModal);
  }
  EXPECT_TRUE(player.played.isEmpty());
  EXPECT_FALSE(sound.isPlaying());
}

TEST_F(TestSoundTest, AFileThePlayerCannotOpenIsReportedOnce) {
  sound.playOrStop(bell);
  player.fail();
  ASSERT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(prompts.prompts().first().text, QStringLiteral("지원하지 않는 음원 파일입니다!!"));
  EXPECT_EQ(prompts.prompts().first().title, QStringLiteral("오류"));
  EXPECT_EQ(prompts.prompts().first().icon, PromptIcon::Warning);
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_EQ(shownStop, (QList<bool>{true, false}));

  player.fail();  // a second report of the same file
  EXPECT_FALSE(sound.repeatPending());
  EXPECT_EQ(prompts.prompts().size(), 1);
  EXPECT_EQ(player.played.size(), 1);
}

TEST_F(TestSoundTest, ReleaseStopsAndClosesThePlayer) {
  sound.playOrStop(bell);
  sound.release();
  EXPECT_FALSE(sound.isPlaying());
  EXPECT_EQ(player.closes, 1);
  player.end();
  EXPECT_FALSE(sound.repeatPending());
  EXPECT_EQ(player.played.size(), 1);
}

}  // namespace
