// Where the call windows open beside the main window (the bar). Pure geometry: the
// windows pass the bar's frame, the screen and their own size and move to the answer.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace agentdesk {

// A place stored in the registry: option "2" means "open there"; the call dialogs keep
// the top edge in X and the left edge in Y.
struct SavedPlace {
  bool use = false;  // the option is "2"
  int top = 0;
  int left = 0;
};

// The call dialogs (make call, transfer, extension call, click-to-dial, waiting
// customers): the saved place when there is one; else, when the bar's top lies in the
// upper part of the screen (above one third of the screen's width), 58 pixels below the
// bar's top, otherwise with the dialog's bottom edge 2 pixels above the bar; left edges
// aligned. `below` (optional) tells which of the two was chosen.
QPoint CallDialogPlace(const QRect& bar, const QSize& screen, const QSize& dialog,
                       const SavedPlace& saved, bool* below = nullptr);

// The wide dial information strip: 56 pixels below the bar's top under the same test,
// otherwise its bottom edge on the bar's top; left edges aligned.
QPoint DialInfoStripPlace(const QRect& bar, const QSize& screen, const QSize& strip);

// The small dial information box: level with the bar's top; left of the bar when the
// bar's left edge lies beyond one third of the screen's height, otherwise right of it.
QPoint DialInfoBoxPlace(const QRect& bar, const QSize& screen, const QSize& box);

}  // namespace agentdesk
