// The desktop's small line icons, drawn with QPainter in one colour so that they stay
// sharp at any scale and follow the palette. A hot spot or a button takes them as a
// QIcon; a painter can draw them straight into a rectangle.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace agentdesk {

enum class DrawnIcon {
  Close,     // ×
  Settings,  // a gear
  Login,     // an arrow into a door
  Folder,
  Play,     // ▶
  Stop,     // ■
  Headset,  // the agent
  Search,   // a magnifier
  Phone,    // a handset
};

// Draws `icon` into `rect` with strokes and fills of `color`.
void PaintDrawnIcon(QPainter& painter, DrawnIcon icon, const QRectF& rect, const QColor& color);

// The icon as a QIcon of `size` pixels (drawn at twice the size for high-density screens).
QIcon MakeDrawnIcon(DrawnIcon icon, const QColor& color, int size = 16);

}  // namespace agentdesk
