// CallDialogs: the call windows of the main window. It gives the make-call sequence its
// front ends (make-call dialog, extension-call dialog, click-to-dial window, dial
// information windows) and the core's call end its hooks (hiding the dial information,
// continuing click-to-dial), and runs the transfer dialog of the "호전환" hot spot. The
// modal dialogs live for one use; the dial information windows and the click-to-dial
// window are made at their first use.
#pragma once

#include <QObject>
#include <QPointer>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/gui/dialogs/click_to_dial_window.h"
#include "agentdesk/gui/dialogs/dial_info_windows.h"
#include "agentdesk/gui/dialogs/make_call_dialog.h"
#include "agentdesk/gui/dialogs/ring_popup.h"

namespace agentdesk {

class AgentDirectory;
class Clock;
class DeskLog;
class TimerFactory;
class TransferSequence;
class TMyCollection;
class TdmMySql_PM62;
class UserPrompts;
struct AgentSession;

class CallDialogs final : public QObject, public MakeCallFrontEnds, public CallWindows {
  Q_OBJECT

 public:
  struct Services {
    AgentDesk* desk;
    AgentSession* session;
    const TMyCollection* services;
    MakeCallSequence* makeCall;
    TdmMySql_PM62* dataModule;
    DeskLog* log;
    UserPrompts* prompts;
    TimerFactory* timers;
    AgentDirectory* dbAgents;  // the database's agents the CTI directory is merged with
    const Clock* clock;        // the ring popup's business day
  };

  CallDialogs(Services services, QWidget* mainWindow);
  ~CallDialogs() override;

  // MakeCallFrontEnds.
  bool runMakeCallDialog() override;
  bool runExtensionCallDialog() override;
  void showClickToDial() override;
  void showDialInfo(bool smallBox, const QString& caption, const QString& number,
                    const QString& cid) override;
  bool makeCallDialogOpen() const override { return makeCallDialog_ != nullptr; }
  void processPendingEvents() override;

  // The "호전환" hot spot: the transfer dialog, then the call-routing question.
  void runTransfer();

  // The "팝업" hot spot: the current call's popup again (when its ID and caller are known).
  void showCallPopupAgain();
  // Where the popup's "팝업 전송" hands its record (the local command server).
  void setRecordForwarder(std::function<bool(const QByteArray&)> forward) {
    forward_ = std::move(forward);
  }

  // CallWindows.
  bool showRingPopup(const CurrentCall& call) override;
  int closeRingPopup() override;
  bool closeDialInfoWindows() override;
  void continueClickToDial() override;
  void startMapWindow(const QString& argument) override;
  void endMapWindows() override;

  // For tests and the demo.
  TfrmMakeCall_PM62* makeCallDialog() const { return makeCallDialog_; }
  TransferSequence& transferSequence() const { return *transfer_; }
  TfrmDialInfo_PM62* dialInfoStrip() const { return strip_; }
  TfrmDialInfo_2_PM62* dialInfoBox() const { return box_; }
  TfrmMakeCall_C2D* clickToDialWindow() const { return clickToDial_; }
  TfrmRingPopup_PM62* ringPopup() const { return ringPopup_; }

 signals:
  // A modal dialog has been opened (tests and the demo answer it from here).
  void dialogOpened(QWidget* dialog);

 private:
  Services s_;
  QWidget* mainWindow_;
  QPointer<TfrmMakeCall_PM62> makeCallDialog_;
  QPointer<TfrmDialInfo_PM62> strip_;
  QPointer<TfrmDialInfo_2_PM62> box_;
  QPointer<TfrmMakeCall_C2D> clickToDial_;  // frees itself when closed
  QPointer<TfrmRingPopup_PM62> ringPopup_;  // the newest; each frees itself when closed
  std::function<bool(const QByteArray&)> forward_;
  TransferSequence* transfer_ = nullptr;
};

}  // namespace agentdesk
