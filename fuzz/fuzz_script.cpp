// The script parser over arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quiet_log.h"
#include "rpc/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_QuietLog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  // Only an accepted script (result 1) is copied, so copying and releasing a parsed interface is
  // exercised too; the original is released either way.
  if (libRPC_SetScript(format, text.c_str()) == 1) {
    S_RPC_IF_FORMAT* copy = libRPC_IFFormat_Copy(format);
    libRPC_IFFormat_Release(copy);
  }
  libRPC_IFFormat_Release(format);
  return 0;
}
