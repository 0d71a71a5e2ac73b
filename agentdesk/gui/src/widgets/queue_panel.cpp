/*
 * Paints three fixed-height text rows whose backgrounds reflect the call state and reports
 * double-clicks as a signal. setRows and setLook only store their values and schedule a repaint.
 * paintEvent derives every colour from the stored flags.
 */
#include "agentdesk/gui/widgets/queue_panel.h"

#include <QPainter>

#include "common/widgets/look.h"

namespace agentdesk {
namespace {

const QColor kRed{0xFF, 0x00, 0x00};
const QColor kBlue{0x00, 0x00, 0xFF};
const QColor kRowColours[] = {QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0x00),
                              QColor(0x00, 0xFF, 0x00)};

}  // namespace

QueuePanel::QueuePanel(QWidget* parent) : QWidget(parent) {
  setFont(look::UiFont(12, true));
  setAutoFillBackground(false);
}

void QueuePanel::setRows(const QStringList& rows) {
  rows_ = rows;
  update();
}

void QueuePanel::setLook(bool blinking, bool blinkPhase, bool phoneConnected) {
  blinking_ = blinking;
  blinkPhase_ = blinkPhase;
  phoneConnected_ = phoneConnected;
  update();
}

void QueuePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setFont(font());
  // Blinking overrides everything and alternates all three rows with blinkPhase_. Otherwise a
  // disconnected phone turns them all kRed. Only then does each row take its own colour.
  // rows_.value gives an empty text for missing rows, and rows past the third are never drawn.
  for (int i = 0; i < 3; ++i) {
    const QRect row(0, i * kRowHeight, width(), kRowHeight);
    QColor colour = kRowColours[i];
    if (blinking_) {
      colour = blinkPhase_ ? kRed : kBlue;
    } else if (!phoneConnected_) {
      colour = kRed;
    }
    painter.fillRect(row, colour);
    // White text on the two strong colours, the normal text colour otherwise.
    painter.setPen(colour == kBlue || colour == kRed ? Qt::white : look::kText);
    painter.drawText(row, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, rows_.value(i));
  }
}

void QueuePanel::mouseDoubleClickEvent(QMouseEvent*) { emit doubleClicked(); }

}  // namespace agentdesk
