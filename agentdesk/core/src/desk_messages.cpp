/*
 * Routes window messages sent to the desk onto the desk's own handlers or the make-call sequence,
 * and reports whether each was handled. State buttons and hang-up map one to one onto AgentDesk
 * click handlers, and dial requests go to MakeCallSequence, which may be absent.
 */
#include "agentdesk/core/desk_messages.h"

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/make_call.h"
#include "agentdesk/core/outgoing_call.h"

namespace agentdesk {

// Same rule as MayStartCall, under the name its callers use.
bool Agent_State_Check(int state) { return MayStartCall(state); }

bool HandleDeskMessage(AgentDesk& desk, MakeCallSequence* makeCall, WindowMessage message,
                       const MessageArgs& args) {
  switch (message) {
    case WindowMessage::WaitCall:
      desk.mWaitCallClick();
      return true;
    case WindowMessage::Work:
      desk.mWorkClick();
      return true;
    case WindowMessage::Rest:
      desk.mRestClick();
      return true;
    case WindowMessage::Meal:
      desk.mMealClick();
      return true;
    case WindowMessage::Toilet:
      desk.mToiletClick();
      return true;
    case WindowMessage::Absence:
      desk.mAbsenceClick();
      return true;
    case WindowMessage::Hangup:
      desk.bAgent_HangupClick();
      return true;
    case WindowMessage::LocationRequest:
      // The answer (OnLbsResp) reports back to the program that asked.
      desk.locationRequested();
      desk.cti().CTIAgentLbcPlay();
      return true;
    case WindowMessage::DialFromCrm:
      // With no make-call sequence, dial messages are reported as unhandled.
      return makeCall != nullptr && makeCall->dialFromCrm(args);
    case WindowMessage::DialFromThread:
      return makeCall != nullptr && makeCall->dialFromThread(args);
    case WindowMessage::BringToFront:
      // Reported as unhandled here.
      return false;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace agentdesk
