// The operator's line channels: standard input and a TCP control port on 127.0.0.1. A
// line (ending in LF, an optional CR before it is dropped) is one command; its single
// reply line goes back on the channel it came from. Blank lines get no reply. A line
// longer than kMaxLine bytes is answered with an error and skipped. Several control
// connections may be open at once. Replies to the control port are written without
// waiting; a connection that does not take its reply is closed.
#pragma once

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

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

  void CollectFds(std::vector<pollfd>* fds) const;
  void Handle(const std::vector<pollfd>& fds);

 private:
  struct Channel {
    int in = -1;
    int out = -1;
    std::string pending;    // bytes after the last complete line
    bool skipping = false;  // inside an over-long line
    bool isStdio = false;
  };
  // Reads what is there; false when the channel has ended.
  bool Read(Channel& c);
  void Close(Channel& c);

  Executor executor_;
  int listen_ = -1;
  int port_ = 0;
  std::vector<Channel> channels_;
};

}  // namespace ctisim
