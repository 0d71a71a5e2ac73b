// The process list over /proc, standing in for the Windows process snapshot.
//
// Programs are named as the system names them: "agentupdate.exe" means the executable
// "agentupdate" (a trailing ".exe" is dropped, any folder is ignored), compared without
// regard to ASCII case. A process matches when the file name of its executable or of its
// argv[0] equals that name (its command name when neither is readable). Zombies are not
// running.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "C:\x\AgentUpdate.EXE" -> "agentupdate".
std::string process_image_name(std::string_view programName);

// Processes of every user whose image name matches.
std::vector<pid_t> process_find(std::string_view programName);

bool process_is_running(std::string_view programName);

// The current user's processes whose image name matches, the calling process excluded.
std::vector<pid_t> process_find_own(std::string_view programName);

// Ends (SIGKILL, without asking it to close) every matching process of the current
// user except the calling process itself; does not wait for them to end. Returns the
// number of processes signalled.
int process_terminate(std::string_view programName);

}  // namespace platform
