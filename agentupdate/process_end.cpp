/*
 * Ends the processes process_find_own lists for a name: SIGTERM to each, a wait polled every 20 ms
 * until none is left or graceMs runs out, then SIGKILL for any still listed.
 */
#include "process_end.h"

#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>

#include <string>
#include <vector>

namespace agentupdate {

int EndUserProcesses(const QString& exeName, int graceMs) {
  const std::string name = exeName.toStdString();
  int signalled = 0;
  for (const pid_t pid : platform::process_find_own(name))
    if (::kill(pid, SIGTERM) == 0) ++signalled;
  // With nothing signalled there is nothing to wait for.
  if (signalled == 0) return 0;
  const QDeadlineTimer deadline(graceMs);
  std::vector<pid_t> left = platform::process_find_own(name);
  while (!left.empty() && !deadline.hasExpired()) {
    QThread::msleep(20);
    left = platform::process_find_own(name);
  }
  for (const pid_t pid : left) ::kill(pid, SIGKILL);
  return signalled;
}

}  // namespace agentupdate
