// Support for the control's tests: a test interface served by our serving session over
// loopback, what its handlers saw, an event recorder, and a fixture with a connected
// control.
//
// The serving side speaks wire bytes; the constants below are the CP949 bytes of the
// Korean texts the tests use, written out so that the control's conversion is checked
// against an independent oracle.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rpc/param.h"
#include "rpc/script.h"
#include "rpc/session.h"
#include "rpc/tkvlist.h"
#include "rpcctl/control.h"
#include "session_support.h"

namespace ctltest {

constexpr const char* kScript = R"(interface RPCCTLTEST {
properties:
  string NAME;
methods:
  int Echo(IN string text, OUT string back);
  string Greet(IN string name);
  int Count(IN variant varList, OUT int iCount, OUT variant varBack);
  int Answer(void);
events:
  void OnRing(IN string strANI, IN int iLine, IN variant varData);
  void OnHangup(void);
})";

// UTF-8 and CP949 forms of the Korean texts.
constexpr const char* kAgent = "상담원";
constexpr const char* kAgentCp949 = "\xBB\xF3\xB4\xE3\xBF\xF8";
constexpr const char* kHong = "홍길동";
constexpr const char* kHongCp949 = "\xC8\xAB\xB1\xE6\xB5\xBF";
constexpr const char* kCustomerKey = "고객명";
constexpr const char* kCustomerKeyCp949 = "\xB0\xED\xB0\xB4\xB8\xED";
constexpr const char* kKim = "김철수";
constexpr const char* kKimCp949 = "\xB1\xE8\xC3\xB6\xBC\xF6";

constexpr int kAnswerResult = 7;

// What the serving handlers received last (written on the serving thread).
struct Inbox {
  std::mutex mutex;
  std::string echoText;     // Echo's `text`, as bytes
  int listCount = -1;       // elements of Count's `varList`
  int listN = 0;            // its int "n"
  std::string listName;     // its string "name", as bytes

  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    echoText.clear();
    listCount = -1;
    listN = 0;
    listName.clear();
  }
};
inline Inbox gInbox;

struct Format {
  S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
  Format() { libRPC_SetScript(f, kScript); }
  ~Format() { libRPC_IFFormat_Release(f); }
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;
};

// A packed TKVList with the customer's name under the Korean key (wire bytes) and n = 5.
inline std::vector<unsigned char> packedCustomer() {
  TKVList* list = libTKVList_Create();
  libTKVList_AddString(list, kCustomerKeyCp949, kKimCp949);
  libTKVList_AddInt(list, "n", 5);
  int length = 0;
  unsigned char* block = libTKVList_Pack(list, TKV_FORMAT_DEFAULT, &length);
  std::vector<unsigned char> bytes(block, block + length);
  libTKVList_FreeBuffer(block);
  libTKVList_Free(list);
  return bytes;
}

inline int echoHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                       S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  int status = 0;
  const char* text = libRPC_GetParamString(in, "text", nullptr, &status);
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    gInbox.echoText = text != nullptr ? text : "";
  }
  libRPC_SetParamString(out, "back", text != nullptr ? text : "");
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

inline int greetHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                        S_RPC_PARAMS*, S_RPC_PARAMS*) {
  libRPC_Data_SetString(ret, kHongCp949);
  return 1;
}

inline int countHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                        S_RPC_PARAMS* in, S_RPC_PARAMS* out) {
  int length = 0;
  int status = 0;
  const unsigned char* bytes = libRPC_GetParamVariant(in, "varList", &length, &status);
  TKVList* list = status == 1 ? libTKVList_Unpack(bytes, length, TKV_FORMAT_DEFAULT) : nullptr;
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    gInbox.listCount = list != nullptr ? libTKVList_Count(list) : -1;
    gInbox.listN = list != nullptr ? libTKVList_GetInt(list, "n") : 0;
    const char* name = list != nullptr ? libTKVList_GetString(list, "name") : nullptr;
    gInbox.listName = name != nullptr ? name : "";
  }
  if (list != nullptr) libTKVList_Free(list);
  libRPC_SetParamInt(out, "iCount", gInbox.listCount);
  const std::vector<unsigned char> back = packedCustomer();
  libRPC_SetParamVariant(out, "varBack", back.data(), static_cast<int>(back.size()));
  libRPC_Data_SetInt(ret, 1);
  return 1;
}

inline int answerHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                         S_RPC_PARAMS*, S_RPC_PARAMS*) {
  libRPC_Data_SetInt(ret, kAnswerResult);
  return kAnswerResult;
}

inline void installHandlers(S_RPC_SESSION* s) {
  libRPC_SetMethodHandler(s, "Echo", echoHandler);
  libRPC_SetMethodHandler(s, "Greet", greetHandler);
  libRPC_SetMethodHandler(s, "Count", countHandler);
  libRPC_SetMethodHandler(s, "Answer", answerHandler);
}

// Records the control's events in order; `onRpc` runs inside onRPCEvent.
struct EventLog : rpcctl::ControlEvents {
  std::vector<std::string> seen;
  std::function<void(const std::string&)> onRpc;

  void onInitializeEvent() override { seen.push_back("init"); }
  void onRemoteConnected() override { seen.push_back("connected"); }
  void onRemoteClosed() override { seen.push_back("closed"); }
  void onRPCEvent(const std::string& name) override {
    seen.push_back("rpc:" + name);
    if (onRpc) onRpc(name);
  }
  int count(const std::string& what) const {
    int n = 0;
    for (const auto& s : seen) n += s == what ? 1 : 0;
    return n;
  }
};

// Runs dispatch passes of the control until `done` holds or about three seconds passed.
template <typename Done>
bool pumpUntil(rpcctl::Control& control, Done done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    control.Dispatch();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Fires `event` from the serving thread to its first client while the control's thread
// pumps; returns the client's acknowledgement.
inline int fireWhilePumping(ServerThread& server, rpcctl::Control& control, const char* event,
                            const S_RPC_PARAMS* params) {
  std::atomic<int> ack{0};
  std::atomic<bool> done{false};
  std::thread fire([&] {
    ack = server.run([&](S_RPC_SESSION* s) {
      return libRPC_FireEvent(s, libRPC_NextClient(s, nullptr), event, params);
    });
    done = true;
  });
  pumpUntil(control, [&] { return done.load(); });
  fire.join();
  return ack;
}

// A control connected to a serving session of the test interface.
class ServedControl : public ::testing::Test {
 protected:
  void SetUp() override {
    gInbox.reset();
    server = std::make_unique<ServerThread>(format.f, installHandlers);
    ASSERT_EQ(server->started(), 1);
    control.SetEvents(&events);
    ASSERT_EQ(control.SetScript(kScript), 1);
    control.SetmServerIP("127.0.0.1");
    control.SetmServerPort(server->port());
    ASSERT_EQ(control.RemoteConnect(), 1);
  }

  Format format;
  std::unique_ptr<ServerThread> server;
  EventLog events;
  rpcctl::Control control;
};

}  // namespace ctltest
