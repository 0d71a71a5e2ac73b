// The program folder: the folder that holds the running executable, where the desktop
// finds its companion programs. Its log/ folder and Config.ini are looked for in the
// program home, which AGENTDESK_HOME overrides (the demo and the tests set it).
#pragma once

#include <filesystem>

namespace platform {

// Folder of /proc/self/exe; the current folder when that cannot be read.
std::filesystem::path program_folder();

// $AGENTDESK_HOME when set, else program_folder().
std::filesystem::path program_home();

}  // namespace platform
