// What the numbered window messages do to the desk: the state requests, the hang-up, the
// dial requests and the location request that the local command server and the side
// sockets' threads hand to the user-interface thread. The main window runs this for
// every message but its own (bringing itself to the front).
#pragma once

#include "agentdesk/core/window_messages.h"

namespace agentdesk {

class AgentDesk;
class MakeCallSequence;

// The local command server's check before it acts on the agent: logged in and not in a
// call (states 1 to 3 and 11 to 18).
bool Agent_State_Check(int state);

// Runs `message` on the desk. `makeCall` may be null (dial requests then do nothing).
// True when the desk carried the request out: false for a dial that was refused or not
// placed, and for a message that is not the desk's (BringToFront).
bool HandleDeskMessage(AgentDesk& desk, MakeCallSequence* makeCall, WindowMessage message,
                       const MessageArgs& args);

}  // namespace agentdesk
