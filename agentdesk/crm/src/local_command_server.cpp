#include "agentdesk/crm/local_command_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <list>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "agentdesk/core/agent_states.h"
#include "agentdesk/core/desk_messages.h"
#include "agentdesk/crm/command_log_writer.h"
#include "agentdesk/crm/command_protocol.h"
#include "agentdesk/crm/crm_frame.h"
#include "agentdesk/data/ui_handoff.h"
#include "common/environment_port.h"
#include "common/log_file.h"
#include "common/text_helpers.h"
#include "platform/socket_owner.h"

namespace agentdesk::crm {

quint16 LocalCommandPort() {
  return static_cast<quint16>(
      PortFromEnvironment("AGENTDESK_LOCAL_COMMAND_PORT", kLocalCommandPort));
}

namespace {

using SteadyClock = std::chrono::steady_clock;

QString errorText(int error) {
  char buffer[256] = {};
  // GNU strerror_r returns the text (which may or may not be `buffer`).
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// The peer tore the connection down (reset or abort): what the system reports as
// error 10053 and its kin.
bool isPeerAbort(int error) {
  return error == ECONNRESET || error == ECONNABORTED || error == EPIPE;
}

QString peerAddress(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
              sizeof text);
  }
  return QString::fromLatin1(text);
}

// Milliseconds for poll(), rounded up so that a wait never ends before its deadline.
int pollMillis(SteadyClock::duration left) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

// "회사이름: %s ..." with the company's name.
QString companyLine(const char* format, const QString& name) {
  return QString::fromUtf8(format).replace(QLatin1String("%s"), name);
}

// The process's descriptor limit (the soft one, which open() and accept() obey).
long long DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<long long>(limit.rlim_cur);
}

// The descriptors the process has open, counted in /proc/self/fd (less the one reading
// it); -1 when they cannot be counted.
int OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (::readdir(dir) != nullptr) ++n;
  ::closedir(dir);
  return n - 3;  // ".", ".." and the directory's own
}

// The spare descriptor: any file will do.
int OpenSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

}  // namespace

// ---- the server -------------------------------------------------------------------------

struct LocalCommandServer::Connection {
  std::uint64_t id = 0;
  int fd = -1;  // closed by its thread under Impl::connectionsLock
  QString ip;
  int slot = kClientSlotCount;                  // kClientSlotCount: served without a slot
  std::chrono::milliseconds receiveTimeout{0};  // as set on the socket; 0: none yet
  std::thread thread;
  std::atomic<bool> finished{false};
};

enum class LocalCommandServer::ReadOutcome {
  Frame,           // 77 bytes are in the buffer
  TimedOut,        // the read time-out passed first
  Closed,          // the peer closed between frames
  Foreign,         // the bytes read like an HTTP request, not a frame
  ClosedMidFrame,  // the peer closed with part of a frame sent
  SocketError,
  Stopped,
};

// What the desk made of a request handed to it: whether it acted, and why a dial check
// refused it.
struct LocalCommandServer::DeskAnswer {
  bool held = false;
  QString refusal;
};

// The outcome of one frame: the reply's result (none for no reply), whether the
// connection ends after it, and whether the server stopped while the frame waited for
// the user-interface thread.
struct LocalCommandServer::Handling {
  std::optional<QByteArray> result;
  bool close = false;
  bool stopped = false;
};

struct LocalCommandServer::Impl {
  const CrmCompanyTable& companies;
  MessageBridge& bridge;
  StateReader agentState;
  const Clock& clock;
  Timing timing;

  DialCheck dialCheck;  // set before listen(); read-only afterwards
  const uid_t ownUid = ::geteuid();
  int spareFd = -1;  // held so that a full process can still accept and close

  // The requests handed to the user-interface thread, whose waits stop() ends; and the
  // log lines and status changes for the window, which still go after stop().
  UiHandOff requests;
  UiHandOff windowNotices;
  std::atomic<bool> stopping{false};
  int listenFd = -1;
  int wakeFd = -1;  // an eventfd written once by stop(): readable for every poll after
  quint16 port = 0;
  std::thread acceptor;
  ClientSlotTable slotTable;

  std::mutex connectionsLock;
  std::list<std::unique_ptr<Connection>> connections;
  std::uint64_t nextId = 1;

  std::unique_ptr<CommandLogWriter> notices;
  bool stopped = false;  // stop() has run (user-interface thread only)

  Impl(const CrmCompanyTable& c, MessageBridge& b, StateReader s, const Clock& k, Timing t)
      : companies(c), bridge(b), agentState(std::move(s)), clock(k), timing(t) {}

  // Joins the threads of connections that have ended.
  void reapFinished() {
    std::vector<std::unique_ptr<Connection>> done;
    {
      std::lock_guard<std::mutex> hold(connectionsLock);
      for (auto it = connections.begin(); it != connections.end();) {
        if ((*it)->finished) {
          done.push_back(std::move(*it));
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : done) c->thread.join();
  }
};

LocalCommandServer::LocalCommandServer(const CrmCompanyTable& companies, MessageBridge& bridge,
                                       StateReader agentState, const Clock& clock, Timing timing,
                                       QObject* parent)
    : QObject(parent),
      d_(std::make_unique<Impl>(companies, bridge, std::move(agentState), clock, timing)) {
  // Dropped with the server: the hand-off stops before the server is gone.
  d_->notices = std::make_unique<CommandLogWriter>(clock, [this](std::vector<CommandNotice> batch) {
    d_->windowNotices.post([this, batch = std::move(batch)] {
      for (const CommandNotice& n : batch) {
        if (n.status.isEmpty()) {
          emit logLine(n.text);
        } else {
          emit pingStatus(n.text, n.status);
        }
      }
    });
  });
}

LocalCommandServer::~LocalCommandServer() { stop(); }

void LocalCommandServer::setDialCheck(DialCheck check) { d_->dialCheck = std::move(check); }

const ClientSlotTable& LocalCommandServer::clientSlots() const { return d_->slotTable; }

bool LocalCommandServer::isListening() const { return d_->listenFd >= 0 && !d_->stopping; }

quint16 LocalCommandServer::port() const { return d_->port; }

int LocalCommandServer::connectionCount() const {
  std::lock_guard<std::mutex> hold(d_->connectionsLock);
  int n = 0;
  for (const auto& c : d_->connections) n += c->finished ? 0 : 1;
  return n;
}

// ShowLogView: the line is queued for the writer thread, which stamps it, appends it to
// the daily log and hands it to the window. A failure here never reaches the connection.
void LocalCommandServer::log(const QString& text) {
  try {
    d_->notices->push({text, {}});
  } catch (...) {
  }
}

void LocalCommandServer::showStatus(const QString& companyCode, const char* status) {
  try {
    d_->notices->push({companyCode, QString::fromLatin1(status)});
  } catch (...) {
  }
}

bool LocalCommandServer::listen(const QString& address, quint16 port) {
  const QByteArray host =
      address.trimmed().isEmpty() ? QByteArray("127.0.0.1") : address.trimmed().toLatin1();
  if (d_->listenFd >= 0 || d_->stopping) return false;
  // The daily log gets the reason; the agent, through `unavailable`, what it means.
  const auto fail = [&](const QString& why, int error = 0) {
    log(QStringLiteral("Local command server: cannot listen on %1 port %2: %3")
            .arg(QString::fromLatin1(host))
            .arg(port)
            .arg(why));
    if (d_->listenFd >= 0) ::close(d_->listenFd);
    d_->listenFd = -1;
    const QString text = error == EADDRINUSE
                             ? QStringLiteral("콜서버 포트 사용 중 - 고객관리 프로그램 연결 불가")
                             : QStringLiteral("콜서버 시작 실패 - 고객관리 프로그램 연결 불가");
    log(text);
    QMetaObject::invokeMethod(
        this, [this, text] { emit unavailable(text); }, Qt::QueuedConnection);
    return false;
  };

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup =
      getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
  if (lookup != 0) return fail(QString::fromLocal8Bit(gai_strerror(lookup)));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owned(found, &freeaddrinfo);

  d_->listenFd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (d_->listenFd < 0) return fail(errorText(errno), errno);
  const int on = 1;
  setsockopt(d_->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (found->ai_family == AF_INET6) {
    const int off = 0;  // "::" takes IPv4 peers too
    setsockopt(d_->listenFd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::bind(d_->listenFd, found->ai_addr, found->ai_addrlen) != 0 ||
      ::listen(d_->listenFd, SOMAXCONN) != 0) {
    const int error = errno;
    return fail(errorText(error), error);
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(d_->listenFd, reinterpret_cast<sockaddr*>(&bound), &length);
  d_->port =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                        : reinterpret_cast<const sockaddr_in&>(bound).sin_port);

  d_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (d_->wakeFd < 0) return fail(errorText(errno), errno);
  d_->spareFd = OpenSpare();
  d_->acceptor = std::thread([this] { acceptLoop(); });
  return true;
}

void LocalCommandServer::stop() {
  if (d_->stopped) return;
  d_->stopped = true;
  d_->stopping = true;
  d_->requests.stop();
  if (d_->wakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(d_->wakeFd, &one, sizeof one);
  }
  if (d_->acceptor.joinable()) d_->acceptor.join();
  if (d_->listenFd >= 0) ::close(d_->listenFd);
  d_->listenFd = -1;

  // The acceptor has ended, so the list no longer grows. Shutting the sockets down also
  // ends a reply write that a peer which does not read holds up.
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> hold(d_->connectionsLock);
    for (const auto& c : d_->connections) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    connections.swap(d_->connections);
  }
  for (auto& c : connections) c->thread.join();
  if (d_->wakeFd >= 0) ::close(d_->wakeFd);
  d_->wakeFd = -1;
  if (d_->spareFd >= 0) ::close(d_->spareFd);
  d_->spareFd = -1;

  // Every line is in the daily log when stop() returns; the window still gets the last
  // ones unless the server is being destroyed.
  d_->notices->finish();
}

// Waits for `duration` unless stopping begins first; false when it did.
bool LocalCommandServer::pause(std::chrono::milliseconds duration) {
  const auto deadline = SteadyClock::now() + duration;
  for (;;) {
    if (d_->stopping) return false;
    const auto left = deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return true;
    pollfd wake{d_->wakeFd, POLLIN, 0};
    ::poll(&wake, 1, pollMillis(left));
  }
}

void LocalCommandServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{d_->listenFd, POLLIN, 0}, {d_->wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      if (!pause(std::chrono::milliseconds(100))) return;
      continue;
    }
    if (d_->stopping) return;
    if ((fds[0].revents & POLLIN) == 0) continue;

    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(d_->listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        acceptWithSpare();
      } else if (errno == ENOBUFS || errno == ENOMEM) {
        // The pending connection stays in the backlog; try again a little later instead
        // of spinning on it.
        if (!pause(std::chrono::milliseconds(100))) return;
      }
      continue;
    }
    d_->reapFinished();
    const QString ip = peerAddress(peer);
    if (const QString why = refusal(fd); !why.isEmpty()) {
      ::close(fd);
      log(QStringLiteral("Local command server: refused a connection from \"%1\": %2")
              .arg(ip.left(kSlotIpLength), why));
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    c.fd = fd;
    c.ip = ip;
    std::lock_guard<std::mutex> hold(d_->connectionsLock);
    c.id = d_->nextId++;
    try {
      c.thread = std::thread([this, &c] { serve(c); });
    } catch (const std::system_error&) {
      ::close(fd);
      continue;
    }
    d_->connections.push_back(std::move(connection));
  }
}

// The process is out of descriptors and a connection waits: the spare one makes room to
// take it off the queue and close it, so that its program learns at once instead of
// waiting in the backlog, and the listener does not stay readable for nothing.
void LocalCommandServer::acceptWithSpare() {
  if (d_->spareFd < 0) d_->spareFd = OpenSpare();
  if (d_->spareFd < 0) {
    pause(std::chrono::milliseconds(100));
    return;
  }
  ::close(d_->spareFd);
  const int fd = ::accept4(d_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) ::close(fd);
  d_->spareFd = OpenSpare();
  if (fd >= 0) {
    log(QStringLiteral("Local command server: refused a connection: no descriptor left"));
  }
}

QString LocalCommandServer::refusal(int fd) {
  if (connectionCount() >= kMaxCommandConnections) {
    return QStringLiteral("%1 connections open").arg(kMaxCommandConnections);
  }
  // The new connection counts: it keeps its descriptor only outside the reserve.
  if (const int open = OpenDescriptorCount();
      open < 0 || open > DescriptorLimit() - kDescriptorReserve) {
    return QStringLiteral("few descriptors left (%1 open)").arg(open);
  }
  const std::optional<uid_t> uid = platform::LoopbackPeerUid(fd);
  if (!uid) return QStringLiteral("the peer's user cannot be found");
  if (*uid != d_->ownUid) return QStringLiteral("a program of another user (uid %1)").arg(*uid);
  return {};
}

void LocalCommandServer::serve(Connection& c) {
  // Connect: a slot, and the line naming it.
  c.slot = d_->slotTable.take(c.id, c.ip);
  log(QStringLiteral("CNT(%1) 연결 from \"%2\"").arg(c.slot).arg(c.ip.left(kSlotIpLength)));
  const auto closing = [&](const char* why) {
    log(QStringLiteral("Local command server: closed the connection from \"%1\": %2")
            .arg(c.ip.left(kSlotIpLength), QLatin1String(why)));
  };

  QByteArray buffer;
  buffer.reserve(kFrameLength);
  try {
    bool open = true;
    while (open) {
      int error = 0;
      switch (readFrame(c, buffer, error)) {
        case ReadOutcome::Frame:
          break;
        case ReadOutcome::TimedOut:
          // A connection that stays silent holds a descriptor and a thread for nothing.
          if (pause(d_->timing.timeoutPause)) log(QStringLiteral(">>>>>>> Read TimeOut!!!"));
          open = false;
          continue;
        case ReadOutcome::Foreign:
          closing("an HTTP request, not a command frame");
          open = false;
          continue;
        case ReadOutcome::Closed:
        case ReadOutcome::Stopped:
          open = false;
          continue;
        case ReadOutcome::ClosedMidFrame:
          log(QStringLiteral(">>>>>>EldConnClosedGracefully>> Connection Closed Gracefully."));
          open = false;
          continue;
        case ReadOutcome::SocketError:
          logSocketError(error);
          open = false;
          continue;
      }

      const QByteArray frame = std::exchange(buffer, {});
      buffer.reserve(kFrameLength);
      log(QStringLiteral("READ Data: ") + EscapedBytes(frame));
      const Handling handling = handle(c, frame);
      if (handling.stopped) break;
      if (handling.result) {
        const QByteArray reply = ReplyFrame(CrmRequest(frame), *handling.result);
        log(QStringLiteral("SEND Data: ") + EscapedBytes(reply));
        if (!writeReply(c, reply + "\r\n", error)) {
          if (!d_->stopping) logSocketError(error);
          open = false;
          continue;
        }
      }
      if (handling.close) {
        closing("not a well-formed request");
        open = false;
      }
    }
  } catch (const std::exception& e) {
    const QString text = QString::fromLocal8Bit(e.what());
    log(text.toUpper().contains(QLatin1String("CONNECTION CLOSED GRACEFULLY"))
            ? QStringLiteral(">>>>>>> Client disconnected gracefully <<<<<<<<")
            : QStringLiteral(">>>>>>>execption>> ") + text);
  }

  // Disconnect: the slot is freed and its company shown as not connected.
  if (const std::optional<QString> company = d_->slotTable.release(c.slot, c.id);
      company && !company->isEmpty()) {
    showStatus(*company, "DISCONNECT");
  }
  {
    std::lock_guard<std::mutex> hold(d_->connectionsLock);
    ::close(c.fd);
    c.fd = -1;
  }
  c.finished = true;
}

void LocalCommandServer::logSocketError(int error) {
  if (isPeerAbort(error)) {
    log(QStringLiteral(">>>>> Client disconnected <<<<<<<<"));
  } else {
    log(QStringLiteral(">>>>>>EIdSocketError>> Socket Error # %1 %2")
            .arg(error)
            .arg(errorText(error)));
  }
}

// Reads until the buffer holds a whole frame, never more than the frame still needs.
// The socket's receive time-out bounds each wait: at the start of a frame it is the whole
// read time-out (set once per connection), after part of a frame what is left of it.
// stop() ends a waiting read by shutting the socket down.
LocalCommandServer::ReadOutcome LocalCommandServer::readFrame(Connection& c, QByteArray& buffer,
                                                              int& error) {
  const std::chrono::milliseconds timeout = d_->timing.readTimeout;
  const auto deadline = SteadyClock::now() + timeout;
  bool first = true;
  while (buffer.size() < kFrameLength) {
    if (d_->stopping) return ReadOutcome::Stopped;
    const auto left =
        first ? timeout
              : std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    first = false;
    if (left <= std::chrono::milliseconds::zero()) return ReadOutcome::TimedOut;
    if (left != c.receiveTimeout) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
      const timeval wait{static_cast<time_t>(seconds.count()),
                         static_cast<suseconds_t>((left - seconds).count() * 1000)};
      setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      c.receiveTimeout = left;
    }

    char chunk[kFrameLength];
    const ssize_t n = ::recv(c.fd, chunk, static_cast<size_t>(kFrameLength - buffer.size()), 0);
    if (n > 0) {
      buffer.append(chunk, static_cast<qsizetype>(n));
      if (LooksLikeHttpRequest(buffer)) return ReadOutcome::Foreign;
    } else if (n == 0) {
      if (d_->stopping) return ReadOutcome::Stopped;
      return buffer.isEmpty() ? ReadOutcome::Closed : ReadOutcome::ClosedMidFrame;
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
      return d_->stopping ? ReadOutcome::Stopped : ReadOutcome::SocketError;
    }
  }
  return ReadOutcome::Frame;
}

bool LocalCommandServer::writeReply(Connection& c, const QByteArray& bytes, int& error) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(c.fd, bytes.constData() + sent,
                             static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    sent += n;
  }
  return true;
}

std::optional<LocalCommandServer::DeskAnswer> LocalCommandServer::sendToDesk(
    WindowMessage message, const MessageArgs& args, bool whenAllowed, DialCheck check) {
  // Runs on the user-interface thread and holds nothing of the server, which may be gone
  // once stopping has ended the wait.
  auto refusal = std::make_shared<QString>();
  const std::optional<bool> held =
      d_->requests.call([refusal, bridge = &d_->bridge, agentState = d_->agentState, message, args,
                         whenAllowed, check = std::move(check)] {
        return bridge->sendIf(message, args, [&] {
          const int current = agentState();
          if (current == state::kNone || Agent_State_Check(current) != whenAllowed) return false;
          if (check) *refusal = check(args);
          return refusal->isEmpty();
        });
      });
  if (!held) return std::nullopt;
  return DeskAnswer{*held, *refusal};
}

LocalCommandServer::Handling LocalCommandServer::handle(Connection& c, const QByteArray& frame) {
  const CommandDecision decision = DecideCommand(frame, d_->companies);
  Handling handling;
  if (decision.company < 0) {
    handling.result = decision.result;
    handling.close = true;
    return handling;
  }
  const TTel_Client& company = d_->companies.entry(decision.company);
  d_->slotTable.setCompany(c.slot, c.id, company.Code);
  showStatus(company.Code, "CONNECT");
  const QString& name = company.Name;
  if (decision.logLine != nullptr) {
    QString line = companyLine(decision.logLine, name);
    if (decision.kind == CommandKind::Acknowledgement) {
      line += EscapedBytes(CrmRequest(frame).tail()) + QLatin1Char(']');
    }
    log(line);
  }

  switch (decision.kind) {
    case CommandKind::Refused:
      handling.result = decision.result;
      handling.close = true;
      break;
    case CommandKind::Ping:
      handling.result = decision.result;
      break;
    case CommandKind::Acknowledgement:
      break;
    case CommandKind::DeskRequest: {
      MessageArgs args;
      DialCheck check;
      if (decision.message == WindowMessage::DialFromCrm) {
        const CrmRequest request(frame);
        args = {QString::fromLatin1(request.fieldA()).trimmed(),
                QString::fromLatin1(request.fieldB()).trimmed()};
        check = d_->dialCheck;
      }
      const std::optional<DeskAnswer> answer =
          sendToDesk(decision.message, args, decision.whenAllowed, std::move(check));
      if (!answer) {
        handling.stopped = true;
        break;
      }
      if (!answer->refusal.isEmpty()) {
        log(companyLine("회사이름: %s 에서 전화걸기 요청 거부: ", name) + answer->refusal);
      }
      // "00" when the condition held and the desk acted, "01" when it did not.
      if (decision.replies) handling.result = QByteArray(answer->held ? "00" : "01");
      break;
    }
  }
  return handling;
}

}  // namespace agentdesk::crm
