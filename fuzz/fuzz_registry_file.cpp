// The registry store's file: whatever a read makes of a text, the text a write makes of
// that reads back the same, and writing it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = platform::registry_parse(text);
  const std::string written = platform::registry_serialize(keys);
  const auto again = platform::registry_parse(written);
  if (again != keys) std::abort();
  if (platform::registry_serialize(again) != written) std::abort();
  return 0;
}
