// Agents, services and logins from the pm62 database of the CTest fixture "pm62db"
// (AGENTDESK_TEST_DB_HOST, AGENTDESK_TEST_DB_PORT), and a desktop logging in through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "sim/db_directory.h"
#include "sim_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Host and port come from the CTest fixture's environment and replace the defaults only when set
// and non-empty. The password replaces its default whenever the variable is set, even to an empty
// value. The company picks whose agents and services the directory sees: "DEMO01" unless a case
// asks for another.
ctisim::DbSettings FixtureDatabase(const char* company = "DEMO01") {
  ctisim::DbSettings s;
  const char* host = std::getenv("AGENTDESK_TEST_DB_HOST");
  const char* port = std::getenv("AGENTDESK_TEST_DB_PORT");
  // The fixture's server listens on 127.0.0.1 (kept when the host value arrives empty).
  if (host != nullptr && *host != '\0') s.host = host;
  // std::atoi gives 0 for text that is not a number, so such a value becomes port 0.
  if (port != nullptr && *port != '\0') s.port = std::atoi(port);
  if (const char* password = std::getenv("PM62_DB_PASSWORD")) s.password = password;
  s.company = company;
  return s;
}

// Matches the ID exactly, case included, and returns nullptr when there is no such agent; the
// pointer points into the vector, so it is good only while the vector is unchanged.
const ctisim::AgentInfo* Find(const std::vector<ctisim::AgentInfo>& agents, const std::string& id) {
  auto it = std::find_if(agents.begin(), agents.end(),
                         [&](const ctisim::AgentInfo& a) { return a.id == id; });
  return it == agents.end() ? nullptr : &*it;
}

TEST(SimDatabase, LoadsTheLiveAgentsWithTheirQueuesAndTheServices) {
  ctisim::DbDirectory db(FixtureDatabase());
  std::vector<ctisim::AgentInfo> agents;
  std::vector<ctisim::ServiceInfo> services;
  std::string error;
  // Load answers 1 on success; ASSERT stops here so the checks below never read vectors that a
  // failed load left empty.
  ASSERT_EQ(db.Load(&agents, &services, &error), 1) << error;

  std::vector<std::string> ids;
  for (const ctisim::AgentInfo& a : agents) ids.push_back(a.id);
  // Not the deleted agent AG05, nor AG06 of the deleted group, nor TEST02's agents.
  EXPECT_THAT(ids, UnorderedElementsAre("AG01", "AG02", "AG03", "AG04", "AG07", "ADMIN"));
  const ctisim::AgentInfo* ag01 = Find(agents, "AG01");
  ASSERT_NE(ag01, nullptr);
  EXPECT_EQ(ag01->group, "G100");
  EXPECT_EQ(ag01->type, "1");
  EXPECT_EQ(ag01->homeExtension, "2001");
  EXPECT_THAT(ag01->queues, UnorderedElementsAre("5001", "5002"));
  // An agent without queues is still listed, with an empty queue list.
  EXPECT_THAT(Find(agents, "AG07")->queues, ElementsAre());

  // Gives "serviceNo@queue" for a DNIS, or "none" when no service has it, so a missing service
  // fails with a readable value; "0270001000" is expected to give "15881000@5001".
  auto service = [&](const std::string& dnis) {
    auto it = std::find_if(services.begin(), services.end(),
                           [&](const ctisim::ServiceInfo& s) { return s.dnis == dnis; });
    return it == services.end() ? std::string("none") : it->serviceNo + "@" + it->queue;
  };
  EXPECT_EQ(service("0270001000"), "15881000@5001");
  EXPECT_EQ(service("0270003000"), "16443000@5002");
  EXPECT_EQ(service("0270004000"), "0234564000@5003");
}

// Codes: 1 accepted, -3 refused. Each case builds a directory for its own company, so AG01 with
// "5555" is refused under DEMO01 but accepted under TEST02. The quote cases expect an ordinary
// refusal.
TEST(SimDatabase, LoginIsCheckedByTheDatabaseWithBoundParameters) {
  struct Case {
    const char* what;
    const char* company;
    const char* id;
    const char* password;
    int code;
  };
  const Case cases[] = {
      {"right password", "DEMO01", "AG01", "1111", 1},
      {"wrong password", "DEMO01", "AG01", "2222", -3},
      {"ID in another case", "DEMO01", "ag01", "1111", -3},
      {"deleted agent", "DEMO01", "AG05", "5555", -3},
      {"same ID, other company's password", "DEMO01", "AG01", "5555", -3},
      {"other company", "TEST02", "AG01", "5555", 1},
      {"quote in the ID", "DEMO01", "AG01' OR '1'='1", "x", -3},
      {"quote in the password", "DEMO01", "AG01", "' OR '1'='1", -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctisim::DbDirectory db(FixtureDatabase(c.company));
    ctisim::AgentInfo agent;
    std::vector<ctisim::ServiceInfo> services;
    std::string error;
    EXPECT_EQ(db.CheckLogin(c.id, c.password, &agent, &services, &error), c.code) << error;
    // Only an accepted login is checked for filled results; the AG01 of each company is in group
    // G100.
    if (c.code == 1) {
      EXPECT_EQ(agent.id, c.id);
      EXPECT_EQ(agent.group, "G100");
      EXPECT_FALSE(services.empty());
    }
  }
}

TEST(SimDatabase, AnUnreachableDatabaseIsADatabaseFailure) {
  ctisim::DbSettings settings = FixtureDatabase();
  // The port comes from test_FreePort, so the connection is expected to fail: -2 with a message in
  // error, not the -3 of a refused login.
  settings.port = test_FreePort();
  ctisim::DbDirectory db(settings);
  ctisim::AgentInfo agent;
  std::vector<ctisim::ServiceInfo> services;
  std::string error;
  EXPECT_EQ(db.CheckLogin("AG01", "1111", &agent, &services, &error), -2);
  EXPECT_FALSE(error.empty());
}

TEST(SimDatabase, ADesktopLogsInThroughTheDatabaseAndGetsItsServicesCalls) {
  // The simulator takes ownership of the directory and checks desktop logins against the database.
  simtest::SimThread sim(std::make_unique<ctisim::DbDirectory>(FixtureDatabase()));
  ASSERT_TRUE(sim.started());
  simtest::Control control(sim.controlPort());
  simtest::Desktop desk(sim.rpcPort());

  EXPECT_EQ(desk.Login("AG01", "wrong", "2001"), -3);
  EXPECT_EQ(desk.Login("AG01", "1111", "2001"), 1);
  // Only the login that succeeded fired events: the refusal's code was all it got.
  EXPECT_EQ(desk.Next(2), (std::vector<std::string>{"OnLoginOk", "OnChangeState 1"}));
  ASSERT_EQ(desk.Call("ChangeState", {simtest::Desktop::Text("strStateCode", "3")}), 1);
  // 0270004000 rings on queue 5003, which AG01 does not answer; 0270002000 on 5001.
  EXPECT_EQ(control("ring 0270004000 01011112222"), "ok call 100001 queued");
  EXPECT_EQ(control("ring 0270002000 01033334444"), "ok call 100002 rings AG01 at 2001");
}

}  // namespace
