/*
 * Keeps lists in a fixed slot array where a slot's id is its index plus one and id 0 marks the
 * slot free. Create and Adopt fill the first free slot, and Find and Free map an id back to its
 * slot.
 */
#include "tkv_table.h"

#include <cstddef>

namespace rpcctl {

int TkvTable::firstFree() const {
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[static_cast<std::size_t>(i)].id == 0) return i;
  }
  return -1;
}

int TkvTable::Create() {
  // Checking first means no list is created when the table is full. Without it, Adopt would refuse
  // the new list and nobody would free it.
  if (firstFree() < 0) return RPCCTL_ERR_TKVLIST_TABLE_FULL;
  return Adopt(libTKVList_Create());
}

int TkvTable::Adopt(TKVList* list) {
  const int i = firstFree();
  if (i < 0) return RPCCTL_ERR_TKVLIST_TABLE_FULL;
  Slot& slot = slots_[static_cast<std::size_t>(i)];
  // Slot index 0 gets id 1, so ids run from 1 to kSlots and 0 is left to mean free.
  slot.id = static_cast<int16_t>(i + 1);
  slot.list = list;
  return slot.id;
}

int TkvTable::Find(int id, TKVList** list) const {
  *list = nullptr;
  if (id < 1 || id > kSlots) return RPCCTL_ERR_TKVLIST_ID;
  const Slot& slot = slots_[static_cast<std::size_t>(id - 1)];
  if (slot.id == 0) return RPCCTL_ERR_TKVLIST_ID;
  // A used slot holds a null list when Adopt was given null.
  if (slot.list == nullptr) return RPCCTL_ERR_TKVLIST_NO_LIST;
  *list = slot.list;
  return 1;
}

int TkvTable::Free(int id) {
  if (id < 1 || id > kSlots || slots_[static_cast<std::size_t>(id - 1)].id == 0) {
    return RPCCTL_ERR_TKVLIST_ID;
  }
  Slot& slot = slots_[static_cast<std::size_t>(id - 1)];
  if (slot.list != nullptr) libTKVList_Free(slot.list);
  // Resetting the slot sets its id to 0, so Create or Adopt can hand out the same id again.
  slot = Slot{};
  return 1;
}

void TkvTable::FreeAll() {
  for (Slot& slot : slots_) {
    if (slot.list != nullptr) libTKVList_Free(slot.list);
    slot = Slot{};
  }
}

}  // namespace rpcctl
