/*
 * Paints and hit-tests the in-cell buttons of the history grids. buttonRect is the single geometry
 * rule: paint uses it to draw and editorEvent uses it to decide whether a release hit the button,
 * so what is drawn and what is clickable stay the same. paint draws the cell's background without
 * its text, then, for end buttons, the elided text beside the button, then a rounded button with
 * an icon or its caption. editorEvent turns a left release on the button into a queued
 * clicked(row, column).
 */
#include "grid_buttons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/widgets/drawn_icons.h"
#include "common/widgets/look.h"

namespace agentdesk {
namespace {

constexpr int kEndButtonWidth = 20;
const QColor kInbound{0xff, 0xf4, 0xb8};  // the yellow of inbound calls

// A pencil lying from bottom left to top right: the memo button's icon.
void paintPencil(QPainter& painter, const QRectF& r, const QColor& colour) {
  painter.save();
  painter.translate(r.center());
  painter.rotate(-45);
  // Sizes scale with the rectangle's width: a 12-pixel icon gives a pencil 12.6 long and 3.36
  // wide, with a 3.696 tip.
  const double length = r.width() * 1.05;
  const double width = r.width() * 0.28;
  const double tip = width * 1.1;
  QPainterPath shaft;
  shaft.addRect(QRectF(-length / 2 + tip, -width / 2, length - tip - width * 0.6, width));
  QPainterPath point;
  point.moveTo(-length / 2, 0);
  point.lineTo(-length / 2 + tip, -width / 2);
  point.lineTo(-length / 2 + tip, width / 2);
  point.closeSubpath();
  QPainterPath cap;
  cap.addRect(QRectF(length / 2 - width * 0.45, -width / 2, width * 0.45, width));
  painter.fillPath(shaft, colour);
  painter.fillPath(point, colour);
  painter.fillPath(cap, colour.lighter(150));
  painter.restore();
}

}  // namespace

QRect GridButtonDelegate::buttonRect(const QRect& cell, const QModelIndex& index) {
  switch (static_cast<GridButton>(index.data(kGridButtonRole).toInt())) {
    case GridButton::Fill:
      // Example: a 30 by 22 cell gets a 26 by 18 button; cells 6 pixels wide or narrower get none
      // and paint as plain text.
      return cell.width() > 6 ? cell.adjusted(2, 2, -2, -2) : QRect();
    case GridButton::RightEnd:
      // The cell must be wider than 24 pixels; a cell at x 100 that is 146 wide gets a 20-wide
      // button at x 224, leaving 2 pixels to the right edge.
      return cell.width() > kEndButtonWidth + 4
                 ? QRect(cell.left() + cell.width() - kEndButtonWidth - 2, cell.top() + 2,
                         kEndButtonWidth, cell.height() - 4)
                 : QRect();
    case GridButton::None:
      break;
  }
  // None, and any role value outside the enum, means no button.
  return {};
}

void GridButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const QRect button = buttonRect(option.rect, index);
  if (button.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell's background (alternating rows, selection) without its text.
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  const QString text = cell.text;
  // The text is kept aside so a RightEnd cell can draw it beside the button.
  cell.text.clear();
  const QWidget* view = option.widget;
  QStyle* style = view != nullptr ? view->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

  const bool selected = (option.state & QStyle::State_Selected) != 0;
  const auto kind = static_cast<GridButton>(index.data(kGridButtonRole).toInt());
  painter->save();
  if (kind == GridButton::RightEnd) {
    // The cell's own text beside the button.
    const QRect textRect(option.rect.left() + 4, option.rect.top(),
                         button.left() - option.rect.left() - 6, option.rect.height());
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
  }

  const QString caption = index.data(kGridButtonCaptionRole).toString();
  // Only the "I" caption takes the inbound yellow.
  QColor fill = caption == QLatin1String("I") ? kInbound : look::kSecondary;
  // Hover is only seen when the view tracks the mouse.
  if ((option.state & QStyle::State_MouseOver) != 0) fill = fill.darker(108);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(look::kFieldBorder);
  painter->setBrush(fill);
  painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);

  // Example: a 20 by 18 button gives a 12-pixel square icon centred in it.
  const int side = qMin(button.width(), button.height()) - 6;
  const QRectF icon(button.center().x() - side / 2.0 + 0.5, button.center().y() - side / 2.0 + 0.5,
                    side, side);
  // In letters-only mode, "T" and "M" fall through to plain text like every other caption.
  if (!lettersOnly_ && caption == QLatin1String("T")) {
    PaintDrawnIcon(*painter, DrawnIcon::Phone, icon, look::kAccent);
  } else if (!lettersOnly_ && caption == QLatin1String("M")) {
    paintPencil(*painter, icon, look::kAccent);
  } else {
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(caption == QStringLiteral("수신거부") ? look::kDanger : look::kText);
    painter->drawText(button, Qt::AlignCenter, caption);
  }
  painter->restore();
}

bool GridButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect button = buttonRect(option.rect, index);
    // Only a left release inside buttonRect counts; other events, and releases elsewhere in the
    // cell, go to the base delegate.
    if (mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint())) {
      // Reported from the event loop: an action may open a modal window, which must not
      // run inside the view's own mouse handling.
      const int row = index.row();
      const int column = index.column();
      QMetaObject::invokeMethod(
          this, [this, row, column] { emit clicked(row, column); }, Qt::QueuedConnection);
      // The release is consumed, so the view does no further handling of it.
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace agentdesk
