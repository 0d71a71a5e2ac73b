#include "common/log_file.h"

#include "common/process_helpers.h"

#include "platform/program_folder.h"

#include <QByteArrayView>
#include <QFileInfo>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace agentdesk {
namespace {

std::atomic<const Clock*> g_logClock{nullptr};

const Clock& LogClock() {
  const Clock* clock = g_logClock.load();
  return clock != nullptr ? *clock : SystemClock();
}

// ---- time tags ----------------------------------------------------------------------------

void PutTwoDigits(char* at, int value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

void PutMillis(char* at, int ms) {
  at[0] = '.';
  at[1] = static_cast<char>('0' + ms / 100);
  PutTwoDigits(at + 2, ms % 100);
}

// A moment as the log shows it: its day and "hh:mm:ss.zzz" (nothing for an invalid time).
struct Stamp {
  QDate date;
  std::array<char, 12> time{};
  bool valid = false;

  QByteArrayView timeText() const { return valid ? QByteArrayView(time) : QByteArrayView(); }
};

Stamp StampOf(const QDate& date, const QTime& time) {
  Stamp stamp{date};
  if (!time.isValid()) return stamp;
  char* at = stamp.time.data();
  PutTwoDigits(at, time.hour());
  at[2] = ':';
  PutTwoDigits(at + 3, time.minute());
  at[5] = ':';
  PutTwoDigits(at + 6, time.second());
  PutMillis(at + 8, time.msec());
  stamp.valid = true;
  return stamp;
}

// The time `clock` reads now. The system clock's local date and "hh:mm:ss" are kept for
// the second they belong to (per thread, so without a lock): the conversion to local time
// reads the zone data.
Stamp StampNow(const Clock& clock) {
  if (&clock != &SystemClock()) {
    const QDateTime now = clock.now();
    return StampOf(now.date(), now.time());
  }
  struct Second {
    qint64 second = std::numeric_limits<qint64>::min();
    Stamp stamp;
  };
  thread_local Second cached;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  const qint64 second = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  if (second != cached.second) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(second);
    cached = {second, StampOf(local.date(), local.time())};
  }
  Stamp stamp = cached.stamp;
  PutMillis(stamp.time.data() + 8, static_cast<int>(ms - second * 1000));
  return stamp;
}

// "[L00][hh:mm:ss.zzz] ": the level and the time that begin a line.
class LineTag {
 public:
  LineTag(int level, const Stamp& stamp) {
    char* at = chars_.data();
    *at++ = '[';
    *at++ = 'L';
    if (level >= 0 && level < 100) {
      PutTwoDigits(at, level);
      at += 2;
    } else {
      at += std::snprintf(at, 12, "%2.2d", level);
    }
    *at++ = ']';
    *at++ = '[';
    const QByteArrayView time = stamp.timeText();
    at = std::copy(time.begin(), time.end(), at);
    *at++ = ']';
    *at++ = ' ';
    size_ = at - chars_.data();
  }
  QByteArrayView bytes() const { return {chars_.data(), size_}; }

 private:
  std::array<char, 32> chars_{};
  qsizetype size_ = 0;
};

// ---- the day's file -----------------------------------------------------------------------

QString DayLogPath(const QString& home, const QDate& date) {
  return home + QStringLiteral("/log/") + date.toString(QStringLiteral("yyyy_MM_dd")) +
         QStringLiteral(".log");
}

int OpenLogFile(const QByteArray& path) {
  return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// An installed program's home is the user's own folder, made at the first line: the
// home private to the user, its log/ folder inside. A build tree's or a set home's
// log/ folder is made by whoever sets the home up.
bool MakeUserLogFolder(const QString& homeFolder) {
  if (!platform::runs_installed() || qEnvironmentVariableIsSet("AGENTDESK_HOME")) return false;
  const QByteArray home = homeFolder.toLocal8Bit();
  if (home.isEmpty()) return false;
  QByteArray partial;
  for (const QByteArray& part : home.split('/')) {
    if (part.isEmpty()) continue;
    partial += '/' + part;
    if (::mkdir(partial.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir((home + "/log").constData(), 0700) == 0 || errno == EEXIST;
}

// The file of one day in one program home, kept open for the lines that follow. It is
// opened again when it was removed meanwhile (the day's log deleted, or the folder).
class DayFile {
 public:
  DayFile() = default;
  DayFile(const DayFile&) = delete;
  DayFile& operator=(const DayFile&) = delete;
  ~DayFile() { close(); }

  void append(const QString& home, const QDate& date, QByteArrayView bytes) {
    if (fd_ >= 0 && (date != date_ || home != home_ || removed())) close();
    if (fd_ < 0) {
      home_ = home;
      date_ = date;
      const QByteArray path = DayLogPath(home, date).toLocal8Bit();
      fd_ = OpenLogFile(path);
      if (fd_ < 0 && errno == ENOENT && MakeUserLogFolder(home)) fd_ = OpenLogFile(path);
      if (fd_ < 0) return;  // no log folder: the lines are lost
    }
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= n;
    }
  }

 private:
  bool removed() const {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 && status.st_nlink == 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  QString home_;
  QDate date_;
};

// ---- the writer ---------------------------------------------------------------------------

// Where the lines from `begin` on (up to the next part) go.
struct Part {
  QString home;
  QDate date;
  qsizetype begin = 0;
};

void WriteParts(DayFile& file, const QByteArray& lines, const std::vector<Part>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const qsizetype end = i + 1 < parts.size() ? parts[i + 1].begin : lines.size();
    file.append(parts[i].home, parts[i].date,
                QByteArrayView(lines).sliced(parts[i].begin, end - parts[i].begin));
  }
}

// The process's log writer: callers queue their lines, one thread appends them. Started by
// the first line; ended by exit(), after the lines still queued are written.
class LogWriter {
 public:
  // Never destroyed: static destructors may still write lines.
  static LogWriter& instance() {
    static LogWriter* const writer = new LogWriter;
    return *writer;
  }

  void hand(int level, std::span<const QByteArray> messages) {
    std::unique_lock hold(lock_);
    if (mode_ == Mode::Idle) start();
    // A writer far behind (a stalled disk) holds its callers up rather than the memory.
    drained_.wait(hold, [&] { return pending_.size() < kMaxPending || mode_ != Mode::Threaded; });
    const Stamp stamp = StampNow(LogClock());
    const LineTag tag(level, stamp);
    const QString& home = homeLocked();
    if (parts_.empty() || parts_.back().date != stamp.date || parts_.back().home != home)
      parts_.push_back({home, stamp.date, pending_.size()});
    const bool wasEmpty = pending_.isEmpty();
    for (const QByteArray& message : messages) {
      pending_.append(tag.bytes());
      pending_.append(message);
      pending_.append("\r\n");
    }
    ++handed_;
    if (mode_ == Mode::Direct) {
      writeQueuedHere();
      return;
    }
    hold.unlock();
    if (wasEmpty) ready_.notify_one();
  }

  void flush() {
    std::unique_lock hold(lock_);
    const quint64 target = handed_;
    drained_.wait(hold, [&] { return written_ >= target || mode_ != Mode::Threaded; });
  }

  QString home() {
    std::lock_guard hold(lock_);
    return homeLocked();
  }

  void setHome(const QString& folder) {
    std::lock_guard hold(lock_);
    home_ = folder;
  }

 private:
  enum class Mode {
    Idle,      // no line yet
    Threaded,  // the writer thread writes
    Direct,    // the caller writes (after exit(), in a forked child, without a thread)
  };
  static constexpr qsizetype kMaxPending = 8 << 20;

  LogWriter() {
    // A child forked while the writer runs has no writer thread; the lines queued are the
    // parent's to write.
    pthread_atfork([] { instance().lock_.lock(); }, [] { instance().lock_.unlock(); },
                   [] {
                     LogWriter& writer = instance();
                     if (writer.mode_ == Mode::Threaded) {
                       writer.mode_ = Mode::Direct;
                       writer.pending_.clear();
                       writer.parts_.clear();
                       writer.written_ = writer.handed_;
                     }
                     writer.lock_.unlock();
                   });
  }

  // Under lock_.
  QString& homeLocked() {
    if (home_.isEmpty()) home_ = QString::fromStdString(platform::program_home().string());
    return home_;
  }

  // Under lock_, in Idle mode.
  void start() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      mode_ = Mode::Direct;
      return;
    }
    mode_ = Mode::Threaded;
    std::atexit([] { instance().finish(); });
  }

  // Under lock_.
  void writeQueuedHere() {
    WriteParts(direct_, pending_, parts_);
    pending_.resize(0);
    parts_.clear();
    written_ = handed_;
  }

  void run() {
    std::unique_lock hold(lock_);
    for (;;) {
      ready_.wait(hold, [this] { return !pending_.isEmpty() || exiting_; });
      if (pending_.isEmpty()) return;
      writing_.swap(pending_);
      writingParts_.swap(parts_);
      const quint64 taken = handed_;
      hold.unlock();
      WriteParts(threadFile_, writing_, writingParts_);
      writing_.resize(0);  // the buffer is kept for the next batch
      writingParts_.clear();
      hold.lock();
      written_ = taken;
      drained_.notify_all();
    }
  }

  // At exit(): the thread writes what is queued and ends; the lines after it are written
  // by their callers.
  void finish() {
    {
      std::lock_guard hold(lock_);
      if (mode_ != Mode::Threaded) return;
      exiting_ = true;
    }
    ready_.notify_one();
    thread_.join();
    std::lock_guard hold(lock_);
    mode_ = Mode::Direct;
    writeQueuedHere();  // handed in while the thread was ending
    drained_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable ready_;    // lines queued, or exiting
  std::condition_variable drained_;  // a batch was written, or the mode changed
  QByteArray pending_;               // the lines queued, in the order handed in
  std::vector<Part> parts_;          // their files
  quint64 handed_ = 0;               // hand() calls so far
  quint64 written_ = 0;              // of them, written
  Mode mode_ = Mode::Idle;
  bool exiting_ = false;
  QString home_;
  DayFile direct_;  // Direct mode's file
  std::thread thread_;
  // The writer thread's own. Members rather than its locals, so that a forked child, which
  // has no writer thread, still holds them.
  DayFile threadFile_;
  QByteArray writing_;
  std::vector<Part> writingParts_;
};

}  // namespace

QString ProgramHome() { return LogWriter::instance().home(); }

void SetProgramHome(const QString& folder) { LogWriter::instance().setHome(folder); }

void SetLogClock(const Clock* clock) { g_logClock.store(clock); }

QString FormatLogLine(int level, const QTime& time, const QString& message) {
  return QString::fromLatin1(LineTag(level, StampOf(QDate(), time)).bytes()) + message;
}

QString LogTimeTag(const Clock& clock) {
  return QLatin1Char('[') + QString::fromLatin1(StampNow(clock).timeText()) + QLatin1Char(']');
}

QString LogFilePath(const QDate& date) { return DayLogPath(ProgramHome(), date); }

void WriteLogFile(int level, const QString& message) {
  const QByteArray line = message.toUtf8();
  LogWriter::instance().hand(level, {&line, 1});
}

void WriteLogLines(int level, const QStringList& messages) {
  if (messages.isEmpty()) return;
  std::vector<QByteArray> lines;
  lines.reserve(static_cast<std::size_t>(messages.size()));
  for (const QString& message : messages) lines.push_back(message.toUtf8());
  LogWriter::instance().hand(level, lines);
}

void FlushLog() { LogWriter::instance().flush(); }

bool OpenDayLog(const QDate& date) {
  FlushLog();
  const QString path = LogFilePath(date);
  if (!QFileInfo(path).isFile()) return false;
  OpenDocument(path);
  return true;
}

}  // namespace agentdesk
