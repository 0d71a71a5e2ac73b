// The CTI server's RPC service: serves the IVXCTI interface script (cti/ivxcti_script.h)
// with our serving session, turns each method call into an operation of the call-centre
// model and sends the model's events to the desktops.
//
// A method's int return value carries the CTI result code; the message's result field is
// 1 whenever the simulator handled the call, so that a refused request is never mistaken
// for a transport failure. The methods the desktop does not call (PlayDTMF, Transfer,
// Conference, ConferenceEx, MakeCall, UpdateQuery, GetAgentList, AdminLogin,
// AdminGetAgentStateAll, AdminGetAgentStateAllV2) return -99. A missing parameter gives
// -1. Each desktop connection is one model session, numbered by the library's client ID.
//
// Events never hold the simulator up. libRPC_FireEvent cannot serve here: it waits for
// the desktop's acknowledgement, running nested passes, so one desktop that does not run
// its dispatch passes (a modal message box) would stall the console and every other
// desktop for up to the library's request time-out. Each desktop has its own queue
// (EventOutbox) instead, with at most one event in flight: Flush posts the head event of
// every desktop that has none (libRPC_PostEvent, which does not wait), and the library
// reports the desktop's acknowledgement at the end of a later pass, after which that
// desktop's next event goes. A desktop that stalls thus delays only its own events; the
// library drops it after RPC_CLIENT_IDLE_SECONDS of silence like any other.
//
// The desktops served stay below the process's descriptor limit, with a reserve left
// for the side sockets and the control port: a desktop beyond them is closed at once,
// so that the operator keeps the console while desktops take every other descriptor.
//
// Driven from one thread, like the session under it.
#pragma once

#include <string>

#include "rpc/session.h"
#include "sim/event_outbox.h"
#include "sim/model.h"

namespace ctisim {

class RpcFront final : private EventLink {
 public:
  explicit RpcFront(CallCentre* model);
  ~RpcFront() override;
  RpcFront(const RpcFront&) = delete;
  RpcFront& operator=(const RpcFront&) = delete;

  // Listens on bindAddress:port (0: a free port). 1, or the library's negative code.
  int Start(const char* bindAddress, int port);
  int Port() const;
  // Serves the desktops until the service has been idle for about a millisecond.
  void Serve();
  // Queues one event (not a hang-up notice) for its desktop.
  void Queue(Event event);
  // Posts the next event of every desktop without one in flight, and runs one library pass
  // without waiting for each, so that they are written now; never waits for a desktop.
  // Events for a desktop that has gone are dropped.
  void Flush();
  // The library has settled an event posted to `client` (nullptr: the client has gone).
  void EventSettled(S_RPC_SOCKET_CLIENT* client, int result);
  // Closes every desktop connection; returns how many there were. The desktops see the
  // connection closed and their agents are logged out.
  int DropClients();
  int ClientCount() const;

  // The result code of one method call from desktop `session`; fills `out`.
  int Handle(int session, const std::string& method, const S_RPC_PARAMS* in, S_RPC_PARAMS* out);
  // Desktop `session` has gone: its agent is logged out and its queue dropped. Runs inside
  // the library's pass.
  void ClientClosed(int session);

 private:
  S_RPC_SOCKET_CLIENT* FindClient(int session);
  // EventLink: posts the event to its desktop.
  LinkResult Send(const Event& event) override;

  CallCentre* model_;
  S_RPC_SESSION* session_ = nullptr;
  EventOutbox outbox_;
  int postedByFlush_ = 0;
};

}  // namespace ctisim
