#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      socketPath_(
          QString::fromStdString((runtime_folder() / ("agentdesk-" + std::to_string(::getuid()) +
                                                      "-" + name_.toStdString() + ".sock"))
                                     .string())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  if (lock_) return true;
  lock_ = FileLock::tryAcquire(named_lock_path(name_.toStdString()));
  if (!lock_) return false;
  // We hold the lock, so any socket file left is from an instance that died.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  server_->listen(socketPath_);
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // One decimal code per line.
      while (socket->canReadLine()) {
        bool ok = false;
        quint32 code = socket->readLine().trimmed().toUInt(&ok);
        if (ok) emit messageReceived(code);
      }
    });
  }
}

bool SingleInstance::notifyRunning(quint32 code, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  do {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
      socket.write(QByteArray::number(code) + '\n');
      bool sent = socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
      socket.disconnectFromServer();
      return sent;
    }
    QThread::msleep(50);  // the running instance may not listen yet
  } while (!deadline.hasExpired());
  return false;
}

}  // namespace platform
