// What the desktop's benchmarks share: percentiles, a server handler that answers every
// method with success, and the server side of a ring benchmark, which fires OnRing at a
// steady pace and notes when it wrote each one.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include "rpc/param.h"
#include "rpc/session.h"

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// A method handler: every call succeeds (result 1).
inline int answerOk(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                    S_RPC_PARAMS*, S_RPC_PARAMS*) {
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

// Runs on the server's own thread: waits for the desktop, then fires `rings` OnRing events
// with the call ID and user data, `pause` apart, serving the session meanwhile. Returns
// when each ring was written.
inline std::vector<SteadyClock::time_point> FireRings(S_RPC_SESSION* server, const char* callId,
                                                      const char* userData, int rings,
                                                      std::chrono::milliseconds pause) {
  std::vector<SteadyClock::time_point> sent;
  while (libRPC_GetClientCount(server) == 0) libRPC_DispatchEvent(server, -1, 1);
  for (int i = 0; i < 20; ++i) libRPC_DispatchEvent(server, -1, 1);
  S_RPC_SOCKET_CLIENT* client = libRPC_NextClient(server, nullptr);
  S_RPC_PARAMS params{};
  libRPC_SetParamString(&params, "strCallID", callId);
  libRPC_SetParamString(&params, "strUserData", userData);
  for (int i = 0; i < rings; ++i) {
    sent.push_back(SteadyClock::now());
    libRPC_FireEvent(server, client, "OnRing", &params);
    const auto until = SteadyClock::now() + pause;
    while (SteadyClock::now() < until) libRPC_DispatchEvent(server, -1, 1);
  }
  libRPC_Params_Release(&params);
  return sent;
}

}  // namespace bench
