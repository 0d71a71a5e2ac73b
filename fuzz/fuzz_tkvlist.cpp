// libTKVList_Unpack over arbitrary bytes; whatever unpacks must pack again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quiet_log.h"
#include "rpc/tkvlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_QuietLog();
  if (size == 0) return 0;
  // The first byte picks one of three unpack formats; the remaining bytes are the list data.
  const int format = data[0] % 3;
  TKVList* list = libTKVList_Unpack(data + 1, static_cast<int>(size - 1), format);
  if (list != nullptr) {
    int length = 0;
    // Repacks with format 1 when unpacked with 1, otherwise 2, then unpacks with 0; only the entry
    // count must survive that round trip.
    unsigned char* packed = libTKVList_Pack(list, format == 1 ? 1 : 2, &length);
    if (packed != nullptr) {
      TKVList* again = libTKVList_Unpack(packed, length, 0);
      if (again == nullptr || again->count != list->count) std::abort();
      libTKVList_Free(again);
    }
    libTKVList_FreeBuffer(packed);
    libTKVList_Free(list);
  }
  return 0;
}
