// Puts an AgentDesk into a state directly, for tests (and benchmarks) that look at what
// follows from a state without playing the server's events that lead to it.
#pragma once

#include "agentdesk/core/agent_desk.h"

namespace agentdesk {

struct DeskProbe {
  static void setAgentState(AgentDesk& desk, int code) { desk.agentState_ = code; }
  static void setRinging(AgentDesk& desk, bool ringing) { desk.ringing_ = ringing; }
  static CurrentCall& call(AgentDesk& desk) { return desk.call_; }
  static void setMapShown(AgentDesk& desk, bool shown) { desk.mapShown_ = shown; }
};

}  // namespace agentdesk
