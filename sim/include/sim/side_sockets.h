// The CTI host's side sockets: plain TCP ports the desktops connect to besides the RPC
// service (41530 for dial requests, 41509 for hang-up notices; texts in side_texts.h).
// A SideChannel listens on one port; each text it sends goes to every desktop connected
// at that moment, and every desktop picks out what concerns its own extension. What a
// desktop sends is logged and dropped. A desktop whose socket does not take a whole text
// at once is disconnected rather than waited for.
//
// Each connection has a serial number of its own; a round's poll results reach only the
// connections that were polled (PollShare), however the descriptors were reused within
// the round. The listener keeps a spare descriptor (CLibSocket), so that with descriptors
// short a waiting desktop is taken and closed rather than left to make every wait return.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rpc/socket.h"
#include "sim/poll_share.h"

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
  void CollectFds(std::vector<pollfd>* fds);
  void Handle(const std::vector<pollfd>& fds);
  // Sends `text` to every connected desktop; returns how many took it.
  int Send(const std::string& text);
  int ClientCount() const { return static_cast<int>(clients_.size()); }

 private:
  struct Client {
    int fd = -1;
    uint64_t id = 0;
  };
  static constexpr uint64_t kListenerId = 0;

  void Accept();
  void Read(uint64_t id);
  void Drop(uint64_t id);

  std::string name_;
  CLibSocket listen_;
  int port_ = 0;
  uint64_t lastId_ = kListenerId;
  std::vector<Client> clients_;
  PollShare polled_;
};

}  // namespace ctisim
