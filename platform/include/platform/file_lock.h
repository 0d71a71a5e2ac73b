// Cross-process locks on lock files (flock). A process that dies releases its locks,
// so a crash never leaves a lock behind.
//
// NamedLock is the stand-in for a named mutex: the same name is the same lock in every
// process of the user, kept as a file under $XDG_RUNTIME_DIR (or /tmp).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

class FileLock {
 public:
  // Blocks until the exclusive lock on `file` is held; the file is created (mode 0600)
  // when missing. held() is false when the file cannot be opened.
  static FileLock acquire(const std::filesystem::path& file);
  // Does not block: nullopt when another open file description holds the lock.
  static std::optional<FileLock> tryAcquire(const std::filesystem::path& file);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Folder of the per-user runtime files (locks, sockets): $XDG_RUNTIME_DIR, else /tmp.
std::filesystem::path runtime_folder();

// The lock file of a named lock of the current user: "<runtime>/agentdesk-<uid>-<name>.lock".
std::filesystem::path named_lock_path(std::string_view name);

}  // namespace platform
