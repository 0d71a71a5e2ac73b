// Stand-in for a program of the installation in the process tests: writes its
// arguments, one per line, to $PLATFORM_CHILD_OUT (appending) and then waits until it is
// ended, at most 30 seconds so that a failed test leaves nothing behind for long.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("PLATFORM_CHILD_OUT")) {
    std::string line = "start";
    for (int i = 1; i < argc; ++i) (line += '|') += argv[i];
    line += '\n';
    int fd = ::open(out, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }
  for (int i = 0; i < 300; ++i) ::usleep(100 * 1000);
  return 0;
}
