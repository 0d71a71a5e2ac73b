/*
 * Records name-to-list-id pairs in a fixed table of entries.
 */
#include "param_map.h"

namespace rpcctl {

int TkvParamMap::Record(std::string_view name, int16_t id) {
  if (name.size() > kNameMax) return RPCCTL_ERR_PARAM_SET;
  Entry* freeEntry = nullptr;
  for (Entry& entry : entries_) {
    if (entry.used && entry.name == name) {
      entry.id = id;
      return 1;
    }
    // The first free entry is only remembered. It is taken after the whole scan has found no
    // matching name, so Record never stores one name twice.
    if (!entry.used && freeEntry == nullptr) freeEntry = &entry;
  }
  if (freeEntry == nullptr) return RPCCTL_ERR_PARAM_MAP_FULL;
  freeEntry->used = true;
  freeEntry->name = name;
  freeEntry->id = id;
  return 1;
}

void TkvParamMap::Clear() {
  for (Entry& entry : entries_) entry = Entry{};
}

}  // namespace rpcctl
