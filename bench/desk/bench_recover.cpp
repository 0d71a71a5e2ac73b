// desk_recover: how soon an agent whose desktop rides out a network fault (AUTO_RECOVER)
// is back in the state held before it. ctisim runs in this process behind a relay on
// loopback; the relay drops every connection and accepts again a second later, as a
// server that restarts. The figure runs from that first accept to the desk's ChangeState
// request for the restored state (the core with the real control and real timers, driven
// by its event loop), median over 20 drops; once as the back-off schedule finds the server,
// once with the system reporting the network back when the server accepts again.
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../bench_report.h"
#include "agentdesk/control/rpcctl_control.h"
#include "agentdesk/core/agent_desk.h"
#include "agentdesk/core/desk_log.h"
#include "forwarding_control.h"
#include "holding_proxy.h"
#include "ring_server.h"
#include "rpc/log.h"
#include "sim/directory.h"
#include "sim/simulator.h"

using namespace agentdesk;
using bench::percentile;
using bench::SteadyClock;

namespace {

constexpr int kDrops = 20;
constexpr const char* kRoster =
    "agent AG01 1111 2001 G100 1 5001\n"
    "service 15881000 0270001000 5001\n";

// The real control, noting when the desk asks the server for a state.
class StateWatch final : public bench::ForwardingControl {
 public:
  using ForwardingControl::ForwardingControl;
  SteadyClock::time_point lastStateRequest{};
  QString lastState;

  int SetInputParamString(const QString& name, const QString& value) override {
    if (name == QLatin1String("strStateCode")) staged_ = value;
    return real_.SetInputParamString(name, value);
  }
  int CallMethod(const QString& method) override {
    if (method == QLatin1String("ChangeState")) {
      lastStateRequest = SteadyClock::now();
      lastState = staged_;
    }
    return real_.CallMethod(method);
  }

 private:
  QString staged_;
};

struct Events final : CtiControlEvents {
  AgentDesk* desk = nullptr;
  void onInitializeEvent() override { desk->onInitializeEvent(); }
  void onRemoteConnected() override { desk->onRemoteConnected(); }
  void onRemoteClosed() override { desk->onRemoteClosed(); }
  void onRPCEvent(const QString& name) override { desk->onRPCEvent(name); }
};

// Runs the event loop until `done` or `timeoutMs`; whether `done` held.
template <typename Done>
bool runUntil(Done done, int timeoutMs) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (SteadyClock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The milliseconds from the server's return to the restored state's request, one per drop,
// and the drops that did not come back within a minute.
struct Figures {
  std::vector<double> ms;
  long failed = 0;
};

Figures measure(AgentDesk& desk, const DeskLog& deskLog, StateWatch& watch,
                testsupport::HoldingProxy& relay, bool onlineSignal) {
  Figures f;
  for (int i = 0; i < kDrops; ++i) {
    relay.down();
    if (!runUntil([&] { return desk.isRecovering(); }, 10000)) {
      ++f.failed;
      relay.up();
      continue;
    }
    runUntil([] { return false; }, 1000);
    relay.up();
    const auto back = SteadyClock::now();
    if (onlineSignal) desk.networkOnline();
    const bool restored = runUntil(
        [&] {
          return !desk.isRecovering() && watch.lastStateRequest > back &&
                 watch.lastState == QLatin1String("3") && desk.agentState() == state::kWaiting;
        },
        60000);
    if (!restored) {
      ++f.failed;
      // What the desk did meanwhile, newest first.
      for (const QString& line : deskLog.screenLines())
        std::fprintf(stderr, "%s\n", qPrintable(line));
      continue;
    }
    f.ms.push_back(
        std::chrono::duration<double, std::milli>(watch.lastStateRequest - back).count());
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  liblog_SetFlags(LIBLOG_ERROR);

  std::string error;
  ctisim::SimulatorConfig config;
  config.port = config.dialPort = config.hangupPort = config.controlPort = 0;
  ctisim::Simulator sim(config, ctisim::SeedDirectory::Parse(kRoster, &error));
  if (sim.Start(&error) != 1) {
    std::printf("BENCH desk_recover ms_server_back_to_state=none failed=1 reason=%s result=FAIL\n",
                error.c_str());
    return 0;
  }
  std::atomic<bool> stop{false};
  std::thread serving([&] { sim.Run(&stop); });
  testsupport::HoldingProxy relay(static_cast<uint16_t>(sim.RpcPort()));
  qputenv("AGENTDESK_CTI_PORT", QByteArray::number(relay.port()));

  AgentSession session;
  session.AgentID = QStringLiteral("AG01");
  session.AgentPassword = QStringLiteral("1111");
  session.ExtensionNo = QStringLiteral("2001");
  session.CTIServerIP = QStringLiteral("127.0.0.1");
  session.AutoHangup = false;
  session.AutoRecover = true;
  TMyCollection services;
  DeskLog deskLog;
  deskLog.setScreenLogOn(true);
  RecordingPrompts prompts;
  QtTimerFactory timers;
  RpcctlControl control;
  StateWatch watch(control);
  AgentDesk desk(watch, session, services, deskLog, prompts, timers);
  desk.agentOptionsLoaded();
  Events events;
  events.desk = &desk;
  control.setEvents(&events);
  control.setVisible(true);  // connects and logs in a second later, then dispatches

  Figures backOff, online;
  const bool loggedIn = runUntil([&] { return desk.agentState() > 0; }, 15000);
  if (loggedIn) {
    desk.mWaitCallClick();
    runUntil([&] { return desk.agentState() == state::kWaiting; }, 5000);
    backOff = measure(desk, deskLog, watch, relay, false);
    online = measure(desk, deskLog, watch, relay, true);
  }
  control.setVisible(false);
  stop = true;
  serving.join();

  const bool measured = loggedIn && !backOff.ms.empty() && !online.ms.empty();
  const long failed = (loggedIn ? 0 : 1) + backOff.failed + online.failed +
                      static_cast<long>(prompts.prompts().size());
  std::printf(
      "BENCH desk_recover drops=%d ms_server_back_to_state=%s max_ms=%s "
      "online_ms_server_back_to_state=%s online_max_ms=%s failed=%ld result=%s\n",
      kDrops, bench_Figure(measured, percentile(backOff.ms, 0.5)).c_str(),
      bench_Figure(measured, percentile(backOff.ms, 1.0)).c_str(),
      bench_Figure(measured, percentile(online.ms, 0.5)).c_str(),
      bench_Figure(measured, percentile(online.ms, 1.0)).c_str(), failed, bench_Result(failed));
  return 0;
}
