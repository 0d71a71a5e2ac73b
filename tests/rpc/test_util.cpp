#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "rpc/util.h"

namespace {

// Names unique to this test process, so that parallel test runs do not share locks.
std::string uniqueName(const std::string& base) { return base + "::" + std::to_string(getpid()); }

TEST(MyQueueTest, HoldsCapacityItemsAndRefusesTheNext) {
  for (int locked : {0, 1}) {
    LogCapture log;
    const std::string name = uniqueName("libRPC::RQueue::test" + std::to_string(locked));
    CLibUtil_MyQueue queue(sizeof(int), 1024, locked, name.c_str());
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(queue.PutData(&i)) << i;
    EXPECT_EQ(queue.Count(), 1024);
    int extra = 1024;
    EXPECT_FALSE(queue.PutData(&extra));
    EXPECT_EQ(queue.Count(), 1024);
    EXPECT_TRUE(log.contains(
        "ERROR CLibUtil_MyQueue::PutData -> queue overflow !!! queue name = [" + name + "] \r\n"));
    int first = -1;
    ASSERT_TRUE(queue.GetData(&first));
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(queue.PutData(&extra));  // room again after one was taken
  }
}

TEST(MyQueueTest, KeepsFifoOrderAcrossTheRingEnd) {
  struct Item {
    int id;
    char text[12];
  };
  CLibUtil_MyQueue queue(sizeof(Item), 3, 0, "fifo");
  Item out{};
  EXPECT_FALSE(queue.GetData(&out));
  EXPECT_FALSE(queue.PeekData(&out));
  int next = 0;
  int expected = 0;
  for (int round = 0; round < 10; ++round) {  // the indices wrap around several times
    for (int k = 0; k < 2; ++k) {
      Item in{next, {}};
      snprintf(in.text, sizeof in.text, "item %d", next++);
      ASSERT_TRUE(queue.PutData(&in));
    }
    ASSERT_TRUE(queue.PeekData(&out));
    EXPECT_EQ(out.id, expected);
    EXPECT_EQ(queue.Count(), round == 0 ? 2 : 3);
    ASSERT_TRUE(queue.GetData(&out));
    EXPECT_EQ(out.id, expected);
    EXPECT_EQ(std::string(out.text), "item " + std::to_string(expected));
    ++expected;
    if (round > 0) {
      ASSERT_TRUE(queue.GetData(&out));
      EXPECT_EQ(out.id, expected++);
    }
  }
}

TEST(MyQueueTest, LockedQueueIsSafeBetweenThreads) {
  CLibUtil_MyQueue queue(sizeof(int), 64, 1, uniqueName("threads").c_str());
  constexpr int kProducers = 3;
  constexpr int kItems = 5000;
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kItems; ++i) {
        int value = p * kItems + i;
        while (!queue.PutData(&value)) std::this_thread::yield();
      }
    });
  }
  std::vector<int> lastSeen(kProducers, -1);
  long long sum = 0;
  for (int taken = 0; taken < kProducers * kItems;) {
    int value;
    if (!queue.GetData(&value)) {
      std::this_thread::yield();
      continue;
    }
    ++taken;
    sum += value;
    int producer = value / kItems;
    EXPECT_GT(value % kItems, lastSeen[producer]);  // each producer's items stay in order
    lastSeen[producer] = value % kItems;
  }
  for (auto& t : producers) t.join();
  const long long n = kProducers * kItems;
  EXPECT_EQ(sum, n * (n - 1) / 2);
}

TEST(MyMutexTest, ExcludesAnotherProcess) {
  const std::string name = uniqueName("libRPC::Dispatch::proc");
  int held[2];
  int order[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(order), 0);
  // Both sides are children: the parent never made this lock, so neither inherits it.
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    {
      CLibUtil_MyMutex m(name.c_str());
      if (m.Lock() != 1) _exit(1);
      (void)!write(held[1], "L", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (void)!write(order[1], "a", 1);
      m.Unlock();
    }  // may remove the lock file while the second child waits on it
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);  // the first child holds the lock
  pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) {
    {
      CLibUtil_MyMutex m(name.c_str());
      if (m.Lock() != 1) _exit(1);
      (void)!write(order[1], "b", 1);
      m.Unlock();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(waitpid(second, &status, 0), second);
  EXPECT_EQ(status, 0);
  close(order[1]);
  char seen[3] = {};
  EXPECT_EQ(read(order[0], seen, 2), 2);
  EXPECT_STREQ(seen, "ab");
  EXPECT_FALSE(std::filesystem::exists(CLibUtil_MyMutex::LockFilePath(name.c_str())));
  for (int fd : {held[0], held[1], order[0]}) close(fd);
}

TEST(MyMutexTest, RecursiveForItsOwnerAndExclusiveBetweenThreads) {
  LogCapture log;
  const std::string name = uniqueName("libRPC::Dispatch::threads");
  CLibUtil_MyMutex mine(name.c_str());
  CLibUtil_MyMutex other(name.c_str());  // another object, the same lock
  ASSERT_EQ(mine.Lock(), 1);
  ASSERT_EQ(other.Lock(), 1);  // the owner takes it again, through either object
  ASSERT_EQ(mine.Unlock(), 1);

  std::atomic<bool> trying{false};
  std::atomic<bool> acquired{false};
  std::thread contender([&] {
    CLibUtil_MyMutex theirs(name.c_str());
    trying = true;
    EXPECT_EQ(theirs.Lock(), 1);
    acquired = true;
    EXPECT_EQ(theirs.Unlock(), 1);
  });
  // The contender is at its Lock(); a lock that let it through would have done so by now.
  for (int i = 0; i < 3000 && !trying; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(trying);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(acquired);  // still held once
  EXPECT_EQ(other.Unlock(), 1);
  contender.join();
  EXPECT_TRUE(acquired);

  EXPECT_EQ(mine.Unlock(), -1);  // not held any more
  EXPECT_TRUE(log.contains("ERROR CLibUtil_MyMutex::Lock : ReleaseMutex() fail, Lock Name = [" +
                           name + "]\r\n"));
}

TEST(MyMutexTest, DifferentNamesAreDifferentLocks) {
  // Names that differ only in bytes a file name cannot keep must not share a lock.
  const std::string base = uniqueName("names");
  CLibUtil_MyMutex a((base + ":1").c_str());
  ASSERT_EQ(a.Lock(), 1);
  EXPECT_NE(CLibUtil_MyMutex::LockFilePath((base + ":1").c_str()),
            CLibUtil_MyMutex::LockFilePath((base + "_1").c_str()));
  std::atomic<bool> acquired{false};
  std::thread t([&] {
    CLibUtil_MyMutex b((base + "_1").c_str());
    EXPECT_EQ(b.Lock(), 1);
    acquired = true;
    b.Unlock();
  });
  t.join();  // would hang if the two names shared a lock
  EXPECT_TRUE(acquired);
  a.Unlock();
}

TEST(MyMutexTest, LockFileGoesWithTheLastObject) {
  const std::string name = uniqueName("short-lived");
  const std::string path = CLibUtil_MyMutex::LockFilePath(name.c_str());
  ASSERT_FALSE(path.empty());
  {
    CLibUtil_MyMutex m(name.c_str());
    ASSERT_EQ(m.Lock(), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    m.Unlock();
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  CLibUtil_MyMutex again(name.c_str());  // and a new one works as before
  EXPECT_EQ(again.Lock(), 1);
  EXPECT_EQ(again.Unlock(), 1);
}

}  // namespace
