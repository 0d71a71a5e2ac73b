// Calls that arrive by themselves, for the demo (--scenario).
//
//   scenario := item { "," item }
//   item     := "calls-every=" duration   a call rings (or queues) every so often
//             | "talk=" duration          answered calls end from the far side after this
//             | "dnis=" number { "|" number }  the dialled numbers, used in turn
//                                         (default: every service's number, then 0270001000)
//             | "lbs=" ("ok" | "fail")    location requests answer themselves after 1 s
//             | "wrapup=" duration        an agent's wrap-up after each call (0: none);
//                                         overrides --wrapup-ms
//   duration := digits [ "ms" | "s" | "m" ]   (seconds without a unit; only a wrap-up may be 0)
//
// Callers are 01055500001, 01055500002, ...; customer classes go 100, 200, 300 in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model.h"

namespace ctisim {

struct ScenarioConfig {
  int64_t callsEveryMs = 0;  // 0: no calls of its own
  int64_t talkMs = 0;        // 0: calls last until someone hangs up
  std::vector<std::string> dnis;
  int lbsAnswer = 0;      // 0: the operator answers; 1: "1"; 2: "0"
  int64_t wrapUpMs = -1;  // -1: the model's own setting
};

// Parses a scenario text; false with `error` set when it is malformed.
bool ParseScenario(const std::string& text, ScenarioConfig* config, std::string* error);
// Copies the scenario's settings for the model into `options`.
void ApplyScenario(const ScenarioConfig& config, ModelOptions* options);

class Scenario {
 public:
  Scenario(ScenarioConfig config, CallCentre* model, ClockMs clock);
  // Rings the calls that are due by now.
  void Tick();

 private:
  ScenarioConfig config_;
  CallCentre* model_;
  ClockMs clock_;
  int64_t next_;
  int64_t count_ = 0;
};

}  // namespace ctisim
