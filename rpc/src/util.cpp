// CLibUtil_MyMutex and CLibUtil_MyQueue.
//
// A named mutex has two layers:
// - inside the process, one Shared record per name (the registry below) holds the owning
//   thread and the recursion depth; threads wait on its condition variable;
// - across processes, the owning thread holds flock() on the name's lock file while the
//   depth is above 0. flock() alone would not do inside a process: locks belong to the
//   open file, so two threads sharing the descriptor would both "hold" it.
// Objects of process scope skip the second layer. Only an owner of system scope touches
// the lock file descriptor, and only while the depth is above 0 (the first object of system
// scope opens it, under the registry lock, before anyone can own the lock with it); so the
// descriptor needs no lock of its own.
//
// Lock files are removed when the last object of a name in a process goes away and no one
// holds the lock. A process that was waiting on a removed file finds, after taking the
// lock, that the file has no links left, and locks the file now at the path instead.
#include "rpc/util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "rpc/errors.h"
#include "rpc/log.h"

struct CLibUtil_MyMutex::Shared {
  std::string name;
  std::string path;  // chosen once, by the first object of system scope
  bool pathChosen = false;
  std::mutex m;                   // guards owner and depth
  std::condition_variable freed;  // signalled when depth drops to 0
  std::thread::id owner;
  int depth = 0;
  int fd = -1;              // the lock file; used only by the owner (see above)
  bool fileHeld = false;    // the owner holds flock() (it took the lock with system scope)
  bool registered = false;  // the registry lists this record (under the registry lock)

  ~Shared();
};

namespace {

constexpr size_t kReadableNameMax = 160;

// Both never destroyed: a mutex object may still go away during process exit.
std::mutex& registryMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::unordered_map<std::string, std::weak_ptr<CLibUtil_MyMutex::Shared>>& registry() {
  static auto* r = new std::unordered_map<std::string, std::weak_ptr<CLibUtil_MyMutex::Shared>>;
  return *r;
}

uint64_t fnv1a64(const std::string& text) {
  uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// The user's private folder of lock files, made when missing; empty when it cannot be
// made or is not a folder of this user that only this user may write to.
std::string lockDirectory() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string dir = (runtime && *runtime) ? std::string(runtime) + "/agentdesk-locks"
                                          : "/tmp/agentdesk-locks-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return dir;
}

int openLockFile(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Takes the cross-process lock for the owner. 0, or the errno of the failure.
int lockFile(CLibUtil_MyMutex::Shared& s) {
  for (;;) {
    if (s.fd < 0) s.fd = openLockFile(s.path);
    if (s.fd < 0) return errno;
    int r;
    do {
      r = flock(s.fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return errno;
    struct stat st {};
    if (fstat(s.fd, &st) == 0 && st.st_nlink > 0) return 0;
    close(s.fd);  // the file was removed while we waited: lock the one now at the path
    s.fd = -1;
  }
}

}  // namespace

CLibUtil_MyMutex::Shared::~Shared() {
  if (fd < 0) return;
  // Remove the file only when nobody holds or waits in a way we can see; anyone who opened
  // it meanwhile notices the removal after locking (see lockFile).
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  close(fd);
}

namespace {

const char* memoryText() { return libRPC_ErrorText(RPC_ERR_MEMORY_ALLOC); }

// The lock file of a name; throws std::bad_alloc.
std::string lockFilePath(const char* name) {
  std::string full(name ? name : "");
  if (full.size() > LIBUTIL_MUTEX_NAME_MAX) full.resize(LIBUTIL_MUTEX_NAME_MAX);
  std::string dir = lockDirectory();
  if (dir.empty()) return {};
  std::string readable;
  for (char c : full.substr(0, kReadableNameMax)) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '-' || c == '_';
    readable += keep ? c : '_';
  }
  char hash[17];
  snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(full)));
  return dir + "/" + readable + "-" + hash + ".lock";
}

}  // namespace

std::string CLibUtil_MyMutex::LockFilePath(const char* name) {
  try {
    return lockFilePath(name);
  } catch (const std::bad_alloc&) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s : %s, Lock Name=[%.255s]", "CLibUtil_MyMutex::LockFilePath",
                      memoryText(), name ? name : "");
    return {};
  }
}

CLibUtil_MyMutex::CLibUtil_MyMutex(const char* name, LibUtilMutexScope scope) : scope_(scope) {
  bool fileFailed = false;
  bool memoryFailed = false;
  try {
    std::lock_guard<std::mutex> lock(registryMutex());
    name_.assign(name ? name : "", name ? strnlen(name, LIBUTIL_MUTEX_NAME_MAX) : 0);
    auto& entries = registry();
    auto it = entries.find(name_);
    if (it != entries.end()) shared_ = it->second.lock();
    if (!shared_) {
      // A record that never made it into the registry is only deleted; the registry lock
      // is held here when that happens.
      shared_ = std::shared_ptr<Shared>(new Shared, [](Shared* s) {
        if (s->registered) {
          std::lock_guard<std::mutex> guard(registryMutex());
          auto found = registry().find(s->name);
          if (found != registry().end() && found->second.expired()) registry().erase(found);
        }
        delete s;
      });
      shared_->name = name_;
      entries[name_] = shared_;
      shared_->registered = true;
    }
    // The first object of system scope makes the lock file. Until a lock is taken nobody
    // else uses the descriptor, and the registry lock orders the objects being made.
    if (scope_ == LIBUTIL_MUTEX_SYSTEM && !shared_->pathChosen) {
      shared_->path = lockFilePath(name_.c_str());
      shared_->pathChosen = true;
      shared_->fd = openLockFile(shared_->path);
      fileFailed = shared_->fd < 0;
    }
  } catch (const std::bad_alloc&) {
    memoryFailed = true;
  }
  if (memoryFailed) {
    // Without its record the object only refuses Lock and Unlock. A record found in or
    // added to the registry is let go here, outside the registry lock (see the destructor).
    shared_.reset();
    liblog_WriteFlags(LIBLOG_ERROR, "%s : %s, Lock Name=[%.255s]",
                      "CLibUtil_MyMutex::CLibUtil_MyMutex", memoryText(), name ? name : "");
    return;
  }
  if (fileFailed) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s : CreateMutex() returns NULL, Lock Name=[%s]",
                      "CLibUtil_MyMutex::CLibUtil_MyMutex", name_.c_str());
  }
}

// Releasing the last reference runs the deleter above, which takes the registry lock; no
// reference is ever released while that lock is held.
CLibUtil_MyMutex::~CLibUtil_MyMutex() = default;

int CLibUtil_MyMutex::Lock() {
  if (!shared_) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s : %s, Lock Name = [%s]", "CLibUtil_MyMutex::Lock",
                      memoryText(), name_.c_str());
    return -1;
  }
  Shared& s = *shared_;
  const std::thread::id self = std::this_thread::get_id();
  {
    std::unique_lock<std::mutex> lock(s.m);
    if (s.depth > 0 && s.owner == self) {
      ++s.depth;
      return 1;
    }
    s.freed.wait(lock, [&] { return s.depth == 0; });
    s.owner = self;
    s.depth = 1;
  }
  // This thread now owns the record; other threads of the process wait above.
  if (scope_ == LIBUTIL_MUTEX_PROCESS) return 1;
  int err = lockFile(s);
  if (err == 0) {
    s.fileHeld = true;
    return 1;
  }
  int handle = s.fd;
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.depth = 0;
    s.owner = std::thread::id();
  }
  s.freed.notify_one();
  liblog_WriteFlags(LIBLOG_ERROR,
                    "%s : WaitForSingleObject() return WAIT_FAILED, Handle[%d], Lock Name = [%s]",
                    "CLibUtil_MyMutex::Lock", handle, name_.c_str());
  return -1;
}

int CLibUtil_MyMutex::Unlock() {
  if (!shared_) {
    liblog_WriteFlags(LIBLOG_ERROR, "%s : ReleaseMutex() fail, Lock Name = [%s]",
                      "CLibUtil_MyMutex::Lock", name_.c_str());
    return -1;
  }
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.m);
  if (s.depth == 0 || s.owner != std::this_thread::get_id()) {
    lock.unlock();
    liblog_WriteFlags(LIBLOG_ERROR, "%s : ReleaseMutex() fail, Lock Name = [%s]",
                      "CLibUtil_MyMutex::Lock", name_.c_str());
    return -1;
  }
  if (--s.depth == 0) {
    if (s.fileHeld) flock(s.fd, LOCK_UN);
    s.fileHeld = false;
    s.owner = std::thread::id();
    lock.unlock();
    s.freed.notify_one();
  }
  return 1;
}

// ---- CLibUtil_MyQueue ------------------------------------------------------------------
//
// Items live in [read_, write_) modulo slots_; write_ == read_ is empty and
// (write_ + 1) % slots_ == read_ is full. Only PutData moves write_ and only GetData moves
// read_; both publish with release stores so that Count() sees consistent numbers.

CLibUtil_MyQueue::CLibUtil_MyQueue(int itemSize, int capacity, int locked, const char* name)
    : itemSize_(itemSize > 0 ? itemSize : 0), slots_((capacity > 0 ? capacity : 0) + 1) {
  bool made = false;
  try {
    name_ = name ? name : "";
    buffer_.assign(static_cast<size_t>(itemSize_) * static_cast<size_t>(slots_), 0);
    if (locked) mutex_ = std::make_unique<CLibUtil_MyMutex>(name_.c_str(), LIBUTIL_MUTEX_PROCESS);
    made = !mutex_ || mutex_->IsUsable();
  } catch (const std::bad_alloc&) {
    // not made: handled below
  }
  if (!made) {
    // A queue without room: nothing can be put, so nothing is ever taken.
    slots_ = 1;
    buffer_.clear();
    mutex_.reset();
    liblog_WriteFlags(LIBLOG_ERROR, "%s : %s, queue name = [%s]",
                      "CLibUtil_MyQueue::CLibUtil_MyQueue", memoryText(), name ? name : "");
  }
}

CLibUtil_MyQueue::~CLibUtil_MyQueue() = default;

bool CLibUtil_MyQueue::PutData(const void* item) {
  if (mutex_ && mutex_->Lock() != 1) return false;
  int w = write_.load(std::memory_order_relaxed);
  int next = (w + 1) % slots_;
  bool full = next == read_.load(std::memory_order_acquire);
  if (!full) {
    memcpy(&buffer_[static_cast<size_t>(w) * static_cast<size_t>(itemSize_)], item,
           static_cast<size_t>(itemSize_));
    write_.store(next, std::memory_order_release);
  }
  if (mutex_) mutex_->Unlock();
  if (full) {
    liblog_WriteFlags(LIBLOG_ERROR,
                      "CLibUtil_MyQueue::PutData -> queue overflow !!! queue name = [%s] ",
                      name_.c_str());
  }
  return !full;
}

bool CLibUtil_MyQueue::GetData(void* item) { return TakeOldest(item, true); }

bool CLibUtil_MyQueue::PeekData(void* item) { return TakeOldest(item, false); }

bool CLibUtil_MyQueue::TakeOldest(void* item, bool remove) {
  if (mutex_ && mutex_->Lock() != 1) return false;
  int r = read_.load(std::memory_order_relaxed);
  bool empty = r == write_.load(std::memory_order_acquire);
  if (!empty) {
    memcpy(item, &buffer_[static_cast<size_t>(r) * static_cast<size_t>(itemSize_)],
           static_cast<size_t>(itemSize_));
    if (remove) read_.store((r + 1) % slots_, std::memory_order_release);
  }
  if (mutex_) mutex_->Unlock();
  return !empty;
}

int CLibUtil_MyQueue::Count() const {
  int w = write_.load(std::memory_order_acquire);
  int r = read_.load(std::memory_order_acquire);
  return (w - r + slots_) % slots_;
}
