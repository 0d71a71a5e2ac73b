// The CTI server simulator put together: the call-centre model, the RPC service, the two
// side sockets, the operator's console (control port and, optionally, standard input)
// and the scenario, all driven from one thread by RunOnce/Run.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "sim/console.h"
#include "sim/directory.h"
#include "sim/line_channels.h"
#include "sim/model.h"
#include "sim/rpc_front.h"
#include "sim/scenario.h"
#include "sim/side_sockets.h"

namespace ctisim {

struct SimulatorConfig {
  std::string listen = "127.0.0.1";  // the RPC service and the side sockets
  int port = 49700;
  int dialPort = 41530;
  int hangupPort = 41509;
  int controlPort = 49701;  // always on 127.0.0.1; -1: no control port
  bool readStdin = false;   // take commands from standard input too
  ModelOptions model;
  ScenarioConfig scenario;
};

// Milliseconds of the monotonic clock.
int64_t SteadyClockMs();

class Simulator {
 public:
  Simulator(SimulatorConfig config, std::unique_ptr<Directory> directory,
            ClockMs clock = SteadyClockMs);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Loads the agents and services and opens every port. 1, or -1 with `error` set.
  int Start(std::string* error);
  // One round: serves the desktops, moves time on, sends the events, and waits up to
  // `waitMs` for the side sockets and the console. Never waits for a desktop to take or
  // acknowledge its events.
  void RunOnce(int waitMs);
  // Rounds until the console's quit or until `*stop` becomes true.
  void Run(const std::atomic<bool>* stop = nullptr);
  bool QuitRequested() const { return quit_; }

  // A console command run in-process, with its reply.
  std::string Execute(const std::string& line);

  int RpcPort() const { return rpc_ ? rpc_->Port() : 0; }
  int DialPort() const { return dial_.Port(); }
  int HangupPort() const { return hangup_.Port(); }
  int ControlPort() const { return console_ ? lines_->ControlPort() : 0; }
  // "ctisim ready: rpc=ADDR:PORT dial=PORT hangup=PORT control=PORT agents=N services=N"
  std::string ReadyLine() const;

 private:
  // Hands the model's events to the hang-up socket and to the desktops' queues, and sends
  // what the desktops' connections take now.
  void DeliverEvents();

  SimulatorConfig config_;
  std::unique_ptr<Directory> directory_;
  ClockMs clock_;
  std::unique_ptr<CallCentre> model_;
  std::unique_ptr<RpcFront> rpc_;
  SideChannel dial_{"DIAL"};
  SideChannel hangup_{"HANGUP"};
  std::unique_ptr<Console> console_;
  std::unique_ptr<LineChannels> lines_;
  std::unique_ptr<Scenario> scenario_;
  bool quit_ = false;
};

}  // namespace ctisim
