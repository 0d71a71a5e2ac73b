// Packing and unpacking a method call with five parameters, as the desktop sends them.
#include <cstdio>

#include "bench_timer.h"
#include "rpc/log.h"
#include "rpc/message.h"

int main() {
  liblog_SetFlags(LIBLOG_ERROR);
  S_RPC_PARAMS in;
  libRPC_Params_Init(&in);
  S_RPC_DATA d{};
  libRPC_Data_SetString(&d, "01012345678");
  libRPC_Params_AppendMove(&in, "strTarget", &d);
  libRPC_Data_SetInt(&d, 1);
  libRPC_Params_AppendMove(&in, "iMode", &d);
  libRPC_Data_SetInt(&d, 0);
  libRPC_Params_AppendMove(&in, "iDoRecord", &d);
  libRPC_Data_SetInt(&d, 2);
  libRPC_Params_AppendMove(&in, "iOutboundType", &d);
  libRPC_Data_SetString(&d, "AG01");
  libRPC_Params_AppendMove(&in, "strAgentID", &d);

  int length = 0;
  unsigned char* message =
      libRPC_Message_PackMethod(RPC_MSG_CALL, "MakeCallEx", nullptr, &in, nullptr, 1, 0, &length);
  const double packUs = bench_MicrosPerOp([&] {
    int n = 0;
    libRPC_Message_FreeBuffer(
        libRPC_Message_PackMethod(RPC_MSG_CALL, "MakeCallEx", nullptr, &in, nullptr, 1, 0, &n));
  });
  const double unpackUs = bench_MicrosPerOp([&] {
    S_RPC_MESSAGE_HEADER header{};
    char name[RPC_NAME_MAX + 1];
    S_RPC_DATA ret{};
    S_RPC_PARAMS got{}, out{};
    libRPC_Message_UnpackMethod(message, length, &header, name, &ret, &got, &out);
    libRPC_Params_Release(&got);
  });
  std::printf("BENCH msg_pack params=5 bytes=%d us=%.3f ops_s=%.0f\n", length, packUs,
              1e6 / packUs);
  std::printf("BENCH msg_unpack params=5 bytes=%d us=%.3f ops_s=%.0f\n", length, unpackUs,
              1e6 / unpackUs);
  libRPC_Message_FreeBuffer(message);
  libRPC_Params_Release(&in);
  return 0;
}
