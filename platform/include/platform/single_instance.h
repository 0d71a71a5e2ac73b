// The per-user single-instance check with a message to the running program, standing
// in for the named mutex and the window message of a second start.
//
// The first process that acquires a name holds the named lock (file_lock.h) for its
// lifetime and listens on a local socket "<runtime>/agentdesk-<uid>-<name>.sock"
// reachable only by the same user. A second start fails to acquire, sends its code with
// notifyRunning() and ends. Dying releases the lock; the next first start removes the
// stale socket.
//
// A later start may also ask the running instance something and wait for the answer
// (request()): the line "!<request>" goes over, the request handler's answer line comes
// back. Lines are at most kMaxLine bytes; a longer line, or one that is neither a code
// nor a request, is dropped with its connection and reported by badInput().
#pragma once

#include "platform/file_lock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace platform {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the running instance (or already was).
  bool acquire();

  // Sends `code` to the running instance; retries for up to `timeoutMs` while that
  // instance is still starting. False when nobody received it.
  bool notifyRunning(quint32 code, int timeoutMs = 2000);

  // Sends one request to the running instance and waits for its answer (without the line
  // end). nullopt when no instance listens or it does not answer within `timeoutMs`.
  std::optional<QByteArray> request(const QByteArray& text, int timeoutMs = 5000);

  // Answers the requests of later starts, on this object's thread.
  using RequestHandler = std::function<QByteArray(const QByteArray& request)>;
  void setRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }

  QString socketPath() const { return socketPath_; }

  static constexpr int kMaxLine = 512;

 signals:
  // A later start sent its code (emitted on this object's thread).
  void messageReceived(quint32 code);
  // A connection sent what no later start sends; it was closed.
  void badInput(const QString& what);

 private:
  void onNewConnection();

  QString name_;
  QString socketPath_;
  std::optional<FileLock> lock_;
  QLocalServer* server_ = nullptr;
  RequestHandler handler_;
};

}  // namespace platform
