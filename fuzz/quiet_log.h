// Harnesses exercise failure paths constantly; their log lines would only slow them down.
#pragma once

#include "rpc/log.h"

inline void fuzz_QuietLog() {
  static const bool done = [] {
    liblog_SetFlags(LIBLOG_ERROR);  // no output bits: nothing is printed or written
    liblog_SetLevel(LIBLOG_ERROR);
    return true;
  }();
  (void)done;
}
