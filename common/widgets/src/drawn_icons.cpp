/*
 * Draws each DrawnIcon with QPainter into the largest square centred in the given rectangle. All
 * coordinates are fractions of that square's side, so a shape keeps its proportions at any size.
 * Strokes and fills use the one colour passed in. MakeDrawnIcon paints into a transparent pixmap
 * at twice the requested size and marks it with a device pixel ratio of 2.
 */
#include "common/widgets/drawn_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace agentdesk {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A gear: eight teeth around a ring with a hole.
QPainterPath gearPath(const QRectF& r) {
  // The outer radius is 48% of the width and the inner radius 36%, so the teeth are 12% of the
  // width deep.
  const QPointF c = r.center();
  const double outer = r.width() * 0.48;
  const double inner = r.width() * 0.36;
  QPainterPath path;
  const int teeth = 8;
  // The sixteen segments each span pi/8 around angle i*pi/8 and alternate between outer radius
  // (teeth, even i) and inner radius (gaps). For example, i = 0 runs from -pi/16 to pi/16 on the
  // outer circle. The lines joining the segments form the radial flanks of the teeth.
  for (int i = 0; i < teeth * 2; ++i) {
    const double radius = (i % 2 == 0) ? outer : inner;
    const double a0 = (i - 0.5) * kPi / teeth;
    const double a1 = (i + 0.5) * kPi / teeth;
    const QPointF p0(c.x() + radius * std::cos(a0), c.y() + radius * std::sin(a0));
    const QPointF p1(c.x() + radius * std::cos(a1), c.y() + radius * std::sin(a1));
    if (i == 0)
      path.moveTo(p0);
    else
      path.lineTo(p0);
    path.lineTo(p1);
  }
  path.closeSubpath();
  path.addEllipse(c, r.width() * 0.15, r.width() * 0.15);
  // With odd-even filling, the centre circle (radius 15% of the width) stays empty when the path
  // is filled.
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

}  // namespace

void PaintDrawnIcon(QPainter& painter, DrawnIcon icon, const QRectF& rect, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = std::min(rect.width(), rect.height());
  // For a 40x20 rectangle, s = 20 and the square spans x 10 to 30, so wide or tall rectangles do
  // not distort the icon.
  const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
  // The pen width is a tenth of the side but never under 1.2 pixels: 16 gives 1.6 and 32 gives
  // 3.2.
  QPen pen(color, std::max(1.2, s / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // at(x, y) maps fractions of the square to device points; at(0.5, 0.5) is the centre.
  const auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
  switch (icon) {
    case DrawnIcon::Close:
      painter.drawLine(at(0.25, 0.25), at(0.75, 0.75));
      painter.drawLine(at(0.75, 0.25), at(0.25, 0.75));
      break;
    case DrawnIcon::Settings:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      // The gear is inset by 6% on each side so its teeth stay inside the square.
      painter.drawPath(gearPath(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06)));
      break;
    case DrawnIcon::Login: {
      // The door frame, open on the left, and an arrow going in.
      QPainterPath door;
      door.moveTo(at(0.50, 0.14));
      door.lineTo(at(0.84, 0.14));
      door.lineTo(at(0.84, 0.86));
      door.lineTo(at(0.50, 0.86));
      painter.drawPath(door);
      painter.drawLine(at(0.14, 0.50), at(0.62, 0.50));
      painter.drawLine(at(0.46, 0.34), at(0.62, 0.50));
      painter.drawLine(at(0.46, 0.66), at(0.62, 0.50));
      break;
    }
    case DrawnIcon::Folder: {
      QPainterPath folder;
      folder.moveTo(at(0.10, 0.28));
      folder.lineTo(at(0.40, 0.28));
      folder.lineTo(at(0.48, 0.38));
      folder.lineTo(at(0.90, 0.38));
      folder.lineTo(at(0.90, 0.80));
      folder.lineTo(at(0.10, 0.80));
      folder.closeSubpath();
      painter.drawPath(folder);
      break;
    }
    case DrawnIcon::Play: {
      QPolygonF triangle;
      triangle << at(0.30, 0.20) << at(0.80, 0.50) << at(0.30, 0.80);
      painter.setBrush(color);
      painter.drawPolygon(triangle);
      break;
    }
    case DrawnIcon::Stop:
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawRoundedRect(QRectF(at(0.25, 0.25), at(0.75, 0.75)), s * 0.06, s * 0.06);
      break;
    case DrawnIcon::Headset: {
      // Head and shoulders, the headset's band over the head, its ear cups and the
      // microphone arm.
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawEllipse(QRectF(at(0.35, 0.24), at(0.65, 0.56)));
      QPainterPath body;
      body.moveTo(at(0.18, 0.96));
      body.cubicTo(at(0.18, 0.66), at(0.82, 0.66), at(0.82, 0.96));
      body.closeSubpath();
      painter.drawPath(body);
      painter.drawRoundedRect(QRectF(at(0.17, 0.34), at(0.29, 0.52)), s * 0.04, s * 0.04);
      painter.drawRoundedRect(QRectF(at(0.71, 0.34), at(0.83, 0.52)), s * 0.04, s * 0.04);
      painter.setBrush(Qt::NoBrush);
      QPen band = pen;
      // The band is thinner than the default stroke (s/12, at least 1 pixel), so it stays lighter
      // than the filled head.
      band.setWidthF(std::max(1.0, s / 12.0));
      painter.setPen(band);
      // drawArc takes angles in sixteenths of a degree; 0 to 180*16 is the upper half, which forms
      // the band over the head.
      painter.drawArc(QRectF(at(0.22, 0.10), at(0.78, 0.70)), 0, 180 * 16);
      QPainterPath arm;
      arm.moveTo(at(0.24, 0.52));
      arm.quadTo(at(0.26, 0.64), at(0.42, 0.64));
      painter.drawPath(arm);
      break;
    }
    case DrawnIcon::Search:
      painter.drawEllipse(QRectF(at(0.16, 0.16), at(0.64, 0.64)));
      painter.drawLine(at(0.60, 0.60), at(0.86, 0.86));
      break;
    case DrawnIcon::Phone: {
      // A handset lying diagonally: two ear pieces joined by a curved grip.
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      QPainterPath handset;
      handset.moveTo(at(0.18, 0.12));
      handset.lineTo(at(0.36, 0.12));
      handset.lineTo(at(0.44, 0.34));
      handset.lineTo(at(0.34, 0.42));
      handset.cubicTo(at(0.42, 0.56), at(0.46, 0.60), at(0.58, 0.66));
      handset.lineTo(at(0.66, 0.56));
      handset.lineTo(at(0.88, 0.64));
      handset.lineTo(at(0.88, 0.82));
      // The closing curve returns to the start point, giving the grip's rounded outer edge.
      handset.cubicTo(at(0.60, 0.96), at(0.04, 0.44), at(0.18, 0.12));
      handset.closeSubpath();
      painter.drawPath(handset);
      break;
    }
  }
  painter.restore();
}

QIcon MakeDrawnIcon(DrawnIcon icon, const QColor& color, int size) {
  // A 16-pixel icon is painted on a 32x32 pixmap.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  {
    // The painter lives in its own block so painting has ended before the pixmap is marked and
    // copied into the icon.
    QPainter painter(&pixmap);
    PaintDrawnIcon(painter, icon, QRectF(0, 0, size * 2, size * 2), color);
  }
  // The ratio of 2 makes the 32-pixel pixmap report 16 logical pixels, so it is shown sharp on
  // dense screens.
  pixmap.setDevicePixelRatio(2.0);
  return QIcon(pixmap);
}

}  // namespace agentdesk
