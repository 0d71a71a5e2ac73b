// The local command server's log lines and company status changes, written by a thread of
// their own so that slow log writes never hold up a reply. The thread takes the notices
// in batches: a batch's lines carry the time it was taken ("[hh:mm:ss.zzz] ", one reading
// of the clock per batch) and go to the daily log, then the whole batch is handed on in
// the order it was made, so that the user-interface thread is woken once per batch rather
// than once per line.
#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/clock.h"

namespace agentdesk::crm {

// A log line, or a company's status change.
struct CommandNotice {
  QString text;    // the log line, or the company code of a status change
  QString status;  // empty for a log line; "CONNECT" or "DISCONNECT"
};

class CommandLogWriter {
 public:
  // `deliver` runs on the writer thread with each batch once its lines (stamped) are
  // handed to the daily log. `clock` must outlive the writer.
  CommandLogWriter(const Clock& clock, std::function<void(std::vector<CommandNotice>)> deliver);
  ~CommandLogWriter();  // finish()
  CommandLogWriter(const CommandLogWriter&) = delete;
  CommandLogWriter& operator=(const CommandLogWriter&) = delete;

  // Any thread. Waits while the queue is full (a few megabytes: the bursts of many busy
  // programs while the writer waits its turn for a processor); nothing is dropped.
  void push(CommandNotice notice);
  // Ends the thread once everything pushed is handed on, and returns with its lines in
  // the daily log file. Idempotent.
  void finish();

 private:
  static constexpr std::size_t kCapacity = 16384;
  // Waits for notices; empty once finishing began and everything was taken.
  std::vector<CommandNotice> take();
  void run();

  const Clock& clock_;
  std::function<void(std::vector<CommandNotice>)> deliver_;
  std::mutex lock_;
  std::condition_variable ready_;  // notices arrived, or the end
  std::condition_variable room_;   // the writer took the notices
  std::vector<CommandNotice> notices_;
  bool end_ = false;
  std::thread thread_;
};

}  // namespace agentdesk::crm
