/*
 * Helpers for the launcher's version request and download, with no I/O: they pick the request
 * port, build and percent-encode the request and download addresses, parse the XML reply, compare
 * versions as text and screen server-supplied values. CheckBaseUrl's result is the base both
 * address builders expect.
 */
#include "update_rules.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace agentupdate {
namespace {

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Copies a byte when it is unreserved or listed in keep, else writes %XX in capital hex, e.g. '['
// (0x5B) becomes "%5B". The '\0' test is needed because strchr also finds keep's terminator.
QByteArray PercentEncode(const QByteArray& bytes, const char* keep) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    if (IsUnreserved(c) || (c != '\0' && std::strchr(keep, c) != nullptr)) {
      out.append(c);
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.append('%');
      out.append(kHex[b >> 4]);
      out.append(kHex[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace

int PortForComId(const QString& comId) {
  if (comId.size() < 5) return 5371;
  // at(4) is the fifth character: "AB126" gives '6' and port 5391.
  switch (comId.at(4).unicode()) {
    case '4':
    case '5':
      return 5381;
    case '6':
      return 5391;
    case '7':
      return 5411;
    case '8':
      return 5421;
    case '9':
      return 5431;
    default:
      return 5371;
  }
}

QString VersionRequestText(const QString& baseUrl, int port, const VersionQuery& q) {
  return QStringLiteral(
             "%1:%2/Agent?ID=%3&NAME=%4&DAY=%5&LoginID=[%6]&ExtenNum=[%7]&server_ip=%8&<<<UPDATE>>>")
      .arg(baseUrl, QString::number(port), q.comId, q.comName, QString::number(q.day), q.loginId,
           q.extension, q.ctiServerIp);
}

QByteArray VersionRequestUrl(const QString& baseUrl, int port, const VersionQuery& query) {
  const QByteArray text = VersionRequestText(baseUrl, port, query).toUtf8();
  // Only the text after the first '?' is encoded, so the scheme and port separators survive while
  // "LoginID=[a]" becomes "LoginID=%5Ba%5D"; '&' and '=' stay as separators.
  const qsizetype mark = text.indexOf('?');
  return text.left(mark + 1) + PercentEncode(text.mid(mark + 1), "&=");
}

VersionReply ParseVersionReply(int httpStatus, const QByteArray& body) {
  VersionReply failed;
  if (httpStatus < 200 || httpStatus > 299) return failed;
  QXmlStreamReader xml(body);
  // Moves to the root element; a body with no element, such as an empty one, fails here.
  if (!xml.readNextStartElement()) return failed;
  QString version;
  QString flag;
  while (xml.readNextStartElement()) {
    const auto name = xml.name();
    if (name == QLatin1String("VERSION"))
      version = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    else if (name == QLatin1String("FLAG"))
      flag = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    else
      xml.skipCurrentElement();  // ID and RTN are not used
  }
  // Read to the end, so that a document broken after the root's children fails too.
  while (!xml.atEnd()) xml.readNext();
  if (xml.hasError()) return failed;
  VersionReply reply;
  reply.version = version;
  bool ok = false;
  // Parses the trimmed text: " 1 " reads as 1, while "x" or a missing FLAG reads as -1.
  reply.flag = flag.trimmed().toInt(&ok);
  if (!ok) reply.flag = -1;
  return reply;
}

bool VersionSortsBefore(const QString& installed, const QString& served) {
  return QString::compare(installed, served, Qt::CaseSensitive) < 0;
}

bool IsAcceptableVersionText(const QString& version) {
  if (version.isEmpty() || version.size() > 64) return false;
  for (const QChar c : version) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    u == '.' || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

QString SetupFileName(const QString& version) {
  return QStringLiteral("Orvanta-Setup v%1.exe").arg(version);
}

QString Delete_FolerName(const QString& path) {
  // lastIndexOf gives -1 for a missing separator, so the larger mark wins and a path with neither
  // is kept whole: "a\b/c.exe" gives "c.exe".
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf('/'));
  return path.mid(cut + 1);
}

std::optional<QString> CheckBaseUrl(const QString& baseUrl) {
  QString text = baseUrl.trimmed();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  if (url.host().isEmpty() || url.port() != -1 || !url.userInfo().isEmpty() ||
      !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
    return std::nullopt;
  return text;
}

QByteArray DownloadUrl(const QString& baseUrl, int port, const QString& fileName) {
  // The file name keeps no extra characters, so "Orvanta-Setup v1.2.exe" becomes
  // "Orvanta-Setup%20v1.2.exe".
  return baseUrl.toUtf8() + ':' + QByteArray::number(port) + '/' + kPackageFolder +
         PercentEncode(fileName.toUtf8(), "");
}

}  // namespace agentupdate
