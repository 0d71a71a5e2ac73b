// The operator's commands: one command line in, one reply line out, "ok ..." or
// "err ...". The console acts on the call-centre model and, through its hooks, on the
// side sockets and the desktop connections; it does no I/O of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/model.h"

namespace ctisim {

struct ConsoleHooks {
  std::function<int(const std::string& text)> sendDialRequest;   // desktops reached
  std::function<int(const std::string& text)> sendHangupNotice;  // desktops reached
  std::function<int()> dropDesktops;                             // connections closed
  std::function<void()> quit;
};

class Console {
 public:
  struct Command {
    const char* name;
    const char* usage;
    const char* help;
  };

  Console(CallCentre* model, ConsoleHooks hooks);
  // Runs one command line and returns its reply line (without a line end).
  std::string Execute(const std::string& line);
  // Every command, in the order help lists them.
  static const std::vector<Command>& Commands();

 private:
  CallCentre* model_;
  ConsoleHooks hooks_;
};

}  // namespace ctisim
