/*
 * Works out the control's log folder from XDG_STATE_HOME or the home directory, then points the
 * RPC library's process-wide log at it with a fixed file prefix, flags and level.
 */
#include "control_log.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "rpc/log.h"

namespace rpcctl {
namespace {

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  // Only an absolute HOME is used; an unset, empty or relative one falls through to the password
  // database.
  if (home != nullptr && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit, and a 16384-byte buffer is used then.
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  // When neither HOME nor the passwd entry gives a directory, /tmp is used, so a log path is still
  // produced.
  return "/tmp";
}

}  // namespace

std::string controlLogDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string base =
      state != nullptr && state[0] == '/' ? std::string(state) : homeDirectory() + "/.local/state";
  return base + "/Ondrel/rpcctl/LOG";
}

void setUpControlLog() {
  liblog_SetDirectory(controlLogDirectory().c_str());
  liblog_SetFilePrefix("PXL");
  liblog_SetFlags(LIBLOG_TRACE | LIBLOG_OPT_TIME_SEC | LIBLOG_OPT_PER_DAY | LIBLOG_OPT_FILE |
                  LIBLOG_OPT_NO_CLEANUP);
  liblog_SetLevel(LIBLOG_INFO);  // mask: ERROR and INFO
}

}  // namespace rpcctl
