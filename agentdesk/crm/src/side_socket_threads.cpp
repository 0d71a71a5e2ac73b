#include "agentdesk/crm/side_socket_threads.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/core/window_messages.h"
#include "agentdesk/crm/dial_request.h"
#include "agentdesk/data/ui_handoff.h"
#include "common/environment_port.h"
#include "common/log_file.h"

namespace agentdesk::crm {

int DialRequestPort() { return PortFromEnvironment("AGENTDESK_DIAL_PORT", kDialRequestPort); }
int HangupNoticePort() { return PortFromEnvironment("AGENTDESK_HANGUP_PORT", kHangupNoticePort); }

// What a stop request wakes besides the loop's sleep and the waits for the user-interface
// thread: the hang-up delay.
struct SideSocketThread::Waiter {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> stop{false};  // written under `mutex`
  bool looping = false;           // under `mutex`: the loop may sleep in the dispatcher
};

SideSocketThread::SideSocketThread(QString prefix, QString host, int port, SideSocketUi ui,
                                   SideSocketTimings timings)
    : ui_(ui),
      timings_(timings),
      prefix_(std::move(prefix)),
      host_(std::move(host)),
      port_(port),
      waiter_(std::make_shared<Waiter>()),
      handOff_(std::make_unique<UiHandOff>()) {}

SideSocketThread::~SideSocketThread() { stop(); }

void SideSocketThread::requestStop() {
  {
    std::lock_guard lock(waiter_->mutex);
    waiter_->stop = true;
  }
  waiter_->changed.notify_all();
  handOff_->stop();
  interrupt();
}

void SideSocketThread::stop() {
  requestStop();
  if (QThread::currentThread() == this) return;
  wait();
  // QThread::wait() orders the thread's end inside Qt, out of a thread checker's sight;
  // the end is ordered once more by the waiter's mutex, which run() takes last.
  std::lock_guard lock(waiter_->mutex);
}

void SideSocketThread::interrupt() {
  // The dispatcher goes with the thread's end: it is woken only while the loop runs,
  // which cannot end meanwhile. A wake-up given while the loop is not asleep ends its
  // next sleep at once.
  std::lock_guard lock(waiter_->mutex);
  if (waiter_->looping) eventDispatcher()->wakeUp();
}

bool SideSocketThread::stopRequested() const { return waiter_->stop; }

std::optional<bool> SideSocketThread::onUiThread(std::function<bool()> work) {
  return handOff_->call(std::move(work));
}

bool SideSocketThread::pause(std::chrono::milliseconds time) {
  std::unique_lock lock(waiter_->mutex);
  return !waiter_->changed.wait_for(lock, time, [&] { return waiter_->stop.load(); });
}

void SideSocketThread::log(const QString& text) const { WriteLogFile(0, prefix_ + text); }

void SideSocketThread::logLine(const QString& text) { WriteLogFile(0, text); }

void SideSocketThread::setLooping(bool looping) {
  std::lock_guard lock(waiter_->mutex);
  waiter_->looping = looping;
}

void SideSocketThread::wakeAfter(std::chrono::milliseconds time) {
  if (wake_ != nullptr) wake_->start(time);
}

void SideSocketThread::cancelWake() {
  if (wake_ != nullptr) wake_->stop();
}

void SideSocketThread::open(QTcpSocket& socket) {
  if (host_.isEmpty()) {
    log(QStringLiteral("Thread Connect Error: no server address"));
    return;
  }
  socket.connectToHost(host_, static_cast<quint16>(port_));
  // A connection under way or made; otherwise opening failed at once (no socket could
  // be made, an address nothing can reach), after the error event's own line.
  if (socket.state() == QAbstractSocket::UnconnectedState) {
    log(QStringLiteral("Thread Connect Error: ") + socket.errorString());
  }
}

void SideSocketThread::read(QTcpSocket& socket) {
  const QByteArray bytes = socket.read(kSideSocketReadCap);
  qint64 dropped = 0;
  while (socket.bytesAvailable() > 0) {
    const qint64 skipped = socket.skip(socket.bytesAvailable());
    if (skipped <= 0) break;
    dropped += skipped;
  }
  if (!bytes.isEmpty()) received(bytes, dropped);
}

void SideSocketThread::run() {
  serve();
  std::lock_guard lock(waiter_->mutex);  // see stop()
}

void SideSocketThread::serve() {
  // The socket, its events and the timers belong to this thread: the handlers below run
  // inside processEvents of the loop.
  QTcpSocket socket;
  QObject::connect(&socket, &QAbstractSocket::connected, &socket,
                   [this] { log(QStringLiteral("Connect!!!")); });
  QObject::connect(&socket, &QAbstractSocket::disconnected, &socket,
                   [this] { log(QStringLiteral("DisConnect!!!")); });
  QObject::connect(&socket, &QAbstractSocket::errorOccurred, &socket,
                   [this](QAbstractSocket::SocketError error) {
                     // The host closing the connection is the disconnected event.
                     if (error == QAbstractSocket::RemoteHostClosedError) return;
                     log(QStringLiteral("Error: %1").arg(static_cast<int>(error)));
                     failed();
                   });
  QObject::connect(&socket, &QIODevice::readyRead, &socket, [this, &socket] { read(socket); });

  QTimer reconnect;
  reconnect.setInterval(timings_.turn * std::max(2, timings_.reconnectTurns));
  QObject::connect(&reconnect, &QTimer::timeout, &socket, [this, &socket] {
    if (socket.state() == QAbstractSocket::UnconnectedState) {
      open(socket);
      log(QStringLiteral(" ReConnect"));
    }
  });
  QTimer wake;
  wake.setSingleShot(true);
  QObject::connect(&wake, &QTimer::timeout, &socket, [this] { wakeUp(); });
  wake_ = &wake;

  open(socket);
  reconnect.start();
  QAbstractEventDispatcher* dispatcher = eventDispatcher();
  setLooping(true);
  while (goesOn()) {
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    if (closeRequested_) {
      closeRequested_ = false;
      socket.abort();
    }
  }
  setLooping(false);
  wake_ = nullptr;

  socket.close();
  if (closeWait().count() > 0) std::this_thread::sleep_for(closeWait());
  if (socket.state() != QAbstractSocket::UnconnectedState) {
    log(QStringLiteral("Thread TermThread Error: ") + socket.errorString());
    socket.abort();
  }
}

// ---- the dial-request thread ------------------------------------------------------------

TThTCP_Tapi::TThTCP_Tapi(const QString& host, int port, const QString& extension,
                         const TMyCollection& services, SideSocketUi ui, SideSocketTimings timings)
    : SideSocketThread(QStringLiteral("[Tapi Socket]"), host, port, ui, timings),
      extension_(extension),
      services_(services) {}

void TThTCP_Tapi::received(const QByteArray& bytes, qint64 dropped) {
  if (dropped > 0 || pending_.size() + bytes.size() > kSideSocketReadCap) {
    log(QStringLiteral("Read over %1 bytes: the request (%2 bytes) is dropped")
            .arg(kSideSocketReadCap)
            .arg(pending_.size() + bytes.size() + dropped));
    pending_.clear();
    cancelWake();
    return;
  }
  const DialRequestTexts texts = SplitDialRequests(pending_ + bytes);
  pending_ = texts.rest;
  if (pending_.isEmpty()) {
    cancelWake();
  } else {
    wakeAfter(timings_.restWait);
  }
  for (const QByteArray& text : texts.texts) {
    if (!goesOn()) return;
    handle(text);
  }
}

void TThTCP_Tapi::wakeUp() {
  // Nothing more came: what waited is read as it is.
  const QByteArray text = std::exchange(pending_, QByteArray());
  if (!text.isEmpty()) handle(text);
}

void TThTCP_Tapi::failed() {
  pending_.clear();
  cancelWake();
  closeSocket();
}

void TThTCP_Tapi::handle(const QByteArray& text) {
  const DialRequest request = DialRequestFor(text, extension_, services_);
  for (const QString& line : request.log) logLine(line);
  if (!request.error.isEmpty()) {
    DeskLog* deskLog = ui_.log;
    const QString line = QStringLiteral("[Tapi Socket]Socket Read ERROR..!!!!") + request.error;
    onUiThread([deskLog, line] {
      deskLog->AddLog(line);
      return true;
    });
    return;
  }
  if (!request.dial) return;
  MessageBridge* bridge = ui_.bridge;
  const MessageArgs args{request.number, request.callerId};
  onUiThread([bridge, args] {
    bridge->send(WindowMessage::DialFromThread, args);
    return true;
  });
}

// ---- the hang-up notice thread ----------------------------------------------------------

TTHTCP_Client::TTHTCP_Client(const QString& host, int port, const QString& extension,
                             std::function<bool()> callEnded, std::atomic<bool>& stopAll,
                             SideSocketUi ui, SideSocketTimings timings)
    : SideSocketThread(QStringLiteral("[Hangup Socket]"), host, port, ui, timings),
      extension_(extension),
      callEnded_(std::move(callEnded)),
      stopAll_(stopAll) {}

void TTHTCP_Client::received(const QByteArray& bytes, qint64 dropped) {
  if (dropped > 0) {
    log(QStringLiteral("Read over %1 bytes: %2 bytes beyond dropped")
            .arg(kSideSocketReadCap)
            .arg(dropped));
  }
  logLine(ShownBytes(bytes));
  if (!IsHangupNoticeFor(bytes, extension_)) return;

  // The check and the on-screen line in one go on the user-interface thread.
  DeskLog* deskLog = ui_.log;
  const std::function<bool()> callEnded = callEnded_;
  const std::optional<bool> callUp = onUiThread([deskLog, callEnded] {
    if (callEnded()) return false;
    deskLog->AddLog(QStringLiteral("[Hangup Socket]Socket Hangup!!!!"));
    return true;
  });
  if (!callUp) return;  // stopping
  if (*callUp && pause(timings_.hangupDelay)) hangUp();
  stopAll_ = true;
}

void TTHTCP_Client::hangUp() {
  // Asked again: the agent may have hung up during the delay, or another hang-up notice
  // thread of this desk may have handled the same notice. The hang-up ends the call's
  // thread from inside this work when it succeeds; its answer then no longer comes.
  MessageBridge* bridge = ui_.bridge;
  DeskLog* deskLog = ui_.log;
  const std::function<bool()> callEnded = callEnded_;
  onUiThread([bridge, deskLog, callEnded] {
    const bool sent =
        bridge->sendIf(WindowMessage::Hangup, {}, [&callEnded] { return !callEnded(); });
    if (!sent || callEnded()) return true;
    deskLog->AddLog(QStringLiteral("[Hangup Socket]Socket Hangup ERROR..!!!!") +
                    QStringLiteral("the call is still up after the hang-up"));
    return false;
  });
}

}  // namespace agentdesk::crm
