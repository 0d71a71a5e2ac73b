// How a benchmark line reports what did not work. Every line carries its failure count
// (`failed=` or `lost=`) followed by `result=ok` or `result=FAILED`, so that a run with
// failures says so where its figures are read. A figure whose wait ran out, or that has
// no successful sample behind it, is printed as `timeout` or `none`, never as a number.
#pragma once

#include <cstdio>
#include <string>

inline const char* bench_Result(long failures) { return failures == 0 ? "ok" : "FAILED"; }

// `value` formatted with `format`, or `missing` when it was not measured.
inline std::string bench_Figure(bool measured, double value, const char* format = "%.0f",
                                const char* missing = "none") {
  if (!measured) return missing;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
