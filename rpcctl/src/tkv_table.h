// The control's TKVLists: 128 slots, each holding one list under the id slot + 1. The
// table owns its lists; the host names them by id until it frees them.
#pragma once

#include <array>
#include <cstdint>

#include "rpc/tkvlist.h"
#include "rpcctl/codes.h"

namespace rpcctl {

class TkvTable {
 public:
  static constexpr int kSlots = RPCCTL_TKVLIST_MAX;

  TkvTable() = default;
  ~TkvTable() { FreeAll(); }
  TkvTable(const TkvTable&) = delete;
  TkvTable& operator=(const TkvTable&) = delete;

  // A new empty list in the first free slot: its id, or -7 when every slot is used.
  int Create();
  // Places `list` in the first free slot and takes it over: its id, or -7 when every
  // slot is used (the caller keeps the list then).
  int Adopt(TKVList* list);
  // 1 and the list in `*list`; -2 for an id outside 1..128 or of a free slot; -3 when
  // the id has no list.
  int Find(int id, TKVList** list) const;
  int Free(int id);  // 1, or -2 as Find
  void FreeAll();

 private:
  struct Slot {
    int16_t id = 0;  // 0: free
    TKVList* list = nullptr;
  };
  int firstFree() const;  // slot index, or -1

  std::array<Slot, kSlots> slots_{};
};

}  // namespace rpcctl
