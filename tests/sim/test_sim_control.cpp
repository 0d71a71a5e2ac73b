// The simulator as the desktop meets it: through the RPC client control (rpcctl::Control)
// with the CTI script, on loopback, with the operator's commands on the control port. A
// desk runs the control's dispatch passes only while the test waits for one of its events,
// the way the desktop runs them on its timer; the simulator must never need more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cti/ivxcti_script.h"
#include "rpcctl/control.h"
#include "sim_support.h"

namespace {

using simtest::SimThread;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One desktop: a control connected to the simulator, recording its events in brief.
class Desk : public rpcctl::ControlEvents {
 public:
  explicit Desk(int port) {
    control_.SetEvents(this);
    EXPECT_EQ(control_.SetScript(kIvxctiScript), 1);
    control_.SetmServerIP("127.0.0.1");
    control_.SetmServerPort(port);
    EXPECT_EQ(control_.RemoteConnect(), 1);
  }
  ~Desk() override { control_.SetEvents(nullptr); }

  struct Arg {
    const char* name;
    std::string value;
  };
  // Calls a method the way the desktop does; returns its CTI result code.
  int Call(const char* method, const std::vector<Arg>& args = {}) {
    control_.InputParamReset();
    for (const Arg& a : args) control_.SetInputParamString(a.name, a.value);
    EXPECT_EQ(control_.CallMethod(method), 1) << method;
    return control_.GetReturnDataInt();
  }
  int Login(const std::string& id, const std::string& password, const std::string& extension) {
    return Call("Login", {{"strID", id}, {"strPassword", password}, {"strExtension", extension}});
  }
  int ChangeState(const std::string& code) { return Call("ChangeState", {{"strStateCode", code}}); }

  // Runs dispatch passes until `count` events have come (about five seconds at most);
  // returns them in brief and forgets them.
  std::vector<std::string> Next(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (events_.size() < count && std::chrono::steady_clock::now() < deadline) {
      control_.Dispatch();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> out;
    out.swap(events_);
    return out;
  }

  std::string lastRingData;  // "ANI DNIS user-data service-number" of the last OnRing
  // Runs inside onRPCEvent after the event is recorded, as the desktop's handlers do.
  std::function<void(const std::string& name)> onEvent;
  int deepestEvent = 0;  // 2 once an event came while the handler of another still ran

 private:
  void onRPCEvent(const std::string& name) override {
    ++depth_;
    deepestEvent = std::max(deepestEvent, depth_);
    std::string brief = name;
    if (name == "OnChangeState") brief += " " + control_.GetEventParamString("strStateCode");
    if (name == "OnLoginFail")
      brief += " " + std::to_string(control_.GetEventParamInt("iErrorCode"));
    if (name == "OnRing") {
      brief += " " + control_.GetEventParamString("strCallID");
      const int16_t list = control_.TKVListCreateFromEventParam("varTKVList_CallAttachedData");
      lastRingData = control_.GetEventParamString("strANI") + " " +
                     control_.GetEventParamString("strDNIS") + " " +
                     control_.GetEventParamString("strUserData") + " " +
                     (list > 0 ? control_.TKVListGetString(list, "service_no") : "-");
      if (list > 0) control_.TKVListFree(list);
    }
    events_.push_back(brief);
    if (onEvent) onEvent(name);
    --depth_;
  }

  rpcctl::Control control_;
  std::vector<std::string> events_;
  int depth_ = 0;
};

// "ok call <id> ..." -> <id>
std::string CallIdOf(const std::string& reply) { return reply.substr(8, reply.find(' ', 8) - 8); }

TEST(SimWithControl, DeskLogsInTakesARingAnswersAndItsAfterCallStateLands) {
  ctisim::SimulatorConfig config = simtest::FreePortConfig();
  config.model.wrapUpMs = 30000;  // ended early below by the desk's own state requests
  SimThread sim(simtest::SeedDirectory(), config);
  ASSERT_TRUE(sim.started());
  simtest::Control console(sim.controlPort());
  Desk desk(sim.rpcPort());

  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_THAT(desk.Next(2), ElementsAre("OnLoginOk", "OnChangeState 1"));
  EXPECT_EQ(desk.ChangeState("3"), 1);
  EXPECT_THAT(desk.Next(1), ElementsAre("OnChangeState 3"));

  const std::string first = console("ring 0270001000 01012345678 100");
  ASSERT_THAT(first, StartsWith("ok call "));
  EXPECT_THAT(first, HasSubstr("rings AG01 at 2001"));
  EXPECT_THAT(desk.Next(2), ElementsAre("OnChangeState 7", "OnRing " + CallIdOf(first)));
  EXPECT_EQ(desk.lastRingData, "01012345678 0270001000 x~01012345678~0270001000~x~x~100~ 15881000");
  EXPECT_EQ(desk.Call("Answer"), 1);
  EXPECT_THAT(desk.Next(1), ElementsAre("OnChangeState 4"));

  // A second call waits while AG01 talks; then the caller hangs up the first.
  const std::string second = console("ring 0270001000 01099998888");
  EXPECT_THAT(second, HasSubstr(" queued"));
  // Like the desktop, the desk asks for the after-call state from its OnHangup handler. It
  // is taken although a call waits, the call keeps waiting, and the desk's next event only
  // comes once the handler has returned (acknowledging OnHangup).
  int afterCall = 0;
  desk.onEvent = [&](const std::string& name) {
    if (name == "OnHangup") afterCall = desk.ChangeState("15");
  };
  EXPECT_EQ(console("hangup 2001"), "ok call " + CallIdOf(first) + " ended");
  EXPECT_THAT(desk.Next(3), ElementsAre("OnHangup", "OnChangeState 3", "OnChangeState 15"));
  EXPECT_EQ(afterCall, 1);
  EXPECT_EQ(desk.deepestEvent, 1);
  desk.onEvent = nullptr;
  EXPECT_THAT(console("calls"), HasSubstr(CallIdOf(second) + " queued"));

  // Ready again: the waiting call rings at once; the desk's own hang-up ends it.
  EXPECT_EQ(desk.ChangeState("3"), 1);
  EXPECT_THAT(desk.Next(3),
              ElementsAre("OnChangeState 3", "OnChangeState 7", "OnRing " + CallIdOf(second)));
  EXPECT_EQ(desk.Call("Answer"), 1);
  EXPECT_EQ(desk.Call("Hangup"), 1);
  EXPECT_THAT(desk.Next(3), ElementsAre("OnChangeState 4", "OnHangup", "OnChangeState 3"));
  EXPECT_EQ(console("calls"), "ok 0 calls");
}

TEST(SimWithControl, ARefusedLoginAnswersItsCodeOnlyAndAPhoneThatFailsFiresOnLoginFail) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  simtest::Control console(sim.controlPort());
  Desk desk(sim.rpcPort());

  EXPECT_EQ(desk.Login("AG01", "9999", "2001"), -3);
  EXPECT_EQ(desk.Login("AG01", "1111", "20x1"), -7);
  // Events keep their order: an OnLoginFail of the refusals would come first.
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_THAT(desk.Next(2), ElementsAre("OnLoginOk", "OnChangeState 1"));

  EXPECT_EQ(console("loginfail AG01"), "ok AG01 login failed with -7");
  EXPECT_THAT(desk.Next(1), ElementsAre("OnLoginFail -7"));
  EXPECT_THAT(console("agents"), HasSubstr("AG01 ext=2001 out state=31"));
  EXPECT_EQ(desk.ChangeState("3"), -8);
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  EXPECT_THAT(desk.Next(2), ElementsAre("OnLoginOk", "OnChangeState 1"));
}

TEST(SimWithControl, ADeskThatRunsNoPassesHoldsUpNeitherTheConsoleNorOtherDesks) {
  SimThread sim;
  ASSERT_TRUE(sim.started());
  simtest::Control console(sim.controlPort());
  Desk stalled(sim.rpcPort()), other(sim.rpcPort());
  ASSERT_EQ(stalled.Login("AG01", "1111", "2001"), 1);
  ASSERT_EQ(other.Login("AG02", "2222", "2002"), 1);
  ASSERT_EQ(stalled.ChangeState("3"), 1);  // AG01 waits longest and gets the first call
  ASSERT_EQ(other.ChangeState("3"), 1);
  EXPECT_THAT(stalled.Next(3), ElementsAre("OnLoginOk", "OnChangeState 1", "OnChangeState 3"));
  EXPECT_THAT(other.Next(3), ElementsAre("OnLoginOk", "OnChangeState 1", "OnChangeState 3"));

  // From here on the stalled desk runs no passes (a modal message box): it acknowledges
  // nothing. Nobody runs passes while the console is asked.
  const std::string first = console("ring 0270001000 0101");
  EXPECT_THAT(first, HasSubstr("rings AG01"));
  const std::string second = console("ring 0270001000 0102");
  EXPECT_THAT(second, HasSubstr("rings AG02"));
  EXPECT_THAT(console("calls"), StartsWith("ok 2 calls"));
  ASSERT_THAT(second, StartsWith("ok call "));
  EXPECT_THAT(other.Next(2), ElementsAre("OnChangeState 7", "OnRing " + CallIdOf(second)));
  EXPECT_EQ(other.Call("Answer"), 1);
  EXPECT_THAT(other.Next(1), ElementsAre("OnChangeState 4"));

  // Back from its box, the stalled desk finds its events in order.
  ASSERT_THAT(first, StartsWith("ok call "));
  EXPECT_THAT(stalled.Next(2), ElementsAre("OnChangeState 7", "OnRing " + CallIdOf(first)));
  EXPECT_EQ(stalled.Call("Answer"), 1);
  EXPECT_THAT(stalled.Next(1), ElementsAre("OnChangeState 4"));
}

}  // namespace
