// Test helper: replaces the global allocation functions so that a test can make every
// allocation of its own thread fail, for the lifetime of a FailingNew object. Other threads
// (the library's writer, the log server) allocate as usual.
//
// The replacements are program-wide definitions: include this header from one source file
// of a test program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_new {

inline thread_local bool failing = false;
inline thread_local int refused = 0;

inline void* allocate(std::size_t size) noexcept {
  if (failing) {
    ++refused;
    return nullptr;
  }
  return std::malloc(size != 0 ? size : 1);
}

}  // namespace failing_new

// While it lives, every allocation of the constructing thread throws std::bad_alloc (or
// gives nullptr for the nothrow forms). Refused() counts them, so a test can tell that the
// code under test did try to allocate.
class FailingNew {
 public:
  FailingNew() {
    failing_new::refused = 0;
    failing_new::failing = true;
  }
  ~FailingNew() { failing_new::failing = false; }
  FailingNew(const FailingNew&) = delete;
  FailingNew& operator=(const FailingNew&) = delete;

  static int Refused() { return failing_new::refused; }
};

void* operator new(std::size_t size) {
  if (void* p = failing_new::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = failing_new::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failing_new::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return failing_new::allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
