// The local command server: a TCP server on the agent's PC through which the
// customer-management programs ask the desktop to dial, to change the agent's state, to
// hang up, to start a location request, or only whether it is there (ping), and
// acknowledge the call records they received. Requests and replies are the 77-byte
// frames of crm_frame.h; a reply is the frame followed by CR LF.
//
// Threads. One listening thread accepts; every connection is served by a thread of its
// own, which also runs the connection's connect and disconnect handling (slot taken and
// freed). Connection threads never touch widgets: they queue their log lines and status
// changes for one writer thread, which stamps the lines, hands them to the daily log
// and then, a batch at a time, to the server's own thread (the user-interface
// thread), where the signals below are emitted in the order the connections made them.
// A reply therefore never waits for the disk. Requests that act on the agent run on the
// message bridge's thread (the user-interface thread): there the agent's state is
// checked and the action carried out in one go (MessageBridge::sendIf) while the
// connection's thread waits for the answer, so a reply "00" is written only after the
// action has been done.
//
// Who may connect. The server serves the programs of the agent's own PC and user only,
// and must stay available to them whatever else happens on the machine: a connection is
// accepted only from a process of the desktop's own user (the owner of the peer's socket,
// from /proc/net/tcp), while fewer than kMaxCommandConnections are open, and while the
// process keeps kDescriptorReserve descriptors free for everything else it does; the
// others are closed at once with a log line. A spare descriptor is held so that even a
// process out of descriptors can take a waiting connection off the queue and close it.
// A connection ends at its read time-out, at the first frame that is not a well-formed
// request (after the reply the protocol has for it), and at once, unanswered, when its
// bytes read like an HTTP request: a web page must never be able to speak to the server.
//
// Stopping. stop() (and the destructor) closes the listener and every connection, joins
// every thread and returns with every line in the daily log. A connection thread that
// waits for the user-interface thread gives up that wait as soon as stopping begins, and
// a request handed over but not yet run is then dropped there, so stop() may be called
// on the user-interface thread without deadlocking on a connection that waits for it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/client_slots.h"
#include "agentdesk/data/agent_session.h"
#include "common/clock.h"

namespace agentdesk::crm {

inline constexpr quint16 kLocalCommandPort = 29101;
// The port the desktop listens on: kLocalCommandPort; AGENTDESK_LOCAL_COMMAND_PORT moves it
// (the tests' desktops).
quint16 LocalCommandPort();
// Connections served at once; more are refused. Far below the descriptor limit, and far
// above the handful of programs that ever connect.
inline constexpr int kMaxCommandConnections = 64;
// Descriptors below the process's limit that the server never takes: a connection
// accepted into them is closed at once.
inline constexpr int kDescriptorReserve = 64;

// How long a 77-byte read may wait, and the pause after it timed out before the
// connection is closed.
struct LocalCommandTiming {
  std::chrono::milliseconds readTimeout{200000};
  std::chrono::milliseconds timeoutPause{500};
};

class LocalCommandServer final : public QObject {
  Q_OBJECT

 public:
  using Timing = LocalCommandTiming;
  // The agent's current state, state::kNone while the desk has no link to the server
  // (every request is then answered "01"); called on the bridge's thread only.
  using StateReader = std::function<int()>;
  // Why a program's dial (number and caller ID as sent) must not be placed, empty when it
  // may: the make-call dialog's rules. Called on the bridge's thread only, after the
  // state check passed.
  using DialCheck = std::function<QString(const MessageArgs&)>;

  // `companies` is written by the login before the server starts and read here without
  // a lock; it, `bridge` and `clock` must outlive the server.
  LocalCommandServer(const CrmCompanyTable& companies, MessageBridge& bridge,
                     StateReader agentState, const Clock& clock = SystemClock(), Timing timing = {},
                     QObject* parent = nullptr);
  ~LocalCommandServer() override;  // stop()

  // The rules a dial request (2501) must pass besides the agent's state; a refused one is
  // answered "01" with a log line. Set before listen().
  void setDialCheck(DialCheck check);

  // Starts listening on `address` (a numeric IPv4 or IPv6 address; empty: 127.0.0.1) and
  // `port` (0: a free port). Returns false, with a log line, when the address cannot be
  // bound; `unavailable` then tells the agent. Called once.
  bool listen(const QString& address, quint16 port);
  bool isListening() const;
  quint16 port() const;

  // Closes the listener and every connection and joins every thread. On the server's
  // thread; idempotent.
  void stop();

  const ClientSlotTable& clientSlots() const;
  // Connections being served now.
  int connectionCount() const;

 signals:
  // "[hh:mm:ss.zzz] " + text (the time it was logged), already handed to the daily log.
  // Emitted on the server's thread, as is pingStatus.
  void logLine(const QString& line);
  // A company's connection status: "CONNECT" at every request that names it,
  // "DISCONNECT" when the connection it last named ends.
  void pingStatus(const QString& companyCode, const QString& status);
  // The server could not listen (another desktop on this PC holds the port, mostly): the
  // text to show the agent, "콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가" or
  // "콜서버 시작 실패 - 고객관리 프로그램 연결 불가". Emitted once, queued to the server's
  // thread, so that a window created right after listen() still gets it.
  void unavailable(const QString& text);

 private:
  struct Impl;
  struct Connection;
  struct DeskAnswer;
  struct Handling;
  enum class ReadOutcome;

  void log(const QString& text);
  void showStatus(const QString& companyCode, const char* status);
  void acceptLoop();
  void acceptWithSpare();
  // Why a connection just accepted on `fd` must be closed; empty when it is served.
  QString refusal(int fd);
  void serve(Connection& connection);
  ReadOutcome readFrame(Connection& connection, QByteArray& buffer, int& error);
  bool pause(std::chrono::milliseconds duration);
  Handling handle(Connection& connection, const QByteArray& frame);
  // Asks on the bridge's thread whether Agent_State_Check(state) == `whenAllowed` and
  // `check` (when set) finds nothing against `args` and, if so, sends `message`; nullopt
  // when the server stopped first.
  std::optional<DeskAnswer> sendToDesk(WindowMessage message, const MessageArgs& args,
                                       bool whenAllowed, DialCheck check);
  bool writeReply(Connection& connection, const QByteArray& bytes, int& error);
  void logSocketError(int error);

  std::unique_ptr<Impl> d_;
};

}  // namespace agentdesk::crm
