#include "agentdesk/core/window_placement.h"

namespace agentdesk {
namespace {

// The bar counts as high on the screen when its top is less than a third of the screen's
// width (the width: the rule the agents' windows have always followed).
bool barIsHigh(const QRect& bar, const QSize& screen) { return bar.top() < screen.width() / 3; }

}  // namespace

QPoint CallDialogPlace(const QRect& bar, const QSize& screen, const QSize& dialog,
                       const SavedPlace& saved, bool* below) {
  if (saved.use) {
    if (below != nullptr) *below = false;
    return {saved.left, saved.top};
  }
  const bool high = barIsHigh(bar, screen);
  if (below != nullptr) *below = high;
  const int top = high ? bar.top() + 58 : bar.top() - dialog.height() - 2;
  return {bar.left(), top};
}

QPoint DialInfoStripPlace(const QRect& bar, const QSize& screen, const QSize& strip) {
  const int top = barIsHigh(bar, screen) ? bar.top() + 56 : bar.top() - strip.height();
  return {bar.left(), top};
}

QPoint DialInfoBoxPlace(const QRect& bar, const QSize& screen, const QSize& box) {
  const bool leftOfBar = bar.left() > screen.height() / 3;
  const int left = leftOfBar ? bar.left() - box.width() : bar.left() + bar.width();
  return {left, bar.top()};
}

}  // namespace agentdesk
