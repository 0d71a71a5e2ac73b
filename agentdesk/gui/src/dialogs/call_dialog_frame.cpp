#include "agentdesk/gui/dialogs/call_dialog_frame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "agentdesk/core/window_placement.h"
#include "agentdesk/gui/look.h"
#include "agentdesk/gui/widgets/hot_spot_bar.h"

namespace agentdesk {

CallDialogFrame::CallDialogFrame(const QString& title, const QSize& size,
                                 const SavedPlaceKeys& place, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      keys_(place),
      mainWindow_(mainWindow) {
  setFixedSize(size);
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, look::kWork);
  setPalette(palette);
  setAutoFillBackground(true);

  strip_ = new HotSpotBar(this);
  strip_->setGeometry(0, 0, size.width(), kStripHeight);
  strip_->setBackgroundColor(look::kBar);
  const QString close = QStringLiteral("종료");
  strip_->addHotSpot(close, QRect(size.width() - 28, 2, 26, 26), close);
  HotSpotLook closeLook;
  closeLook.fill = look::kDanger;
  closeLook.label = QStringLiteral("×");
  closeLook.font = look::UiFont(15, true);
  strip_->setHotSpotLook(close, closeLook);
  connect(strip_, &HotSpotBar::hotSpotClicked, this, [this](const QString&, const QString& hint) {
    if (hint == QStringLiteral("종료")) reject();
  });
  title_ = new QLabel(title, strip_);
  title_->setGeometry(10, 0, size.width() - 48, kStripHeight);
  title_->setFont(look::UiFont(13, true));
  title_->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarText.name()));
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);

  body_ = new QWidget(this);
  body_->setGeometry(0, kStripHeight, size.width(), size.height() - kStripHeight);
}

void CallDialogFrame::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    place();
  }
  QDialog::showEvent(event);
}

void CallDialogFrame::place() {
  SavedPlace saved;
  saved.use = ReadText(keys_.option) == QLatin1String("2");
  saved.top = ReadInt(keys_.top);
  saved.left = ReadInt(keys_.left);
  const QRect bar = mainWindow_ != nullptr ? mainWindow_->geometry() : QRect();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen != nullptr ? screen->size() : QSize(1920, 1080);
  move(CallDialogPlace(bar, screenSize, size(), saved, &openedBelow_));
}

void CallDialogFrame::done(int result) {
  if (!closeQuery()) return;
  WriteInt(keys_.top, y());
  WriteInt(keys_.left, x());
  WriteText(keys_.option, QStringLiteral("2"));  // the next one opens here
  QDialog::done(result);
}

}  // namespace agentdesk
