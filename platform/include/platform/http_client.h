// The suite's HTTP(S) client over libcurl: the update launcher's version request and
// setup download, the desktop's location push.
//
// Certificates are always checked (against `caFile` when given, else the system's);
// only http and https are spoken and redirects are not followed. Blocking: the caller
// waits until the transfer ends or a time-out strikes; every transfer has an overall
// bound (HttpOptions::totalTimeoutMs).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace platform {

struct HttpOptions {
  QString caFile;  // empty: the system's certificates
  long connectTimeoutMs = 3000;
  long readTimeoutMs = 3000;  // no byte for this long ends the transfer
  // The whole transfer, connection and reply together; a peer that keeps sending a byte
  // now and then is cut off here. 0: no bound (never used by the suite's programs).
  long totalTimeoutMs = 60000;
  QByteArray userAgent;
  QByteArray accept;
  bool bypassCache = false;     // ask every cache on the way for a fresh copy
  bool useSystemProxy = false;  // else straight to the server
};

struct HttpReply {
  int status = 0;  // 0: no reply (connection, time-out, certificate)
  QByteArray body;
  QString error;  // why the transfer failed; empty when it did not
  bool certificateRefused = false;
};

// GET `url`; a body longer than `maxBody` bytes fails the request.
HttpReply HttpGet(const QByteArray& url, const HttpOptions& options, qsizetype maxBody);

struct DownloadResult {
  bool ok = false;
  qint64 size = 0;
  QString error;
  bool certificateRefused = false;
};

// POST `body` to `url` with the extra header lines `headers` ("Name: value"); the reply's
// body up to `maxBody` bytes (a longer one fails the request) and its status line.
struct PostReply : HttpReply {
  QByteArray statusLine;  // e.g. "HTTP/1.1 200 OK"
};
PostReply HttpPost(const QByteArray& url, const HttpOptions& options,
                   const QList<QByteArray>& headers, const QByteArray& body, qsizetype maxBody);

// GET `url` into the open file `fd`, calling `progress(received, contentLength)` as the
// body arrives. Succeeds only for a 200 reply with a Content-Length whose body arrived
// completely, no more and no less. The file is neither closed, renamed nor removed here.
DownloadResult HttpDownload(const QByteArray& url, const HttpOptions& options, int fd,
                            const std::function<void(qint64, qint64)>& progress);

}  // namespace platform
