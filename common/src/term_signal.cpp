/*
 * Routes SIGTERM into the Qt event loop. The signal handler only writes one byte to a socket pair,
 * and a QSocketNotifier on the other end reads it and runs the callback as an ordinary event.
 */
#include "common/term_signal.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace agentdesk {
namespace {

int gTermPipe[2] = {-1, -1};

void OnTerm(int) {
  const char byte = 1;
  (void)!write(gTermPipe[1], &byte, 1);
}

}  // namespace

bool HandleTermSignal(QObject* context, std::function<void()> onTerm) {
  // The pair is created only once; a later call reuses it and adds one more notifier and callback.
  if (gTermPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTermPipe) != 0)
    return false;
  std::signal(SIGTERM, OnTerm);
  auto* notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [action = std::move(onTerm)] {
    char byte = 0;
    (void)!read(gTermPipe[0], &byte, 1);
    action();
  });
  return true;
}

}  // namespace agentdesk
