// The desktop's own version. The installation's version (registry value Version) may
// differ from it: the update launcher compares that one; this one is what the program
// itself is.
#pragma once

#include "suite/suite_version.h"

namespace agentdesk {

inline constexpr const char* kDeskVersion = kSuiteVersion;

}  // namespace agentdesk
