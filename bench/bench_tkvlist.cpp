// Packing and unpacking a list shaped like the CTI server's list of 1024 agents.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_report.h"
#include "bench_timer.h"
#include "rpc/log.h"
#include "rpc/tkvlist.h"

namespace {

// Builds seven entries per agent numbered from 1, with string keys prefixed "s_" and integer keys
// prefixed "i_"; for agent 7 the extension is "2007" and its state is 7 % 25 = 7.
TKVList* agentList(int agents) {
  TKVList* list = libTKVList_Create();
  char key[64];
  char value[64];
  for (int n = 1; n <= agents; ++n) {
    auto put = [&](const char* field, const char* text) {
      // Keys carry the agent number, so agent 7's id key is "s_7_agent_id" and each agent's keys
      // differ.
      std::snprintf(key, sizeof key, "s_%d_%s", n, field);
      libTKVList_AddString(list, key, text);
    };
    std::snprintf(value, sizeof value, "AG%04d", n);
    put("agent_id", value);
    put("group_id", n % 2 ? "G01" : "G02");
    std::snprintf(value, sizeof value, "%d", 2000 + n);
    put("extension", value);
    put("agent_type", "1");
    put("logined", n % 3 ? "Y" : "N");
    std::snprintf(key, sizeof key, "i_%d_current_state", n);
    libTKVList_AddInt(list, key, n % 25);
    std::snprintf(key, sizeof key, "i_%d_state_keep_time", n);
    libTKVList_AddInt(list, key, n * 7);
  }
  return list;
}

}  // namespace

int main() {
  liblog_SetFlags(LIBLOG_ERROR);
  TKVList* list = agentList(1024);
  int length = 0;
  // The first pack sets the reference length and the bytes that the unpack benchmark reads.
  unsigned char* packed = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &length);
  if (packed == nullptr) return 1;

  long packFailed = 0, unpackFailed = 0;
  const double packUs = bench_MicrosPerOp([&] {
    int n = 0;
    unsigned char* bytes = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &n);
    // A pack counts as failed when it returns null or its size differs from that first pack.
    if (bytes == nullptr || n != length) ++packFailed;
    libTKVList_FreeBuffer(bytes);
  });
  const double unpackUs = bench_MicrosPerOp([&] {
    TKVList* unpacked = libTKVList_Unpack(packed, length, TKV_FORMAT_DEFAULT);
    if (unpacked == nullptr || unpacked->count != list->count) ++unpackFailed;
    libTKVList_Free(unpacked);
  });
  // Throughput is MiB per second; for example, 1 MiB packed in 100 µs gives 1 / 0.0001 = 10000.
  const double mb = static_cast<double>(length) / (1024.0 * 1024.0);
  std::printf("BENCH tkv_pack elements=%d bytes=%d us=%.1f mb_s=%.1f failed=%ld result=%s\n",
              list->count, length, packUs, mb / (packUs / 1e6), packFailed,
              bench_Result(packFailed));
  std::printf("BENCH tkv_unpack elements=%d bytes=%d us=%.1f mb_s=%.1f failed=%ld result=%s\n",
              list->count, length, unpackUs, mb / (unpackUs / 1e6), unpackFailed,
              bench_Result(unpackFailed));
  // Freed only after both runs, because the unpack lambda reads these bytes.
  libTKVList_FreeBuffer(packed);
  libTKVList_Free(list);
  return 0;
}
