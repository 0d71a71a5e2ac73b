// One owner's share of the simulator's poll set. Every round, each owner of descriptors
// (a side channel, the console's line channels) appends its descriptors to the one
// pollfd vector and names each by an identity of its own (a connection's serial number).
// After the wait the owner reads back only its own entries, in the order it added them,
// and finds the connection by that identity: a descriptor closed earlier in the round and
// handed out again by accept() to a newer connection is never mistaken for the old one,
// and another owner's entries are never looked at.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ctisim {

class PollShare {
 public:
  // Starts this round's share at the end of `fds`.
  void Begin(const std::vector<pollfd>& fds) {
    offset_ = fds.size();
    ids_.clear();
  }
  // Waits for `fd` to become readable; `id` names what it belongs to.
  void Add(std::vector<pollfd>* fds, int fd, uint64_t id) {
    fds->push_back({fd, POLLIN, 0});
    ids_.push_back(id);
  }
  // Calls `ready(id)` for every entry of this share that the wait reported on.
  template <typename Ready>
  void ForEachReady(const std::vector<pollfd>& fds, Ready ready) const {
    for (size_t i = 0; i < ids_.size() && offset_ + i < fds.size(); ++i) {
      if (fds[offset_ + i].revents != 0) ready(ids_[i]);
    }
  }

 private:
  size_t offset_ = 0;
  std::vector<uint64_t> ids_;
};

}  // namespace ctisim
