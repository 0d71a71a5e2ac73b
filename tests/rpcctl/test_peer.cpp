// A CTI server for hosts in other processes: our serving session with the CTI interface
// on 127.0.0.1 and a port the system picks, a peer built for CP949.
//
// It prints "PORT <n>" on its first line, then serves until its standard input closes.
//   Login           1 when strID arrives as the CP949 bytes of "상담원", else -2; after
//                   the answer it fires OnLoginOk and OnRing to the caller.
//   GetAgentListV2  1; iNumOfList 2 and a TKVList of AGENT_ID_<i> / AGENT_NAME_<i>.
// OnRing carries strUserData "홍길동" and a TKVList with "고객명" = "김철수", all CP949.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cti/ivxcti_script.h"
#include "rpc/log.h"
#include "rpc/param.h"
#include "rpc/tkvlist.h"
#include "session_support.h"

namespace {

constexpr const char* kAgentCp949 = "\xBB\xF3\xB4\xE3\xBF\xF8";        // 상담원
constexpr const char* kHongCp949 = "\xC8\xAB\xB1\xE6\xB5\xBF";         // 홍길동
constexpr const char* kKimCp949 = "\xB1\xE8\xC3\xB6\xBC\xF6";          // 김철수
constexpr const char* kCustomerKeyCp949 = "\xB0\xED\xB0\xB4\xB8\xED";  // 고객명

std::mutex gMutex;
std::vector<int32_t> gLoggedIn;  // clients owed their login events

// Packs `list`, appends it as a variant parameter and frees both.
void appendList(S_RPC_PARAMS* params, const char* name, TKVList* list) {
  int length = 0;
  unsigned char* block = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &length);
  libRPC_SetParamVariant(params, name, block, length);
  libTKVList_FreeBuffer(block);
  libTKVList_Free(list);
}

int login(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT* client, const char*, S_RPC_DATA* ret,
          S_RPC_PARAMS* in, S_RPC_PARAMS*) {
  int status = 0;
  const char* id = libRPC_GetParamString(in, "strID", nullptr, &status);
  const int result = status == 1 && std::string(id) == kAgentCp949 ? 1 : -2;
  if (result == 1) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLoggedIn.push_back(client->clientId);
  }
  libRPC_Data_SetInt(ret, result);
  return result;
}

int getAgentList(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret, S_RPC_PARAMS*,
                 S_RPC_PARAMS* out) {
  TKVList* list = libTKVList_Create();
  libTKVList_AddString(list, "AGENT_ID_0", "1001");
  libTKVList_AddString(list, "AGENT_NAME_0", kHongCp949);
  libTKVList_AddString(list, "AGENT_ID_1", "1002");
  libTKVList_AddString(list, "AGENT_NAME_1", kKimCp949);
  libRPC_SetParamInt(out, "iNumOfList", 2);
  appendList(out, "varTKVList_AgentList", list);
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

// On the serving thread, between passes: the login events for one client.
void fireLoginEvents(S_RPC_SESSION* s, int32_t clientId) {
  S_RPC_SOCKET_CLIENT* client = libRPC_NextClient(s, nullptr);
  while (client != nullptr && client->clientId != clientId) client = libRPC_NextClient(s, client);
  if (client == nullptr) return;
  libRPC_FireEvent(s, client, "OnLoginOk", nullptr);
  S_RPC_PARAMS params{};
  libRPC_SetParamString(&params, "strCallID", "C-0001");
  libRPC_SetParamString(&params, "strOriginANI", "0212345678");
  libRPC_SetParamString(&params, "strANI", "0212345678");
  libRPC_SetParamString(&params, "strDNIS", "1588");
  libRPC_SetParamString(&params, "strUserData", kHongCp949);
  TKVList* attached = libTKVList_Create();
  libTKVList_AddString(attached, kCustomerKeyCp949, kKimCp949);
  appendList(&params, "varTKVList_CallAttachedData", attached);
  libRPC_FireEvent(s, client, "OnRing", &params);
  libRPC_Params_Release(&params);
}

}  // namespace

int main() {
  liblog_SetFlags(LIBLOG_TRACE | LIBLOG_OPT_NO_CLEANUP);  // no file, no standard output
  S_RPC_IF_FORMAT* format = libRPC_IFFormat_Create();
  if (libRPC_SetScript(format, kIvxctiScript) != 1) return 1;
  int rc = 0;
  {
    ServerThread server(format, [](S_RPC_SESSION* s) {
      libRPC_SetMethodHandler(s, "Login", login);
      libRPC_SetMethodHandler(s, "GetAgentListV2", getAgentList);
    });
    if (server.started() != 1) {
      rc = 1;
    } else {
      std::printf("PORT %d\n", server.port());
      std::fflush(stdout);
      for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 10) > 0) {
          char buffer[64];
          if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // the host has gone
        }
        std::vector<int32_t> due;
        {
          std::lock_guard<std::mutex> lock(gMutex);
          due.swap(gLoggedIn);
        }
        for (const int32_t id : due) {
          server.run([id](S_RPC_SESSION* s) {
            fireLoginEvents(s, id);
            return 0;
          });
        }
      }
    }
  }
  libRPC_IFFormat_Release(format);
  return rc;
}
