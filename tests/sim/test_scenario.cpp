// Calls that arrive by themselves: the scenario's syntax and its timing.
#include <gtest/gtest.h>

#include "sim/scenario.h"
#include "sim_support.h"

namespace {

TEST(Scenario, ParsesItsItemsAndRefusesAnythingElse) {
  // wrapUpMs keeps -1 when a case leaves it out, which stands for a scenario that sets no wrap-up.
  struct Case {
    const char* text;
    bool ok;
    int64_t everyMs, talkMs;
    int lbs;
    int64_t wrapUpMs = -1;
  };
  // A bare number is taken as seconds ("calls-every=20" gives 20000); lbs=ok gives 1, lbs=fail 2,
  // and no lbs gives 0; a zero interval, an unknown unit or item, or an empty or negative value is
  // refused.
  const Case cases[] = {
      {"calls-every=20s", true, 20000, 0, 0},
      {"calls-every=20", true, 20000, 0, 0},
      {"calls-every=500ms,talk=1m,lbs=fail", true, 500, 60000, 2},
      {"talk=30s,lbs=ok", true, 0, 30000, 1},
      {"calls-every=20s,wrapup=5s", true, 20000, 0, 0, 5000},
      {"wrapup=0", true, 0, 0, 0, 0},
      {"calls-every=0s", false, 0, 0, 0},
      {"calls-every=soon", false, 0, 0, 0},
      {"calls-every=5h", false, 0, 0, 0},
      {"calls-every", false, 0, 0, 0},
      {"lbs=maybe", false, 0, 0, 0},
      {"dnis=", false, 0, 0, 0},
      {"wrapup=-1", false, 0, 0, 0},
      {"wrapup=", false, 0, 0, 0},
      {"colour=red", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ctisim::ScenarioConfig config;
    std::string error;
    EXPECT_EQ(ctisim::ParseScenario(c.text, &config, &error), c.ok) << c.text;
    // A refusal must come with a message; the config is not checked then.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(config.callsEveryMs, c.everyMs) << c.text;
    EXPECT_EQ(config.talkMs, c.talkMs) << c.text;
    EXPECT_EQ(config.lbsAnswer, c.lbs) << c.text;
    EXPECT_EQ(config.wrapUpMs, c.wrapUpMs) << c.text;
    // A wrap-up of the scenario replaces the model's; without one the model keeps its own.
    ctisim::ModelOptions options;
    // 1234 is a marker: it survives only when the scenario has no wrap-up of its own.
    options.wrapUpMs = 1234;
    ctisim::ApplyScenario(config, &options);
    EXPECT_EQ(options.wrapUpMs, c.wrapUpMs >= 0 ? c.wrapUpMs : 1234) << c.text;
  }
}

TEST(Scenario, RingsACallEachIntervalWithTheNumbersInTurn) {
  // The model and the scenario share this fake clock, so the test sets the time and calls Tick
  // itself.
  int64_t now = 0;
  auto directory = simtest::SeedDirectory();
  std::vector<ctisim::AgentInfo> agents;
  std::vector<ctisim::ServiceInfo> services;
  std::string error;
  directory->Load(&agents, &services, &error);
  ctisim::CallCentre model(directory.get(), agents, services, [&] { return now; });
  ctisim::ScenarioConfig config;
  ASSERT_TRUE(ctisim::ParseScenario("calls-every=2s,dnis=0211|0222", &config, &error));
  ctisim::Scenario scenario(config, &model, [&] { return now; });

  // The first call is due at 2000 ms, one interval after start, so at 1999 nothing rings.
  now = 1999;
  scenario.Tick();
  EXPECT_TRUE(model.Calls().empty());
  now = 2000;
  scenario.Tick();
  // The calls due at 4000 and 6000 both ring in this one Tick, giving three calls in all.
  now = 6500;  // two more are due
  scenario.Tick();
  const std::vector<ctisim::CallView> calls = model.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The numbers of the dnis list take turns; the caller number and the customer class rise with
  // each call: 1, 2, 3 and 100, 200, 300.
  const char* const expected[][3] = {{"0211", "01055500001", "100"},
                                     {"0222", "01055500002", "200"},
                                     {"0211", "01055500003", "300"}};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].dnis, expected[i][0]);
    EXPECT_EQ(calls[i].ani, expected[i][1]);
    EXPECT_EQ(calls[i].customerClass, expected[i][2]);
  }
}

}  // namespace
