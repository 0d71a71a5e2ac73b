// HistoryWindows: the desktop's three history windows and the separate history window.
// The main window creates it; after login it makes the call log, the customer log and
// the missed-call log on its history tabs. When the history opens as a window of its own
// (CALL_LOG_DIV), the history window (TfrmMainLog_PM62, made at its first opening and
// kept) creates the three again on its pages, and from then on callLog(),
// customerLog() and missCallLog() are those. The values the windows share for the run
// (large-result mode, the answers to the recording question) live here.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "agentdesk/gui/history/history_log_windows.h"

namespace agentdesk {

class TfrmMainLog_PM62;

class HistoryWindows final : public QObject {
  Q_OBJECT

 public:
  // `services.history` is ignored: the windows share this object's values. A widget
  // `parent` (the main window) owns the separate history window too.
  HistoryWindows(HistoryServices services, QObject* parent = nullptr);
  ~HistoryWindows() override;

  // Creates the three windows anew, each filling its page, prepared (FormShow) and shown.
  void createOn(QWidget* callLogPage, QWidget* customerLogPage, QWidget* missCallLogPage);
  // Every window's period from the day before now to today.
  void resetPeriods();
  // The separate history window: made at the first call, then shown again (restored when
  // minimised) and brought to the front. A window of its own (taskbar entry) owned by the
  // widget that owns this object.
  void showHistoryWindow();
  // Closes the separate history window when it is open (its owner closes).
  void closeHistoryWindow();

  TfrmCall_Log_PM62* callLog() const { return callLog_; }
  TfrmCustomer_Log_PM62* customerLog() const { return customerLog_; }
  TfrmMissCall_Log_PM62* missCallLog() const { return missCallLog_; }
  TfrmMainLog_PM62* historyWindow() const;
  HistorySession& shared() { return shared_; }
  const AgentSession& session() const { return *services_.session; }

 signals:
  // New windows took the place of the former ones.
  void windowsCreated();
  // The history window's "모니터링".
  void monitoringRequested();

 private:
  HistoryServices services_;
  HistorySession shared_;
  QPointer<TfrmCall_Log_PM62> callLog_;
  QPointer<TfrmCustomer_Log_PM62> customerLog_;
  QPointer<TfrmMissCall_Log_PM62> missCallLog_;
  // A child of the owner widget; freed with this object at the latest (its pages refer
  // to this object's values).
  QPointer<TfrmMainLog_PM62> historyWindow_;
};

}  // namespace agentdesk
