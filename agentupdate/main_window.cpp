/*
 * Runs the updater's frameless, always-on-top progress window. The constructor builds a full-size
 * hot-spot bar with labels over it and creates the Updater with this window and the prompts. Only
 * the network timer is started. Every 2 seconds the timer checks reachability until the internet
 * answers, then arms a one-shot 1-second timer. That timer runs the update check, stores its
 * outcome, enables the close spot and closes the window. The close spot acts only once checkDone_
 * is set.
 */
#include "main_window.h"

#include "common/widgets/look.h"

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkInformation>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace agentupdate {
namespace {

constexpr int kWidth = 515;
constexpr int kHeight = 187;
constexpr const char* kCloseSpot = "close";

}  // namespace

// If no reachability backend can be loaded, the state counts as connected so the check is not
// blocked. Only Disconnected gives NoConnection; every other reachability value counts as
// connected.
InternetStateResult InternetState() {
  if (QNetworkInformation::instance() == nullptr &&
      !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
    return InternetStateResult::Connected;  // the system cannot tell
  switch (QNetworkInformation::instance()->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return InternetStateResult::NoConnection;
    default:
      return InternetStateResult::Connected;
  }
}

TfrmMain_PM62::TfrmMain_PM62(UpdateSettings settings, UpdateOptions options,
                             agentdesk::UserPrompts& prompts,
                             std::function<InternetStateResult()> internetState, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      prompts_(prompts),
      internetState_(std::move(internetState)) {
  using namespace agentdesk;
  setObjectName(QStringLiteral("TfrmMain_PM62"));
  setWindowTitle(QStringLiteral("Orvanta AutoUpdater.."));
  setFixedSize(kWidth, kHeight);

  bar_ = new HotSpotBar(this);
  bar_->setGeometry(0, 0, kWidth, kHeight);
  bar_->setBackgroundColor(look::kBar);
  bar_->addHotSpot(QString::fromLatin1(kCloseSpot), QRect(kWidth - 34, 8, 26, 22),
                   QStringLiteral("종료"));
  HotSpotLook closeLook;
  closeLook.fill = look::kDanger;
  closeLook.label = QStringLiteral("✕");
  closeLook.font = look::UiFont(13, true);
  bar_->setHotSpotLook(QString::fromLatin1(kCloseSpot), closeLook);
  // Disabled and guarded by checkDone_ in the handler, so the window cannot be closed while the
  // check runs.
  bar_->setHotSpotEnabled(QString::fromLatin1(kCloseSpot), false);
  connect(bar_, &HotSpotBar::hotSpotClicked, this, [this](const QString& name, const QString&) {
    if (name == QLatin1String(kCloseSpot) && checkDone_) close();
  });

  auto* caption = new QLabel(QStringLiteral("Orvanta AutoUpdater"), this);
  caption->setGeometry(18, 10, 300, 20);
  caption->setFont(look::UiFont(12));
  caption->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarMuted.name()));
  // Lets clicks pass through the label to the bar underneath; the title and file labels do the
  // same.
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);

  title_ = new QLabel(this);
  title_->setGeometry(18, 48, kWidth - 36, 34);
  title_->setFont(look::UiFont(18, true));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarText.name()));
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);

  fileLabel_ = new QLabel(this);
  fileLabel_->setGeometry(18, 90, kWidth - 36, 22);
  fileLabel_->setFont(look::UiFont(13));
  fileLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarMuted.name()));
  fileLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);

  progress_ = new QProgressBar(this);
  progress_->setGeometry(18, 128, kWidth - 36, 18);
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setStyleSheet(
      QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 4px; }"
                     "QProgressBar::chunk { background: %2; border-radius: 4px; }")
          .arg(look::kPanel.name(), look::kAccent.name()));

  // Built after all widgets, so they already exist once the Updater holds this window.
  updater_ = std::make_unique<Updater>(std::move(settings), std::move(options), prompts_, *this);

  setTitle(QString::fromUtf8(text::kChecking));
  setProgress(5);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));

  netStateTimer_.setInterval(2000);
  connect(&netStateTimer_, &QTimer::timeout, this, &TfrmMain_PM62::NetState_TimerTimer);
  initTimer_.setInterval(1000);
  initTimer_.setSingleShot(true);
  connect(&initTimer_, &QTimer::timeout, this, &TfrmMain_PM62::InitTimerTimer);
  netStateTimer_.start();
}

TfrmMain_PM62::~TfrmMain_PM62() = default;

void TfrmMain_PM62::setTitle(const QString& text) {
  title_->setText(text);
  // Repaint draws at once instead of waiting for the event loop, so changes made during a long
  // call still show.
  title_->repaint();
}

void TfrmMain_PM62::setFileLabel(const QString& text) {
  fileLabel_->setText(text);
  fileLabel_->repaint();
}

// Once set, later setProgress values are in the same unit as this maximum, no longer 0–100. For
// example, 3,000,000,000 exceeds INT_MAX, so scale is 1024 and the maximum becomes 2,929,687. A
// maximum of 0 gives 1.
void TfrmMain_PM62::setProgressMaximum(qint64 maximum) {
  // The bar counts in int; large files are shown in KiB.
  progress_->setProperty("scale", maximum > INT_MAX ? 1024 : 1);
  const qint64 scale = progress_->property("scale").toLongLong();
  progress_->setMaximum(static_cast<int>(std::max<qint64>(1, maximum / scale)));
}

void TfrmMain_PM62::setProgress(qint64 value) {
  // Before any maximum is set the property is missing, so it reads 0 and the scale falls back to
  // 1. This is why setProgress(5) in the constructor shows 5 of 100.
  const qint64 scale = std::max<qint64>(1, progress_->property("scale").toLongLong());
  progress_->setValue(static_cast<int>(std::clamp<qint64>(value / scale, 0, progress_->maximum())));
  progress_->repaint();
}

QString TfrmMain_PM62::titleText() const { return title_->text(); }

int TfrmMain_PM62::progressValue() const { return progress_->value(); }

void TfrmMain_PM62::NetState_TimerTimer() {
  // Stopped while handling. With no connection it restarts, retrying every 2 seconds with no
  // limit. Offline only shows a message and goes on to the check.
  netStateTimer_.stop();
  setProgress(25);
  const InternetStateResult state = internetState_();
  if (state == InternetStateResult::NoConnection) {
    setTitle(QString::fromUtf8(text::kNoInternet));
    netStateTimer_.start();
    return;
  }
  setProgress(50);
  if (state == InternetStateResult::Offline) prompts_.message(QString::fromUtf8(text::kOffline));
  initTimer_.start();
}

void TfrmMain_PM62::InitTimerTimer() {
  initTimer_.stop();
  // The window closes once Run returns, whatever the outcome; outcome_ keeps the result.
  outcome_ = updater_->Run();
  checkDone_ = true;
  bar_->setHotSpotEnabled(QString::fromLatin1(kCloseSpot), true);
  close();
}

}  // namespace agentupdate
