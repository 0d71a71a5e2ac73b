// tkvParamMap: the TKVLists staged as parameters of the next call, by name, in the order
// their names were first recorded. Names are wire bytes, at most 128 of them: a longer
// name is refused rather than cut, since a cut name would reach the server as another
// parameter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rpcctl/codes.h"

namespace rpcctl {

class TkvParamMap {
 public:
  static constexpr int kEntries = RPCCTL_PARAM_MAP_MAX;
  static constexpr std::size_t kNameMax = RPCCTL_PARAM_NAME_MAX;

  struct Entry {
    bool used = false;
    std::string name;
    int16_t id = 0;
  };

  // Records that list `id` goes under `name`; a name already recorded gets the new id.
  // 1; -10005 for a name over 128 bytes; -5 when all 128 entries hold other names.
  int Record(std::string_view name, int16_t id);
  void Clear();
  const std::array<Entry, kEntries>& Entries() const { return entries_; }

 private:
  std::array<Entry, kEntries> entries_{};
};

}  // namespace rpcctl
