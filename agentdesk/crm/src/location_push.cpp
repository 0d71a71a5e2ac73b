/*
 * Pushes a call's location text to a remote customer service and keeps track of the threads that
 * do it. PushLocation looks up the text through a LocationSource, builds the URL from the
 * configured host and the caller number, and posts the text as JSON with an auth header. Each
 * step's outcome is logged. LocationPushes runs each push on its own thread with a done flag,
 * removes finished threads on each start, and waitAll joins every thread still listed.
 */
#include "agentdesk/crm/location_push.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

#include <chrono>

#include "common/log_file.h"
#include "common/text_helpers.h"
#include "platform/http_client.h"

namespace agentdesk::crm {
namespace {

// The reply is capped at 64 * 1024 = 65536 bytes.
constexpr qsizetype kMaxReplyBytes = qsizetype{64} * 1024;

void log(const QString& line) { WriteLogFile(0, line); }

}  // namespace

bool DataModuleLocations::locationText(const QString& callId, QString* text) {
  return dm_.SELECT_Dream_Join(callId, *text) > 0;
}

CallMartAuth DataModuleLocations::callMartAuth() {
  dm_.SELECT_CallMart_Auth();
  return dm_.callMartAuth();
}

QByteArray PushUrl(const QString& surl, const QString& ani) {
  static const QRegularExpression kHost(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
  if (!kHost.match(surl).hasMatch()) return {};
  // The caller number is percent-encoded so that a slash or space in it stays inside the one path
  // segment.
  return "https://" + surl.toLatin1() + "/customers/" + QUrl::toPercentEncoding(ani) + "/location";
}

void PushLocation(LocationSource& source, const QString& callId, const QString& ani,
                  const PushOptions& options) {
  log(QStringLiteral(" -- CallMart -- "));
  QString text;
  const bool found = source.locationText(callId, &text);
  // Without location text nothing is posted.
  if (!found) {
    log(QStringLiteral("CallMart Query Result : %1 -- [%2] -- 전송하지 않음!!!!").arg(0).arg(text));
    return;
  }
  const CallMartAuth auth = source.callMartAuth();
  const QByteArray url = PushUrl(auth.surl, ani);
  if (url.isEmpty()) {
    log(QStringLiteral("CallMart Error : the service's host is not a host name [%1]")
            .arg(auth.surl));
    return;
  }
  log(QString::fromLatin1(url));

  platform::HttpOptions http;
  http.caFile = options.caFile;
  http.connectTimeoutMs = options.connectTimeoutMs;
  http.readTimeoutMs = options.readTimeoutMs;
  http.accept = "application/json";
  const QList<QByteArray> headers{"Content-Type: application/json",
                                  "auth: " + auth.authKey.toUtf8()};
  const platform::PostReply reply =
      platform::HttpPost(url, http, headers, text.toUtf8(), kMaxReplyBytes);
  if (!reply.error.isEmpty()) {
    log(QStringLiteral("CallMart Error : ") + EscapedText(reply.error));
    return;
  }
  log(QStringLiteral("CallMart Result : ") + EscapedBytes(reply.body));
  log(QStringLiteral("CallMart Response : ") + EscapedBytes(reply.statusLine));
}

void LocationPushes::start(const QString& callId, const QString& ani, const PushOptions& options) {
  std::lock_guard guard(mutex_);
  // Joining finished threads before adding a new one keeps the list to threads still running or
  // not yet joined.
  reapFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The thread reads source_ through this, so the object must outlive it until it is joined.
  std::thread thread([this, callId, ani, options, done] {
    PushLocation(source_, callId, ani, options);
    *done = true;
  });
  pushes_.push_back(Push{std::move(thread), std::move(done)});
}

void LocationPushes::reapFinished() {
  for (auto it = pushes_.begin(); it != pushes_.end();) {
    // The thread sets done as its last step, so join here returns promptly.
    if (*it->done) {
      it->thread.join();
      it = pushes_.erase(it);
    } else {
      ++it;
    }
  }
}

void LocationPushes::waitAll() {
  std::vector<Push> pushes;
  {
    std::lock_guard guard(mutex_);
    // Threads started after this swap are not part of this batch.
    pushes.swap(pushes_);
  }
  const bool uiThread = QCoreApplication::instance() != nullptr &&
                        QThread::currentThread() == QCoreApplication::instance()->thread();
  for (Push& push : pushes) {
    // On the user-interface thread, events keep being processed until the push is done, polling
    // about every millisecond.
    while (uiThread && !*push.done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    push.thread.join();
  }
}

}  // namespace agentdesk::crm
