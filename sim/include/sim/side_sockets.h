// The CTI host's side sockets: plain TCP ports the desktops connect to besides the RPC
// service (41530 for dial requests, 41509 for hang-up notices; texts in side_texts.h).
// A SideChannel listens on one port; each text it sends goes to every desktop connected
// at that moment, and every desktop picks out what concerns its own extension. What a
// desktop sends is logged and dropped. A desktop whose socket does not take a whole text
// at once is disconnected rather than waited for.
#pragma once

#include <poll.h>

#include <string>
#include <vector>

namespace ctisim {

class SideChannel {
 public:
  explicit SideChannel(std::string name);
  ~SideChannel();
  SideChannel(const SideChannel&) = delete;
  SideChannel& operator=(const SideChannel&) = delete;

  // Listens on bindAddress:port (0: a free port). 1, or -1 after logging why.
  int Start(const char* bindAddress, int port);
  int Port() const { return port_; }
  // The descriptors to wait on, and the work once the wait returned.
  void CollectFds(std::vector<pollfd>* fds) const;
  void Handle(const std::vector<pollfd>& fds);
  // Sends `text` to every connected desktop; returns how many took it.
  int Send(const std::string& text);
  int ClientCount() const { return static_cast<int>(clients_.size()); }

 private:
  void Drop(int fd);

  std::string name_;
  int listen_ = -1;
  int port_ = 0;
  std::vector<int> clients_;
};

}  // namespace ctisim
