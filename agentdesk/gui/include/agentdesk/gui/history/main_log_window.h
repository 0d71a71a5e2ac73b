// TfrmMainLog_PM62: the history as a window of its own ("통화내역"), used when
// CALL_LOG_DIV is on. Three pages, "개인내역", "전체내역" and "미연결콜 내역", on which
// its first showing creates the three history windows anew (HistoryWindows::createOn),
// and the button "모니터링" for the group "administrators", which starts the monitoring
// program as the main window's button does. A top-level window with its own task-bar
// entry; HistoryWindows keeps it from its first opening to the end of the program, so a
// second opening shows the same window with the same results.
#pragma once

#include <QWidget>

class QPushButton;
class QTabWidget;

namespace agentdesk {

class HistoryWindows;

class TfrmMainLog_PM62 final : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmMainLog_PM62(HistoryWindows& windows, QWidget* parent = nullptr);

  QTabWidget* pages() const { return AdvPageControl2_; }
  QPushButton* monitoringButton() const { return bMonitering_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  HistoryWindows& windows_;
  bool created_ = false;
  QTabWidget* AdvPageControl2_ = nullptr;
  QPushButton* bMonitering_ = nullptr;
};

}  // namespace agentdesk
