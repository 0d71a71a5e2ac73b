/*
 * Keeps a newest-first list of time-tagged lines for the screen while the screen is on, and writes
 * every line to the log file.
 */
#include "agentdesk/core/desk_log.h"

#include "common/log_file.h"

namespace agentdesk {

DeskLog::DeskLog(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void DeskLog::AddLog(const QString& text) {
  if (screenOn_) {
    // Past kScreenLimit the list is emptied, not trimmed.
    if (screen_.size() > kScreenLimit) screen_.clear();
    screen_.prepend(LogTimeTag(clock_) + QLatin1Char(' ') + text);
    emit screenChanged();
  }
  WriteLogFile(0, text);
}

}  // namespace agentdesk
