/*
 * Finds processes by program name by scanning the numeric entries of /proc, skipping zombies and
 * comparing the wanted name with each process's lowered executable and argv[0] base names, or with
 * its 15-byte comm when neither can be read. process_image_name normalises the wanted name once,
 * so "C:\Tools\Agent.EXE" and "agent" match alike. process_find_own keeps only processes whose
 * /proc folder belongs to the real user id, leaving out the caller itself, and process_terminate
 * sends SIGKILL to those.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string base_name(std::string_view path) {
  // Both separators count, so a Windows-style path yields its last segment too.
  std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string read_small_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool is_zombie(const std::filesystem::path& procDir) {
  // /proc/PID/stat: "pid (comm) S ..."; comm may hold blanks and parentheses.
  std::string stat = read_small_file(procDir / "stat");
  // The last ')' ends comm, and the state letter sits one blank after it; an unreadable stat is
  // empty text and counts as not a zombie.
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The names a process answers to, lowered: its executable's and its argv[0]'s.
std::vector<std::string> image_names(const std::filesystem::path& procDir) {
  std::vector<std::string> names;
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(procDir / "exe", ec).string();
  if (!ec) {
    constexpr std::string_view kDeleted = " (deleted)";  // the file was replaced meanwhile
    // The size check keeps a name that is only " (deleted)" from shrinking to nothing.
    if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
      exe.resize(exe.size() - kDeleted.size());
    names.push_back(lower(base_name(exe)));
  }
  std::string cmdline = read_small_file(procDir / "cmdline");
  // cmdline holds NUL-separated arguments, so text up to the first NUL is argv[0]; empty for
  // processes without a command line.
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  if (!argv0.empty()) names.push_back(lower(base_name(argv0)));
  return names;
}

bool matches(const std::filesystem::path& procDir, const std::string& wanted) {
  std::vector<std::string> names = image_names(procDir);
  for (const std::string& name : names)
    if (name == wanted) return true;
  // comm is consulted only when no name could be read at all; a readable name that differs is a
  // definite mismatch.
  if (!names.empty()) return false;
  // Neither the executable nor argv[0] is readable (a kernel thread, or hidden):
  // fall back to comm, which keeps only the first 15 bytes of a long name.
  std::string comm = lower(read_small_file(procDir / "comm"));
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  if (comm == wanted) return true;
  // "averylongprogramname" matches a comm of "averylongprogra", its first 15 bytes.
  return comm.size() == 15 && wanted.size() > 15 && wanted.compare(0, 15, comm) == 0;
}

}  // namespace

std::string process_image_name(std::string_view programName) {
  std::string name = lower(base_name(programName));
  // "Agent.EXE" becomes "agent"; ".exe" alone stays as it is.
  if (name.size() > 4 && name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

std::vector<pid_t> process_find(std::string_view programName) {
  std::vector<pid_t> found;
  std::string wanted = process_image_name(programName);
  // A name ending in a separator leaves nothing to match, so nothing is found.
  if (wanted.empty()) return found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pidText = entry.path().filename().string();
    // Entries such as "self" or "sys" are not processes.
    if (pidText.empty() || !std::isdigit(static_cast<unsigned char>(pidText[0]))) continue;
    if (is_zombie(entry.path()) || !matches(entry.path(), wanted)) continue;
    found.push_back(static_cast<pid_t>(std::stol(pidText)));
  }
  return found;
}

bool process_is_running(std::string_view programName) { return !process_find(programName).empty(); }

std::vector<pid_t> process_find_own(std::string_view programName) {
  std::vector<pid_t> own;
  const uid_t me = ::getuid();
  for (const pid_t pid : process_find(programName)) {
    // Keeps process_terminate from killing its own caller.
    if (pid == ::getpid()) continue;
    struct stat st {};
    const std::string dir = "/proc/" + std::to_string(pid);
    // A process that exited meanwhile fails stat and is skipped.
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == me)
      own.push_back(pid);  // never another user's
  }
  return own;
}

int process_terminate(std::string_view programName) {
  int count = 0;
  for (const pid_t pid : process_find_own(programName))
    if (::kill(pid, SIGKILL) == 0) ++count;
  return count;
}

}  // namespace platform
