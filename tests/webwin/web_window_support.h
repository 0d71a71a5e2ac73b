// What the web windows' tests share: a real X server of their own (Xvfb), waiting while
// the test's own events run, and a small HTTP server on loopback that answers every
// request with a page and keeps what was asked for.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

namespace webwintest {

inline const QSize kScreen(1280, 800);
// A browser engine built with the sanitizers takes its time to start.
inline constexpr int kStartMs = 120000;

// Waits for `done`, handling the test's own events (the page server) meanwhile.
template <typename Done>
bool waitFor(Done done, int timeoutMs = kStartMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

// What `read` gives once it settles on `expected`, or what it gives when the time is up:
// a window is mapped before the program has placed it and a browser names a page
// "about:blank" before it has loaded it.
template <typename Read, typename Value>
Value settled(Read read, const Value& expected, int timeoutMs = kStartMs) {
  Value seen = read();
  waitFor(
      [&] {
        seen = read();
        return seen == expected;
      },
      timeoutMs);
  return seen;
}

inline QRect centred(int width, int height) {
  return {(kScreen.width() - width) / 2, (kScreen.height() - height) / 2, width, height};
}

inline std::string describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .toStdString();
}

// Answers every request with a small page and keeps what was asked for, as
// "http://<address>:<port><target>", in the order it came. Listens on one or more ports.
class PageServer : public QObject {
 public:
  bool listen(const QHostAddress& address, quint16 port = 0) {
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port)) return false;
    QTcpServer* s = server.get();
    connect(s, &QTcpServer::newConnection, this, [this, s] {
      while (QTcpSocket* socket = s->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    servers_.push_back(std::move(server));
    return true;
  }
  QString origin(std::size_t index = 0) const {
    const QTcpServer& s = *servers_.at(index);
    return QStringLiteral("http://%1:%2").arg(s.serverAddress().toString()).arg(s.serverPort());
  }
  const QStringList& requests() const { return requests_; }

 private:
  void read(QTcpSocket* socket) {
    QByteArray& head = heads_[socket];
    head += socket->readAll();
    if (!head.contains("\r\n\r\n")) return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() == 3) {
      requests_ << QStringLiteral("http://%1:%2%3")
                       .arg(socket->localAddress().toString())
                       .arg(socket->localPort())
                       .arg(QString::fromUtf8(requestLine.at(1)));
    }
    heads_.remove(socket);
    const QByteArray page = "<!DOCTYPE html><title>page</title><p>page</p>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    socket->disconnectFromHost();
  }

  std::vector<std::unique_ptr<QTcpServer>> servers_;
  QHash<QTcpSocket*, QByteArray> heads_;
  QStringList requests_;
};

// An X server of the tests' own at kScreen. Where Xvfb or xdotool is missing,
// missingTool() names it (the tests then skip); where Xvfb did not start, display() is
// empty and failure() says why, with its output (the tests then fail).
class XvfbScreen {
 public:
  void start() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        missingTool_ = tool;
        return;
      }
    }
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(kScreen.width()).arg(kScreen.height())});
    QString seen;
    waitFor(
        [&] {
          xvfb_->waitForReadyRead(100);
          seen += QString::fromUtf8(xvfb_->readAllStandardOutput());
          return seen.contains(QLatin1Char('\n'));
        },
        10000);
    const QString number = seen.trimmed();
    if (!number.isEmpty()) {
      display_ = QLatin1Char(':') + number;
      return;
    }
    failure_ = "Xvfb did not start (" + xvfb_->errorString().toStdString() + "); its output:\n" +
               (seen + QString::fromUtf8(xvfb_->readAllStandardError())).toStdString();
  }
  void stop() {
    if (xvfb_ == nullptr) return;
    xvfb_->terminate();
    xvfb_->waitForFinished(5000);
    xvfb_.reset();
    display_.clear();
  }
  const QString& display() const { return display_; }
  const std::string& missingTool() const { return missingTool_; }
  const std::string& failure() const { return failure_; }

  // Runs xdotool on this display; its output.
  QString xdotool(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }
  // The visible window of the program, once it shows ("" when it does not).
  QString windowOf(const QProcess& program) const {
    QString id;
    waitFor([&] {
      id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(program.processId())})
               .section(QLatin1Char('\n'), 0, 0);
      return !id.isEmpty();
    });
    return id;
  }
  // The window's caption as the X server has it.
  QString windowName(const QString& window) const {
    return xdotool({QStringLiteral("getwindowname"), window});
  }
  // The window's place and size as the X server has them.
  QRect geometry(const QString& window) const {
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    const auto value = [&](const char* name) {
      return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name)))
          .match(shell)
          .captured(1)
          .toInt();
    };
    return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  }

 private:
  std::unique_ptr<QProcess> xvfb_;
  QString display_;
  std::string missingTool_;
  std::string failure_;
};

}  // namespace webwintest
