// What the desktop's benchmarks share: percentiles, a server handler that answers every
// method with success, and the server side of a ring benchmark, which fires OnRing at a
// steady pace, notes when it wrote each one and pairs each with its handling by call ID.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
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

// One ring the server fired: its call ID, when it was written and whether the desktop
// acknowledged the event.
struct FiredRing {
  std::string callId;
  SteadyClock::time_point sent;
  bool acknowledged = false;
};

// Runs on the server's own thread: waits up to `connectWait` for the desktop, then fires
// `rings` OnRing events with the user data, `pause` apart, serving the session meanwhile.
// Each ring has a call ID of its own, counting up from `firstCallId`, so that its
// handling can be paired with it. With `mayFire`, ring i also waits (at most 5 s) until
// mayFire(i) holds, so that a benchmark can keep one ring in flight at a time. Returns
// the rings fired (none when no desktop came).
inline std::vector<FiredRing> FireRings(S_RPC_SESSION* server, long firstCallId,
                                        const char* userData, int rings,
                                        std::chrono::milliseconds pause,
                                        std::chrono::seconds connectWait = std::chrono::seconds(30),
                                        const std::function<bool(int)>& mayFire = {}) {
  std::vector<FiredRing> fired;
  const auto giveUp = SteadyClock::now() + connectWait;
  while (libRPC_GetClientCount(server) == 0) {
    if (SteadyClock::now() > giveUp) return fired;
    libRPC_DispatchEvent(server, -1, 1);
  }
  for (int i = 0; i < 20; ++i) libRPC_DispatchEvent(server, -1, 1);
  S_RPC_SOCKET_CLIENT* client = libRPC_NextClient(server, nullptr);
  for (int i = 0; i < rings; ++i) {
    if (mayFire) {
      const auto latest = SteadyClock::now() + std::chrono::seconds(5);
      while (!mayFire(i) && SteadyClock::now() < latest) libRPC_DispatchEvent(server, -1, 1);
    }
    FiredRing ring;
    ring.callId = std::to_string(firstCallId + i);
    S_RPC_PARAMS params{};
    libRPC_SetParamString(&params, "strCallID", ring.callId.c_str());
    libRPC_SetParamString(&params, "strUserData", userData);
    ring.sent = SteadyClock::now();
    ring.acknowledged = libRPC_FireEvent(server, client, "OnRing", &params) == 1;
    libRPC_Params_Release(&params);
    fired.push_back(ring);
    const auto until = SteadyClock::now() + pause;
    while (SteadyClock::now() < until) libRPC_DispatchEvent(server, -1, 1);
  }
  return fired;
}

// When the desktop finished handling each ring, by call ID.
using HandledRings = std::map<std::string, SteadyClock::time_point>;

// Rings paired with their handling by call ID: the latencies of the rings handled, the
// rings `wanted` that never were (not fired, or fired and not handled) and the rings
// fired whose event the desktop did not acknowledge.
struct RingPairing {
  std::vector<double> latencyUs;
  long lost = 0;
  long failed = 0;
};

inline RingPairing PairRings(const std::vector<FiredRing>& fired, const HandledRings& handled,
                             int wanted) {
  RingPairing result;
  for (const FiredRing& ring : fired) {
    if (!ring.acknowledged) ++result.failed;
    const auto at = handled.find(ring.callId);
    if (at == handled.end()) continue;
    result.latencyUs.push_back(
        std::chrono::duration<double, std::micro>(at->second - ring.sent).count());
  }
  result.lost = wanted - static_cast<long>(result.latencyUs.size());
  return result;
}

}  // namespace bench
