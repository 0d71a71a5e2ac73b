// The worker threads of the CTI host's side sockets: the dial-request thread
// TThTCP_Tapi (port 41530) and the hang-up notice thread TTHTCP_Client (port 41509).
//
// Both run the same loop on a TCP client of their own (a QTcpSocket living on the
// thread, its events delivered there):
//
//   open the socket
//   until the thread is asked to stop:
//     sleep until the socket has an event, a timer is due or a stop request comes
//     deliver the socket's events (connected, disconnected, error, readable)
//     every `reconnectTurns` turns of `turn`: when the socket is not active, open it
//       again and log " ReConnect"
//   close the socket
//
// so that a dropped connection is retried about once a minute, and an idle thread costs
// nothing between its events. Each read takes at most kSideSocketReadCap bytes; the rest
// of that read is dropped and logged. Log lines go to the daily log with the thread's
// prefix ("[Tapi Socket]", "[Hangup Socket]"); opening a socket that fails at once logs
// "Thread Connect Error: " with the reason, and a socket that cannot be closed at the
// end logs "Thread TermThread Error: ".
//
// Work for the user-interface thread (the dial, the hang-up, the on-screen log) is
// posted to it while the worker waits, as a window message sent with SendMessage would.
// The wait also ends when the thread is asked to stop; work not yet begun is then
// dropped, so stop() may be called on the user-interface thread while a worker waits for
// it, even from inside that very work (a modal dialog's loop), without a deadlock. The
// bridge, the log and the call-ended check must outlive the threads.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "agentdesk/data/agent_session.h"

class QTcpSocket;
class QTimer;

namespace agentdesk {
class DeskLog;
class MessageBridge;
class UiHandOff;
}  // namespace agentdesk

namespace agentdesk::crm {

// The host's side-socket ports, fixed for the agent; AGENTDESK_DIAL_PORT and
// AGENTDESK_HANGUP_PORT move them for tests.
inline constexpr int kDialRequestPort = 41530;
inline constexpr int kHangupNoticePort = 41509;
int DialRequestPort();
int HangupNoticePort();

inline constexpr qint64 kSideSocketReadCap = 4096;

// The loop's pace. Tests shorten the turn count instead of waiting a minute, and the
// wait for the rest of a dial request instead of waiting for it to run out.
struct SideSocketTimings {
  std::chrono::milliseconds turn{10};
  int reconnectTurns = 6000;                   // 2 at least
  std::chrono::milliseconds hangupDelay{100};  // between the on-screen line and the hang-up
  std::chrono::milliseconds closeWait{50};     // the dial-request thread's, after closing
  std::chrono::milliseconds restWait{200};     // for the rest of a dial request begun
};

// Where the threads hand work to the user-interface thread. Both objects live there.
struct SideSocketUi {
  MessageBridge* bridge = nullptr;
  DeskLog* log = nullptr;
};

class SideSocketThread : public QThread {
 public:
  ~SideSocketThread() override;  // stops and joins

  // Any thread. Asks the loop to end and ends a wait for the user-interface thread;
  // returns at once.
  void requestStop();
  // Any thread but this one. requestStop(), then returns when the thread has ended.
  void stop();

 protected:
  SideSocketThread(QString prefix, QString host, int port, SideSocketUi ui,
                   SideSocketTimings timings);

  // A read's bytes (at most kSideSocketReadCap) and how many more came and were dropped.
  virtual void received(const QByteArray& bytes, qint64 dropped) = 0;
  // After an error's log line.
  virtual void failed() = 0;
  virtual bool goesOn() const { return !stopRequested(); }
  virtual std::chrono::milliseconds closeWait() const { return std::chrono::milliseconds(0); }

  bool stopRequested() const;
  // Runs `work` on the user-interface thread and returns its answer; nullopt when the
  // thread was asked to stop before the work finished (work not yet begun never runs).
  // `work` must hold what it needs by value: it may still run after the wait ended.
  std::optional<bool> onUiThread(std::function<bool()> work);
  // Waits `time`; false when the thread was asked to stop meanwhile.
  bool pause(std::chrono::milliseconds time);
  // The daily log with the thread's prefix, and without.
  void log(const QString& text) const;
  static void logLine(const QString& text);
  // Closes the socket after the current events (the loop opens it again later).
  void closeSocket() { closeRequested_ = true; }
  // On the thread: runs wakeUp() after `time` unless called again or cancelled first.
  void wakeAfter(std::chrono::milliseconds time);
  void cancelWake();
  virtual void wakeUp() {}

  const SideSocketUi ui_;
  const SideSocketTimings timings_;

 private:
  struct Waiter;

  void run() override;
  void serve();  // the loop, with the socket and timers of this thread
  void open(QTcpSocket& socket);
  void read(QTcpSocket& socket);
  // Ends the loop's sleep (any thread).
  void interrupt();
  void setLooping(bool looping);

  const QString prefix_;
  const QString host_;
  const int port_;
  bool closeRequested_ = false;  // the thread's own
  QTimer* wake_ = nullptr;       // the thread's own, while it runs
  std::shared_ptr<Waiter> waiter_;
  std::unique_ptr<UiHandOff> handOff_;  // created on the user-interface thread
};

// The dial-request thread: each request for this extension becomes message 3526
// (DialFromThread) with its number and caller ID. Lives until stopped; an error closes
// the socket and the loop opens it again later. The reads are one stream of requests,
// cut where each request's encoding ends (SplitDialRequests): a read may hold several
// requests, or part of one, whose rest is waited for up to `restWait` before what came
// is read as it is. An oversized read is dropped whole with what waited before it: its
// first kSideSocketReadCap bytes may still decode, to a request the host never sent.
class TThTCP_Tapi final : public SideSocketThread {
 public:
  TThTCP_Tapi(const QString& host, int port, const QString& extension,
              const TMyCollection& services, SideSocketUi ui, SideSocketTimings timings = {});
  ~TThTCP_Tapi() override { stop(); }  // before the members the loop reads go

 private:
  void received(const QByteArray& bytes, qint64 dropped) override;
  void failed() override;
  void wakeUp() override;
  std::chrono::milliseconds closeWait() const override { return timings_.closeWait; }
  void handle(const QByteArray& text);

  const QString extension_;
  const TMyCollection services_;  // a copy: the login's list is not shared with the thread
  QByteArray pending_;            // the thread's own: a request begun
};

// A hang-up notice thread, started at each answer and stopped when that call ends. When
// the host reports that this extension's call ended on the far side, it hangs the
// agent's phone up (message 3023, Hangup) unless the call has ended already; a hang-up
// that leaves the call up logs "[Hangup Socket]Socket Hangup ERROR..!!!!" on screen.
// It sets `stopAll` (HangupSocketStop) and ends when the notice was handled, when the
// call had already ended and on a socket error; a thread that finds the flag set after
// its next event ends as well. An oversized read still has its first
// kSideSocketReadCap bytes looked at: the notice leads the text.
class TTHTCP_Client final : public SideSocketThread {
 public:
  // `callEnded` is asked on the user-interface thread.
  TTHTCP_Client(const QString& host, int port, const QString& extension,
                std::function<bool()> callEnded, std::atomic<bool>& stopAll, SideSocketUi ui,
                SideSocketTimings timings = {});
  ~TTHTCP_Client() override { stop(); }

 private:
  void received(const QByteArray& bytes, qint64 dropped) override;
  void failed() override { stopAll_ = true; }
  bool goesOn() const override { return !stopRequested() && !stopAll_; }
  void hangUp();

  const QString extension_;
  const std::function<bool()> callEnded_;
  std::atomic<bool>& stopAll_;
};

}  // namespace agentdesk::crm
