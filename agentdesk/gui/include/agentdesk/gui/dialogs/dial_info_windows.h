// The dial information windows: after the desktop places a call they show the dialled
// number and the caller ID beside the main window. TfrmDialInfo_PM62 is a wide strip
// under or over the bar in which Enter dials the number again; TfrmDialInfo_2_PM62 is a
// small box beside the bar, used while the bar's history area is open. Both are made
// once, only hidden when closed, and placed again each time they are shown.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace agentdesk {

class HotSpotBar;
class MakeCallSequence;

class DialInfoWindow : public QWidget {
  Q_OBJECT

 public:
  // Fills the caption and the two boxes, places the window beside the bar and shows it.
  void showCall(const QString& caption, const QString& number, const QString& cid);

  QLineEdit* dialNumber() const { return eDialNum_; }
  QLineEdit* callerId() const { return eCID_; }
  HotSpotBar* strip() const { return strip_; }

 protected:
  DialInfoWindow(const QSize& size, QWidget* mainWindow);
  virtual QPoint placeBesideBar(const QRect& bar, const QSize& screen) const = 0;
  void keyPressEvent(QKeyEvent* event) override;
  // Enter in the window; the strip dials again, the box does nothing.
  virtual void enterPressed() {}

  QWidget* mainWindow_;
  HotSpotBar* strip_ = nullptr;
  QLineEdit* eDialNum_ = nullptr;
  QLineEdit* eCID_ = nullptr;
};

class TfrmDialInfo_PM62 final : public DialInfoWindow {
  Q_OBJECT

 public:
  TfrmDialInfo_PM62(MakeCallSequence& makeCall, QWidget* mainWindow);

 protected:
  QPoint placeBesideBar(const QRect& bar, const QSize& screen) const override;
  void enterPressed() override;

 private:
  MakeCallSequence& makeCall_;
};

class TfrmDialInfo_2_PM62 final : public DialInfoWindow {
  Q_OBJECT

 public:
  explicit TfrmDialInfo_2_PM62(QWidget* mainWindow);

 protected:
  QPoint placeBesideBar(const QRect& bar, const QSize& screen) const override;
};

}  // namespace agentdesk
