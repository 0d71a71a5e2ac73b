// The owner of the side-socket threads (side_socket_threads.h): the dial-request thread
// started at the main window's first showing, a hang-up notice thread per answered call,
// and the flag HangupSocketStop that all hang-up notice threads share. Finished threads
// are joined and freed at the next start; stop() (or the destructor) stops and joins the
// rest, so that no thread outlives the windows it hands work to.
//
// The program creates one with the session, the inbound services, the message bridge,
// the log and the check whether the current call has ended, and plugs
// startHangupNotice() into the desk (AgentDesk::setHangupNoticeStarter). All of it runs
// on the user-interface thread; the session values and the service list are copied at
// each start, so the threads share nothing with the windows but the posted work.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "agentdesk/crm/side_socket_threads.h"

namespace agentdesk::crm {

class SideSockets {
 public:
  // `callEnded` is asked on the user-interface thread (the desk's CallEnded). The bridge,
  // the log and what `callEnded` reads must outlive this object.
  SideSockets(const AgentSession& session, const TMyCollection& services, MessageBridge& bridge,
              DeskLog& log, std::function<bool()> callEnded, SideSocketTimings timings = {});
  ~SideSockets();
  SideSockets(const SideSockets&) = delete;
  SideSockets& operator=(const SideSockets&) = delete;

  // The main window's first showing: the dial-request thread, when LTapiUse is 1 and it
  // does not run yet. True when it runs afterwards.
  bool startDialRequests();
  // CTIAnswer with AUTO_HANGUP on: a new hang-up notice thread for the call. Clears
  // HangupSocketStop, so the threads of earlier calls that still run go on as well.
  bool startHangupNotice();
  // Stops and joins every thread. Safe while a thread waits for the user-interface
  // thread, also from inside the work it waits for.
  void stop();

  bool dialRequestsRunning() const;
  // Hang-up notice threads not yet ended.
  int hangupNoticesRunning() const;
  bool hangupSocketStop() const { return hangupSocketStop_; }

 private:
  void reapHangupNotices();
  SideSocketUi ui() const { return {&bridge_, &log_}; }

  const AgentSession& session_;
  const TMyCollection& services_;
  MessageBridge& bridge_;
  DeskLog& log_;
  const std::function<bool()> callEnded_;
  const SideSocketTimings timings_;
  std::atomic<bool> hangupSocketStop_{false};
  std::unique_ptr<TThTCP_Tapi> dialRequests_;
  std::vector<std::unique_ptr<TTHTCP_Client>> hangupNotices_;
};

}  // namespace agentdesk::crm
