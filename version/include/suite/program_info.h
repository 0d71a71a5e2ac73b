// What every program of the suite answers before it starts anything (no display, no
// settings read): "--version" prints "<program> <version>", "--help" (or "-h") prints the
// program's usage; both end the program with status 0.
#pragma once

#include <cstdio>
#include <cstring>
#include <optional>

#include "suite/suite_version.h"

// The exit status when the first argument asked for the version or the help, else nothing.
inline std::optional<int> AnswerInfoOption(int argc, char** argv, const char* program,
                                           const char* help) {
  if (argc < 2) return std::nullopt;
  const char* first = argv[1];
  if (std::strcmp(first, "--version") == 0) {
    std::printf("%s %s\n", program, kSuiteVersion);
    return 0;
  }
  if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
    std::fputs(help, stdout);
    return 0;
  }
  return std::nullopt;
}
