// The update launcher's rules, without any I/O: the version-request port, the request
// address, the reply, the version comparison and what a served version may look like.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace agentupdate {

// The desktop's executable, ended before an update.
inline constexpr const char* kDesktopExe = "agentdesk.exe";
// The folder of the desktop package on the update server and the download port.
inline constexpr const char* kPackageFolder = "AgentDeskPkg/";
inline constexpr int kDownloadPort = 5370;

// Built-in base URLs when the registry names none.
inline constexpr const char* kDefaultPrimaryUrl = "https://update.orvanta.example";
inline constexpr const char* kDefaultFallbackUrl = "https://update2.orvanta.example";

// The version-request port by the fifth character of the company ID: "4" and "5" 5381,
// "6" 5391, "7" 5411, "8" 5421, "9" 5431; anything else (or a shorter ID) 5371.
int PortForComId(const QString& comId);

// The values sent with a version request.
struct VersionQuery {
  QString comId;
  QString comName;
  int day = 0;  // yyyymmdd
  QString loginId;
  QString extension;
  QString ctiServerIp;
};

// The request as the system writes it, before encoding:
//   <base>:<port>/Agent?ID=..&NAME=..&DAY=..&LoginID=[..]&ExtenNum=[..]&server_ip=..&<<<UPDATE>>>
QString VersionRequestText(const QString& baseUrl, int port, const VersionQuery& query);

// The request as sent: the text above with its query URL-encoded. Every byte of the
// query's UTF-8 other than letters, digits, "-._~" and the separators "&" and "=" is
// written as %XX (capital hex); the part before "?" is left as it is.
QByteArray VersionRequestUrl(const QString& baseUrl, int port, const VersionQuery& query);

// The outcome of one version request: the served version and flag, or "-1" and -9 for
// any failure.
struct VersionReply {
  QString version = QStringLiteral("-1");
  int flag = -9;
  bool failed() const { return version == QLatin1String("-1") && flag == -9; }
};

// Reads a reply: `httpStatus` 0 for a transport failure. A 2xx reply whose body is an
// XML document gives the texts of the root's children VERSION and FLAG (a missing one
// reads as empty; FLAG trimmed, -1 when not a number); anything else fails.
VersionReply ParseVersionReply(int httpStatus, const QByteArray& body);

// True when the installed version sorts before the served one, comparing the texts
// character by character (so "1.9" does not sort before "1.10").
bool VersionSortsBefore(const QString& installed, const QString& served);

// A served version goes into a file name and a URL only when it is 1 to 64 characters of
// ASCII letters, digits, '.', '_' and '-'.
bool IsAcceptableVersionText(const QString& version);

// "Orvanta-Setup v<version>.exe".
QString SetupFileName(const QString& version);

// The path without its folder part (everything up to the last '\' or '/').
QString Delete_FolerName(const QString& path);

// A base URL as the launcher uses it: "http" or "https", a host, nothing else (no port,
// user, path beyond "/", query or fragment). Returns it without a trailing '/', or
// nothing when it is not usable.
std::optional<QString> CheckBaseUrl(const QString& baseUrl);

// <base>:<port>/AgentDeskPkg/<file name, URL-encoded>.
QByteArray DownloadUrl(const QString& baseUrl, int port, const QString& fileName);

}  // namespace agentupdate
