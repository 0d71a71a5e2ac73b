/*
 * Keeps one primary instance per user and name, and lets later instances talk to it. acquire takes
 * a named file lock and, while holding it, listens on a local socket whose path both sides derive
 * from the uid and name. Other processes call notifyRunning to pass a decimal code, or request to
 * send a "!" line and read back one answer line. The server reads newline-ended lines: it emits
 * messageReceived for each code, answers a "!" request through handler_ and then closes, and emits
 * badInput and aborts on overlong or unparsable input.
 */
#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace platform {

// The path is "agentdesk-<uid>-<name>.sock" in runtime_folder(); for example, uid 1000 and name
// "main" give "agentdesk-1000-main.sock".
SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent),
      name_(std::move(name)),
      socketPath_(
          QString::fromStdString((runtime_folder() / ("agentdesk-" + std::to_string(::getuid()) +
                                                      "-" + name_.toStdString() + ".sock"))
                                     .string())) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  // Once the lock is held, repeated calls return true without creating a second server.
  if (lock_) return true;
  lock_ = FileLock::tryAcquire(named_lock_path(name_.toStdString()));
  if (!lock_) return false;
  // We hold the lock, so any socket file left is from an instance that died.
  QLocalServer::removeServer(socketPath_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  // Only this user may connect: the folder is the user's, the socket itself 0600.
  if (server_->listen(socketPath_))
    QFile::setPermissions(socketPath_, QFile::ReadOwner | QFile::WriteOwner);
  // The lock alone decides the result, so true is returned even when listen fails.
  return true;
}

void SingleInstance::onNewConnection() {
  // Takes every pending connection, and each socket deletes itself once disconnected.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // One decimal code, or one "!" request, per line.
      while (socket->canReadLine()) {
        // The cap leaves room for kMaxLine bytes plus "\r\n"; a longer line comes back without its
        // final '\n' and is rejected below.
        const QByteArray raw = socket->readLine(kMaxLine + 2);
        if (!raw.endsWith('\n')) {
          emit badInput(QStringLiteral("a line longer than %1 bytes").arg(kMaxLine));
          socket->abort();
          return;
        }
        const QByteArray line = raw.trimmed();
        if (line.startsWith('!')) {
          // A request gets exactly one answer line and the connection is then closed, so nothing
          // after it on that socket is read.
          const QByteArray answer = handler_ ? handler_(line.mid(1)) : QByteArray("no answer here");
          socket->write(answer + '\n');
          socket->disconnectFromServer();
          return;
        }
        bool ok = false;
        // An empty line, a sign or any non-digit fails here. For example, "42" yields 42, while ""
        // and "-1" count as bad input.
        const quint32 code = line.toUInt(&ok);
        if (!ok) {
          emit badInput(QStringLiteral("a line that is no request (%1 bytes)").arg(line.size()));
          socket->abort();
          return;
        }
        emit messageReceived(code);
      }
      // Bytes still waiting with no line end are capped too, so a peer that never sends '\n' is
      // cut off instead of buffered without limit.
      if (socket->bytesAvailable() > kMaxLine) {
        emit badInput(QStringLiteral("a line longer than %1 bytes").arg(kMaxLine));
        socket->abort();
      }
    });
  }
}

// Returns the first answer line without its '\n'. It returns nullopt when connecting fails, when
// the one deadline for the whole exchange passes, or when the peer closes before a full line
// arrives.
std::optional<QByteArray> SingleInstance::request(const QByteArray& text, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
  socket.write('!' + text + '\n');
  QByteArray answer;
  while (!answer.contains('\n') && !deadline.hasExpired()) {
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // The last bytes are still taken, so a complete line that arrived just before the close is
      // returned.
      answer += socket.readAll();
      break;  // closed or timed out
    }
    answer += socket.readAll();
  }
  const qsizetype end = answer.indexOf('\n');
  if (end < 0) return std::nullopt;
  return answer.left(end);
}

// The do-while makes at least one attempt even with timeoutMs 0. The result is true only when the
// code line was written before the deadline.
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
