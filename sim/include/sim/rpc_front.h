// The CTI server's RPC service: serves the IVXCTI interface script (cti/ivxcti_script.h)
// with our serving session, turns each method call into an operation of the call-centre
// model and fires the model's events to the desktops.
//
// A method's int return value carries the CTI result code; the message's result field is
// 1 whenever the simulator handled the call, so that a refused request is never mistaken
// for a transport failure. The methods the desktop does not call (PlayDTMF, Transfer,
// Conference, ConferenceEx, MakeCall, UpdateQuery, GetAgentList, AdminLogin,
// AdminGetAgentStateAll, AdminGetAgentStateAllV2) return -99. A missing parameter gives
// -1. Each desktop connection is one model session, numbered by the library's client ID.
//
// Driven from one thread, like the session under it.
#pragma once

#include <string>

#include "rpc/session.h"
#include "sim/model.h"

namespace ctisim {

class RpcFront {
 public:
  explicit RpcFront(CallCentre* model);
  ~RpcFront();
  RpcFront(const RpcFront&) = delete;
  RpcFront& operator=(const RpcFront&) = delete;

  // Listens on bindAddress:port (0: a free port). 1, or the library's negative code.
  int Start(const char* bindAddress, int port);
  int Port() const;
  // Serves the desktops until the service has been idle for about a millisecond.
  void Serve();
  // Fires one event (not a hang-up notice) to its desktop and waits for the
  // acknowledgement, serving the other desktops meanwhile. An event for a desktop that
  // has gone is dropped. A desktop that stops running its dispatch passes holds the
  // caller here up to the library's request time-out (180 s).
  void Fire(const Event& event);
  // Closes every desktop connection; returns how many there were. The desktops see the
  // connection closed and their agents are logged out.
  int DropClients();
  int ClientCount() const;

  // The result code of one method call from desktop `session`; fills `out`.
  int Handle(int session, const std::string& method, const S_RPC_PARAMS* in, S_RPC_PARAMS* out);
  // Desktop `session` has gone. Runs inside the library's pass, so it only changes the
  // model (whose events wait for Fire).
  void ClientClosed(int session);

 private:
  S_RPC_SOCKET_CLIENT* FindClient(int session);

  CallCentre* model_;
  S_RPC_SESSION* session_ = nullptr;
};

}  // namespace ctisim
