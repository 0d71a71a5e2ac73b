// The control's log: the RPC library's process-wide log, pointed at the control's folder.
#pragma once

#include <string>

namespace rpcctl {

// $XDG_STATE_HOME/Ondrel/rpcctl/LOG; ~/.local/state stands in for an XDG_STATE_HOME that
// is unset, empty or relative.
std::string controlLogDirectory();

// Daily files PXL.YYYYMMDD.Log in controlLogDirectory(), timestamps to the second, no
// clean-up; default level TRACE with only ERROR and INFO written. Every control runs it
// at creation, so the last control made decides for the process.
void setUpControlLog();

}  // namespace rpcctl
