// The hot-spot image bar with real mouse events on the offscreen platform: which hot
// spot a press and release reach, the hover and pressed looks as painted, latched hot
// spots, tooltips, child widgets on top, and dragging the window outside hot spots.
#include "common/widgets/hot_spot_bar.h"

#include <QHelpEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <optional>

namespace {

using agentdesk::HotSpotBar;
using agentdesk::HotSpotLook;
using agentdesk::HotSpotState;

const QColor kBackground(0x80, 0x80, 0x80);
const QColor kFill(0x30, 0x60, 0xa0);

// A top-level window holding a 240 × 80 bar:
//   "a"  rectangle (10,10)-(49,49), filled, hint "first"
//   "t"  triangle (100,10) (140,10) (100,50), no fill of its own (part of the artwork)
//   "b"  rectangle (60,10)-(89,49) and "top" (70,20)-(99,39) overlapping it, added later
class HotSpotBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setFixedSize(240, 80);
    bar = new HotSpotBar(&window);
    bar->setGeometry(0, 0, 240, 80);
    bar->setBackgroundColor(kBackground);
    bar->addHotSpot(QStringLiteral("a"), QRect(10, 10, 40, 40), QStringLiteral("first"));
    HotSpotLook look;
    look.fill = kFill;
    look.radius = 0;
    bar->setHotSpotLook(QStringLiteral("a"), look);
    bar->addHotSpot(QStringLiteral("t"),
                    QPolygon({QPoint(100, 10), QPoint(140, 10), QPoint(100, 50)}),
                    QStringLiteral("triangle"));
    bar->addHotSpot(QStringLiteral("b"), QRect(60, 10, 30, 40), QStringLiteral("under"));
    bar->addHotSpot(QStringLiteral("top"), QRect(70, 20, 30, 20), QStringLiteral("over"));
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    clicked.emplace(bar, &HotSpotBar::hotSpotClicked);
  }

  QStringList clicks() const {
    QStringList out;
    for (const QList<QVariant>& c : *clicked)
      out << c.at(0).toString() + QLatin1Char('/') + c.at(1).toString();
    return out;
  }

  QColor pixel(const QPoint& at) const { return bar->grab().toImage().pixelColor(at); }

  QWidget window;
  HotSpotBar* bar = nullptr;
  std::optional<QSignalSpy> clicked;  // hotSpotClicked
};

TEST_F(HotSpotBarTest, APressReleasedOnTheSameHotSpotClicksWithNameAndHint) {
  struct Case {
    QPoint press;
    QPoint release;
    const char* click;  // "" when none
  };
  const Case cases[] = {
      {{30, 30}, {30, 30}, "a/first"},
      {{10, 10}, {49, 49}, "a/first"},       // corners belong to the rectangle
      {{105, 15}, {105, 15}, "t/triangle"},  // inside the triangle
      {{135, 45}, {135, 45}, ""},            // inside its bounds, outside the triangle
      {{62, 12}, {62, 12}, "b/under"},
      {{80, 30}, {80, 30}, "top/over"},  // the later hot spot lies on top
      {{30, 30}, {70, 30}, ""},          // released on another hot spot
      {{30, 30}, {200, 70}, ""},         // released outside
      {{200, 70}, {30, 30}, ""},         // pressed outside
      {{5, 5}, {5, 5}, ""},
  };
  for (const Case& c : cases) {
    clicked->clear();
    QTest::mousePress(bar, Qt::LeftButton, {}, c.press);
    QTest::mouseMove(bar, c.release);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, c.release);
    EXPECT_EQ(clicks(), c.click[0] ? QStringList{QString::fromUtf8(c.click)} : QStringList{})
        << c.press.x() << ',' << c.press.y() << " -> " << c.release.x() << ',' << c.release.y();
    window.move(100, 100);  // a press outside dragged it
  }
  // Only the left button clicks.
  clicked->clear();
  QTest::mouseClick(bar, Qt::RightButton, {}, QPoint(30, 30));
  EXPECT_TRUE(clicks().isEmpty());
}

TEST_F(HotSpotBarTest, DisabledAndHiddenHotSpotsDoNotClick) {
  bar->setHotSpotEnabled(QStringLiteral("a"), false);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(bar->hotSpotAt(QPoint(30, 30)), QString());
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Disabled);
  EXPECT_EQ(window.pos(), QPoint(100, 100));  // a disabled hot spot does not drag either

  bar->setHotSpotVisible(QStringLiteral("top"), false);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(80, 30));  // now reaches the one below
  EXPECT_EQ(clicks(), QStringList{QStringLiteral("b/under")});

  bar->setHotSpotEnabled(QStringLiteral("a"), true);
  bar->removeHotSpot(QStringLiteral("b"));
  clicked->clear();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(62, 12));
  EXPECT_EQ(clicks(), QStringList{QStringLiteral("a/first")});
  EXPECT_EQ(bar->hotSpotNames(), (QStringList{"a", "t", "top"}));
}

TEST_F(HotSpotBarTest, HoverLightensAndPressingDarkens) {
  QSignalSpy hovered(bar, &HotSpotBar::hotSpotHovered);
  const QPoint a(30, 30);
  const QPoint t(104, 14);
  const QColor normalA = pixel(a);
  const QColor normalT = pixel(t);
  EXPECT_EQ(normalA, kFill);
  EXPECT_EQ(normalT, kBackground);

  QTest::mouseMove(bar, a);
  EXPECT_EQ(bar->hoveredHotSpot(), QStringLiteral("a"));
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Hover);
  EXPECT_EQ(bar->cursor().shape(), Qt::PointingHandCursor);
  const QColor hoverA = pixel(a);
  EXPECT_GT(hoverA.lightness(), normalA.lightness());

  QTest::mousePress(bar, Qt::LeftButton, {}, a);
  EXPECT_EQ(bar->pressedHotSpot(), QStringLiteral("a"));
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Pressed);
  EXPECT_LT(pixel(a).lightness(), normalA.lightness());
  QTest::mouseMove(bar, QPoint(200, 70));  // pressed, but the mouse left it
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Normal);
  EXPECT_EQ(pixel(a), normalA);
  QTest::mouseMove(bar, a);
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Pressed);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, a);
  EXPECT_EQ(bar->pressedHotSpot(), QString());
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Hover);

  // A hot spot of the artwork is tinted.
  QTest::mouseMove(bar, t);
  EXPECT_EQ(bar->hoveredHotSpot(), QStringLiteral("t"));
  EXPECT_GT(pixel(t).lightness(), normalT.lightness());
  QTest::mousePress(bar, Qt::LeftButton, {}, t);
  EXPECT_LT(pixel(t).lightness(), normalT.lightness());
  QTest::mouseRelease(bar, Qt::LeftButton, {}, t);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(bar, &leave);
  EXPECT_EQ(bar->hoveredHotSpot(), QString());
  EXPECT_EQ(pixel(t), normalT);
  EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);

  QStringList entered;
  for (const QList<QVariant>& h : hovered) entered << h.at(0).toString();
  EXPECT_EQ(entered, (QStringList{"a", "", "a", "t", ""}));
}

TEST_F(HotSpotBarTest, ALatchedHotSpotStaysPressedUntilReleased) {
  const QColor normal = pixel(QPoint(30, 30));
  bar->setHotSpotLatched(QStringLiteral("a"), true);
  EXPECT_TRUE(bar->isHotSpotLatched(QStringLiteral("a")));
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Pressed);
  const QColor latched = pixel(QPoint(30, 30));
  EXPECT_LT(latched.lightness(), normal.lightness());

  QTest::mouseMove(bar, QPoint(30, 30));  // hovering does not lift it
  EXPECT_EQ(pixel(QPoint(30, 30)), latched);
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(clicks(), QStringList{QStringLiteral("a/first")});  // the program decides what it means
  EXPECT_TRUE(bar->isHotSpotLatched(QStringLiteral("a")));

  bar->setHotSpotLatched(QStringLiteral("a"), false);
  EXPECT_EQ(bar->hotSpotState(QStringLiteral("a")), HotSpotState::Hover);
}

TEST_F(HotSpotBarTest, DraggingOutsideHotSpotsMovesTheWindow) {
  struct Case {
    QPoint from;
    QPoint to;
    QPoint moved;  // how far the window went
  };
  const Case cases[] = {
      {{200, 70}, {230, 75}, {30, 5}},
      {{135, 45}, {120, 30}, {-15, -15}},  // beside the triangle
      {{30, 30}, {60, 60}, {0, 0}},        // a press on a hot spot does not drag
  };
  for (const Case& c : cases) {
    window.move(100, 100);
    QTest::mousePress(bar, Qt::LeftButton, {}, c.from);
    QTest::mouseMove(bar, c.to);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, c.to);
    EXPECT_EQ(window.pos(), QPoint(100, 100) + c.moved) << c.from.x() << ',' << c.from.y();
  }
  EXPECT_TRUE(clicks().isEmpty());

  // After the release, moving the mouse moves nothing.
  window.move(100, 100);
  QTest::mouseMove(bar, QPoint(150, 60));
  EXPECT_EQ(window.pos(), QPoint(100, 100));

  bar->setDragMovesWindow(false);
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(200, 70));
  QTest::mouseMove(bar, QPoint(220, 75));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(220, 75));
  EXPECT_EQ(window.pos(), QPoint(100, 100));
}

TEST_F(HotSpotBarTest, ChildWidgetsOnTopGetTheirOwnClicks) {
  auto* button = new QPushButton(QStringLiteral("ok"), bar);
  button->setGeometry(10, 10, 20, 20);  // over part of "a"
  button->show();
  QSignalSpy pressedButton(button, &QPushButton::clicked);
  // Through the window, as the window system delivers them: the widget under the mouse
  // gets the click.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(pressedButton.count(), 1);
  EXPECT_TRUE(clicks().isEmpty());
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 40));  // the rest of "a"
  EXPECT_EQ(clicks(), QStringList{QStringLiteral("a/first")});
}

TEST_F(HotSpotBarTest, TooltipShowsTheHint) {
  const QPoint at(105, 15);
  QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
  QApplication::sendEvent(bar, &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("triangle"));

  const QPoint outside(200, 70);
  QHelpEvent none(QEvent::ToolTip, outside, bar->mapToGlobal(outside));
  QApplication::sendEvent(bar, &none);
  EXPECT_FALSE(none.isAccepted());
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000));  // it fades out
}

TEST_F(HotSpotBarTest, ReplacingAHotSpotKeepsItsPlaceAndLook) {
  bar->addHotSpot(QStringLiteral("a"), QRect(150, 10, 40, 40), QStringLiteral("moved"));
  EXPECT_EQ(bar->hotSpotNames(), (QStringList{"a", "t", "b", "top"}));
  EXPECT_EQ(bar->hotSpotAt(QPoint(30, 30)), QString());
  EXPECT_EQ(bar->hotSpotAt(QPoint(160, 20)), QStringLiteral("a"));
  EXPECT_EQ(bar->hotSpot(QStringLiteral("a"))->hint, QStringLiteral("moved"));
  EXPECT_EQ(pixel(QPoint(160, 20)), kFill);
  EXPECT_EQ(bar->hotSpot(QStringLiteral("none")), nullptr);
}

}  // namespace
