// Where a program of the suite finds its parts and keeps its files.
//
// The program folder holds the running executable; the desktop starts its companion
// programs from there. Two layouts:
//
// - A build tree (and the demo): programs in bin/, the map page beside them in bin/map/,
//   the log/ folder and Config.ini in the program folder.
// - Installed: programs in the package's program folder (/usr/lib/agentdesk), read-only
//   data in the data folder (/usr/share/agentdesk), the user's log/ and Config.ini in
//   $XDG_DATA_HOME/agentdesk (~/.local/share/agentdesk).
//
// AGENTDESK_HOME overrides the home in both (the demo and the tests set it).
#pragma once

#include <filesystem>

namespace platform {

// Folder of /proc/self/exe; the current folder when that cannot be read.
std::filesystem::path program_folder();

// True when the program runs from the installed program folder.
bool runs_installed();

// Read-only data (the map page): the installed data folder, else the program folder.
std::filesystem::path data_folder();

// $AGENTDESK_HOME when set; installed, the user's data folder ($XDG_DATA_HOME/agentdesk,
// ~/.local/share/agentdesk by default); else the program folder. Not created here.
std::filesystem::path program_home();

}  // namespace platform
