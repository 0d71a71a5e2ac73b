/*
 * Runs blocking libcurl transfers. Configure sets the options every transfer shares. Exchange
 * keeps a GET or POST reply body in memory through WriteBody, up to a limit. HttpDownload streams
 * the body into a descriptor through WriteFile and checks it against the Content-Length. Each call
 * makes its own easy handle and header list, which the unique_ptr deleters free on return. A write
 * callback that returns 0 is how a too-long body, a missing length or a failed file write aborts
 * the transfer.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// call_once runs the process-wide curl_global_init exactly once, even when the first transfers
// start on several threads.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using ListPtr = std::unique_ptr<curl_slist, ListDeleter>;

// Sets what every transfer shares. `headers` must outlive the transfer.
void Configure(CURL* c, const QByteArray& url, const HttpOptions& o, ListPtr& headers,
               const QByteArray& caFile, const QList<QByteArray>& extraHeaders = {}) {
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
  // A read time-out: less than one byte a second for the whole span ends the transfer.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Milliseconds are rounded up to whole seconds, with at least one: 3000 gives 3, 1500 gives 2,
  // and 0 gives 1.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, (o.readTimeoutMs + 999) / 1000));
  // Zero or a negative value leaves the transfer without an overall bound.
  if (o.totalTimeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs);
  if (!o.userAgent.isEmpty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.userAgent.constData());
  // A NOPROXY of "*" sends every host straight to the server, ignoring proxy settings from the
  // environment.
  if (!o.useSystemProxy) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_slist* list = nullptr;
  if (!o.accept.isEmpty()) list = curl_slist_append(list, ("Accept: " + o.accept).constData());
  if (o.bypassCache) {
    list = curl_slist_append(list, "Cache-Control: no-cache");
    list = curl_slist_append(list, "Pragma: no-cache");
  }
  for (const QByteArray& line : extraHeaders) list = curl_slist_append(list, line.constData());
  // The caller's ListPtr takes the list before it is handed to curl, so it stays alive through
  // curl_easy_perform and is freed with that ListPtr.
  headers.reset(list);
  if (list != nullptr) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
}

// These results set certificateRefused.
bool IsCertificateError(CURLcode code) {
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
         code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_ISSUER_ERROR;
}

// curl writes the error buffer only on failure; when it is still empty, the generic text for the
// code is used.
QString ErrorText(CURLcode code, const char* buffer) {
  return QString::fromUtf8(buffer[0] != '\0' ? buffer : curl_easy_strerror(code));
}

struct BodySink {
  QByteArray* body;
  qsizetype max;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  // For example, with max 1000, a body of 900 and a chunk of 200, the sum is 1100, so 0 is
  // returned and curl fails with a write error. A body of exactly max bytes is accepted.
  if (sink->body->size() + static_cast<qsizetype>(n) > sink->max) return 0;  // ends the transfer
  sink->body->append(data, static_cast<qsizetype>(n));
  return n;
}

struct FileSink {
  CURL* curl;
  int fd;
  qint64 received = 0;
  qint64 length = -1;
  bool overrun = false;
  bool writeFailed = false;
  const std::function<void(qint64, qint64)>* progress;
};

size_t WriteFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t n = size * count;
  // The length is read at the first chunk, once the headers are in; -1 means the reply announced
  // none.
  if (sink->length < 0) {
    curl_off_t length = -1;
    curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    sink->length = length;
    if (sink->length < 0) return 0;  // no Content-Length: the size cannot be checked
  }
  // The check runs before writing, so no byte beyond the announced length reaches the file.
  if (sink->received + static_cast<qint64>(n) > sink->length) {
    sink->overrun = true;
    return 0;
  }
  size_t done = 0;
  // The loop finishes partial writes and retries EINTR. A write of 0 counts as failure, so the
  // loop cannot spin.
  while (done < n) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  sink->received += static_cast<qint64>(n);
  if (*sink->progress) (*sink->progress)(sink->received, sink->length);
  return n;
}

// Keeps the status line of the reply (the last one, after any interim 1xx replies).
size_t KeepStatusLine(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
  // Every header line passes through here. Only lines starting "HTTP/" are kept, so after interim
  // 1xx replies the final status line wins.
  if (line.startsWith("HTTP/")) *static_cast<QByteArray*>(user) = line;
  return n;
}

// One request whose reply body is kept in memory: a GET, or a POST of `body`.
PostReply Exchange(const QByteArray& url, const HttpOptions& options,
                   const QList<QByteArray>& headers, const QByteArray* body, qsizetype maxBody) {
  GlobalInit();
  PostReply reply;
  CurlPtr curl(curl_easy_init());
  if (!curl) {
    reply.error = QStringLiteral("libcurl could not start a transfer");
    return reply;
  }
  ListPtr list;
  const QByteArray caFile = options.caFile.toLocal8Bit();
  Configure(curl.get(), url, options, list, caFile, headers);
  // The buffer is zeroed so that ErrorText can tell whether curl wrote into it.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  if (body != nullptr) {
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    // curl reads `body` in place during the perform; the caller's QByteArray outlives it.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body->constData());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, KeepStatusLine);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply.statusLine);
  BodySink sink{&reply.body, maxBody};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    reply.error = ErrorText(code, errorBuffer);
    reply.certificateRefused = IsCertificateError(code);
    // A failed transfer returns no partial body, and its status stays 0.
    reply.body.clear();
    return reply;
  }
  long status = 0;
  // Any HTTP status is returned as is; a 404 or 500 still counts as a finished transfer here.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  return reply;
}

}  // namespace

HttpReply HttpGet(const QByteArray& url, const HttpOptions& options, qsizetype maxBody) {
  return Exchange(url, options, {}, nullptr, maxBody);
}

PostReply HttpPost(const QByteArray& url, const HttpOptions& options,
                   const QList<QByteArray>& headers, const QByteArray& body, qsizetype maxBody) {
  return Exchange(url, options, headers, &body, maxBody);
}

DownloadResult HttpDownload(const QByteArray& url, const HttpOptions& options, int fd,
                            const std::function<void(qint64, qint64)>& progress) {
  GlobalInit();
  DownloadResult result;
  CurlPtr curl(curl_easy_init());
  if (!curl) {
    result.error = QStringLiteral("libcurl could not start a transfer");
    return result;
  }
  ListPtr headers;
  const QByteArray caFile = options.caFile.toLocal8Bit();
  Configure(curl.get(), url, options, headers, caFile);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  // With FAILONERROR, a status of 400 or above fails the transfer instead of writing the error
  // page into the file.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  FileSink sink{curl.get(), fd, 0, -1, false, false, &progress};
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteFile);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // The bytes already written are reported even on failure; the file keeps them.
  result.size = sink.received;
  if (code != CURLE_OK) {
    result.certificateRefused = IsCertificateError(code);
    // The sink's flags come first because they explain a write error more exactly than curl's text
    // does.
    if (sink.overrun)
      result.error = QStringLiteral("more bytes than the Content-Length announced");
    else if (sink.writeFailed)
      result.error = QStringLiteral("the file could not be written");
    else if (code == CURLE_WRITE_ERROR && sink.length < 0)
      result.error = QStringLiteral("the reply has no Content-Length");
    else
      result.error = ErrorText(code, errorBuffer);
    return result;
  }
  // For example, a 204 or a 3xx fails here, since redirects are not followed.
  if (status != 200) {
    result.error = QStringLiteral("HTTP status %1").arg(status);
    return result;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A body-less reply never calls WriteFile, so the length is checked again here.
  if (length < 0) {
    result.error = QStringLiteral("the reply has no Content-Length");
    return result;
  }
  // For example, 600 bytes against a Content-Length of 1000 gives "600 of 1000 bytes arrived".
  if (sink.received != length) {
    result.error = QStringLiteral("%1 of %2 bytes arrived").arg(sink.received).arg(length);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace platform
