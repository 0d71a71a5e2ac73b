// agentcli: a terminal host of the RPC client control. It logs an agent in to a CTI
// server the way the desktop does (the same control, the same interface script) and
// prints the server's events; typed commands drive the agent's telephone.
//
//   agentcli [--server IP] [--port N] [--agent ID] [--password PW] [--extension EXT] [--auto]
//
// With --auto (or when standard input is not a terminal) it answers every ring after two
// seconds and puts itself back to waiting after each call, so calls flow by themselves.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "cti/ivxcti_script.h"
#include "rpcctl/control.h"

namespace {

using Clock = std::chrono::steady_clock;

// Defaults stand when a flag is absent; parse overwrites only the fields it is given, and main
// also turns on automatic when standard input is not a terminal.
struct Options {
  std::string server = "127.0.0.1";
  int port = 49700;
  std::string agent = "AG01";
  std::string password = "1111";
  std::string extension = "2001";
  bool automatic = false;
};

// Registers itself as the control's event sink in the constructor, so every handler below runs
// from inside a Dispatch or CallMethod made by tick or command; answerAt_ is the only state shared
// between onRPCEvent and tick.
class Agent : public rpcctl::ControlEvents {
 public:
  explicit Agent(const Options& options) : options_(options) { control_.SetEvents(this); }

  // The address is set before RemoteConnect because RemoteConnect reads the two properties; a
  // refused script returns its code, which main treats as failure because it is not 1.
  int start() {
    control_.SetmServerIP(options_.server);
    control_.SetmServerPort(options_.port);
    if (const int rc = control_.SetScript(kIvxctiScript); rc != 1) {
      std::printf("script refused: %s\n", control_.ErrorCodeToText(rc).c_str());
      return rc;
    }
    // A failed first connect still returns 1: the session keeps retrying from Dispatch, and
    // onRemoteConnected logs in once it succeeds.
    if (control_.RemoteConnect() != 1) {
      std::printf("no CTI server at %s:%d yet; retrying every 30 s\n", options_.server.c_str(),
                  options_.port);
    }
    return 1;
  }

  // Runs one dispatch pass and the automatic steps that are due.
  void tick() {
    control_.Dispatch();
    // answerAt_ is cleared before the call because Answer runs dispatch passes of its own; a new
    // OnRing delivered during them sets a fresh time that clearing afterwards would lose.
    if (answerAt_ && Clock::now() >= *answerAt_) {
      answerAt_.reset();
      call("Answer");
    }
  }

  // One typed command; false ends the program.
  bool command(const std::string& line) {
    // Only the first two words are read and the rest are ignored; an unknown verb, "help", or
    // state and dial without an argument fall through to the help text.
    std::istringstream in(line);
    std::string verb, arg;
    in >> verb >> arg;
    if (verb.empty()) return true;
    if (verb == "quit" || verb == "exit") return false;
    // The comma operator makes the call and then returns true, so the loop keeps going.
    if (verb == "answer") return call("Answer"), true;
    if (verb == "hangup") return call("Hangup"), true;
    if (verb == "hold") return call("Hold"), true;
    if (verb == "mute") return call("Mute"), true;
    // Code "3" is the same waiting state that automatic mode requests after login and after each
    // hangup.
    if (verb == "wait") return changeState("3"), true;
    if (verb == "state" && !arg.empty()) return changeState(arg), true;
    if (verb == "dial" && !arg.empty()) {
      // Staged parameters persist across calls, so the reset keeps values left by an earlier
      // command from going out with MakeCallEx.
      control_.InputParamReset();
      control_.SetInputParamString("strTarget", arg);
      control_.SetInputParamInt("iMode", 0);
      control_.SetInputParamInt("iDoRecord", 0);
      control_.SetInputParamInt("iOutboundType", 0);
      report("MakeCallEx", control_.CallMethod("MakeCallEx"));
      return true;
    }
    if (verb == "agents") return agents(), true;
    std::printf(
        "commands: answer, hangup, hold, mute, wait, state <code>, dial <number>, agents, quit\n");
    return true;
  }

 private:
  // Runs on every connection, including each reconnect, so the agent logs in again after the
  // server comes back.
  void onRemoteConnected() override {
    std::printf("connected to %s:%d, logging in as %s at extension %s\n", options_.server.c_str(),
                options_.port, options_.agent.c_str(), options_.extension.c_str());
    control_.InputParamReset();
    control_.SetInputParamString("strID", options_.agent);
    control_.SetInputParamString("strPassword", options_.password);
    control_.SetInputParamString("strExtension", options_.extension);
    report("Login", control_.CallMethod("Login"));
  }

  void onRemoteClosed() override { std::printf("connection closed; reconnecting within 30 s\n"); }

  void onRPCEvent(const std::string& name) override {
    if (name == "OnRing") {
      std::printf("OnRing  caller %s  dialled %s  data \"%s\"\n",
                  control_.GetEventParamString("strANI").c_str(),
                  control_.GetEventParamString("strDNIS").c_str(),
                  control_.GetEventParamString("strUserData").c_str());
      // Only schedules the answer; tick makes it at its first pass at or after this time, so about
      // 2 to 2.5 s after the ring.
      if (options_.automatic) answerAt_ = Clock::now() + std::chrono::seconds(2);
    } else if (name == "OnChangeState") {
      const std::string state = control_.GetEventParamString("strStateCode");
      std::printf("OnChangeState  %s\n", state.c_str());
      if (options_.automatic && state == "1") changeState("3");  // logged in: start waiting
    } else if (name == "OnLoginFail") {
      std::printf("OnLoginFail  %d\n", control_.GetEventParamInt("iErrorCode"));
    } else if (name == "OnHangup") {
      std::printf("OnHangup\n");
      if (options_.automatic) changeState("3");
    } else {
      std::printf("%s\n", name.c_str());
    }
    std::fflush(stdout);
  }

  void call(const char* method) {
    control_.InputParamReset();
    report(method, control_.CallMethod(method));
  }

  void changeState(const std::string& code) {
    control_.InputParamReset();
    control_.SetInputParamString("strStateCode", code);
    report("ChangeState", control_.CallMethod("ChangeState"));
  }

  void agents() {
    control_.InputParamReset();
    control_.SetInputParamString("strGroupID", "");
    control_.SetInputParamString("strACDGroupDN", "");
    control_.SetInputParamInt("iIsLogined", 0);
    // rc below 1 skips reading the outputs; a list id of 0 or less is an error code, and the loop
    // and free both skip it.
    const int rc = control_.CallMethod("GetAgentListV2");
    report("GetAgentListV2", rc);
    if (rc < 1) return;
    const int count = control_.GetOutputParamInt("iNumOfList");
    const int16_t list = control_.TKVListCreateFromOutputParam("varTKVList_AgentList");
    for (int n = 1; n <= count && list > 0; ++n) {
      // Keys are built from 1-based positions: for n = 2 they are s_2_agent_id, s_2_extension,
      // s_2_logined and i_2_current_state.
      const std::string key = std::to_string(n);
      std::printf("  %-8s ext %-6s logged in %-2s state %d\n",
                  control_.TKVListGetString(list, "s_" + key + "_agent_id").c_str(),
                  control_.TKVListGetString(list, "s_" + key + "_extension").c_str(),
                  control_.TKVListGetString(list, "s_" + key + "_logined").c_str(),
                  control_.TKVListGetInt(list, "i_" + key + "_current_state"));
    }
    // Freed at once because the control holds at most 128 lists, and each call of agents creates a
    // new one.
    if (list > 0) control_.TKVListFree(list);
  }

  void report(const char* method, int rc) {
    // The error text is added only for negative codes; 0 and positive results print as the bare
    // number.
    std::printf("%s -> %d%s%s\n", method, rc, rc < 0 ? "  " : "",
                rc < 0 ? control_.ErrorCodeToText(rc).c_str() : "");
    std::fflush(stdout);
  }

  Options options_;
  rpcctl::Control control_;
  std::optional<Clock::time_point> answerAt_;
};

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag that needs a value but comes last falls to the usage branch; --port goes through
    // atoi, so a non-number becomes 0.
    const bool hasValue = i + 1 < argc;
    if (a == "--auto") {
      o->automatic = true;
    } else if (a == "--server" && hasValue) {
      o->server = argv[++i];
    } else if (a == "--port" && hasValue) {
      o->port = std::atoi(argv[++i]);
    } else if (a == "--agent" && hasValue) {
      o->agent = argv[++i];
    } else if (a == "--password" && hasValue) {
      o->password = argv[++i];
    } else if (a == "--extension" && hasValue) {
      o->extension = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: agentcli [--server IP] [--port N] [--agent ID] [--password PW] "
                   "[--extension EXT] [--auto]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) return 2;
  // When standard input is not a terminal, the pollfd gets descriptor -1, which poll ignores, so
  // the loop only sleeps until the next tick.
  const bool interactive = isatty(STDIN_FILENO) != 0;
  if (!interactive) options.automatic = true;
  Agent agent(options);
  if (agent.start() != 1) return 1;
  if (interactive) std::printf("type help for the commands\n");
  // Starts at now so that the first tick, and with it the first dispatch pass, runs at once.
  auto nextTick = Clock::now();
  for (;;) {
    // The control's timer runs every 500 ms; typed lines are taken in between.
    pollfd in{interactive ? STDIN_FILENO : -1, POLLIN, 0};
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
    // The timeout is clamped to 0 when a tick is overdue; a typed line restarts the loop without
    // ticking, and end of input ends the program.
    if (poll(&in, 1, static_cast<int>(std::max<int64_t>(0, wait.count()))) > 0) {
      std::string line;
      if (!std::getline(std::cin, line) || !agent.command(line)) break;
      continue;
    }
    if (Clock::now() >= nextTick) {
      agent.tick();
      // The next tick is measured from after this pass, so a slow pass (a CallMethod may wait up
      // to 180 s) does not cause ticks to bunch up.
      nextTick = Clock::now() + std::chrono::milliseconds(500);
    }
  }
  return 0;
}
