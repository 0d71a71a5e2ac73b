// The desktop's CTI core: the control's events and the agent's state. It owns the CTI
// client layer, takes the control's connection events and the server's RPC events,
// keeps the agent state, the current call and the flags, runs the timers (answer,
// ringing, restore, auto-wait, reconnect, manual state) and the state requests, and
// tells the windows what to show through its signals. Windows call its methods; they
// never reach the control themselves.
//
// Event handlers never open a modal window while the control may be inside a waiting
// call: they change state here and leave the showing to the windows (the prompts of the
// network fault and the failed phone login are the system's own boxes, asked through
// UserPrompts from the event loop, after which the desk asks to close). A ring's handler
// changes the state and fills the current call; the CRM records, the popup and the
// location push run from the event loop after it has returned, with the call as it
// rang. Nor do handlers wait on the database: a ring's reads (the popup's calls of the
// day, the call's location row) go to the ring lookup worker, and their result fills the
// popup and sends the record that waited for the location when it comes back.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "agentdesk/core/agent_states.h"
#include "agentdesk/core/cti_client.h"
#include "agentdesk/core/desk_timer.h"
#include "agentdesk/core/network_recovery.h"
#include "agentdesk/core/outgoing_call.h"
#include "agentdesk/core/ring_data.h"
#include "agentdesk/core/ring_popup_rules.h"
#include "agentdesk/data/call_dialog_queries.h"
#include "agentdesk/data/ring_lookup.h"

namespace agentdesk {

class Clock;
class DeskLog;

// The current call, filled by a ring.
struct CurrentCall {
  QString CallID;
  QString ANI;
  QString DNIS;
  QString UserData;
  QString CustomerClassCode;
  int ServiceIndex = -1;
  QString ServiceNo;
  QString ServiceName;
  QString Guidance;
  QString Dns;
  QString DBRoutingYN;
  QString CIDServer;
  QString Apple_Link;
  int PopupLinkPos = 0;
};

// What a ring, a location answer or a call's end hands to the customer-management side:
// the programs' call records, the location push, the location result. Each does nothing
// until that side fills it in. The ringing call comes with each.
class CrmEvents {
 public:
  virtual ~CrmEvents() = default;
  // Records for the customer-management programs whose keys occur in the call's
  // CID-server field, except a record that carries the call's location row.
  virtual void forwardRing(const CurrentCall& call) { (void)call; }
  // True when a program of the call waits for the call's location row (the ring's
  // lookup then reads it and hands it to forwardLocationRecord).
  virtual bool forwardsLocation(const CurrentCall& call) const {
    (void)call;
    return false;
  }
  // The record that waited: with the location record of the call, or the plain record
  // when `locationRecord` is empty (no row, or the database could not be read).
  virtual void forwardLocationRecord(const CurrentCall& call, const QString& locationRecord) {
    (void)call;
    (void)locationRecord;
  }
  // The call's location to the location-push service.
  virtual void startLocationPush(const CurrentCall& call) { (void)call; }
  // The location result record ("01", "00", "02") for the program that asked.
  virtual void sendLocationResult(const QString& result) { (void)result; }
};

// What a ring or a call end sets off in the windows beside the core (the ring popup, the
// dial information windows, click-to-dial, the map window). Each does nothing until its
// part of the desktop fills it in.
class CallWindows {
 public:
  virtual ~CallWindows() = default;
  // The ring popup for `call`; false when it could not be made.
  virtual bool showRingPopup(const CurrentCall& call) {
    (void)call;
    return true;
  }
  virtual bool closeDialInfoWindows() { return true; }
  // Closes the newest ring popup: 1 closed, 0 there was none, -1 failed.
  virtual int closeRingPopup() { return 0; }
  virtual void continueClickToDial() {}
  // The map window at the call's location (`argument`: locview's query), and the end of
  // every map window.
  virtual void startMapWindow(const QString& argument) { (void)argument; }
  virtual void endMapWindows() {}
};

class AgentDesk final : public QObject, public CtiControlEvents, private CtiSideEffects {
  Q_OBJECT

 public:
  AgentDesk(CtiControl& control, AgentSession& session, const TMyCollection& services, DeskLog& log,
            UserPrompts& prompts, TimerFactory& timers, QObject* parent = nullptr);
  ~AgentDesk() override;

  CtiClient& cti() { return cti_; }
  void setCallWindows(CallWindows* windows) { windows_ = windows != nullptr ? windows : &none_; }
  void setCrmEvents(CrmEvents* crm) { crm_ = crm != nullptr ? crm : &noCrm_; }
  // What CTIAnswer runs with AUTO_HANGUP on: starts the call's hang-up notice thread,
  // false when it could not. Without one nothing is started.
  void setHangupNoticeStarter(std::function<bool()> starter) {
    hangupNoticeStarter_ = std::move(starter);
  }
  // What the call's end runs (the agent's hang-up, OnHangup): ends the call's hang-up
  // notice thread. Returns at once.
  void setHangupNoticeEnder(std::function<void()> ender) { hangupNoticeEnder_ = std::move(ender); }

  // Where a ring's database reads run, and the clock of the popup's business day. Without
  // a worker nothing is read: the waiting record goes out plain at once.
  void setRingLookups(RingLookupWorker* worker, const Clock* clock) {
    lookups_ = worker;
    clock_ = clock;
  }
  // The popup's reads for the current call again (the "팝업" hot spot's popup).
  void lookUpPopup();

  // The agent's state as the server last reported it (or the desktop's own dialling
  // value, see dialAccepted()), whether a call rings, and the current call.
  int agentState() const { return agentState_; }
  bool isRinging() const { return ringing_; }
  const CurrentCall& call() const { return call_; }
  // The server took a dial: the desktop shows "dialling" until the server reports the
  // call's state.
  void dialAccepted();
  // The agent reloaded the current call's service (the ring popup's DNIS lookup).
  void serviceReloaded(const ServiceLookup& service);
  // The ring popup is about to show the current call: it opens the service's links.
  void popupOpening();

  // The outgoing call being set up, and the moves of the make-call and transfer
  // sequences and their dialogs that fill it.
  const OutgoingCall& outgoing() const { return outgoing_; }
  // The number shown while a dial is set up.
  void outgoingShown(const QString& display);
  // The agent picked a number (the extension-call dialog): shown and dialled.
  void numberChosen(const QString& display, const QString& number);
  // The agent accepted a number and caller ID in the make-call dialog or the dial strip:
  // it is also the next dialog's number, and the preset caller ID is used up.
  void dialChosen(const QString& display, const QString& number);
  // A program or the dial-request socket asked to dial `number`, shown as `shown`.
  void dialRequested(const QString& number, const QString& shown);
  // The caller ID the make-call dialog opens with, and a call-back's number with it.
  void callerIdPreset(const QString& cid);
  void callBackPlanned(const QString& number, const QString& presetCid);
  // The transfer dialog's call-routing branch: chosen, or a number typed by hand instead.
  void routingBranchChosen(const QString& name, int code);
  void routingBranchCleared();

  // Resets the connection flags, the state, the timers and (until the login has read
  // the agent's row) the agent options.
  void FunInit();
  // The login has filled the agent's options: a later FunInit keeps them.
  void agentOptionsLoaded() { agentOptionsLoaded_ = true; }

  // The control's events.
  void onInitializeEvent() override;
  void onRemoteConnected() override;
  void onRemoteClosed() override;
  void onRPCEvent(const QString& eventName) override;

  // What a request of the agent came to: taken (sent to the server, or nothing to do), or
  // refused with the reason, for a caller that reports it (agentdesk --action).
  struct Outcome {
    bool taken = true;
    QString reason;
    static Outcome refused(const QString& why) { return {false, why}; }
  };

  // State requests (menu, buttons, hot spots, hotkeys, window messages).
  Outcome mWaitCallClick();
  Outcome mWorkClick();
  void mRestClick();
  void mMealClick();
  void mToiletClick();
  void mAbsenceClick();
  // Answer (button, hot spot), hang up, hold, mute.
  Outcome bAnswerClick();
  Outcome bAgent_HangupClick();
  Outcome bHoldClick();
  Outcome bMuteClick();

  // The panel the current state shows (and the log line of the unchanged states).
  void InputControlValidation();

  // Recovering by itself after a network fault (AUTO_RECOVER): the link is down and the
  // desktop reconnects on its schedule.
  bool isRecovering() const { return recovery_.active(); }
  const NetworkRecovery& recovery() const { return recovery_; }
  // An action that needs the server, asked while recovering: the message panel says so
  // and the caller does nothing. False when the link is up.
  bool refusedWhileRecovering();
  // The system reports the network online again: an attempt comes forward.
  void networkOnline() { recovery_.networkOnline(); }

  // What the agent is doing beside the call, and the moves that change it.
  CallKind callKind() const { return callKind_; }
  void dialStarted() { callKind_ = CallKind::Dialling; }
  void agentChoiceStarted() { callKind_ = CallKind::ChoosingAgent; }
  void pickUpAccepted();
  // A make-call, transfer or extension-call dialog closed: its kind ends, unless the
  // history area is open, which keeps the waiting-customers window shut itself.
  void callDialogClosed();
  void historyAreaToggled(bool open);
  bool isHistoryAreaOpen() const { return historyAreaOpen_; }

  // The waiting-customers window: asked for (the queue panel's double click, a refused
  // pick-up), closed (by the agent: it stays shut until asked for again or the queue
  // empties), or kept shut while a pick-up or a hang-up for one is under way.
  bool isQueueWindowRequested() const { return queueWindowRequested_; }
  bool isQueueWindowShut() const { return queueWindowShut_; }
  void queueWindowRequested();
  void queueWindowClosed(bool byAgent);
  void setQueueWindowShut(bool shut) { queueWindowShut_ = shut; }
  // A pick-up the server accepted is pending until its call rings.
  bool isPickUpPending() const { return pickUpPending_; }
  void pickUpRefused();

  // The state before the last ring, the state to restore after a reconnect, whether the
  // current call has ended, the queue panel's blink phase, mute and hold.
  int lastNonRingingState() const { return lastNonRingingState_; }
  int restoreState() const { return restoreState_; }
  bool callEnded() const { return callEnded_; }
  bool blinkPhase() const { return blinkPhase_; }
  void toggleBlinkPhase() { blinkPhase_ = !blinkPhase_; }
  bool isMuted() const { return muted_; }
  bool isHeld() const { return held_; }

  // A program asked for the call's location; the answer (OnLbsResp) goes back to it.
  bool isLocationPending() const { return locationPending_; }
  void locationRequested() { locationPending_ = true; }
  // The call's map window was started (its popup's lookup found the location), and
  // whether the map ends with the call (the saved setting at the ring, then the agent's
  // choice in the popup).
  bool isMapShown() const { return mapShown_; }
  bool mapClosesWithTheCall() const { return mapAutoClose_; }
  void setMapAutoClose(bool autoClose) { mapAutoClose_ = autoClose; }

  // One of the desk's timers by its name ("timerMonitor", "timeAutoWait", ...); an unknown
  // name throws std::invalid_argument rather than handing out another timer.
  DeskTimer& timer(const char* name);

 signals:
  // The state button: its caption, and with a state its colours.
  void stateCaptionChanged(const QString& caption);
  void stateLookChanged(int code);
  void panelChanged(CallPanel panel);
  // The message panel over the bar; an empty text hides it.
  void messagePanelChanged(const QString& text, bool red);
  // The queue panel's three lines (the phone-lost text of a failed phone login).
  void queuePanelLines(const QStringList& lines);
  void queuePanelCleared();
  void muteHoldChanged(bool muted, bool held);
  // The blink phase changed (the ringing timer): the queue panel blinks.
  void blinkChanged();
  // The mute and hold hot spots lose their pressed look (a hang-up is requested).
  void muteHoldLooksReleased();
  // The control is to be hidden (network fault).
  void controlHidden();
  // The link to the server went down for a recovery, or came back from one: the bar
  // disables and enables the state button.
  void serverLinkChanged(bool up);
  // The main window is to close (asking its question); the program is to end at once.
  void closeRequested();
  void quitRequested();
  // A ring's reads came back for the current call (results of an older ring are dropped).
  void ringLookedUp(const RingData& data);

 private:
  void handleLoginOk();
  void handleLoginFail();
  // The recovery after a network fault (AUTO_RECOVER).
  void startRecovery();
  void recoveryAttempt(int attempt);
  void showRecoveryCountdown(int secondsLeft, bool phoneBusy);
  // The server answered that the phone is still in a call: the next attempt in 5 s.
  void waitForPhone(const QString& logPrefix);
  // The agent is back (or the server refused the phone): the link counts as up again.
  void endRecovery();
  // A login the server refused for another reason than a busy phone: as without recovery,
  // the server's message and the end of the program.
  void endRecoveryRefused(int code);
  void handleChangeState();
  void handleRing();
  // What a ring sets off once its handler has returned: the CRM records, the popup, the
  // location push and the reads, for the call as it rang (number `ring`).
  void deliverRing(const CurrentCall& call, quint64 ring, bool popup);
  // Queues the current call's reads: the popup's (calls of the day, location row) and the
  // location row a program's record waits for.
  void lookUpRing(bool popup, bool record);
  void ringResultArrived(const RingLookupResult& result);
  void handleHangup();
  void handleLbsResp();
  void Hangup_fun();
  Outcome requestState(int code, const char* alreadyCaption, const char* refusedLine);
  void setPanel(CallPanel panel);
  void log(const QString& text);
  // Runs `work` from the event loop, outside the control's event delivery (which may be
  // inside a waiting call): message boxes and closing the window go this way.
  void later(std::function<void()> work);
  void releaseMuteAndHold() override;
  bool startHangupNotice() override;
  void callAnswered() override { callEnded_ = false; }
  // The call is over (either side hung up): its hang-up notice ends with it.
  void markCallEnded();
  std::function<bool()> hangupNoticeStarter_;
  std::function<void()> hangupNoticeEnder_;
  // Tests put the desk into a state directly, without the server's events.
  friend struct DeskProbe;

  bool agentOptionsLoaded_ = false;
  int agentState_ = state::kNone;
  bool ringing_ = false;
  CurrentCall call_;
  OutgoingCall outgoing_;
  bool historyAreaOpen_ = false;
  CallKind callKind_ = CallKind::None;
  int lastNonRingingState_ = state::kNone;
  int restoreState_ = state::kNone;
  bool callEnded_ = false;
  bool blinkPhase_ = false;
  bool muted_ = false;
  bool held_ = false;
  bool queueWindowRequested_ = false;
  bool queueWindowShut_ = false;
  bool pickUpPending_ = false;
  bool locationPending_ = false;
  bool mapShown_ = false;
  bool mapAutoClose_ = false;
  MapSettings popupMap_;  // the map settings as the newest popup opened with them

  AgentSession& session_;
  const TMyCollection& services_;
  CtiControl& control_;
  DeskLog& log_;
  UserPrompts& prompts_;
  CtiClient cti_;
  CallWindows none_;
  CallWindows* windows_ = &none_;
  CrmEvents noCrm_;
  CrmEvents* crm_ = &noCrm_;
  RingLookupWorker* lookups_ = nullptr;
  const Clock* clock_ = nullptr;
  quint64 ringCount_ = 0;  // numbers the rings, so that a late result of an older one is dropped
  quint64 endedRing_ = 0;  // the ring whose call ended last

  std::unique_ptr<DeskTimer> timerAutoAnswer_;
  std::unique_ptr<DeskTimer> timerRinging_;
  std::unique_ptr<DeskTimer> timerAutoChangeState_;
  std::unique_ptr<DeskTimer> timeAutoWait_;
  std::unique_ptr<DeskTimer> timerAuto_Login_;
  std::unique_ptr<DeskTimer> timeManual_State_;
  std::unique_ptr<DeskTimer> timerMonitor_;
  NetworkRecovery recovery_;
  int recoverState_ = state::kNone;   // the state held before the drop, restored after it
  bool restoreAtFirstState_ = false;  // recovered: restore once the server tells a state
};

}  // namespace agentdesk
