/*
 * Reads the --scenario text into a ScenarioConfig, copies its call-handling values into the model
 * options, and generates incoming calls on a timer. ParseScenario validates the whole text before
 * committing any of it. ApplyScenario passes the talk time, the location answer and the wrap-up
 * time to ModelOptions. A Scenario, once constructed, rings the model from Tick each time the
 * calls-every period passes. It rotates through dialled numbers and customer classes and numbers
 * each caller.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <sstream>

#include "rpc/log.h"

namespace ctisim {

namespace {

// Up to nine digits, then ms, s, m or no unit, which means seconds. For example, "20s" gives
// 20000, "90" gives 90000 and "2m" gives 120000. Nine digits in minutes still fit in int64. Zero
// is rejected unless allowZero is set.
bool ParseDuration(const std::string& text, int64_t* ms, bool allowZero = false) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return false;
  const int64_t value = std::stoll(text.substr(0, digits));
  const std::string unit = text.substr(digits);
  if (unit == "ms") {
    *ms = value;
  } else if (unit.empty() || unit == "s") {
    *ms = value * 1000;
  } else if (unit == "m") {
    *ms = value * 60000;
  } else {
    return false;
  }
  return *ms > 0 || (allowZero && *ms == 0);
}

}  // namespace

// Items are parsed into a local copy that is written to *config only on success, so a bad item
// leaves *config untouched. Empty text yields the defaults. A repeated key overwrites the earlier
// value, except dnis, whose numbers accumulate.
bool ParseScenario(const std::string& text, ScenarioConfig* config, std::string* error) {
  ScenarioConfig c;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    bool ok = eq != std::string::npos;
    if (ok && key == "calls-every") {
      ok = ParseDuration(value, &c.callsEveryMs);
    } else if (ok && key == "talk") {
      ok = ParseDuration(value, &c.talkMs);
    } else if (ok && key == "dnis") {
      std::istringstream numbers(value);
      for (std::string n; std::getline(numbers, n, '|');) {
        // Empty entries fail, as in "0270001000||0270001001", and so do entries containing '~'.
        if (n.empty() || n.find('~') != std::string::npos) ok = false;
        c.dnis.push_back(n);
      }
      ok = ok && !c.dnis.empty();
    } else if (ok && key == "wrapup") {
      ok = ParseDuration(value, &c.wrapUpMs, true);
    } else if (ok && key == "lbs") {
      ok = value == "ok" || value == "fail";
      c.lbsAnswer = value == "ok" ? 1 : 2;
    } else {
      ok = false;
    }
    if (!ok) {
      *error = "scenario item \"" + item +
               "\" is not one of calls-every=<duration>, talk=<duration>, "
               "dnis=<number>|..., lbs=ok|fail, wrapup=<duration>";
      return false;
    }
  }
  *config = c;
  return true;
}

void ApplyScenario(const ScenarioConfig& config, ModelOptions* options) {
  options->farEndHangupMs = config.talkMs;
  options->lbsAutoAnswer = config.lbsAnswer;
  // Only a non-negative wrap-up replaces the existing value, so without a wrapup item the
  // --wrapup-ms setting stays.
  if (config.wrapUpMs >= 0) options->wrapUpMs = config.wrapUpMs;
}

Scenario::Scenario(ScenarioConfig config, CallCentre* model, ClockMs clock)
    : config_(std::move(config)), model_(model), clock_(std::move(clock)) {
  // The first call arrives one full period after construction, not at once.
  next_ = clock_() + config_.callsEveryMs;
  if (config_.dnis.empty()) {
    for (const ServiceInfo& s : model_->Services()) {
      if (std::find(config_.dnis.begin(), config_.dnis.end(), s.dnis) == config_.dnis.end()) {
        config_.dnis.push_back(s.dnis);
      }
    }
  }
  // This fallback guarantees at least one number, so the modulo in Tick never divides by zero.
  if (config_.dnis.empty()) config_.dnis.push_back("0270001000");
}

void Scenario::Tick() {
  // Without calls-every, or with a zero period, no calls are generated.
  if (config_.callsEveryMs <= 0) return;
  const int64_t now = clock_();
  static const char* const kClasses[] = {"100", "200", "300"};
  // The loop catches up. If two periods have passed since the last tick, two calls ring in this
  // one tick.
  while (now >= next_) {
    next_ += config_.callsEveryMs;
    const std::string dnis = config_.dnis[static_cast<size_t>(count_) % config_.dnis.size()];
    const std::string digits = std::to_string(count_ + 1);
    // The count is padded to five digits: the first call comes from 01055500001. From 100000 calls
    // onwards, no zeros are added.
    const std::string ani =
        "010555" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
    const RingOutcome r = model_->Ring(dnis, ani, kClasses[count_ % 3]);
    ++count_;
    liblog_WriteFlags(LIBLOG_INFO, "[SCENARIO] call %s from %s to %s %s", r.callId.c_str(),
                      ani.c_str(), dnis.c_str(),
                      r.agent.empty() ? "queued" : ("rings " + r.agent).c_str());
  }
}

}  // namespace ctisim
