/*
 * Runs the agent desktop's side connections to the CTI server as worker threads. There is at most
 * one dial-request thread (TThTCP_Tapi), and it starts only when the session's LTapiUse is 1.
 * Hang-up notice threads (TTHTCP_Client) are kept in a list, one started per call, and all of them
 * share the stop flag hangupSocketStop_ and the callEnded_ callback. A new notice first asks the
 * earlier ones to stop and drops the finished ones. stop() ends both kinds, and the destructor
 * calls it, so no thread outlives its owner.
 */
#include "agentdesk/crm/side_sockets.h"

#include <QDeadlineTimer>

#include <algorithm>

#include "agentdesk/core/desk_log.h"

namespace agentdesk::crm {

SideSockets::SideSockets(const AgentSession& session, const TMyCollection& services,
                         MessageBridge& bridge, DeskLog& log, std::function<bool()> callEnded,
                         SideSocketTimings timings)
    : session_(session),
      services_(services),
      bridge_(bridge),
      log_(log),
      callEnded_(std::move(callEnded)),
      timings_(timings) {}

SideSockets::~SideSockets() { stop(); }

namespace {

// QThread::start reports a thread it could not create only by leaving it neither
// running nor finished.
bool Started(const QThread& thread) { return thread.isRunning() || thread.isFinished(); }

}  // namespace

// Returns false without starting anything unless LTapiUse is 1, and returns true without a new
// thread while the current one has not finished.
bool SideSockets::startDialRequests() {
  if (session_.LTapiUse != 1) return false;
  if (dialRequestsRunning()) return true;
  // A finished earlier thread is destroyed before the new one is built, so two dial-request
  // threads never exist at once.
  dialRequests_.reset();
  dialRequests_ = std::make_unique<TThTCP_Tapi>(session_.CTIServerIP, DialRequestPort(),
                                                session_.ExtensionNo, services_, ui(), timings_);
  dialRequests_->start();
  // When start() created no thread, it is logged and dropped, so dialRequestsRunning() reports
  // false and a later call can try again.
  if (!Started(*dialRequests_)) {
    log_.AddLog(QStringLiteral("[fun]Thead Tapi Socket Error!!!!!....."));
    dialRequests_.reset();
    return false;
  }
  return true;
}

bool SideSockets::startHangupNotice() {
  endHangupNotice();  // a new call: the call before has ended
  // Drops finished threads, so the list grows only while earlier notices are still winding down.
  reapHangupNotices();
  // The flag is shared by every notice thread and stop() leaves it set, so it must be cleared
  // before the next thread is handed it.
  hangupSocketStop_ = false;
  auto thread = std::make_unique<TTHTCP_Client>(session_.CTIServerIP, HangupNoticePort(),
                                                session_.ExtensionNo, callEnded_, hangupSocketStop_,
                                                ui(), timings_);
  thread->start();
  // A thread that could not be created is discarded without a log entry.
  if (!Started(*thread)) return false;
  hangupNotices_.push_back(std::move(thread));
  return true;
}

// Only asks each thread to stop and does not wait; the threads stay in the list until
// reapHangupNotices() or stop() removes them.
void SideSockets::endHangupNotice() {
  for (auto& thread : hangupNotices_) thread->requestStop();
}

void SideSockets::stop() {
  // The hang-up notice threads see the shared flag at once; each thread is then woken
  // from its waits and joined.
  hangupSocketStop_ = true;
  stopDialRequests();
  for (auto& thread : hangupNotices_) thread->stop();
  hangupNotices_.clear();
}

void SideSockets::stopDialRequests() {
  if (!dialRequests_) return;
  dialRequests_->requestStop();
  // Waits at most kStopBound. A thread that overruns it is logged and then waited for without
  // bound, so this call can block.
  if (!dialRequests_->wait(QDeadlineTimer(kStopBound))) {
    log_.AddLog(QStringLiteral("[fun]Thead Tapi Socket Terminate Error!!!!!....."));
    dialRequests_->wait();
  }
  dialRequests_.reset();
}

bool SideSockets::dialRequestsRunning() const {
  return dialRequests_ != nullptr && !dialRequests_->isFinished();
}

// Counts only the listed threads that have not finished, including those already asked to stop.
int SideSockets::hangupNoticesRunning() const {
  return static_cast<int>(std::count_if(hangupNotices_.begin(), hangupNotices_.end(),
                                        [](const auto& thread) { return !thread->isFinished(); }));
}

void SideSockets::reapHangupNotices() {
  std::erase_if(hangupNotices_, [](const auto& thread) { return thread->isFinished(); });
}

}  // namespace agentdesk::crm
