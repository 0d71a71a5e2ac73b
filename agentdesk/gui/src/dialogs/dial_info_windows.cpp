/*
 * Provides two frameless, always-on-top windows that show the number being dialled and the caller
 * id: a wide strip and a small rounded box. DialInfoWindow fills itself with a HotSpotBar that
 * holds both line edits. Each subclass lays these out, adds a close spot and supplies
 * placeBesideBar, which showCall uses to move the window next to the main window every time it
 * shows a call. Escape or the close spot hides the window rather than deleting it, and Return or
 * Enter goes to enterPressed.
 */
#include "agentdesk/gui/dialogs/dial_info_windows.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include "agentdesk/core/make_call.h"
#include "agentdesk/core/window_placement.h"
#include "common/widgets/hot_spot_bar.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

const QString kClose = QStringLiteral("종료");

void addCloseSpot(HotSpotBar* bar, const QRect& rect) {
  // The hint equals the name, and the hint is what the window's hotSpotClicked handler compares
  // against kClose.
  bar->addHotSpot(kClose, rect, kClose);
  HotSpotLook look;
  look.fill = look::kDanger;
  look.label = QStringLiteral("×");
  look.font = look::UiFont(13, true);
  bar->setHotSpotLook(kClose, look);
}

QLabel* barLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(look::UiFont(11, true));
  label->setStyleSheet(QStringLiteral("color: %1;").arg(look::kBarMuted.name()));
  // Mouse presses pass through the label to the bar beneath.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

DialInfoWindow::DialInfoWindow(const QSize& size, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow) {
  setFixedSize(size);
  setToolTip(QStringLiteral("전화걸기 정보"));
  setFont(look::UiFont(12));
  setStyleSheet(look::FieldStyleSheet(12));
  strip_ = new HotSpotBar(this);
  // The bar covers the whole window, so the edits and labels are placed on the bar.
  strip_->setGeometry(0, 0, size.width(), size.height());
  strip_->setBackgroundColor(look::kBar);
  connect(strip_, &HotSpotBar::hotSpotClicked, this, [this](const QString&, const QString& hint) {
    if (hint == kClose) hide();
  });
  eDialNum_ = new QLineEdit(strip_);
  eCID_ = new QLineEdit(strip_);
}

void DialInfoWindow::showCall(const QString& caption, const QString& number, const QString& cid) {
  setWindowTitle(caption);
  eDialNum_->setText(number);
  eCID_->setText(cid);
  const QRect bar = mainWindow_ != nullptr ? mainWindow_->geometry() : QRect();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The main window's geometry is read on each call, so the window follows the main window if it
  // has moved. With no main window, an empty rectangle is passed.
  move(placeBesideBar(bar, screen != nullptr ? screen->size() : QSize(1920, 1080)));
  show();
  raise();
}

void DialInfoWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      hide();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      enterPressed();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// ---- the strip ----------------------------------------------------------------------------

TfrmDialInfo_PM62::TfrmDialInfo_PM62(MakeCallSequence& makeCall, QWidget* mainWindow)
    : DialInfoWindow(QSize(704, 30), mainWindow), makeCall_(makeCall) {
  // A fixed layout for the 704x30 strip; the close spot sits 28 pixels from its right edge.
  barLabel(QStringLiteral("전화걸기 정보"), strip_)->setGeometry(10, 0, 100, 30);
  barLabel(QStringLiteral("수신번호"), strip_)->setGeometry(120, 0, 56, 30);
  eDialNum_->setGeometry(178, 4, 200, 22);
  barLabel(QStringLiteral("발신번호"), strip_)->setGeometry(396, 0, 56, 30);
  eCID_->setGeometry(454, 4, 200, 22);
  // Only the dialled number can be edited, so Enter redials whatever number is typed there.
  eCID_->setReadOnly(true);
  addCloseSpot(strip_, QRect(704 - 28, 2, 26, 26));
}

QPoint TfrmDialInfo_PM62::placeBesideBar(const QRect& bar, const QSize& screen) const {
  return DialInfoStripPlace(bar, screen, size());
}

void TfrmDialInfo_PM62::enterPressed() {
  bool clearCid = false;
  makeCall_.redial(eDialNum_->text(), eCID_->text(), &clearCid);
  // redial may ask for the caller id to be cleared after the call.
  if (clearCid) eCID_->clear();
}

// ---- the small box --------------------------------------------------------------------------

TfrmDialInfo_2_PM62::TfrmDialInfo_2_PM62(QWidget* mainWindow)
    : DialInfoWindow(QSize(250, 55), mainWindow) {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, 250, 55), 8, 8);
  // The mask clips the 250x55 window to a rounded rectangle with radius 8.
  setMask(QRegion(shape.toFillPolygon().toPolygon()));
  barLabel(QStringLiteral("수신전화번호:"), strip_)->setGeometry(8, 4, 92, 22);
  eDialNum_->setGeometry(100, 4, 116, 22);
  barLabel(QStringLiteral("발신(CID) 번호:"), strip_)->setGeometry(8, 29, 92, 22);
  eCID_->setGeometry(100, 29, 116, 22);
  addCloseSpot(strip_, QRect(222, 4, 22, 22));
  auto* esc =
      new QLabel(QStringLiteral("<a href=\"esc\" style=\"color:#9aa8b7;\">ESC</a>"), strip_);
  esc->setObjectName(QStringLiteral("ESC"));
  esc->setFont(look::UiFont(10, true));
  esc->setGeometry(220, 30, 28, 20);
  // Clicking the ESC link hides the box, as the Escape key does.
  connect(esc, &QLabel::linkActivated, this, &QWidget::hide);
}

QPoint TfrmDialInfo_2_PM62::placeBesideBar(const QRect& bar, const QSize& screen) const {
  return DialInfoBoxPlace(bar, screen, size());
}

}  // namespace agentdesk
