// The desktop's daily log file: "<program home>/log/yyyy_mm_dd.log", one file per local
// calendar day, appended to and never truncated. Each line is the level tag, the time
// tag and the message, ended by CR LF:
//
//   [L00][09:15:02.347] message
//
// The log/ folder belongs to the installation; when it is missing every line is lost
// silently. No failure ever reaches the caller.
//
// Thread-safe: WriteLogFile may be called from any thread. The caller takes the time and
// formats its lines, and hands them to the process's one log writer thread, which appends
// them to the day's file at once and keeps that file open until the day or the program
// home changes. The time is taken and the lines queued under one lock, so the lines of a
// file are in time order. The writer empties its queue at exit(); lines written after
// that (by static destructors) and in a forked child go to the file directly.
#pragma once

#include "common/clock.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace agentdesk {

// Hands one line for today's log file to the log writer.
void WriteLogFile(int level, const QString& message);
// Hands several lines at once, as WriteLogFile would one after the other but with one
// time tag (for a writer that has many lines at a time).
void WriteLogLines(int level, const QStringList& messages);
// Waits until every line handed in so far is in its file: for whoever reads the file
// right after writing it.
void FlushLog();

// The line as written, without the line end: "[L%2.2d]" + "[hh:mm:ss.zzz] " + message.
QString FormatLogLine(int level, const QTime& time, const QString& message);
// "[hh:mm:ss.zzz]" for the time `clock` reads now, as the log's lines have it; "[]" for
// an invalid time. The system clock's local time is worked out once a second at most.
QString LogTimeTag(const Clock& clock);

// The folder that holds log/ and Config.ini: platform::program_home() unless set. A new
// home takes effect from the next line handed in.
QString ProgramHome();
void SetProgramHome(const QString& folder);

// The clock that dates the lines; nullptr restores the system clock. For tests.
void SetLogClock(const Clock* clock);

// "<program home>/log/yyyy_mm_dd.log" for a day.
QString LogFilePath(const QDate& date);

// Opens a day's log with the desktop's text viewer, once the lines handed in so far are
// in it. A day without a log file opens nothing and gives false, so that the caller says
// so in its own words (the viewers of the desktop differ in how, and whether, they
// report a missing file).
bool OpenDayLog(const QDate& date);

}  // namespace agentdesk
