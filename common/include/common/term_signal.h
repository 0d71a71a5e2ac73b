// SIGTERM handed to the Qt event loop. The signal handler only writes a byte to a socket
// pair; the loop reads it and runs the program's own way of closing, so nothing that is
// unsafe in a signal handler runs inside one.
#pragma once

#include <QObject>

#include <functional>

namespace agentdesk {

// From now on a SIGTERM runs `onTerm` on the event loop of `context`'s thread, for as long
// as `context` lives. Installed once per program; false when the socket pair could not be
// made (then SIGTERM keeps its default action).
bool HandleTermSignal(QObject* context, std::function<void()> onTerm);

}  // namespace agentdesk
