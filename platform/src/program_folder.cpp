#include "platform/program_folder.h"

#include <cstdlib>

namespace platform {

std::filesystem::path program_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path program_home() {
  if (const char* home = std::getenv("AGENTDESK_HOME"); home != nullptr && *home != '\0')
    return home;
  return program_folder();
}

}  // namespace platform
