// The queue panel's colours, in their order of precedence.
#include "agentdesk/gui/widgets/queue_panel.h"

#include <QImage>

#include <gtest/gtest.h>

using agentdesk::QueuePanel;

// Each case sets the blink flag, its phase and the phone link, grabs the painted panel and reads
// one pixel per row.
TEST(QueuePanel, RowColoursFollowAlarmRingingAndThePhone) {
  struct Case {
    const char* name;
    bool blinking;
    bool phase;
    bool phone;
    QRgb rows[3];
  };
  const QRgb white = qRgb(255, 255, 255), yellow = qRgb(255, 255, 0), lime = qRgb(0, 255, 0);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  // Precedence, case by case: blinking beats a lost phone (blue with the phone down), a lost phone
  // alone turns every row red, and only a quiet connected panel shows three colours.
  const Case cases[] = {
      {"quiet, phone connected", false, false, true, {white, yellow, lime}},
      {"phone link down", false, false, false, {red, red, red}},
      {"alarm or ring, red phase", true, true, true, {red, red, red}},
      {"alarm or ring, blue phase", true, false, true, {blue, blue, blue}},
      {"blinking wins over a lost phone", true, false, false, {blue, blue, blue}},
  };
  QueuePanel panel;
  // With a width of 109 px, the pixel read at x 106 lies three pixels inside the right edge.
  panel.resize(109, 46);
  panel.setRows({QStringLiteral(" 대기고객:  01 명  "), QStringLiteral(" 상담대기:  04 명  "),
                 QStringLiteral(" 로 그 인 :  12 명  ")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.setLook(c.blinking, c.phase, c.phone);
    const QImage image = panel.grab().toImage();
    for (int row = 0; row < 3; ++row) {
      // The right end of each row, where no text reaches.
      EXPECT_EQ(image.pixel(106, row * QueuePanel::kRowHeight + 7), c.rows[row]) << row;
    }
  }
}
