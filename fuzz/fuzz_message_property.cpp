// libRPC_Message_UnpackProperty over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_message.h"

// Runs the shared property body from fuzz_message.h as this harness's entry point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_UnpackProperty(data, size);
}
