// Config.ini as the login window reads it: any text gives four values, each one line
// without blanks at either end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "agentdesk/data/config_ini.h"

namespace {

void CheckValue(const QString& value) {
  if (value.contains(QLatin1Char('\n')) || value != value.trimmed()) std::abort();
}

// The harness's file: an in-memory file, rewritten for every input.
int StartFile() {
  static const int fd = ::memfd_create("Config.ini", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = StartFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  const agentdesk::StartFile start =
      agentdesk::ReadStartFile(QStringLiteral("/proc/self/fd/%1").arg(fd));
  CheckValue(start.ID_FLAG);
  CheckValue(start.PWD_FLAG);
  CheckValue(start.SMS_ID);
  CheckValue(start.SMS_PWD);
  return 0;
}
