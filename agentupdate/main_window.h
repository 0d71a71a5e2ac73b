// The launcher's one window, TfrmMain_PM62: a frameless 515 x 187 bar (the desktop's
// hot-spot bar) with the title text, the file counter, the progress bar and the "종료"
// hot spot. Two timers sequence the work: the connectivity check every 2 s until the
// machine is online, then one version check and the update that may follow; the window
// closes when they are done.
#pragma once

#include "common/widgets/hot_spot_bar.h"
#include "update_flow.h"

#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace agentupdate {

enum class InternetStateResult { NoConnection, Offline, Connected };

// The system's connection state through Qt's network information. A machine whose
// state the system cannot tell counts as connected.
InternetStateResult InternetState();

class TfrmMain_PM62 final : public QWidget, public UpdateView {
  Q_OBJECT

 public:
  TfrmMain_PM62(UpdateSettings settings, UpdateOptions options, agentdesk::UserPrompts& prompts,
                std::function<InternetStateResult()> internetState = InternetState,
                QWidget* parent = nullptr);
  ~TfrmMain_PM62() override;

  void setTitle(const QString& text) override;
  void setFileLabel(const QString& text) override;
  void setProgressMaximum(qint64 maximum) override;
  void setProgress(qint64 value) override;

  QString titleText() const;
  int progressValue() const;
  bool checkDone() const { return checkDone_; }
  std::optional<UpdateOutcome> outcome() const { return outcome_; }

 private:
  void NetState_TimerTimer();
  void InitTimerTimer();

  agentdesk::HotSpotBar* bar_;
  QLabel* title_;
  QLabel* fileLabel_;
  QProgressBar* progress_;
  QTimer netStateTimer_;
  QTimer initTimer_;
  agentdesk::UserPrompts& prompts_;
  std::function<InternetStateResult()> internetState_;
  std::unique_ptr<Updater> updater_;
  bool checkDone_ = false;
  std::optional<UpdateOutcome> outcome_;
};

}  // namespace agentupdate
