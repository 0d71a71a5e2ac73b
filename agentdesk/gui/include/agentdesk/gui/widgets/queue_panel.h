// The queue panel of the main bar (lbMonitor): three owner-drawn rows of 15 pixels in
// bold Korean text. Their colours, in order of precedence: red or blue by the blink
// phase while the alarm is on or the phone rings; red in every row while the phone is
// not connected; otherwise white, yellow and lime.
#pragma once

#include <QStringList>
#include <QWidget>

namespace agentdesk {

class QueuePanel final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 15;

  explicit QueuePanel(QWidget* parent = nullptr);

  void setRows(const QStringList& rows);
  const QStringList& rows() const { return rows_; }
  // What chooses the colours.
  void setLook(bool blinking, bool blinkPhase, bool phoneConnected);
  // The rows blink (the alarm is on or the phone rings).
  bool blinking() const { return blinking_; }

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QStringList rows_;
  bool blinking_ = false;
  bool blinkPhase_ = false;
  bool phoneConnected_ = false;
};

}  // namespace agentdesk
