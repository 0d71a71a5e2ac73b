// Ports the tests and the demo move with environment variables (the CTI server, the side
// sockets, the local command server): the variable's value when it is a port number,
// otherwise the program's own port.
#pragma once

#include <QtGlobal>

namespace agentdesk {

inline int PortFromEnvironment(const char* name, int fallback) {
  bool ok = false;
  const int port = qEnvironmentVariableIntValue(name, &ok);
  return ok && port > 0 && port < 65536 ? port : fallback;
}

}  // namespace agentdesk
