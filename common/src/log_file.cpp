#include "common/log_file.h"

#include "common/process_helpers.h"

#include "platform/program_folder.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>

namespace agentdesk {
namespace {

std::atomic<const Clock*> g_logClock{nullptr};

// Guarded by LogLock().
QString& programHomeSetting() {
  static QString home;
  return home;
}

int OpenLogFile(const QByteArray& path) {
  return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// An installed program's home is the user's own folder, made at the first line: the
// home private to the user, its log/ folder inside. A build tree's or a set home's
// log/ folder is made by whoever sets the home up.
bool MakeUserLogFolder() {
  if (!platform::runs_installed() || qEnvironmentVariableIsSet("AGENTDESK_HOME")) return false;
  const QByteArray home = ProgramHome().toLocal8Bit();
  if (home.isEmpty()) return false;
  QByteArray partial;
  for (const QByteArray& part : home.split('/')) {
    if (part.isEmpty()) continue;
    partial += '/' + part;
    if (::mkdir(partial.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir((home + "/log").constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::recursive_mutex& LogLock() {
  static std::recursive_mutex lock;
  return lock;
}

QString ProgramHome() {
  std::lock_guard guard(LogLock());
  if (programHomeSetting().isEmpty())
    programHomeSetting() = QString::fromStdString(platform::program_home().string());
  return programHomeSetting();
}

void SetProgramHome(const QString& folder) {
  std::lock_guard guard(LogLock());
  programHomeSetting() = folder;
}

void SetLogClock(const Clock* clock) { g_logClock.store(clock); }

QString FormatLogLine(int level, const QTime& time, const QString& message) {
  return QString::asprintf("[L%2.2d]", level) + QLatin1Char('[') +
         time.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral("] ") + message;
}

QString LogFilePath(const QDate& date) {
  return ProgramHome() + QStringLiteral("/log/") + date.toString(QStringLiteral("yyyy_MM_dd")) +
         QStringLiteral(".log");
}

void WriteLogFile(int level, const QString& message) { WriteLogLines(level, {message}); }

void WriteLogLines(int level, const QStringList& messages) {
  if (messages.isEmpty()) return;
  const Clock* clock = g_logClock.load();
  if (clock == nullptr) clock = &SystemClock();
  std::lock_guard guard(LogLock());
  // The time is taken under the lock so that the lines of a file are in time order.
  const QDateTime now = clock->now();
  const QByteArray path = LogFilePath(now.date()).toLocal8Bit();
  // The lines share one time tag: it is formatted once.
  const QByteArray tag = FormatLogLine(level, now.time(), QString()).toUtf8();
  QByteArray lines;
  for (const QString& message : messages) lines += tag + message.toUtf8() + "\r\n";
  int fd = OpenLogFile(path);
  if (fd < 0 && errno == ENOENT && MakeUserLogFolder()) fd = OpenLogFile(path);
  if (fd < 0) return;  // no log folder: the lines are lost
  const char* p = lines.constData();
  qsizetype left = lines.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n <= 0) break;
    p += n;
    left -= n;
  }
  ::close(fd);
}

bool OpenDayLog(const QDate& date) {
  const QString path = LogFilePath(date);
  if (!QFileInfo(path).isFile()) return false;
  OpenDocument(path);
  return true;
}

}  // namespace agentdesk
