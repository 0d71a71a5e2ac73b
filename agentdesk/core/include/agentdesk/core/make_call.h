// The make-call sequence: the single entry through which the desktop places an outgoing
// call. It chooses the front end by kind (make-call dialog, extension-call dialog,
// click-to-dial window, none), moves the agent from waiting to after-work while a
// dialog is open (and back on cancel), checks the state, sets the caller ID, dials and
// shows the dial information window. The main window's make-call button, the
// organisation chart, the make-call hotkey and the dial requests of customer-management
// programs and of the dial-request thread all come here.
#pragma once

#include <QString>

#include "agentdesk/core/outgoing_call.h"
#include "agentdesk/core/window_messages.h"

namespace agentdesk {

class AgentDesk;
class DeskLog;
class UserPrompts;
struct AgentSession;

// The windows of the sequence; the main window supplies them. Tests answer them.
class MakeCallFrontEnds {
 public:
  virtual ~MakeCallFrontEnds() = default;
  // Kind 1 and 2: modal; true when the agent accepted (the outgoing-call state is filled).
  virtual bool runMakeCallDialog() = 0;
  virtual bool runExtensionCallDialog() = 0;
  // Kind 4: shown without waiting.
  virtual void showClickToDial() = 0;
  // After a placed call, with DIAL_INFO_VIEW on: the small box while the history panel
  // is open, else the strip.
  virtual void showDialInfo(bool smallBox, const QString& caption, const QString& number,
                            const QString& cid) = 0;
  // The make-call dialog is open (the make-call hotkey then only brings the bar up).
  virtual bool makeCallDialogOpen() const { return false; }
  // Lets window messages that wait run (after a dial).
  virtual void processPendingEvents() {}
};

enum class MakeCallKind { Dialog = 1, Extension = 2, Direct = 3, ClickToDial = 4 };

class MakeCallSequence {
 public:
  MakeCallSequence(AgentDesk& desk, AgentSession& session, DeskLog& log, UserPrompts& prompts);

  void setFrontEnds(MakeCallFrontEnds* frontEnds) { frontEnds_ = frontEnds; }

  // Agent_MakeCall_PM62(number, kind). Any kind outside 1, 2 and 4 dials at once with the
  // outgoing-call state as the caller left it. True when a call was placed and the server
  // accepted it (placeCall); false when the agent cancelled a dialog, the state refused or
  // the server refused the dial. Kind 4 only shows the click-to-dial window: false.
  bool Agent_MakeCall_PM62(const QString& number, int kind);
  // The dial step alone: state check, caller ID, dial, dial information, and the desk's
  // own dialling state 33 when the server accepted the dial. False when the state refused
  // (its message box was shown) or the server refused the dial (the CTI client logged it).
  bool placeCall();

  // The main window's make-call button (hot spot, hotkey).
  void makeCallButton();
  // The organisation chart: an extension call.
  void organisationChart();
  // The make-call hotkey: the button's action unless the dialog is open already.
  void makeCallHotkey();
  // Window messages 3525 and 3526 (the sender's number and caller ID in `args`). A
  // request the make-call dialog's rules refuse (dialRequestRefusal) is logged and
  // dials nothing; one without a caller ID opens the make-call dialog. True when the
  // dial was placed and the server accepted it.
  bool dialFromCrm(const MessageArgs& args);
  bool dialFromThread(const MessageArgs& args);
  // Why a dial request must not be placed (DialRequestRefusal with the installation's
  // company ID); empty when it may.
  QString dialRequestRefusal(const MessageArgs& args) const;

  // Accepting a number and CID typed or picked by the agent: fills the outgoing-call state
  // and remembers the CID as typed (LAST_TRY_CID) for the next dialog.
  void acceptDial(const QString& display, const QString& dialNumber, const QString& cidDigits,
                  const QString& cidAsShown);
  // Checks what the agent typed (number, CID, the CID rules), shows the refusal's message
  // box and, when the input passes, accepts it. `clearCid` tells the window to empty its
  // CID box (a CID rule failed).
  bool checkAndAccept(const QString& display, const QString& dialNumber, const QString& cidText,
                      bool* clearCid);
  // Enter in the dial information strip: the same check, then, when the agent is logged
  // in and not in a call, the number is dialled again (nothing happens in other states).
  bool redial(const QString& number, const QString& cidText, bool* clearCid);
  // SetCallerID with the outbound caller ID, then MakeCallEx of DialNumber (mode 4, recorded,
  // outbound type 3): the call itself, without the sequence's checks and windows. Returns
  // CTIMakecall's result: 1 and above when the server accepted the dial.
  int dialOut();

 private:
  void log(const QString& text);
  // Logs and returns true when the request is refused.
  bool refuseDialRequest(const MessageArgs& args);

  AgentDesk& desk_;
  AgentSession& session_;
  DeskLog& log_;
  UserPrompts& prompts_;
  MakeCallFrontEnds* frontEnds_ = nullptr;
};

}  // namespace agentdesk
