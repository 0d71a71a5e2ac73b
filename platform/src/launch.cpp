#include "platform/launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Double fork: the intermediate child starts a new session, forks the program and
// exits at once, so the program is re-parented to init and never becomes our zombie.
// A close-on-exec pipe tells the caller whether exec succeeded. Only async-signal-safe
// calls run between fork and exec; everything else is prepared before.
bool spawn_detached(const std::string& file, const std::vector<std::string>& arguments,
                    bool searchPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(file.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      if (searchPath)
        ::execvp(argv[0], argv.data());
      else
        ::execv(argv[0], argv.data());
      int error = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);  // EOF once exec closed the pipe
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace

bool program_start(const std::filesystem::path& executable,
                   const std::vector<std::string>& arguments) {
  return spawn_detached(executable.string(), arguments, false);
}

bool document_open(const std::filesystem::path& document) {
  return spawn_detached("xdg-open", {document.string()}, true);
}

}  // namespace platform
