// Ending processes by the caller's own name. A program of its own: every other test
// program runs in parallel under its own name, which this test would end.
#include "platform/process.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProcessTerminate, NeverEndsTheCallingProcess) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  ASSERT_TRUE(platform::process_is_running(self));
  EXPECT_TRUE(platform::process_find_own(self).empty());
  EXPECT_EQ(platform::process_terminate(self), 0);
}

}  // namespace
