// Synchronisation utilities of the RPC library: a named mutex shared by every thread and
// every process of the user, and a fixed-size ring queue of equal-sized items.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

inline constexpr size_t LIBUTIL_MUTEX_NAME_MAX = 255;

// A named mutex: every CLibUtil_MyMutex of one name, in this process or in another process
// of the same user, is the same lock.
//
// - Recursive for the owning thread: a thread that holds the lock may take it again and
//   must release it as often as it took it. Only the owning thread may release it.
// - A holder that ends (thread or process) without releasing does not block others
//   forever across processes: the system drops a dead process's lock. Within a process,
//   a thread must release what it took.
// - Waits have no time limit.
// - Across processes the lock is a flock() on the file
//   "$XDG_RUNTIME_DIR/agentdesk-locks/<name>.lock" (or "/tmp/agentdesk-locks-<uid>/..."),
//   where <name> keeps letters, digits, '.', '-' and '_' of the name, replaces other bytes
//   with '_' and ends with a hash of the full name, so that different names never share a
//   file. The folder is private to the user.
//
// Objects of one name share their state (a per-process registry); each object may be
// used from any thread. A process made by fork() without exec must not use the objects
// (or names) its parent had in use; lock files are closed on exec.
//
// An object made with LIBUTIL_MUTEX_PROCESS excludes only the threads of this process (no
// lock file, no system call while uncontended); it still shares the lock with the other
// objects of its name in this process.
enum LibUtilMutexScope { LIBUTIL_MUTEX_SYSTEM, LIBUTIL_MUTEX_PROCESS };

class CLibUtil_MyMutex {
 public:
  // Names longer than 255 bytes are cut. A failure to make the lock file is logged; Lock
  // then tries again and fails with -1. When memory runs out the object is made without
  // its shared state (logged; IsUsable() is false), and Lock and Unlock fail with -1.
  explicit CLibUtil_MyMutex(const char* name, LibUtilMutexScope scope = LIBUTIL_MUTEX_SYSTEM);
  ~CLibUtil_MyMutex();
  CLibUtil_MyMutex(const CLibUtil_MyMutex&) = delete;
  CLibUtil_MyMutex& operator=(const CLibUtil_MyMutex&) = delete;

  // 1 when acquired; -1 when the lock file could not be made or locked (logged).
  int Lock();
  // 1 when released; -1 when the calling thread does not hold the lock (logged).
  int Unlock();

  const char* GetName() const { return name_.c_str(); }
  // False when the object was made without its shared state (memory ran out).
  bool IsUsable() const { return shared_ != nullptr; }
  // The lock file of a name (for diagnostics and tests); empty when the folder cannot be
  // made or memory runs out (logged).
  static std::string LockFilePath(const char* name);

  struct Shared;  // the per-name state shared by the objects of a process

 private:
  std::string name_;
  LibUtilMutexScope scope_;
  std::shared_ptr<Shared> shared_;
};

// A ring queue of `capacity` items of `itemSize` bytes each, copied in and out.
//
// Made with locked = 1, PutData and GetData (and PeekData) take the mutex of the queue's
// name and are safe between threads; made with locked = 0 the caller serialises. The queue
// lives in this process's memory, so its mutex has process scope: taking it costs no
// system call, which matters because the RPC session puts and takes for every request.
// Count() may be called from any thread at any time; its answer may be stale by the time
// it returns. When memory runs out while the queue is made, it is made without room
// (logged): GetCapacity() is 0 and PutData fails.
class CLibUtil_MyQueue {
 public:
  CLibUtil_MyQueue(int itemSize, int capacity, int locked, const char* name);
  ~CLibUtil_MyQueue();
  CLibUtil_MyQueue(const CLibUtil_MyQueue&) = delete;
  CLibUtil_MyQueue& operator=(const CLibUtil_MyQueue&) = delete;

  // Copies itemSize bytes from `item` to the back. false (and an overflow line at ERROR)
  // when the queue already holds `capacity` items, or when the lock fails.
  bool PutData(const void* item);
  // Copies the oldest item to `item` and removes it; false when the queue is empty.
  bool GetData(void* item);
  // Copies the oldest item to `item` without removing it; false when the queue is empty.
  bool PeekData(void* item);
  // Items in the queue.
  int Count() const;

  int GetItemSize() const { return itemSize_; }
  int GetCapacity() const { return slots_ - 1; }
  const char* GetName() const { return name_.c_str(); }

 private:
  // Copies the oldest item out, and removes it when `remove` is set; false when empty.
  bool TakeOldest(void* item, bool remove);

  int itemSize_;
  int slots_;  // capacity + 1: one slot stays empty so that full and empty differ
  std::string name_;
  std::vector<unsigned char> buffer_;
  std::atomic<int> read_{0};
  std::atomic<int> write_{0};
  std::unique_ptr<CLibUtil_MyMutex> mutex_;
};
