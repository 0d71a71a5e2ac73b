/*
 * Runs a bounded queue of notices with one writer thread, started in the constructor. push()
 * blocks while kCapacity notices wait. The thread takes everything queued at once, stamps and
 * writes the plain lines to the log, then hands the whole batch to deliver_. finish(), also run by
 * the destructor, sets end_, wakes both sides, joins the thread and flushes the log.
 */
#include "agentdesk/crm/command_log_writer.h"

#include <QStringList>

#include <utility>

#include "common/log_file.h"

namespace agentdesk::crm {

CommandLogWriter::CommandLogWriter(const Clock& clock,
                                   std::function<void(std::vector<CommandNotice>)> deliver)
    : clock_(clock), deliver_(std::move(deliver)), thread_([this] { run(); }) {}

CommandLogWriter::~CommandLogWriter() { finish(); }

void CommandLogWriter::push(CommandNotice notice) {
  std::unique_lock<std::mutex> hold(lock_);
  // Once end_ is set a full queue no longer blocks, so a waiting push() cannot keep finish() from
  // returning.
  room_.wait(hold, [&] { return notices_.size() < kCapacity || end_; });
  const bool wasEmpty = notices_.empty();
  notices_.push_back(std::move(notice));
  hold.unlock();
  // Only the change from empty to non-empty notifies, because the single consumer waits only on an
  // empty queue.
  if (wasEmpty) ready_.notify_one();
}

std::vector<CommandNotice> CommandLogWriter::take() {
  std::vector<CommandNotice> batch;
  {
    std::unique_lock<std::mutex> hold(lock_);
    ready_.wait(hold, [&] { return !notices_.empty() || end_; });
    // The swap takes every queued notice and leaves the queue empty. The batch is empty only when
    // end_ is set and nothing was left.
    batch.swap(notices_);
  }
  room_.notify_all();
  return batch;
}

void CommandLogWriter::finish() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    end_ = true;
  }
  ready_.notify_one();
  room_.notify_all();
  if (thread_.joinable()) thread_.join();
  FlushLog();
}

void CommandLogWriter::run() {
  for (;;) {
    std::vector<CommandNotice> batch = take();
    // An empty batch means finish() ran and the queue is drained, so notices queued before
    // finish() are still written.
    if (batch.empty()) return;
    try {
      const QString stamp = LogTimeTag(clock_) + QLatin1Char(' ');
      QStringList lines;
      for (CommandNotice& n : batch) {
        // Status notices are neither stamped nor logged but still go to deliver_. Every plain line
        // of a batch shares one stamp.
        if (!n.status.isEmpty()) continue;
        n.text.prepend(stamp);
        lines << n.text;
      }
      WriteLogLines(0, lines);
      deliver_(std::move(batch));
    } catch (...) {
      // Out of memory: the batch is lost, the next one is tried.
    }
  }
}

}  // namespace agentdesk::crm
