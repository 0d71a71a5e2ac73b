/*
 * A frameless, always-on-top dialog base with a drawn title strip and, below it, a body widget for
 * subclasses to fill. On its first show it moves to a spot from CallDialogPlace, and it uses the
 * saved position only when the stored option reads "2". On closing it asks closeQuery, then saves
 * its position and sets that option, so the next dialog opens where this one closed.
 */
#include "agentdesk/gui/dialogs/call_dialog_frame.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "agentdesk/core/window_placement.h"
#include "agentdesk/gui/dialogs/dialog_widgets.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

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

  // Closing through the strip's "종료" rejects, as every close of the dialog does.
  strip_ = AddTitleStrip(this, size.width(), kStripHeight, title, &title_);

  body_ = new QWidget(this);
  // The body starts under the strip and takes the rest of the fixed height.
  body_->setGeometry(0, kStripHeight, size.width(), size.height() - kStripHeight);
}

void CallDialogFrame::showEvent(QShowEvent* event) {
  // Placement runs only once, so later shows keep wherever the user moved the dialog.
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
  // Without a primary screen, a 1920x1080 screen is assumed.
  const QSize screenSize = screen != nullptr ? screen->size() : QSize(1920, 1080);
  move(CallDialogPlace(bar, screenSize, size(), saved, &openedBelow_));
}

void CallDialogFrame::done(int result) {
  // A false closeQuery keeps the dialog open and saves nothing.
  if (!closeQuery()) return;
  WriteInt(keys_.top, y());
  WriteInt(keys_.left, x());
  WriteText(keys_.option, QStringLiteral("2"));  // the next one opens here
  QDialog::done(result);
}

}  // namespace agentdesk
