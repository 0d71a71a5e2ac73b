// The operator's console on its own: replies to malformed commands, and what reaches the
// side sockets and the connections through its hooks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/console.h"
#include "sim/side_texts.h"
#include "sim_support.h"

namespace {

using ::testing::StartsWith;

// Bench: a console over a model seeded from the test roster, whose only clock is `now` and whose
// hooks record what would be sent instead of sending it. The dial hook claims 3 desktops and the
// hang-up hook 1, and those returns are the counts the console repeats in its replies ("sent to 3
// desktops", "sent to 1 desktop").
struct Bench {
  int64_t now = 0;
  std::unique_ptr<ctisim::Directory> directory = simtest::SeedDirectory();
  std::unique_ptr<ctisim::CallCentre> model;
  std::vector<std::string> dialTexts, hangupTexts;
  int drops = 0;
  bool quit = false;
  std::unique_ptr<ctisim::Console> console;

  Bench() {
    std::vector<ctisim::AgentInfo> agents;
    std::vector<ctisim::ServiceInfo> services;
    std::string error;
    // The roster's agents and services are read once and handed to the model; the directory stays
    // owned here, so it must outlive the model that keeps its pointer.
    directory->Load(&agents, &services, &error);
    // The model reads time only through this lambda, so time passes for it only when a test
    // changes `now`.
    model = std::make_unique<ctisim::CallCentre>(directory.get(), agents, services,
                                                 [this] { return now; });
    ctisim::ConsoleHooks hooks;
    hooks.sendDialRequest = [this](const std::string& t) {
      dialTexts.push_back(t);
      return 3;
    };
    hooks.sendHangupNotice = [this](const std::string& t) {
      hangupTexts.push_back(t);
      return 1;
    };
    // Returns the number of drops so far, so the first "drop" is answered with "dropped 1
    // connection".
    hooks.dropDesktops = [this] { return ++drops; };
    hooks.quit = [this] { quit = true; };
    console = std::make_unique<ctisim::Console>(model.get(), hooks);
  }
};

// Replies are matched by prefix only, so a usage text may carry more after it; what matters as
// well is that none of the refused commands left a call, sent a dial text, dropped a desktop or
// quit.
TEST(Console, MalformedOrImpossibleCommandsAreRefusedWithoutEffect) {
  Bench b;
  const std::pair<const char*, const char*> cases[] = {
      {"ring 0270001000", "err usage: ring <dnis> <ani> [class]"},
      {"ring 0270001000 0101 100 extra", "err usage: ring"},
      {"ring 0270~001000 0101", "err usage: ring"},
      {"queue 0270001000 01|01", "err usage: queue"},
      {"queue 0270001000 0101 - AG09", "err unknown agent AG09"},
      {"hangup", "err usage: hangup"},
      {"hangup 2001", "err no call at or with 2001"},
      {"dialreq 2001 -", "err usage: dialreq"},
      {"dialraw", "err usage: dialraw"},
      {"lbs maybe", "err usage: lbs"},
      {"lbs ok", "err no location request waits"},
      {"state AG01", "err usage: state"},
      {"state AG01 x3", "err usage: state"},
      {"state AG09 3", "err unknown agent AG09"},
      {"state AG01 3", "err agent AG01 is not logged in"},
      {"loginfail", "err usage: loginfail <agent> [code]"},
      {"loginfail AG01 7", "err usage: loginfail"},
      {"loginfail AG01 -7x", "err usage: loginfail"},
      {"loginfail AG01 -", "err usage: loginfail"},
      {"loginfail AG09", "err unknown agent AG09"},
      {"loginfail AG01", "err agent AG01 is not logged in"},
      {"drop now", "err usage: drop"},
      {"frobnicate", "err unknown command 'frobnicate' (try help)"},
  };
  for (const auto& [command, reply] : cases) {
    EXPECT_THAT(b.console->Execute(command), StartsWith(reply)) << command;
  }
  EXPECT_TRUE(b.model->Calls().empty());
  EXPECT_TRUE(b.dialTexts.empty());
  EXPECT_EQ(b.drops, 0);
  EXPECT_FALSE(b.quit);
}

TEST(Console, CommandsReachTheModelAndTheHooks) {
  Bench b;
  // Call ids begin at 100001; with only AG02 named, the summary's agent list holds AG02 alone.
  EXPECT_EQ(b.console->Execute("queue 0270003000 0101 200 AG02"), "ok call 100001 queued");
  EXPECT_EQ(b.model->Summary().agentIds, std::vector<std::string>{"AG02"});
  EXPECT_EQ(b.console->Execute("hangup 100001"), "ok call 100001 ended");
  EXPECT_TRUE(b.model->Calls().empty());

  // An agent wraps up after its call; a phone that cannot be attached undoes its login.
  ASSERT_EQ(b.model->Login(1, "AG01", "1111", "2001"), 1);
  // AG01 must be logged in and in state 3 before "ring" can route queue 5001's number to it: AG02
  // is not logged in here.
  ASSERT_EQ(b.model->ChangeState(1, "3"), 1);
  EXPECT_EQ(b.console->Execute("ring 0270001000 0102"), "ok call 100002 rings AG01 at 2001");
  ASSERT_EQ(b.model->Answer(1), 1);
  // The hang-up is given by the agent's extension rather than the call id; both reach the same
  // call.
  EXPECT_EQ(b.console->Execute("hangup 2001"), "ok call 100002 ended");
  // `now` has not moved since the hang-up, so AG01 is still in state 3 with all 3000 ms of its
  // wrap-up left.
  EXPECT_THAT(b.console->Execute("agents"),
              StartsWith("ok 3 agents: AG01 ext=2001 in state=3 keep=0s wrapup=3000ms;"));
  // Clears the events so far, so the next look holds only what "loginfail" caused.
  b.model->TakeEvents();
  EXPECT_EQ(b.console->Execute("loginfail AG01 -9"), "ok AG01 login failed with -9");
  const std::vector<ctisim::Event> events = b.model->TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, ctisim::EventKind::LoginFail);
  EXPECT_EQ(events[0].session, 1);
  EXPECT_EQ(events[0].code, -9);
  // The failed phone logs AG01 out into state 31, and the wrap-up is no longer listed.
  EXPECT_THAT(b.console->Execute("agents"),
              StartsWith("ok 3 agents: AG01 ext=2001 out state=31 keep=0s;"));

  // The "-" argument is accepted but is not part of the text: the recorded text must equal what
  // DialRequestText builds from the extension and the number alone.
  EXPECT_EQ(b.console->Execute("dialreq 2001 - 901012345678"), "ok sent to 3 desktops");
  EXPECT_EQ(b.dialTexts,
            std::vector<std::string>{*ctisim::DialRequestText({"2001", "901012345678"})});
  EXPECT_EQ(b.console->Execute("hangupnote 2001"), "ok sent to 1 desktop");
  // A hang-up notice is "HU" followed by the extension.
  EXPECT_EQ(b.hangupTexts, std::vector<std::string>{"HU2001"});
  EXPECT_EQ(b.console->Execute("drop"), "ok dropped 1 connection");
  EXPECT_EQ(b.console->Execute("quit"), "ok bye");
  EXPECT_TRUE(b.quit);
}

}  // namespace
