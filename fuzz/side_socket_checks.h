// What the side-socket harnesses check on every reading: log lines are single lines.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdlib>

inline void fuzz_Check(bool condition) {
  if (!condition) std::abort();
}

// A log line made of peer text holds no control character: a line break in it would
// forge a line of the daily log.
inline void fuzz_CheckLogLine(const QString& line) {
  for (const QChar c : line) fuzz_Check(c.category() != QChar::Other_Control);
}
