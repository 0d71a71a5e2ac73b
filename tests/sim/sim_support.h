// Support for the simulator's tests: a simulator running in a thread of its own on free
// loopback ports, a desktop built on our client session that records the events it gets,
// and a client of the console's control port.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cti/ivxcti_script.h"
#include "rpc/param.h"
#include "rpc/tkvlist.h"
#include "session_support.h"
#include "sim/simulator.h"

namespace simtest {

// Three agents: AG01 and AG02 answer queue 5001, AG03 queue 5002.
inline constexpr const char* kSeed =
    "# test roster\n"
    "agent AG01 1111 2001 G100 1 5001,5002\n"
    "agent AG02 2222 2002 G100 1 5001\n"
    "agent AG03 3333 2003 G200 2 5002\n"
    "service 15881000 0270001000 5001\n"
    "service 16443000 0270003000 5002\n";

inline std::unique_ptr<ctisim::Directory> SeedDirectory() {
  std::string error;
  auto seed = ctisim::SeedDirectory::Parse(kSeed, &error);
  EXPECT_NE(seed, nullptr) << error;
  return seed;
}

// Every port free, no standard input.
inline ctisim::SimulatorConfig FreePortConfig() {
  ctisim::SimulatorConfig c;
  c.port = c.dialPort = c.hangupPort = c.controlPort = 0;
  return c;
}

// A started simulator driven by its own thread until destroyed.
class SimThread {
 public:
  explicit SimThread(std::unique_ptr<ctisim::Directory> directory = SeedDirectory(),
                     ctisim::SimulatorConfig config = FreePortConfig())
      : sim_(std::move(config), std::move(directory)) {
    std::string error;
    started_ = sim_.Start(&error) == 1;
    EXPECT_TRUE(started_) << error;
    if (started_) thread_ = std::thread([this] { sim_.Run(&stop_); });
  }
  ~SimThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool started() const { return started_; }
  int rpcPort() const { return sim_.RpcPort(); }
  int dialPort() const { return sim_.DialPort(); }
  int hangupPort() const { return sim_.HangupPort(); }
  int controlPort() const { return sim_.ControlPort(); }

 private:
  ctisim::Simulator sim_;
  std::atomic<bool> stop_{false};
  bool started_ = false;
  std::thread thread_;
};

class Desktop;

// The desktops alive in this test. Like real desktops, every one of them keeps running its
// dispatch passes while the test waits for anything, so that each reads its events as they
// come (the simulator itself waits for no desktop).
inline std::vector<Desktop*>& LiveDesktops() {
  static std::vector<Desktop*> desktops;
  return desktops;
}
void PumpAll();

// Pumps every desktop until `done` holds or about three seconds have passed.
template <typename Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    PumpAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// A connection to the console's control port.
class Control {
 public:
  explicit Control(int port) : fd_(test_Connect(port)) { EXPECT_GE(fd_, 0); }
  ~Control() {
    if (fd_ >= 0) close(fd_);
  }
  // Sends a command and returns its reply line ("" when none came in time).
  std::string operator()(const std::string& command) {
    const std::string line = command + "\n";
    test_Send(fd_, reinterpret_cast<const unsigned char*>(line.data()),
              static_cast<int>(line.size()));
    std::string reply;
    bool complete = false;
    PumpUntil([&] {
      char c = 0;
      while (!complete && test_Readable(fd_, 0) && recv(fd_, &c, 1, 0) == 1) {
        if (c == '\n')
          complete = true;
        else
          reply += c;
      }
      return complete;
    });
    return complete ? reply : std::string();
  }

 private:
  int fd_;
};

// One event as the desktop received it.
struct Received {
  std::string name;
  std::map<std::string, std::string> texts;
  std::map<std::string, int> ints;
  std::map<std::string, std::vector<unsigned char>> variants;
  // "OnChangeState 3", "OnRing 100001", "OnLoginFail -3", "OnLbsResp 1", or the name.
  std::string Brief() const {
    if (name == "OnChangeState") return name + " " + texts.at("strStateCode");
    if (name == "OnRing") return name + " " + texts.at("strCallID");
    if (name == "OnLoginFail") return name + " " + std::to_string(ints.at("iErrorCode"));
    if (name == "OnLbsResp") return name + " " + texts.at("strReturnCode");
    return name;
  }
};

// A desktop: our client session on the simulator's CTI service, with a fake clock so that
// the reconnect wait can be passed without waiting.
class Desktop {
 public:
  explicit Desktop(int port) {
    format_ = libRPC_IFFormat_Create();
    libRPC_SetScript(format_, kIvxctiScript);
    s_ = libRPC_CreateSession(format_);
    libRPC_SetClock(s_, FakeClock::read, &clock_);
    libRPC_SetUserData(s_, this);
    libRPC_SetEventHandler(s_, nullptr, OnEvent);
    libRPC_SetCallbacks(
        s_,
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, void* u) {
          ++static_cast<Desktop*>(u)->connected;
        },
        [](S_RPC_SESSION*, S_RPC_SOCKET_CLIENT*, void* u) { ++static_cast<Desktop*>(u)->closed; });
    EXPECT_EQ(libRPC_RemoteConnect(s_, "127.0.0.1", port), 1);
    LiveDesktops().push_back(this);
  }
  ~Desktop() {
    auto& live = LiveDesktops();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    libRPC_Params_Release(&out);
    libRPC_ReleaseSession(s_);
    libRPC_IFFormat_Release(format_);
  }

  struct Arg {
    std::string name;
    std::string text;
    int number = 0;
    bool isInt = false;
  };
  static Arg Text(std::string name, std::string value) {
    return {std::move(name), std::move(value), 0, false};
  }
  static Arg Int(std::string name, int value) { return {std::move(name), {}, value, true}; }

  // Calls a method; returns its int return value (the CTI result code). The message's
  // result field must say the call was handled.
  int Call(const char* method, const std::vector<Arg>& args = {}) {
    S_RPC_PARAMS in;
    libRPC_Params_Init(&in);
    for (const Arg& a : args) {
      if (a.isInt) {
        libRPC_SetParamInt(&in, a.name.c_str(), a.number);
      } else {
        libRPC_SetParamString(&in, a.name.c_str(), a.text.c_str());
      }
    }
    S_RPC_DATA ret{};
    libRPC_Params_Release(&out);
    const int result = libRPC_CallMethod(s_, method, &ret, &in, &out);
    EXPECT_EQ(result, 1) << method;
    int status = 0;
    const int code = libRPC_GetDataInt(&ret, &status);
    EXPECT_EQ(status, 1) << method << " returned no int";
    libRPC_Data_Release(&ret);
    libRPC_Params_Release(&in);
    return code;
  }

  int Login(const std::string& id, const std::string& password, const std::string& extension) {
    return Call("Login", {Text("strID", id), Text("strPassword", password),
                          Text("strExtension", extension)});
  }

  // Pumps until `count` events in all have arrived; their briefs in order.
  std::vector<std::string> WaitEvents(size_t count) {
    PumpUntil([&] { return events.size() >= count; });
    std::vector<std::string> briefs;
    for (const Received& e : events) briefs.push_back(e.Brief());
    return briefs;
  }
  // The briefs of the events that arrive until `count` more have come, and forgets them.
  std::vector<std::string> Next(size_t count) {
    std::vector<std::string> briefs = WaitEvents(count);
    events.clear();
    return briefs;
  }
  // The out-parameter `name` of the last call, unpacked.
  TKVList* OutList(const char* name) const {
    int length = 0;
    int status = 0;
    const unsigned char* bytes = libRPC_GetParamVariant(&out, name, &length, &status);
    return status == 1 ? libTKVList_Unpack(bytes, length, TKV_FORMAT_DEFAULT) : nullptr;
  }
  int OutInt(const char* name) const {
    int status = 0;
    return libRPC_GetParamInt(&out, name, &status);
  }

  S_RPC_SESSION* session() const { return s_; }
  FakeClock& clock() { return clock_; }

  std::vector<Received> events;
  std::atomic<int> connected{0};
  std::atomic<int> closed{0};
  S_RPC_PARAMS out{};

 private:
  static int OnEvent(S_RPC_SESSION* s, const char* name, S_RPC_PARAMS* params) {
    Received r;
    r.name = name;
    for (int i = 0; i < params->count; ++i) {
      const S_RPC_PARAM_INFO& p = params->items[i];
      int status = 0;
      int length = 0;
      if (p.data.type == RPC_TYPE_STRING) {
        const char* text = libRPC_GetDataString(&p.data, &length, &status);
        r.texts[p.name] = std::string(text, static_cast<size_t>(length));
      } else if (p.data.type == RPC_TYPE_INT) {
        r.ints[p.name] = libRPC_GetDataInt(&p.data, &status);
      } else if (p.data.type == RPC_TYPE_VARIANT) {
        const unsigned char* bytes = libRPC_GetDataVariant(&p.data, &length, &status);
        r.variants[p.name] = std::vector<unsigned char>(bytes, bytes + length);
      }
    }
    static_cast<Desktop*>(libRPC_GetUserData(s))->events.push_back(std::move(r));
    return 1;
  }

  S_RPC_IF_FORMAT* format_;
  FakeClock clock_;
  S_RPC_SESSION* s_;
};

inline void PumpAll() {
  for (Desktop* d : LiveDesktops()) libRPC_DispatchEvent(d->session(), -1, -1);
}

}  // namespace simtest
