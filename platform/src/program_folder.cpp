/*
 * Locates the program's folder, its data folder and its writable home. program_folder comes from
 * /proc/self/exe, else the current folder; runs_installed compares it with the build's install
 * folder, and that choice decides whether data and home sit in fixed or per-user XDG places or
 * beside the executable.
 */
#include "platform/program_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

// The installed layout's folders, set by the build from the install prefix.
#ifndef AGENTDESK_INSTALLED_PROGRAM_FOLDER
#define AGENTDESK_INSTALLED_PROGRAM_FOLDER "/usr/lib/agentdesk"
#endif
#ifndef AGENTDESK_INSTALLED_DATA_FOLDER
#define AGENTDESK_INSTALLED_DATA_FOLDER "/usr/share/agentdesk"
#endif

namespace platform {
namespace {

const char* set_env(const char* name) {
  const char* value = std::getenv(name);
  // Set but empty counts as unset.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path user_home() {
  if (const char* home = set_env("HOME")) return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return {};
}

}  // namespace

std::filesystem::path program_folder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // With ec, a failing current_path gives an empty path rather than throwing.
  if (ec || !exe.has_parent_path()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

bool runs_installed() {
  return program_folder() == std::filesystem::path(AGENTDESK_INSTALLED_PROGRAM_FOLDER);
}

std::filesystem::path data_folder() {
  return runs_installed() ? std::filesystem::path(AGENTDESK_INSTALLED_DATA_FOLDER)
                          : program_folder();
}

std::filesystem::path program_home() {
  // AGENTDESK_HOME overrides every other choice, installed or not.
  if (const char* home = set_env("AGENTDESK_HOME")) return home;
  if (!runs_installed()) return program_folder();
  // Per the XDG base directories: a relative XDG_DATA_HOME is ignored.
  if (const char* data = set_env("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
    return std::filesystem::path(data) / "agentdesk";
  const std::filesystem::path home = user_home();
  // Without any home folder the program folder is the fallback.
  if (home.empty()) return program_folder();
  return home / ".local/share/agentdesk";
}

}  // namespace platform
