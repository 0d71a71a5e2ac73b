/*
 * Runs the call-centre simulator as one single-threaded loop. Start loads agents and services from
 * the directory, builds the model, opens the RPC front and the dial and hang-up listeners, sets up
 * the console behind the control port and optionally stdin, and logs the ready line. Start must
 * succeed before RunOnce or Run, which use every object it creates. Each RunOnce serves RPC, ticks
 * the model and the scenario, and delivers the model's events. It then polls the side sockets and
 * console lines for up to waitMs and delivers again whatever their handling produced. Hang-up
 * notices go to the hang-up listener as text, and every other event is queued on the RPC front.
 */
#include "sim/simulator.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "rpc/log.h"
#include "sim/side_texts.h"

namespace ctisim {

int64_t SteadyClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Simulator::Simulator(SimulatorConfig config, std::unique_ptr<Directory> directory, ClockMs clock)
    : config_(std::move(config)), directory_(std::move(directory)), clock_(std::move(clock)) {
  // The scenario adjusts the model settings before Start hands them to CallCentre.
  ApplyScenario(config_.scenario, &config_.model);
}

Simulator::~Simulator() = default;

int Simulator::Start(std::string* error) {
  std::vector<AgentInfo> agents;
  std::vector<ServiceInfo> services;
  // Only a return of 1 counts as success; any other result fails Start.
  if (directory_->Load(&agents, &services, error) != 1) return -1;
  model_ = std::make_unique<CallCentre>(directory_.get(), std::move(agents), std::move(services),
                                        clock_, config_.model);
  rpc_ = std::make_unique<RpcFront>(model_.get());
  const char* address = config_.listen.c_str();
  if (rpc_->Start(address, config_.port) != 1) {
    *error =
        "cannot serve the CTI interface on " + config_.listen + ":" + std::to_string(config_.port);
    return -1;
  }
  if (dial_.Start(address, config_.dialPort) != 1) {
    *error = "cannot listen for dial-request desktops on " + config_.listen + ":" +
             std::to_string(config_.dialPort);
    return -1;
  }
  if (hangup_.Start(address, config_.hangupPort) != 1) {
    *error = "cannot listen for hang-up desktops on " + config_.listen + ":" +
             std::to_string(config_.hangupPort);
    return -1;
  }
  ConsoleHooks hooks;
  // Console commands reach the desktops through these hooks; quit ends Run after the current pass.
  hooks.sendDialRequest = [this](const std::string& text) { return dial_.Send(text); };
  hooks.sendHangupNotice = [this](const std::string& text) { return hangup_.Send(text); };
  hooks.dropDesktops = [this] { return rpc_->DropClients(); };
  hooks.quit = [this] { quit_ = true; };
  console_ = std::make_unique<Console>(model_.get(), std::move(hooks));
  lines_ = std::make_unique<LineChannels>(
      [this](const std::string& line) { return console_->Execute(line); });
  // A negative control port means no control port is opened.
  if (config_.controlPort >= 0 && lines_->StartControlPort(config_.controlPort) != 1) {
    *error = "cannot open the control port 127.0.0.1:" + std::to_string(config_.controlPort);
    return -1;
  }
  if (config_.readStdin) lines_->UseStdio(STDIN_FILENO, STDOUT_FILENO);
  scenario_ = std::make_unique<Scenario>(config_.scenario, model_.get(), clock_);
  liblog_WriteFlags(LIBLOG_INFO, "[SIM] %s", ReadyLine().c_str());
  return 1;
}

std::string Simulator::ReadyLine() const {
  return "ctisim ready: rpc=" + config_.listen + ":" + std::to_string(RpcPort()) +
         " dial=" + std::to_string(DialPort()) + " hangup=" + std::to_string(HangupPort()) +
         " control=" + std::to_string(ControlPort()) +
         " agents=" + std::to_string(model_->Agents().size()) +
         " services=" + std::to_string(model_->Services().size());
}

void Simulator::DeliverEvents() {
  // Nothing here waits for a desktop: RPC events join their desktop's queue, and the queues
  // send what the connections take now.
  for (Event& e : model_->TakeEvents()) {
    if (e.kind == EventKind::HangupNotice) {
      hangup_.Send(HangupNoticeText(e.text));
    } else {
      rpc_->Queue(std::move(e));
    }
  }
  rpc_->Flush();
}

void Simulator::RunOnce(int waitMs) {
  rpc_->Serve();
  model_->Tick();
  scenario_->Tick();
  DeliverEvents();
  std::vector<pollfd> fds;
  dial_.CollectFds(&fds);
  hangup_.CollectFds(&fds);
  lines_->CollectFds(&fds);
  // waitMs bounds the pass. On a timeout or an error the handlers are skipped, and the next pass
  // ticks again.
  if (poll(fds.data(), fds.size(), waitMs) > 0) {
    dial_.Handle(fds);
    hangup_.Handle(fds);
    lines_->Handle(fds);
    DeliverEvents();
  }
}

// Stops when the console's quit hook fires or stop is set; each pass waits at most 4 ms.
void Simulator::Run(const std::atomic<bool>* stop) {
  while (!quit_ && (stop == nullptr || !stop->load())) RunOnce(4);
}

std::string Simulator::Execute(const std::string& line) { return console_->Execute(line); }

}  // namespace ctisim
