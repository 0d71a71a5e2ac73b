// HotSpotBar: the frameless image bar of the desktop's windows (main bar, login, ring
// popup, update launcher). It shows artwork (a picture, a flat colour, or whatever a
// subclass paints) with named clickable areas, the hot spots, each a rectangle or a
// polygon with a hint shown as its tooltip.
//
// A hot spot lightens while the mouse is over it and darkens while it is pressed; a
// press released over the same hot spot emits hotSpotClicked(name, hint). A hot spot
// can be latched, that is kept in its pressed look (mute, hold) until the program
// releases it. Pressing the left button outside every hot spot drags the top-level
// window: the press is handed to the window system as a drag of a title bar, or, where
// the window system does not take it, the bar moves the window itself.
//
// Child widgets (fields, labels, buttons) may lie on top of the bar; they get their
// own mouse events. Hot spots are kept in the order they were added; where two
// overlap, the later one is on top.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <optional>

namespace agentdesk {

// How a hot spot looks. Without a picture the face is drawn: a rounded shape in
// `fill` (none when invalid: the hot spot is part of the background artwork and is only
// tinted), the icon and the label. With pictures, the picture of the state is drawn
// into the hot spot's bounds instead.
struct HotSpotLook {
  QColor fill;
  QColor textColor = Qt::white;
  QString label;
  QIcon icon;
  QSize iconSize{16, 16};
  bool iconAboveLabel = false;  // else left of it
  std::optional<QFont> font;    // the bar's font when not given
  qreal radius = 4;
  QPixmap normal, hover, pressed,
      disabled;  // pictures of the states (hover, pressed, disabled optional)
};

enum class HotSpotState { Normal, Hover, Pressed, Disabled };

class HotSpotBar : public QWidget {
  Q_OBJECT

 public:
  struct HotSpot {
    QString name;
    QString hint;
    QPainterPath shape;  // in the bar's coordinates
    QRect bounds;
    bool isRect = true;
    bool enabled = true;
    bool visible = true;
    bool latched = false;
    HotSpotLook look;
  };

  explicit HotSpotBar(QWidget* parent = nullptr);

  // The artwork behind the hot spots: a picture scaled to the bar, or a flat colour.
  void setBackground(const QPixmap& picture);
  void setBackgroundColor(const QColor& color);

  // Adds a hot spot; one with the same name is replaced (and keeps its place).
  void addHotSpot(const QString& name, const QRect& rect, const QString& hint = {});
  void addHotSpot(const QString& name, const QPolygon& polygon, const QString& hint = {});
  void removeHotSpot(const QString& name);
  QStringList hotSpotNames() const;
  bool hasHotSpot(const QString& name) const;
  // Nullptr for an unknown name.
  const HotSpot* hotSpot(const QString& name) const;

  void setHotSpotLook(const QString& name, const HotSpotLook& look);
  void setHotSpotHint(const QString& name, const QString& hint);
  // A disabled hot spot is drawn faded and neither lights up nor clicks; a press on it
  // does not drag the window either.
  void setHotSpotEnabled(const QString& name, bool enabled);
  bool isHotSpotEnabled(const QString& name) const;
  // A hidden hot spot is not drawn and the bar behaves as if it were not there.
  void setHotSpotVisible(const QString& name, bool visible);
  // Keeps the hot spot in its pressed look until released with false. Clicks still
  // come through; the program decides what a click on a latched hot spot means.
  void setHotSpotLatched(const QString& name, bool latched);
  bool isHotSpotLatched(const QString& name) const;

  // The enabled, visible hot spot under `pos` (topmost), or "" when none.
  QString hotSpotAt(const QPoint& pos) const;
  // The hot spot the mouse is over and the one being pressed ("" when none).
  QString hoveredHotSpot() const { return hovered_; }
  QString pressedHotSpot() const { return pressed_; }
  HotSpotState hotSpotState(const QString& name) const;

  // Dragging outside hot spots moves the top-level window (on by default).
  void setDragMovesWindow(bool on) { dragMovesWindow_ = on; }
  bool dragMovesWindow() const { return dragMovesWindow_; }

 signals:
  void hotSpotClicked(const QString& name, const QString& hint);
  // The mouse entered a hot spot ("" when it left them all).
  void hotSpotHovered(const QString& name);

 protected:
  // The artwork behind the hot spots; the default draws the picture or the colour.
  virtual void paintBackground(QPainter& painter);
  // One hot spot in its state; the default draws its look.
  virtual void paintHotSpot(QPainter& painter, const HotSpot& spot, HotSpotState state);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  HotSpot* find(const QString& name);
  const HotSpot* find(const QString& name) const;
  // The topmost visible hot spot under `pos`, disabled ones included.
  const HotSpot* spotAt(const QPoint& pos) const;
  void add(HotSpot spot);
  void setHovered(const QString& name);
  void updateSpot(const QString& name);

  QVector<HotSpot> spots_;
  QPixmap picture_;
  QColor color_;
  QString hovered_;
  QString pressed_;
  bool pressedInside_ = false;
  bool dragMovesWindow_ = true;
  bool dragging_ = false;
  QPoint dragOffset_;  // press point relative to the window's top left, in global pixels
};

}  // namespace agentdesk
