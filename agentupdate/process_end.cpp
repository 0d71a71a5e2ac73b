#include "process_end.h"

#include "platform/process.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include <string>
#include <vector>

namespace agentupdate {
namespace {

// The matching processes of this user, the caller excluded.
std::vector<pid_t> OwnProcesses(const std::string& name) {
  std::vector<pid_t> own;
  const uid_t me = ::getuid();
  for (const pid_t pid : platform::process_find(name)) {
    if (pid == ::getpid()) continue;
    struct stat st {};
    const std::string dir = "/proc/" + std::to_string(pid);
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == me) own.push_back(pid);
  }
  return own;
}

}  // namespace

int EndUserProcesses(const QString& exeName, int graceMs) {
  const std::string name = exeName.toStdString();
  int signalled = 0;
  for (const pid_t pid : OwnProcesses(name))
    if (::kill(pid, SIGTERM) == 0) ++signalled;
  if (signalled == 0) return 0;
  const QDeadlineTimer deadline(graceMs);
  std::vector<pid_t> left = OwnProcesses(name);
  while (!left.empty() && !deadline.hasExpired()) {
    QThread::msleep(20);
    left = OwnProcesses(name);
  }
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  return signalled;
}

}  // namespace agentupdate
