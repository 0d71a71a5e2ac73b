#include "agentdesk/crm/side_sockets.h"

#include <algorithm>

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

bool SideSockets::startDialRequests() {
  if (session_.LTapiUse != 1) return false;
  if (dialRequestsRunning()) return true;
  dialRequests_.reset();
  dialRequests_ = std::make_unique<TThTCP_Tapi>(session_.CTIServerIP, DialRequestPort(),
                                                session_.ExtensionNo, services_, ui(), timings_);
  dialRequests_->start();
  return true;
}

bool SideSockets::startHangupNotice() {
  reapHangupNotices();
  hangupSocketStop_ = false;
  auto thread = std::make_unique<TTHTCP_Client>(session_.CTIServerIP, HangupNoticePort(),
                                                session_.ExtensionNo, callEnded_, hangupSocketStop_,
                                                ui(), timings_);
  thread->start();
  hangupNotices_.push_back(std::move(thread));
  return true;
}

void SideSockets::stop() {
  // The hang-up notice threads see the shared flag at once; each thread is then woken
  // from its waits and joined.
  hangupSocketStop_ = true;
  if (dialRequests_) dialRequests_->stop();
  for (auto& thread : hangupNotices_) thread->stop();
  dialRequests_.reset();
  hangupNotices_.clear();
}

bool SideSockets::dialRequestsRunning() const {
  return dialRequests_ != nullptr && !dialRequests_->isFinished();
}

int SideSockets::hangupNoticesRunning() const {
  return static_cast<int>(std::count_if(hangupNotices_.begin(), hangupNotices_.end(),
                                        [](const auto& thread) { return !thread->isFinished(); }));
}

void SideSockets::reapHangupNotices() {
  std::erase_if(hangupNotices_, [](const auto& thread) { return thread->isFinished(); });
}

}  // namespace agentdesk::crm
