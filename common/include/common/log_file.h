// The desktop's daily log file: "<program home>/log/yyyy_mm_dd.log", one file per local
// calendar day, appended to and never truncated. Each line is the level tag, the time
// tag and the message, ended by CR LF:
//
//   [L00][09:15:02.347] message
//
// The log/ folder belongs to the installation; when it is missing every line is lost
// silently. No failure ever reaches the caller.
//
// Thread-safe: WriteLogFile may be called from any thread. One process-wide re-entrant
// lock (LogLock) is held for the open, append and close of each line, and the time tag
// is taken under it, so the lines of a file are in time order.
#pragma once

#include "common/clock.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <mutex>

namespace agentdesk {

// Appends one line to today's log file.
void WriteLogFile(int level, const QString& message);
// Appends several lines at once, as WriteLogFile would one after the other but with one
// time tag and one opening of the file (for a writer that has many lines at a time).
void WriteLogLines(int level, const QStringList& messages);

// The line as written, without the line end: "[L%2.2d]" + "[hh:mm:ss.zzz] " + message.
QString FormatLogLine(int level, const QTime& time, const QString& message);

// The process-wide log lock.
std::recursive_mutex& LogLock();

// The folder that holds log/ and Config.ini: platform::program_home() unless set.
QString ProgramHome();
void SetProgramHome(const QString& folder);

// The clock that dates the lines; nullptr restores the system clock. For tests.
void SetLogClock(const Clock* clock);

// "<program home>/log/yyyy_mm_dd.log" for a day.
QString LogFilePath(const QDate& date);

// Opens a day's log with the desktop's text viewer. A day without a log file opens
// nothing and gives false, so that the caller says so in its own words (the viewers
// of the desktop differ in how, and whether, they report a missing file).
bool OpenDayLog(const QDate& date);

}  // namespace agentdesk
