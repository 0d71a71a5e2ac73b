// What the local command server makes of the bytes a customer-management program sends:
// whether a connection's stream is another protocol altogether, and what one 77-byte
// frame asks for. Pure functions of their arguments (no sockets, threads or desk), so
// that the server and the frame fuzzer share them.
//
// A frame that is not a well-formed request is answered where the protocol has a result
// for it and then ends the connection: a program that sent one is out of step with the
// protocol, and skipping through its bytes for a "#" would let any other protocol that
// can carry chosen bytes (an HTTP request's body, for one) smuggle requests in.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "agentdesk/core/window_messages.h"
#include "agentdesk/data/agent_session.h"

namespace agentdesk::crm {

// The first bytes of a connection's stream, or of any frame on it, read like an HTTP
// request line ("GET ", "POST", "OPTI", ...): a web client, never a program of this
// protocol, whose frames begin with "#". Decided on the first four bytes; false while
// fewer have arrived.
bool LooksLikeHttpRequest(QByteArrayView start);

enum class CommandKind {
  Refused,          // not a well-formed request: reply with `result`, then close
  Ping,             // 9000: reply "00"
  Acknowledgement,  // 3601: logged, no reply
  DeskRequest,      // acts on the agent through `message`
};

struct CommandDecision {
  CommandKind kind = CommandKind::Refused;
  // Refused: "20" (no start mark), "21" (no end mark), "12" (unknown company), "11"
  // (unknown request code). Ping: "00". Empty otherwise (the desk decides).
  QByteArray result;
  // The company the frame names: an index into the company table; -1 for "20", "21" and
  // "12".
  int company = -1;
  // The log line, "회사이름: %s ..." with %s for the company's name; nullptr for none.
  const char* logLine = nullptr;
  // DeskRequest: the window message, sent when Agent_State_Check(state) equals
  // `whenAllowed`; `replies` is false for the hang-up, which is never answered.
  WindowMessage message = WindowMessage::WaitCall;
  bool whenAllowed = true;
  bool replies = true;
};

// What `frame` (the bytes as read; a request is exactly 77 of them) asks for, checked in
// the protocol's order: start mark, end mark, company code, request code.
CommandDecision DecideCommand(QByteArrayView frame, const CrmCompanyTable& companies);

}  // namespace agentdesk::crm
