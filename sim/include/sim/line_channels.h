// The operator's line channels: standard input and a TCP control port on 127.0.0.1. A
// line (ending in LF, an optional CR before it is dropped) is one command; its single
// reply line goes back on the channel it came from. Blank lines get no reply. A line
// longer than kMaxLine bytes is answered with an error and skipped. Several control
// connections may be open at once. Replies to the control port are written without
// waiting; a connection that does not take its reply is closed.
//
// A round's poll results reach only the channels that were polled, found by their serial
// numbers (PollShare), so a connection accepted on a descriptor that another channel gave
// up earlier in the round is not taken for that channel. The control port's listener
// keeps a spare descriptor (CLibSocket) for when descriptors run short.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rpc/socket.h"
#include "sim/poll_share.h"

namespace ctisim {

class LineChannels {
 public:
  using Executor = std::function<std::string(const std::string& line)>;
  static constexpr size_t kMaxLine = 4096;

  explicit LineChannels(Executor executor);
  ~LineChannels();
  LineChannels(const LineChannels&) = delete;
  LineChannels& operator=(const LineChannels&) = delete;

  // Listens on 127.0.0.1:port (0: a free port). 1, or -1 after logging why.
  int StartControlPort(int port);
  int ControlPort() const { return port_; }
  // Reads commands from `in` and writes the replies to `out` until `in` ends.
  void UseStdio(int in, int out);

  void CollectFds(std::vector<pollfd>* fds);
  void Handle(const std::vector<pollfd>& fds);

 private:
  struct Channel {
    int in = -1;
    int out = -1;
    std::string pending;    // bytes after the last complete line
    bool skipping = false;  // inside an over-long line
    bool isStdio = false;
    uint64_t id = 0;
  };
  static constexpr uint64_t kListenerId = 0;

  void Accept();
  // Reads what is there; false when the channel has ended.
  bool Read(Channel& c);
  void Close(Channel& c);

  Executor executor_;
  CLibSocket listen_;
  int port_ = 0;
  uint64_t lastId_ = kListenerId;
  std::vector<Channel> channels_;
  PollShare polled_;
};

}  // namespace ctisim
