// The local command server: a TCP server on the agent's PC through which the
// customer-management programs ask the desktop to dial, to change the agent's state, to
// hang up, to start a location request, or only whether it is there (ping), and
// acknowledge the call records they received. Requests and replies are the 77-byte
// frames of crm_frame.h; a reply is the frame followed by CR LF.
//
// Threads. One listening thread accepts; every connection is served by a thread of its
// own, which also runs the connection's connect and disconnect handling (slot taken and
// freed). Connection threads never touch widgets: they queue their log lines and status
// changes for one writer thread, which stamps the lines, appends them to the daily log
// and hands them, a batch at a time, to the server's own thread (the user-interface
// thread), where the signals below are emitted in the order the connections made them.
// A reply therefore never waits for the disk. Requests that act on the agent run on the
// message bridge's thread (the user-interface thread): there the agent's state is
// checked and the action carried out in one go (MessageBridge::sendIf) while the
// connection's thread waits for the answer, so a reply "00" is written only after the
// action has been done.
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

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "agentdesk/core/window_messages.h"
#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/clock.h"

namespace agentdesk::crm {

inline constexpr quint16 kLocalCommandPort = 29101;
// The port the desktop listens on: kLocalCommandPort; AGENTDESK_LOCAL_COMMAND_PORT moves it
// (the tests' desktops).
quint16 LocalCommandPort();
inline constexpr int kClientSlotCount = 501;
inline constexpr int kSlotIpLength = 20;

// One slot of the client slot table.
struct ClientSlot {
  std::uint64_t connection = 0;  // the connection's id; 0: none
  bool inUse = false;
  QString ip;       // the peer's address, at most kSlotIpLength characters
  QString company;  // the company code last seen on the connection
};

// The 501 client slots (0 to 500). Thread-safe: every call holds the client-slot lock.
class ClientSlotTable {
 public:
  // Takes the first free slot for `connection` and returns its number; when all are in
  // use returns kClientSlotCount (the connection then works without a slot).
  int take(std::uint64_t connection, const QString& ip);
  // Records the company code in the connection's slot (nothing for kClientSlotCount or a
  // slot that is not the connection's).
  void setCompany(int slot, std::uint64_t connection, const QString& company);
  // Frees the connection's slot and returns the company code it held ("" when none);
  // nullopt when the connection holds no slot.
  std::optional<QString> release(int slot, std::uint64_t connection);

  ClientSlot slot(int index) const;
  int inUse() const;

 private:
  mutable std::mutex lock_;
  std::array<ClientSlot, kClientSlotCount> slots_{};
};

// How long a 77-byte read may wait, and the pause after it timed out before serving
// starts again.
struct LocalCommandTiming {
  std::chrono::milliseconds readTimeout{200000};
  std::chrono::milliseconds timeoutPause{500};
};

class LocalCommandServer final : public QObject {
  Q_OBJECT

 public:
  using Timing = LocalCommandTiming;
  // The agent's current state; called on the bridge's thread only.
  using StateReader = std::function<int()>;

  // `companies` is written by the login before the server starts and read here without
  // a lock; it, `bridge` and `clock` must outlive the server.
  LocalCommandServer(const CrmCompanyTable& companies, MessageBridge& bridge,
                     StateReader agentState, const Clock& clock = SystemClock(), Timing timing = {},
                     QObject* parent = nullptr);
  ~LocalCommandServer() override;  // stop()

  // Starts listening on `address` (a numeric IPv4 or IPv6 address; empty: 127.0.0.1) and
  // `port` (0: a free port). Returns false, with a log line, when the address cannot be
  // bound. Called once.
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
  // "[hh:mm:ss.zzz] " + text (the time it was logged), already in the daily log. Emitted
  // on the server's thread, as is pingStatus.
  void logLine(const QString& line);
  // A company's connection status: "CONNECT" at every request that names it,
  // "DISCONNECT" when the connection it last named ends.
  void pingStatus(const QString& companyCode, const QString& status);

 private:
  struct Impl;
  struct Connection;
  enum class ReadOutcome;

  void log(const QString& text);
  void showStatus(const QString& companyCode, const char* status);
  void writeNotices();
  void acceptLoop();
  void serve(Connection& connection);
  ReadOutcome readFrame(Connection& connection, QByteArray& buffer, int& error);
  bool pause(std::chrono::milliseconds duration);
  // The 2-character result of a request, nullopt for none; `stopped` when the server
  // stopped while the request waited for the user-interface thread.
  std::optional<QByteArray> handle(Connection& connection, const QByteArray& frame, bool& stopped);
  // Asks on the bridge's thread whether Agent_State_Check(state) == `whenAllowed` and, if
  // so, sends `message`; nullopt when the server stopped first.
  std::optional<bool> sendToDesk(WindowMessage message, const MessageArgs& args, bool whenAllowed);
  bool writeReply(Connection& connection, const QByteArray& bytes, int& error);
  void logSocketError(int error);

  std::unique_ptr<Impl> d_;
};

}  // namespace agentdesk::crm
