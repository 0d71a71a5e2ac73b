// Work handed from worker threads to the user-interface thread: it runs there in the order
// it was handed, a caller waits for its answer, and stopping ends every wait and drops
// what has not begun.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "agentdesk/data/ui_handoff.h"

using namespace agentdesk;

namespace {

// Runs the event loop of this (the owning) thread until `done` holds or 10 s passed.
template <typename Done>
bool Pump(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Runs what the event loop of this thread has queued now.
void RunQueued() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace

TEST(UiHandOff, WorkRunsOnTheOwningThreadInTheOrderItWasHanded) {
  UiHandOff handOff;
  std::vector<int> order;  // the owning thread's only
  std::vector<QThread*> ranOn;
  std::optional<bool> answer;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    handOff.post([&] {
      order.push_back(1);
      ranOn.push_back(QThread::currentThread());
    });
    answer = handOff.call([&] {
      order.push_back(2);
      ranOn.push_back(QThread::currentThread());
      return true;
    });
    returned = true;
  });
  EXPECT_TRUE(Pump([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(answer, std::optional<bool>(true));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(ranOn, (std::vector<QThread*>{QThread::currentThread(), QThread::currentThread()}));
  // On the owning thread the work runs at once.
  EXPECT_EQ(handOff.call([] { return false; }), std::optional<bool>(false));
}

TEST(UiHandOff, StoppingEndsTheWaitAndDropsWorkNotBegun) {
  UiHandOff handOff;
  std::atomic<bool> ran{false};
  std::optional<bool> answer{true};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    answer = handOff.call([&] {
      ran = true;
      return true;
    });
    returned = true;
  });
  // The event loop does not run: the work waits, and stopping is what ends the wait.
  while (!returned) {
    handOff.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_EQ(answer, std::nullopt);
  RunQueued();
  EXPECT_FALSE(ran) << "dropped work ran later";
  // Once stopped, nothing more is taken: from another thread or this one.
  std::thread late([&] { answer = handOff.call([] { return true; }); });
  late.join();
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(handOff.call([] { return true; }), std::nullopt);
  handOff.post([&] { ran = true; });
  RunQueued();
  EXPECT_FALSE(ran);
}

// The agent may end the program from a box that the handed work opened: the work then
// stops and destroys the hand-off's owner while it runs.
TEST(UiHandOff, WorkMayDestroyTheHandOffThatRunsIt) {
  auto handOff = std::make_unique<UiHandOff>();
  bool ranAfter = false;
  handOff->post([&] { handOff.reset(); });
  handOff->post([&] { ranAfter = true; });
  EXPECT_TRUE(Pump([&] { return handOff == nullptr; }));
  RunQueued();
  EXPECT_FALSE(ranAfter) << "work handed before the end ran after it";
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
