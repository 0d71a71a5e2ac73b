// The hand-off to the supervisors' monitoring program (chanwatch, in ../Manager/): the
// desktop leaves the agent's ID and password in the registry (app, app1; Base64 of the
// CP949 text, as that program reads them) and starts it. The values are cleared when the
// desktop starts and when it closes, so a crash does not leave the password behind for
// longer than the next start.
#pragma once

namespace agentdesk {

struct AgentSession;

// Writes the hand-off values and starts the monitoring program (one instance).
void StartMonitoring(const AgentSession& session);
// Clears the hand-off values.
void ClearMonitoringHandOff();

}  // namespace agentdesk
