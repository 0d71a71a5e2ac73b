// The desktops' event queues on their own, with a link the test scripts: each desktop's
// events leave in order, one in flight at a time when the link reports acknowledgements,
// and a desktop that takes nothing holds up only its own queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/event_outbox.h"

namespace {

using ctisim::Event;
using ctisim::EventOutbox;
using ctisim::LinkResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers every Send of a session with that session's result (kPosted unless set) and
// records each attempt as "<session>:<state code>".
struct ScriptedLink : ctisim::EventLink {
  std::map<int, LinkResult> results;
  std::vector<std::string> sent;

  LinkResult Send(const Event& e) override {
    sent.push_back(std::to_string(e.session) + ":" + std::to_string(e.code));
    const auto it = results.find(e.session);
    return it == results.end() ? LinkResult::kPosted : it->second;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(sent);
    return out;
  }
};

Event StateEvent(int session, int code) {
  Event e;
  e.kind = ctisim::EventKind::ChangeState;
  e.session = session;
  e.code = code;
  return e;
}

TEST(EventOutbox, EachDesktopHasOneEventInFlightAndWaitsOnlyForItsOwnAcknowledgement) {
  EventOutbox box;
  ScriptedLink link;
  for (int code : {1, 3, 7}) box.Push(StateEvent(1, code));
  box.Push(StateEvent(2, 1));
  box.Push(StateEvent(2, 3));

  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("1:1", "2:1"));
  box.Pump(link);  // both wait for their acknowledgements
  EXPECT_THAT(link.Take(), IsEmpty());
  EXPECT_TRUE(box.InFlight(1));
  EXPECT_EQ(box.Queued(1), 2u);

  // Desktop 2 acknowledges twice while desktop 1 stays silent.
  box.Acknowledged(2);
  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("2:3"));
  box.Acknowledged(2);
  box.Pump(link);
  EXPECT_THAT(link.Take(), IsEmpty());
  EXPECT_FALSE(box.InFlight(2));

  box.Acknowledged(1);
  box.Pump(link);
  box.Acknowledged(1);
  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("1:3", "1:7"));
  box.Acknowledged(1);
  EXPECT_TRUE(box.Idle());
  box.Acknowledged(1);  // a late or repeated report changes nothing
  EXPECT_TRUE(box.Idle());
}

TEST(EventOutbox, DroppedEventsLetTheNextFollowBusyOnesWaitGoneOnesTakeTheirQueue) {
  EventOutbox box;
  ScriptedLink link;
  link.results = {{1, LinkResult::kDropped}, {2, LinkResult::kBusy}, {3, LinkResult::kGone}};
  for (int session : {1, 2, 3}) {
    box.Push(StateEvent(session, 1));
    box.Push(StateEvent(session, 3));
  }

  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("1:1", "1:3", "2:1", "3:1"));
  EXPECT_EQ(box.Queued(1), 0u);
  EXPECT_EQ(box.Queued(2), 2u);  // kept, head first, for the next pump
  EXPECT_EQ(box.Queued(3), 0u);
  EXPECT_FALSE(box.InFlight(1));

  link.results.erase(2);
  box.Push(StateEvent(2, 7));
  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("2:1"));
  box.Acknowledged(2);
  box.Pump(link);
  box.Acknowledged(2);
  box.Pump(link);
  box.Acknowledged(2);
  EXPECT_THAT(link.Take(), ElementsAre("2:3", "2:7"));
  EXPECT_TRUE(box.Idle());

  // A desktop that leaves takes its queue and its event in flight along.
  box.Push(StateEvent(4, 1));
  box.Push(StateEvent(4, 3));
  box.Pump(link);
  box.Forget(4);
  EXPECT_TRUE(box.Idle());
  box.Pump(link);
  EXPECT_THAT(link.Take(), ElementsAre("4:1"));
}

}  // namespace
