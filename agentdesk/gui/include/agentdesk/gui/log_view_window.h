// TfrmPrg_LogView: "로그", a fixed dialog of 180 × 181 pixels filled by a month calendar
// (MonthCalendar1, under a slim bar that names the month and turns the pages) that
// shows today when the window is created. A double click on a day
// (or Enter) opens that day's log file with the desktop's text viewer; a day without a
// log file says so in a message of the desktop's own. Closing only hides the window.
#pragma once

#include <QDate>
#include <QDialog>

#include "common/prompts.h"

class QCalendarWidget;
class QLabel;

namespace agentdesk {

class TfrmPrg_LogView final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 180;
  static constexpr int kHeight = 181;

  // `prompts` outlive the window.
  explicit TfrmPrg_LogView(UserPrompts& prompts, QWidget* parent = nullptr);

  QCalendarWidget* calendar() const { return MonthCalendar1; }

 public slots:
  // The double click on a day.
  void MonthCalendar1DblClick(const QDate& day);

 private:
  UserPrompts& prompts_;
  static constexpr int kBarHeight = 22;

  QCalendarWidget* MonthCalendar1 = nullptr;
  QLabel* month_ = nullptr;
};

}  // namespace agentdesk
