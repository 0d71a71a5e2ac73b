// Ending the running desktop before an update. Only processes of the current user are
// touched: each is asked to end (SIGTERM), given a short while, and then killed.
#pragma once

#include <QString>

namespace agentupdate {

// Ends every process of the current user named `exeName` ("agentdesk.exe" means the
// executable agentdesk, compared without case), except the calling process. Waits up to
// `graceMs` for them to end after SIGTERM, then sends SIGKILL to those left. Returns the
// number of processes that were signalled.
int EndUserProcesses(const QString& exeName, int graceMs);

}  // namespace agentupdate
