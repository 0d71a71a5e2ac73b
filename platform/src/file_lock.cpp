/*
 * Holds an exclusive flock on a lock file for as long as a FileLock owns the descriptor. acquire()
 * waits for the lock, while tryAcquire() gives up at once. A move hands the descriptor over, so
 * only one object closes it. Named locks live in the runtime folder, one file per user id and
 * name.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

int open_lock_file(const std::filesystem::path& file) {
  // The file is created with mode 0600 when missing and is never removed. O_CLOEXEC keeps started
  // programs from inheriting the descriptor, and with it the lock.
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

int flock_retry(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

// A failed open or lock gives a FileLock holding -1 rather than an error.
FileLock FileLock::acquire(const std::filesystem::path& file) {
  int fd = open_lock_file(file);
  if (fd >= 0 && flock_retry(fd, LOCK_EX) != 0) {
    ::close(fd);
    fd = -1;
  }
  return FileLock(fd);
}

std::optional<FileLock> FileLock::tryAcquire(const std::filesystem::path& file) {
  int fd = open_lock_file(file);
  if (fd < 0) return std::nullopt;
  if (flock_retry(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

std::filesystem::path runtime_folder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

// For example, uid 1000 and name "desk" give "<runtime>/agentdesk-1000-desk.lock".
std::filesystem::path named_lock_path(std::string_view name) {
  return runtime_folder() /
         ("agentdesk-" + std::to_string(::getuid()) + "-" + std::string(name) + ".lock");
}

}  // namespace platform
