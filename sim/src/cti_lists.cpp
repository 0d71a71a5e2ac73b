/*
 * Builds the TKV lists the RPC service returns for the agent list and the queue summary, and packs
 * a list into a byte block. Long '|'-joined number lists are cut into five keyed pieces of at most
 * pieceLimit bytes each. BuildQueueSummary first cuts down the number of entries so that the
 * joined dnis, ani and service-number lists each fit in those five pieces, and all three keep the
 * same entries.
 */
#include "sim/cti_lists.h"

#include <string>

namespace ctisim {

namespace {

// Joins the first `count` entries with '|'. A count of 0 gives an empty string; `count` must not
// exceed the vector's size.
std::string Join(const std::vector<std::string>& entries, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += '|';
    out += entries[i];
  }
  return out;
}

// Always adds five keys, base and base_1 to base_4, each holding the next `limit` bytes. For
// example, with limit 4 the text "12|34|56" gives "12|3", "4|56" and three empty pieces, so a cut
// can fall inside an entry.
void AddPieces(TKVList* list, const std::string& base, const std::string& joined, size_t limit) {
  for (size_t i = 0; i < 5; ++i) {
    const std::string key = i == 0 ? base : base + "_" + std::to_string(i);
    const size_t start = i * limit;
    const std::string piece = start < joined.size() ? joined.substr(start, limit) : std::string();
    libTKVList_AddString(list, key.c_str(), piece.c_str());
  }
}

}  // namespace

TKVList* BuildAgentList(const std::vector<AgentView>& agents) {
  TKVList* list = libTKVList_Create();
  int n = 0;
  for (const AgentView& a : agents) {
    // Numbers each agent's keys from 1, with s_ for strings and i_ for integers; the second
    // agent's id goes under "s_2_agent_id".
    const std::string s = "s_" + std::to_string(++n) + "_";
    const std::string i = "i_" + std::to_string(n) + "_";
    libTKVList_AddString(list, (s + "group_id").c_str(), a.group.c_str());
    libTKVList_AddString(list, (s + "agent_id").c_str(), a.id.c_str());
    libTKVList_AddString(list, (s + "extension").c_str(), a.extension.c_str());
    libTKVList_AddString(list, (s + "agent_type").c_str(), a.type.c_str());
    libTKVList_AddString(list, (s + "logined").c_str(), a.loggedIn ? "Y" : "N");
    libTKVList_AddInt(list, (i + "current_state").c_str(), a.state);
    libTKVList_AddInt(list, (i + "state_keep_time").c_str(), static_cast<int32_t>(a.keepSeconds));
  }
  return list;
}

TKVList* BuildQueueSummary(const QueueSummary& q, size_t pieceLimit) {
  const size_t room = 5 * pieceLimit;
  // Drops entries from the end until all three joined lists fit in 5 × pieceLimit bytes (50 for a
  // limit of 10). The count starts from the dnis size, so ani and serviceNo need at least that
  // many entries.
  size_t fit = q.dnis.size();
  while (fit > 0 && (Join(q.dnis, fit).size() > room || Join(q.ani, fit).size() > room ||
                     Join(q.serviceNo, fit).size() > room)) {
    --fit;
  }
  TKVList* list = libTKVList_Create();
  libTKVList_AddInt(list, "i_num_of_agent", q.agents);
  libTKVList_AddInt(list, "i_num_of_agent_login", q.loggedIn);
  libTKVList_AddInt(list, "i_num_of_agent_ready", q.ready);
  libTKVList_AddInt(list, "i_num_of_queue", q.queued);
  libTKVList_AddInt(list, "i_num_of_high_priority_queue", q.highPriority);
  libTKVList_AddInt(list, "i_num_of_queue_pertime", q.perTime);
  AddPieces(list, "s_dnis_numbers", Join(q.dnis, fit), pieceLimit);
  libTKVList_AddInt(list, "i_psn_of_queue", q.longestWaitSeconds);
  AddPieces(list, "s_ani_numbers", Join(q.ani, fit), pieceLimit);
  // The agent ids are neither trimmed nor cut into pieces; they go out as one string.
  libTKVList_AddString(list, "s_agent_ids", Join(q.agentIds, q.agentIds.size()).c_str());
  AddPieces(list, "s_srv_numbers", Join(q.serviceNo, fit), pieceLimit);
  return list;
}

// Copies the library's block into a vector and frees it; an empty vector means the pack failed.
std::vector<unsigned char> PackList(const TKVList* list) {
  int length = 0;
  unsigned char* block = libTKVList_Pack(list, TKV_FORMAT_VERSIONED, &length);
  if (block == nullptr) return {};
  std::vector<unsigned char> out(block, block + length);
  libTKVList_FreeBuffer(block);
  return out;
}

}  // namespace ctisim
