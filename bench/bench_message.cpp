// Packing and unpacking a method call with five parameters, as the desktop sends them.
#include <cstdio>

#include "bench_report.h"
#include "bench_timer.h"
#include "rpc/log.h"
#include "rpc/message.h"

int main() {
  liblog_SetFlags(LIBLOG_ERROR);
  S_RPC_PARAMS in;
  libRPC_Params_Init(&in);
  // One value holder is reused: each value is set in d, then appended to in by AppendMove before d
  // is set for the next parameter.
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
  // This first pack gives the reference length and the buffer every unpack round reads; a null
  // result counts as one pack failure.
  unsigned char* message =
      libRPC_Message_PackMethod(RPC_MSG_CALL, "MakeCallEx", nullptr, &in, nullptr, 1, 0, &length);
  long packFailed = message == nullptr ? 1 : 0, unpackFailed = 0;
  const double packUs = bench_MicrosPerOp([&] {
    int n = 0;
    unsigned char* packed =
        libRPC_Message_PackMethod(RPC_MSG_CALL, "MakeCallEx", nullptr, &in, nullptr, 1, 0, &n);
    // Each timed pack must succeed and match the reference length, or it counts as a failure.
    if (packed == nullptr || n != length) ++packFailed;
    libRPC_Message_FreeBuffer(packed);
  });
  const double unpackUs = bench_MicrosPerOp([&] {
    S_RPC_MESSAGE_HEADER header{};
    char name[RPC_NAME_MAX + 1];
    S_RPC_DATA ret{};
    S_RPC_PARAMS got{}, out{};
    // An unpack counts as good only when it returns 1 and yields all five parameters.
    if (libRPC_Message_UnpackMethod(message, length, &header, name, &ret, &got, &out) != 1 ||
        got.count != 5) {
      ++unpackFailed;
    }
    // got is released each round, so rounds do not accumulate parameters.
    libRPC_Params_Release(&got);
  });
  std::printf("BENCH msg_pack params=5 bytes=%d us=%.3f ops_s=%.0f failed=%ld result=%s\n", length,
              packUs, 1e6 / packUs, packFailed, bench_Result(packFailed));
  std::printf("BENCH msg_unpack params=5 bytes=%d us=%.3f ops_s=%.0f failed=%ld result=%s\n",
              length, unpackUs, 1e6 / unpackUs, unpackFailed, bench_Result(unpackFailed));
  // The reference buffer is freed only after both timing loops, since every unpack round reads it.
  libRPC_Message_FreeBuffer(message);
  libRPC_Params_Release(&in);
  return 0;
}
