// CallDialogFrame: the frame of the call dialogs (make call, transfer, extension call,
// click-to-dial). A frameless, always-on-top window of a fixed size, owned by the main
// window, with a dark title strip: the title on the left, a hot spot "종료" on the right
// that closes the dialog, and dragging anywhere else on the strip moves it. It opens
// where the agent left it last time (the saved place of its registry values) or beside
// the main window by the call dialogs' rule, and saves its place when it closes.
//
// Modal use: exec() as any QDialog; closing through "종료" or Esc rejects.
#pragma once

#include <QDialog>

#include "common/config_keys.h"

class QLabel;

namespace agentdesk {

class HotSpotBar;

// The registry values of a dialog's saved place.
struct SavedPlaceKeys {
  const RegSetting& option;
  const RegSetting& top;   // ...X
  const RegSetting& left;  // ...Y
};

class CallDialogFrame : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kStripHeight = 30;
  // The make-call, transfer and extension-call dialogs' fixed size.
  static constexpr QSize kTallSize{341, 580};

  CallDialogFrame(const QString& title, const QSize& size, const SavedPlaceKeys& place,
                  QWidget* mainWindow);

  // The area under the title strip; the dialog lays its controls out here.
  QWidget* body() const { return body_; }
  HotSpotBar* strip() const { return strip_; }
  // Where the dialog opened (below or above the main window, or the saved place); a
  // subclass may log it.
  bool openedBelow() const { return openedBelow_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  // Asked before the dialog closes in any way; false keeps it open.
  virtual bool closeQuery() { return true; }

 private:
  void place();

  SavedPlaceKeys keys_;
  QWidget* mainWindow_;
  HotSpotBar* strip_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* body_ = nullptr;
  bool placed_ = false;
  bool openedBelow_ = false;
};

}  // namespace agentdesk
