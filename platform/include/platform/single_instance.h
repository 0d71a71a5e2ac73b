// The per-user single-instance check with a message to the running program, standing
// in for the named mutex and the window message of a second start.
//
// The first process that acquires a name holds the named lock (file_lock.h) for its
// lifetime and listens on a local socket "<runtime>/agentdesk-<uid>-<name>.sock"
// reachable only by the same user. A second start fails to acquire, sends its code with
// notifyRunning() and ends. Dying releases the lock; the next first start removes the
// stale socket.
#pragma once

#include "platform/file_lock.h"

#include <QObject>
#include <QString>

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

  QString socketPath() const { return socketPath_; }

 signals:
  // A later start sent its code (emitted on this object's thread).
  void messageReceived(quint32 code);

 private:
  void onNewConnection();

  QString name_;
  QString socketPath_;
  std::optional<FileLock> lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace platform
