// The structured answers of the CTI interface as TKVLists.
//
// Agent list (GetAgentListV2), for each entry n counted from 1, in this order:
//   s_<n>_group_id, s_<n>_agent_id, s_<n>_extension, s_<n>_agent_type,
//   s_<n>_logined ("Y" or "N"), i_<n>_current_state, i_<n>_state_keep_time (seconds)
//
// Queue summary (GetQueueSimpleInfoV1), in this order:
//   i_num_of_agent, i_num_of_agent_login, i_num_of_agent_ready, i_num_of_queue,
//   i_num_of_high_priority_queue, i_num_of_queue_pertime,
//   s_dnis_numbers, s_dnis_numbers_1 .. s_dnis_numbers_4, i_psn_of_queue,
//   s_ani_numbers, s_ani_numbers_1 .. s_ani_numbers_4, s_agent_ids,
//   s_srv_numbers, s_srv_numbers_1 .. s_srv_numbers_4
// Each numbered family is one "|"-separated list (one entry per waiting call, the same
// calls in the same order in all three) cut into five pieces of at most `pieceLimit`
// bytes: the reader joins base, _1 .. _4 without separators. Calls that do not fit are
// left out of all three lists (i_num_of_queue still counts them). s_agent_ids lists the
// agents that waiting calls are kept for. i_psn_of_queue is the longest wait in seconds.
#pragma once

#include <cstddef>
#include <vector>

#include "rpc/tkvlist.h"
#include "sim/model.h"

namespace ctisim {

inline constexpr size_t kQueueListPieceLimit = 255;  // the longest short string of a TKVList

// New lists; the caller frees them with libTKVList_Free.
TKVList* BuildAgentList(const std::vector<AgentView>& agents);
TKVList* BuildQueueSummary(const QueueSummary& summary, size_t pieceLimit = kQueueListPieceLimit);

// The packed (versioned) form of a list; empty when it cannot be packed.
std::vector<unsigned char> PackList(const TKVList* list);

}  // namespace ctisim
