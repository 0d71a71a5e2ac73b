/*
 * Paints a frameless bar of artwork with named clickable areas and turns mouse input into hover,
 * press, click and window-drag behaviour. Hot spots live in one list in insertion order. Painting
 * walks that list forwards, and hit testing walks it backwards, so the later of two overlapping
 * spots is both drawn on top and hit first. The mouse handlers share hovered_, pressed_,
 * pressedInside_ and dragging_. hotSpotState() derives each spot's look from those fields, and
 * updateSpot() repaints only the spot's bounds.
 */
#include "common/widgets/hot_spot_bar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

namespace agentdesk {
namespace {

// Hover lightens, pressing darkens; a hot spot without a fill of its own is tinted.
constexpr int kHoverLighter = 115;
// lighter(115) brightens a fill by 15% and darker(125) divides its brightness by 1.25; the tints
// (about 18% white and 22% black) apply only to spots without a fill.
constexpr int kPressedDarker = 125;
const QColor kHoverTint(255, 255, 255, 46);
const QColor kPressedTint(0, 0, 0, 56);
// Disabled spots are painted at 40% opacity unless they have a disabled picture of their own.
constexpr qreal kDisabledOpacity = 0.4;

}  // namespace

HotSpotBar::HotSpotBar(QWidget* parent) : QWidget(parent) {
  // Tracking delivers move events without a button held, which hover lighting and the pointing
  // cursor need.
  setMouseTracking(true);
  // The bar may paint nothing (no picture and no colour), so Qt must still draw what lies behind
  // it.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void HotSpotBar::setBackground(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void HotSpotBar::setBackgroundColor(const QColor& color) {
  color_ = color;
  update();
}

void HotSpotBar::add(HotSpot spot) {
  // A replacement keeps the old look, enabled, visible and latched state and its place in the
  // list; only the hint, shape and bounds change.
  if (HotSpot* existing = find(spot.name)) {
    spot.look = existing->look;
    spot.enabled = existing->enabled;
    spot.visible = existing->visible;
    spot.latched = existing->latched;
    *existing = std::move(spot);
  } else {
    spots_.push_back(std::move(spot));
  }
  // The whole bar is repainted because the old and new bounds may differ.
  update();
}

void HotSpotBar::addHotSpot(const QString& name, const QRect& rect, const QString& hint) {
  HotSpot spot;
  spot.name = name;
  spot.hint = hint;
  spot.shape.addRect(rect);
  spot.bounds = rect;
  spot.isRect = true;
  add(std::move(spot));
}

void HotSpotBar::addHotSpot(const QString& name, const QPolygon& polygon, const QString& hint) {
  HotSpot spot;
  spot.name = name;
  spot.hint = hint;
  spot.shape.addPolygon(QPolygonF(polygon));
  spot.shape.closeSubpath();
  // The bounds drive partial repaints, picture placement, the face of drawn spots and the tooltip
  // area.
  spot.bounds = polygon.boundingRect();
  spot.isRect = false;
  add(std::move(spot));
}

void HotSpotBar::removeHotSpot(const QString& name) {
  // Names are unique, because add() replaces a spot of the same name, so this removes at most one
  // spot.
  spots_.removeIf([&](const HotSpot& s) { return s.name == name; });
  if (hovered_ == name) hovered_.clear();
  if (pressed_ == name) pressed_.clear();
  update();
}

QStringList HotSpotBar::hotSpotNames() const {
  QStringList names;
  for (const HotSpot& s : spots_) names << s.name;
  return names;
}

bool HotSpotBar::hasHotSpot(const QString& name) const { return find(name) != nullptr; }

const HotSpotBar::HotSpot* HotSpotBar::hotSpot(const QString& name) const { return find(name); }

HotSpotBar::HotSpot* HotSpotBar::find(const QString& name) {
  for (HotSpot& s : spots_)
    if (s.name == name) return &s;
  return nullptr;
}

const HotSpotBar::HotSpot* HotSpotBar::find(const QString& name) const {
  for (const HotSpot& s : spots_)
    if (s.name == name) return &s;
  return nullptr;
}

void HotSpotBar::setHotSpotLook(const QString& name, const HotSpotLook& look) {
  if (HotSpot* s = find(name)) {
    s->look = look;
    updateSpot(name);
  }
}

// No repaint is needed; the tooltip reads the hint each time it is shown.
void HotSpotBar::setHotSpotHint(const QString& name, const QString& hint) {
  if (HotSpot* s = find(name)) s->hint = hint;
}

void HotSpotBar::setHotSpotEnabled(const QString& name, bool enabled) {
  HotSpot* s = find(name);
  // Unknown names and unchanged values return early, so no repaint or hover signal follows.
  if (s == nullptr || s->enabled == enabled) return;
  s->enabled = enabled;
  if (!enabled) {
    // Going through setHovered resets the cursor and emits hotSpotHovered(""). Clearing the press
    // means the coming release cannot click.
    if (hovered_ == name) setHovered({});
    if (pressed_ == name) pressed_.clear();
  }
  updateSpot(name);
}

bool HotSpotBar::isHotSpotEnabled(const QString& name) const {
  const HotSpot* s = find(name);
  return s != nullptr && s->enabled;
}

void HotSpotBar::setHotSpotVisible(const QString& name, bool visible) {
  HotSpot* s = find(name);
  if (s == nullptr || s->visible == visible) return;
  s->visible = visible;
  if (!visible) {
    if (hovered_ == name) setHovered({});
    if (pressed_ == name) pressed_.clear();
  }
  // The whole bar is repainted, because hiding a spot can uncover spots or artwork beneath it.
  update();
}

void HotSpotBar::setHotSpotLatched(const QString& name, bool latched) {
  HotSpot* s = find(name);
  if (s == nullptr || s->latched == latched) return;
  s->latched = latched;
  updateSpot(name);
}

bool HotSpotBar::isHotSpotLatched(const QString& name) const {
  const HotSpot* s = find(name);
  return s != nullptr && s->latched;
}

const HotSpotBar::HotSpot* HotSpotBar::spotAt(const QPoint& pos) const {
  // Walks from the last spot added, so the topmost match wins. The half-pixel offset tests the
  // pixel's centre: for QRect(0,0,10,10), pixel 9 tests 9.5 (inside) and pixel 10 tests 10.5
  // (outside).
  for (auto it = spots_.crbegin(); it != spots_.crend(); ++it)
    if (it->visible && it->shape.contains(QPointF(pos) + QPointF(0.5, 0.5))) return &*it;
  return nullptr;
}

QString HotSpotBar::hotSpotAt(const QPoint& pos) const {
  const HotSpot* s = spotAt(pos);
  // A disabled spot still blocks what lies beneath it: it is found first, then rejected, giving
  // "".
  return s != nullptr && s->enabled ? s->name : QString();
}

HotSpotState HotSpotBar::hotSpotState(const QString& name) const {
  const HotSpot* s = find(name);
  if (s == nullptr || !s->enabled) return HotSpotState::Disabled;
  // Precedence is disabled, then latched or held with the mouse inside, then hover. Hover shows
  // only while nothing is pressed, so no spot lights up during another spot's press.
  if (s->latched || (pressed_ == name && pressedInside_)) return HotSpotState::Pressed;
  if (hovered_ == name && pressed_.isEmpty()) return HotSpotState::Hover;
  return HotSpotState::Normal;
}

void HotSpotBar::updateSpot(const QString& name) {
  // The extra pixel on each side covers antialiased edges and the one-pixel shift of a pressed
  // face; an unknown name repaints nothing.
  if (const HotSpot* s = find(name)) update(s->bounds.adjusted(-1, -1, 1, 1));
}

void HotSpotBar::setHovered(const QString& name) {
  // The signal and repaints come only on a real change, so repeated moves within one spot stay
  // quiet.
  if (hovered_ == name) return;
  const QString before = hovered_;
  hovered_ = name;
  updateSpot(before);
  updateSpot(name);
  setCursor(name.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  emit hotSpotHovered(name);
}

void HotSpotBar::paintBackground(QPainter& painter) {
  // A picture is stretched to the whole bar and wins over the colour; with neither set nothing is
  // painted.
  if (!picture_.isNull())
    painter.drawPixmap(rect(), picture_);
  else if (color_.isValid())
    painter.fillRect(rect(), color_);
}

void HotSpotBar::paintHotSpot(QPainter& painter, const HotSpot& spot, HotSpotState state) {
  const HotSpotLook& look = spot.look;
  painter.save();
  if (state == HotSpotState::Disabled) painter.setOpacity(kDisabledOpacity);

  // Pictures replace the drawn face entirely. A state without its own picture falls back to the
  // normal one, which is faded when disabled. A disabled picture is drawn at full opacity.
  if (!look.normal.isNull()) {
    const QPixmap* picture = &look.normal;
    if (state == HotSpotState::Hover && !look.hover.isNull()) picture = &look.hover;
    if (state == HotSpotState::Pressed && !look.pressed.isNull()) picture = &look.pressed;
    if (state == HotSpotState::Disabled && !look.disabled.isNull()) {
      picture = &look.disabled;
      painter.setOpacity(1.0);
    }
    // Clipping to the shape keeps a polygon spot's picture from spilling outside the polygon into
    // the rest of its bounding rectangle.
    painter.setClipPath(spot.shape);
    painter.drawPixmap(spot.bounds, *picture);
    painter.restore();
    return;
  }

  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath face;
  // Only rectangles get rounded corners; a polygon's face is its own shape.
  if (spot.isRect && look.radius > 0)
    face.addRoundedRect(QRectF(spot.bounds), look.radius, look.radius);
  else
    face = spot.shape;
  if (look.fill.isValid()) {
    QColor fill = look.fill;
    if (state == HotSpotState::Hover) fill = fill.lighter(kHoverLighter);
    if (state == HotSpotState::Pressed) fill = fill.darker(kPressedDarker);
    painter.fillPath(face, fill);
  } else if (state == HotSpotState::Hover) {
    painter.fillPath(face, kHoverTint);
  } else if (state == HotSpotState::Pressed) {
    painter.fillPath(face, kPressedTint);
  }

  // Icon and label, centred together; pressing shifts them down by one pixel.
  const QRectF area = QRectF(spot.bounds).translated(0, state == HotSpotState::Pressed ? 1 : 0);
  const QFont font = look.font.value_or(this->font());
  painter.setFont(font);
  painter.setPen(look.textColor);
  const QFontMetricsF metrics(font);
  const bool hasIcon = !look.icon.isNull();
  const bool hasLabel = !look.label.isEmpty();
  const QSizeF icon = hasIcon ? QSizeF(look.iconSize) : QSizeF();
  const QSizeF text =
      hasLabel ? QSizeF(metrics.horizontalAdvance(look.label), metrics.height()) : QSizeF();
  // The 4-pixel gap applies only when there are both an icon and a label.
  const qreal gap = hasIcon && hasLabel ? 4 : 0;
  QRectF iconRect;
  QRectF textRect;
  // Stacked: a 16x16 icon over a 14-pixel line gives a block 16+4+14 = 34 high, starting 17 above
  // the centre. Side by side: a 40-pixel label gives a row 16+4+40 = 60 wide, starting 30 left of
  // the centre, with the text at left+20 (one pixel wider to avoid clipping).
  if (look.iconAboveLabel) {
    const qreal height = icon.height() + gap + text.height();
    const qreal top = area.center().y() - height / 2;
    iconRect = QRectF(area.center().x() - icon.width() / 2, top, icon.width(), icon.height());
    textRect = QRectF(area.left(), top + icon.height() + gap, area.width(), text.height());
  } else {
    const qreal width = icon.width() + gap + text.width();
    const qreal left = area.center().x() - width / 2;
    iconRect = QRectF(left, area.center().y() - icon.height() / 2, icon.width(), icon.height());
    textRect = QRectF(left + icon.width() + gap, area.top(), text.width() + 1, area.height());
  }
  if (hasIcon) look.icon.paint(&painter, iconRect.toAlignedRect());
  if (hasLabel) painter.drawText(textRect, Qt::AlignCenter, look.label);
  painter.restore();
}

void HotSpotBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBackground(painter);
  for (const HotSpot& spot : spots_)
    if (spot.visible) paintHotSpot(painter, spot, hotSpotState(spot.name));
}

void HotSpotBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  // A press on a disabled spot is swallowed: it neither starts a press nor drags the window.
  if (const HotSpot* spot = spotAt(pos)) {
    if (spot->enabled) {
      pressed_ = spot->name;
      pressedInside_ = true;
      updateSpot(pressed_);
    }
    event->accept();
    return;
  }
  if (!dragMovesWindow_) {
    event->accept();
    return;
  }
  // Outside every hot spot: a drag of the window, by the window system where it can.
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  // startSystemMove returns false where the window system cannot move the window; the bar then
  // moves it from mouseMoveEvent.
  if (handle != nullptr && handle->startSystemMove()) {
    event->accept();
    return;
  }
  dragging_ = true;
  // The offset is taken from the frame's top left, which move() positions. For a window at
  // (100,100) and a press at (130,110), the offset is (30,10); the mouse at (200,150) then moves
  // the window to (170,140).
  dragOffset_ = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
  event->accept();
}

void HotSpotBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragging_) {
    window()->move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
    return;
  }
  if (!pressed_.isEmpty()) {
    // Sliding off the held spot shows it unpressed, and sliding back presses it again; the spot is
    // repainted only when that flips.
    const bool inside = hotSpotAt(pos) == pressed_;
    if (inside != pressedInside_) {
      pressedInside_ = inside;
      updateSpot(pressed_);
    }
  }
  // Hover follows the mouse even during a press, although hotSpotState shows it only once the
  // press ends.
  setHovered(hotSpotAt(pos));
  QWidget::mouseMoveEvent(event);
}

void HotSpotBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // Any left release ends a manual drag; without a held spot nothing else happens.
  dragging_ = false;
  if (pressed_.isEmpty()) return;
  const QString name = pressed_;
  const QPoint pos = event->position().toPoint();
  // The press is cleared and the hover refreshed before emitting, because the receiver may delete
  // the bar.
  pressed_.clear();
  pressedInside_ = false;
  updateSpot(name);
  setHovered(hotSpotAt(pos));
  const HotSpot* spot = find(name);
  // A click needs the release over the same enabled spot that was pressed; a spot removed during
  // the press clicks nothing.
  if (spot == nullptr || hotSpotAt(pos) != name) return;
  // The receiver may close the window or delete the bar.
  const QString hint = spot->hint;
  emit hotSpotClicked(name, hint);
}

void HotSpotBar::leaveEvent(QEvent* event) {
  // Leaving clears only the hover; a held press stays until the release.
  setHovered({});
  QWidget::leaveEvent(event);
}

bool HotSpotBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // spotAt is used so disabled spots still show their hint. Passing the bounds lets the tooltip
    // close once the mouse leaves that rectangle.
    const HotSpot* spot = spotAt(help->pos());
    if (spot != nullptr && !spot->hint.isEmpty()) {
      QToolTip::showText(help->globalPos(), spot->hint, this, spot->bounds);
    } else {
      // Over artwork or a spot without a hint, any tooltip already showing is hidden.
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace agentdesk
