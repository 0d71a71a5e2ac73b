#include "agentdesk/gui/qt_sound_player.h"

#include "common/log_file.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QStringList>
#include <QUrl>

#include <dlfcn.h>

#include <mutex>

namespace agentdesk {
namespace {

// Qt 6.4's GStreamer back end builds its pipeline from elements of the GStreamer base
// and good plugin sets and does not check that they exist: without them the media
// player's constructor crashes the program. So before the first player is created the
// elements are looked up in the GStreamer registry (the library is already a
// dependency of the back end); a back end that lacks some is not used, and every play
// reports the failure instead.
QStringList missingGStreamerElements() {
  const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
  if (!backend.isEmpty() && backend != "gstreamer") return {};
  void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return {QStringLiteral("libgstreamer-1.0")};
  using InitCheck = int (*)(int*, char***, void**);
  using FactoryFind = void* (*)(const char*);
  using Unref = void (*)(void*);
  const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"));
  const auto factoryFind =
      reinterpret_cast<FactoryFind>(::dlsym(library, "gst_element_factory_find"));
  const auto unref = reinterpret_cast<Unref>(::dlsym(library, "gst_object_unref"));
  QStringList missing;
  if (initCheck == nullptr || factoryFind == nullptr || unref == nullptr ||
      initCheck(nullptr, nullptr, nullptr) == 0) {
    missing << QStringLiteral("gst_init");
  } else {
    for (const char* element :
         {"audioconvert", "audioresample", "volume", "autoaudiosink", "uridecodebin",
          "videoconvert", "videoscale", "input-selector", "identity", "queue", "fakesink"}) {
      void* factory = factoryFind(element);
      if (factory == nullptr)
        missing << QString::fromLatin1(element);
      else
        unref(factory);
    }
  }
  ::dlclose(library);
  return missing;
}

// The verdict, once per process.
const QString& backendProblem() {
  static std::once_flag once;
  static QString problem;
  std::call_once(once, [] {
    const QStringList missing = missingGStreamerElements();
    if (missing.isEmpty()) return;
    problem = QStringLiteral("the sound back end lacks the GStreamer elements %1 (packages %2)")
                  .arg(missing.join(QStringLiteral(", ")),
                       QStringLiteral("gstreamer1.0-plugins-base, gstreamer1.0-plugins-good"));
    WriteLogFile(0, QStringLiteral("sound: ") + problem);
  });
  return problem;
}

}  // namespace

QtSoundPlayer::QtSoundPlayer(QObject* parent) : SoundPlayer(parent) {}

QtSoundPlayer::~QtSoundPlayer() {
  if (player_) player_->disconnect(this);
}

bool QtSoundPlayer::ensurePlayer() {
  if (player_) return true;
  if (!backendProblem().isEmpty()) return false;
  output_ = std::make_unique<QAudioOutput>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(output_.get());
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) emit finished();
            if (status == QMediaPlayer::InvalidMedia) reportFailure(player_->errorString());
          });
  connect(player_.get(), &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& error) { reportFailure(error); });
  return true;
}

void QtSoundPlayer::reportFailure(const QString& error) {
  if (failureReported_) return;
  failureReported_ = true;
  if (player_) player_->stop();  // a sound that cannot play is not left "playing"
  emit failed(error.isEmpty() ? QStringLiteral("the file cannot be played") : error);
}

void QtSoundPlayer::play(const QString& path) {
  failureReported_ = false;
  if (!ensurePlayer()) {
    // Reported like a failure of the back end: after the call returned.
    QMetaObject::invokeMethod(
        this, [this] { reportFailure(backendProblem()); }, Qt::QueuedConnection);
    return;
  }
  const QUrl source = QUrl::fromLocalFile(path);
  if (player_->source() != source)
    player_->setSource(source);
  else
    player_->setPosition(0);
  player_->play();
}

void QtSoundPlayer::stop() {
  if (player_) player_->stop();
}

void QtSoundPlayer::close() {
  if (!player_) return;
  player_->stop();
  player_->setSource(QUrl());
}

bool QtSoundPlayer::isStopped() const {
  return !player_ || player_->playbackState() == QMediaPlayer::StoppedState;
}

}  // namespace agentdesk
