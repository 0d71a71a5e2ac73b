// AddLog: the desktop's log routine. Every line goes to the daily log file; with the
// on-screen log switched on (Debug_Mode) it also goes, time-stamped, to the top of the
// list that the main window's "로그" page shows. That list is emptied when a line arrives
// while it holds more than 500 lines, so it never holds more than 501.
#pragma once

#include <QObject>
#include <QStringList>

#include "common/clock.h"

namespace agentdesk {

class DeskLog final : public QObject {
  Q_OBJECT

 public:
  static constexpr int kScreenLimit = 500;

  explicit DeskLog(const Clock& clock = SystemClock(), QObject* parent = nullptr);

  void AddLog(const QString& text);

  void setScreenLogOn(bool on) { screenOn_ = on; }
  bool screenLogOn() const { return screenOn_; }
  // The on-screen lines, newest first.
  const QStringList& screenLines() const { return screen_; }

 signals:
  // The on-screen list changed (a line added at the top, or emptied first).
  void screenChanged();

 private:
  const Clock& clock_;
  bool screenOn_ = false;
  QStringList screen_;
};

}  // namespace agentdesk
