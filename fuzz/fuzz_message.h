// Shared bodies of the three message harnesses: decode, release, never crash or leak.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quiet_log.h"
#include "rpc/message.h"

// Each body hands the whole input to one unpack call and then releases every output it could have
// filled, whether or not unpacking succeeded; outputs start zeroed so release sees either what
// unpack filled or an empty value. The name buffer holds RPC_NAME_MAX characters plus a
// terminator.
inline int fuzz_UnpackProperty(const uint8_t* data, size_t size) {
  fuzz_QuietLog();
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA value{};
  libRPC_Message_UnpackProperty(data, static_cast<int>(size), &header, name, &value);
  libRPC_Data_Release(&value);
  return 0;
}

// A method message yields a value plus in and out parameter lists, so all three are released.
inline int fuzz_UnpackMethod(const uint8_t* data, size_t size) {
  fuzz_QuietLog();
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_DATA value{};
  S_RPC_PARAMS in{}, out{};
  libRPC_Message_UnpackMethod(data, static_cast<int>(size), &header, name, &value, &in, &out);
  libRPC_Data_Release(&value);
  libRPC_Params_Release(&in);
  libRPC_Params_Release(&out);
  return 0;
}

// An event carries only a parameter list.
inline int fuzz_UnpackEvent(const uint8_t* data, size_t size) {
  fuzz_QuietLog();
  S_RPC_MESSAGE_HEADER header{};
  char name[RPC_NAME_MAX + 1];
  S_RPC_PARAMS params{};
  libRPC_Message_UnpackEvent(data, static_cast<int>(size), &header, name, &params);
  libRPC_Params_Release(&params);
  return 0;
}
