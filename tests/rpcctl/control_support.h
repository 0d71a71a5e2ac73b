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
#include <optional>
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
  x(12) Code(OUT x(12) strCode);
events:
  void OnRing(IN string strANI, IN int iLine, IN variant varData);
  void OnHangup(void);
  void OnCode(IN x(12) strCode);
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
  std::string echoText;  // Echo's `text`, as bytes
  int listCount = -1;    // elements of Count's `varList`
  int listN = 0;         // its int "n"
  std::string listName;  // its string "name", as bytes

  void reset() {
    std::lock_guard<std::mutex> lock(mutex);
    echoText.clear();
    listCount = -1;
    listN = 0;
    listName.clear();
  }
};
inline Inbox gInbox;

// What Code answers, set by a test before it calls: its return value and its OUT parameter
// strCode, both of `type` and made of exactly `bytes` (NULs included), whatever the
// script declares.
struct Outbox {
  std::mutex mutex;
  int type = RPC_TYPE_TEXT;
  std::string bytes;

  void set(int valueType, std::string valueBytes) {
    std::lock_guard<std::mutex> lock(mutex);
    type = valueType;
    bytes = std::move(valueBytes);
  }
};
inline Outbox gOutbox;

// A value record of `type` holding exactly `bytes`.
inline S_RPC_DATA wireValue(int type, const std::string& bytes) {
  S_RPC_DATA data{};
  const auto size = static_cast<int32_t>(bytes.size());
  libRPC_Data_SetBuffer(&data, type, bytes.data(), size, size);
  return data;
}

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

inline int codeHandler(S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, const char*, S_RPC_DATA* ret,
                       S_RPC_PARAMS*, S_RPC_PARAMS* out) {
  std::lock_guard<std::mutex> lock(gOutbox.mutex);
  S_RPC_DATA returned = wireValue(gOutbox.type, gOutbox.bytes);
  libRPC_Data_Move(ret, &returned);
  S_RPC_DATA code = wireValue(gOutbox.type, gOutbox.bytes);
  libRPC_Params_AppendMove(out, "strCode", &code);
  return 1;
}

inline void installHandlers(S_RPC_SESSION* s) {
  libRPC_SetMethodHandler(s, "Echo", echoHandler);
  libRPC_SetMethodHandler(s, "Greet", greetHandler);
  libRPC_SetMethodHandler(s, "Count", countHandler);
  libRPC_SetMethodHandler(s, "Answer", answerHandler);
  libRPC_SetMethodHandler(s, "Code", codeHandler);
}

// Records the control's events in order ("init", "connected", "closed", "rpc:<name>");
// `onRpc` runs inside onRPCEvent, `onAny` inside every event, last, with the entry.
struct EventLog : rpcctl::ControlEvents {
  std::vector<std::string> seen;
  std::function<void(const std::string&)> onRpc;
  std::function<void(const std::string&)> onAny;

  void onInitializeEvent() override { record("init"); }
  void onRemoteConnected() override { record("connected"); }
  void onRemoteClosed() override { record("closed"); }
  void onRPCEvent(const std::string& name) override {
    seen.push_back("rpc:" + name);
    if (onRpc) onRpc(name);
    if (onAny) onAny("rpc:" + name);
  }
  void record(const std::string& entry) {
    seen.push_back(entry);
    if (onAny) onAny(entry);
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
  // Without the acknowledgement the server would wait for minutes: closing the
  // connection ends its wait, so the caller sees a failed event instead of a hang.
  if (!pumpUntil(control, [&] { return done.load(); })) control.RemoteClose();
  fire.join();
  return ack;
}

// Waits up to about three seconds for the serving session to hold `n` clients.
inline bool waitForClients(ServerThread& server, int n) {
  for (int i = 0; i < 3000; ++i) {
    if (server.run([](S_RPC_SESSION* s) { return libRPC_GetClientCount(s); }) == n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A raw peer that answers no call: when the first call arrives it fires `event` (no
// parameters), then reads until the connection ends, noting an acknowledgement and
// whether the control closed the connection (rather than the reading timing out).
class FiringPeer {
 public:
  explicit FiringPeer(const char* event)
      : server_(std::in_place, [this, event](int fd) {
          Bytes m;
          S_RPC_MESSAGE_HEADER h{};
          if (!test_ReadUntil(fd, RPC_OBJ_METHOD, &m, &h)) return;
          int length = 0;
          test_SendAndFree(
              fd, libRPC_Message_PackEvent(RPC_MSG_FIRE, event, nullptr, 1, 1, &length), length);
          while (test_ReadMessage(fd, &m, &h)) {
            if (h.objectType == RPC_OBJ_EVENT) acknowledged_ = true;
          }
          char byte = 0;
          sawClose_ = test_Readable(fd, 0) && recv(fd, &byte, 1, 0) == 0;
        }) {}

  int port() const { return server_->port(); }
  // Both wait for the peer to finish.
  bool acknowledged() {
    finish();
    return acknowledged_;
  }
  bool sawClose() {
    finish();
    return sawClose_;
  }

 private:
  void finish() { server_.reset(); }

  std::atomic<bool> acknowledged_{false};
  std::atomic<bool> sawClose_{false};
  std::optional<RawServer> server_;
};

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
