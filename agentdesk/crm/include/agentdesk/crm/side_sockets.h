// The owner of the side-socket threads (side_socket_threads.h): the dial-request thread
// started at the main window's first showing, the hang-up notice thread of the answered
// call, and the flag HangupSocketStop that the hang-up notice threads share.
//
// A hang-up notice thread belongs to its call: it is asked to stop when the call ends
// (the agent's hang-up, the server's OnHangup: endHangupNotice), when the next call is
// answered, and at the program's end, so at most one runs at a time and none waits on
// a call that is over. Threads asked to stop are joined and freed at the next start;
// stop() (or the destructor) stops and joins the rest, so that no thread outlives the
// windows it hands work to.
//
// The program creates one with the session, the inbound services, the message bridge,
// the log and the check whether the current call has ended, and plugs
// startHangupNotice() and endHangupNotice() into the desk
// (AgentDesk::setHangupNoticeStarter, setHangupNoticeEnder). All of it runs on the
// user-interface thread; the session values and the service list are copied at each
// start, so the threads share nothing with the windows but the posted work. A
// dial-request thread that cannot be started logs "[fun]Thead Tapi Socket
// Error!!!!!.....", one that does not end within kStopBound of being stopped
// "[fun]Thead Tapi Socket Terminate Error!!!!!....." (and is still waited for).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "agentdesk/crm/side_socket_threads.h"

namespace agentdesk::crm {

class SideSockets {
 public:
  static constexpr std::chrono::seconds kStopBound{5};

  // `callEnded` is asked on the user-interface thread (the desk's callEnded()). The bridge,
  // the log and what `callEnded` reads must outlive this object.
  SideSockets(const AgentSession& session, const TMyCollection& services, MessageBridge& bridge,
              DeskLog& log, std::function<bool()> callEnded, SideSocketTimings timings = {});
  ~SideSockets();
  SideSockets(const SideSockets&) = delete;
  SideSockets& operator=(const SideSockets&) = delete;

  // The main window's first showing: the dial-request thread, when LTapiUse is 1 and it
  // does not run yet. True when it runs afterwards.
  bool startDialRequests();
  // CTIAnswer with AUTO_HANGUP on: a new hang-up notice thread for the call, after
  // asking the thread of the call before to stop. Clears HangupSocketStop. False when
  // the thread could not be started.
  bool startHangupNotice();
  // The call has ended: its hang-up notice thread is asked to stop. Returns at once,
  // also when called from inside the work that thread waits for.
  void endHangupNotice();
  // Stops and joins every thread. Safe while a thread waits for the user-interface
  // thread, also from inside the work it waits for.
  void stop();

  bool dialRequestsRunning() const;
  // Hang-up notice threads not yet ended.
  int hangupNoticesRunning() const;
  bool hangupSocketStop() const { return hangupSocketStop_; }

 private:
  void reapHangupNotices();
  void stopDialRequests();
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
