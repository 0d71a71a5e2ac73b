/*
 * Runs the launcher's update as blocking steps: registry settings feed a version request to the
 * primary server and, on failure, the fallback, and Run decides from the reply whether to update.
 * An update downloads the setup into a private folder through fetchSetup and GetInetFile, asks the
 * agent, ends the desktop processes and starts the setup. Progress and titles go to the UpdateView
 * given at construction; each log line goes to the configured log and to stderr.
 */
#include "update_flow.h"

#include "common/config_keys.h"
#include "common/log_file.h"
#include "common/process_helpers.h"
#include "common/registry_helpers.h"
#include "common/text_helpers.h"
#include "platform/http_client.h"
#include "process_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace agentupdate {

using platform::DownloadResult;
using platform::HttpDownload;
using platform::HttpGet;
using platform::HttpOptions;
using platform::HttpReply;

namespace {

// 65536 bytes, passed to HttpGet as its last argument for the version reply.
constexpr qsizetype kMaxReplyBytes = qsizetype{64} * 1024;

QString Read(const agentdesk::RegSetting& setting) {
  return agentdesk::GetRegValue(QString::fromUtf8(setting.key), QString::fromUtf8(setting.name));
}

// Connect and read waits of 3 s each; boundMs bounds the whole request (10000 ms by default).
HttpOptions VersionRequestOptions(const QString& caFile, long boundMs) {
  HttpOptions o;
  o.caFile = caFile;
  o.connectTimeoutMs = 3000;
  o.readTimeoutMs = 3000;
  o.totalTimeoutMs = boundMs;
  o.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
  o.accept = "text/html, */*";
  return o;
}

}  // namespace

UpdateSettings ReadUpdateSettings() {
  namespace reg = agentdesk::reg;
  UpdateSettings s;
  s.version = Read(reg::Version);
  s.comId = Read(reg::Com_ID);
  s.comName = Read(reg::Com_NAME);
  s.ctiServerIp = Read(reg::CTI_SERVER_IP_ADDRESS);
  s.loginId = Read(reg::LAST_LOGIN_ID);
  s.extension = Read(reg::LAST_LOGIN_EXT);
  s.primaryUrl = Read(reg::UPDATE_SERVER_URL);
  s.fallbackUrl = Read(reg::UPDATE_SERVER_URL2);
  s.caFile = Read(reg::UPDATE_CA_FILE);
  // Empty registry values fall back to the built-in addresses, so both servers have a URL to try.
  if (s.primaryUrl.isEmpty()) s.primaryUrl = QString::fromLatin1(kDefaultPrimaryUrl);
  if (s.fallbackUrl.isEmpty()) s.fallbackUrl = QString::fromLatin1(kDefaultFallbackUrl);
  return s;
}

QString PrivateDownloadFolder() {
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // An unset or empty XDG_CACHE_HOME means ~/.cache: with home /home/a the folder is
  // /home/a/.cache/agentupdate.
  if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache");
  return cache + QStringLiteral("/agentupdate");
}

Updater::Updater(UpdateSettings settings, UpdateOptions options, agentdesk::UserPrompts& prompts,
                 UpdateView& view)
    : settings_(std::move(settings)), options_(std::move(options)), prompts_(prompts), view_(view) {
  // Chosen once; every download, removal and start in Run uses this folder.
  folder_ = options_.downloadFolder.isEmpty() ? PrivateDownloadFolder() : options_.downloadFolder;
}

void Updater::log(const QString& line) const {
  if (options_.log)
    options_.log(line);
  else
    agentdesk::WriteLogFile(0, QStringLiteral("[agentupdate] ") + line);
  std::fprintf(stderr, "agentupdate: %s\n", line.toUtf8().constData());
}

VersionReply Updater::GetVersion(const QString& server) {
  const std::optional<QString> base = CheckBaseUrl(server);
  if (!base) {
    log(QStringLiteral("update server address refused: %1").arg(server));
    // A refused address returns the default reply, which reads as failed ("-1", -9), without
    // sending a request.
    return {};
  }
  // A positive versionPort overrides the port derived from the company ID.
  const int port = options_.versionPort > 0 ? options_.versionPort : PortForComId(settings_.comId);
  const VersionQuery query{settings_.comId,   settings_.comName,   options_.day,
                           settings_.loginId, settings_.extension, settings_.ctiServerIp};
  const QByteArray url = VersionRequestUrl(*base, port, query);
  const HttpReply reply = HttpGet(
      url, VersionRequestOptions(settings_.caFile, options_.versionRequestBoundMs), kMaxReplyBytes);
  if (reply.certificateRefused)
    log(QStringLiteral("certificate of %1 refused: %2").arg(*base, reply.error));
  else if (reply.status == 0)
    log(QStringLiteral("version request to %1 failed: %2").arg(*base, reply.error));
  VersionReply parsed = ParseVersionReply(reply.status, reply.body);
  // Status 0 was logged above; a nonzero status with a failed parse means a non-2xx code or an
  // unreadable body.
  if (reply.status != 0 && parsed.failed())
    log(QStringLiteral("version reply of %1 not usable (HTTP %2)").arg(*base).arg(reply.status));
  return parsed;
}

VersionReply Updater::Version_Check(QString* answeredBy) {
  VersionReply primary = GetVersion(settings_.primaryUrl);
  // answeredBy names the primary unless it failed; it then names the fallback even if that fails
  // too. Run downloads from this server first.
  if (answeredBy != nullptr) *answeredBy = settings_.primaryUrl;
  if (!primary.failed()) return primary;
  if (answeredBy != nullptr) *answeredBy = settings_.fallbackUrl;
  return GetVersion(settings_.fallbackUrl);
}

bool Updater::prepareFolder() const {
  if (!QDir().mkpath(folder_)) return false;
  // lstat below inspects the path itself, so a symlink in its place fails S_ISDIR.
  const QByteArray path = QFile::encodeName(folder_);
  struct stat st {};
  // Only a real folder of this user that nobody else can write into.
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  return ::chmod(path.constData(), 0700) == 0;
}

int Updater::GetInetFile(const QByteArray& url, const QString& fileName) {
  if (!prepareFolder()) {
    log(QStringLiteral("download folder %1 is not private").arg(folder_));
    return 0;
  }
  const QString finalPath = folder_ + QLatin1Char('/') + fileName;
  QFile::remove(finalPath);  // an older copy is never started in place of this one
  QByteArray temporary = QFile::encodeName(folder_ + QStringLiteral("/.download-XXXXXX"));
  // mkostemp replaces XXXXXX in temporary's own buffer, so temporary then holds the real name used
  // by rename and unlink; O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    log(QStringLiteral("download file cannot be created in %1").arg(folder_));
    return 0;
  }
  HttpOptions options;
  options.caFile = settings_.caFile;
  options.connectTimeoutMs = 10000;
  options.readTimeoutMs = 30000;
  options.totalTimeoutMs = options_.downloadBoundMs;
  options.userAgent = url;  // the download names itself by its address
  options.bypassCache = true;
  options.useSystemProxy = true;
  bool started = false;
  const DownloadResult result =
      HttpDownload(url, options, fd, [this, &started](qint64 received, qint64 length) {
        // The first callback sets the bar's maximum to the reported length and resets it to 0
        // before any progress is shown.
        if (!started) {
          view_.setProgressMaximum(length);
          view_.setProgress(0);
          started = true;
        }
        view_.setProgress(received);
      });
  // fsync comes before close, so the data is on disk before rename gives it its final name.
  bool ok = result.ok && ::fchmod(fd, 0700) == 0 && ::fsync(fd) == 0;
  // close is evaluated before the &&, so the descriptor is closed after a failed download too.
  ok = (::close(fd) == 0) && ok;
  // rename within one folder swaps the name in one step, so finalPath only ever names a complete
  // file.
  if (ok) ok = ::rename(temporary.constData(), QFile::encodeName(finalPath).constData()) == 0;
  if (!ok) {
    ::unlink(temporary.constData());
    if (result.certificateRefused)
      log(QStringLiteral("certificate refused for %1: %2")
              .arg(QString::fromUtf8(url), result.error));
    else
      log(QStringLiteral("download of %1 failed: %2")
              .arg(QString::fromUtf8(url),
                   result.error.isEmpty() ? QStringLiteral("file not kept") : result.error));
    return 0;
  }
  view_.setProgress(result.size);
  log(QStringLiteral("downloaded %1 (%2 bytes)").arg(fileName).arg(result.size));
  return 1;
}

bool Updater::fetchSetup(const QString& fileName, const QString& first) {
  QStringList servers{first};
  // first, then whichever of primary and fallback is not yet listed: with first equal to the
  // fallback the order is fallback, primary.
  for (const QString& other : {settings_.primaryUrl, settings_.fallbackUrl})
    if (!servers.contains(other)) servers << other;
  for (const QString& server : servers) {
    const std::optional<QString> base = CheckBaseUrl(server);
    if (!base) {
      log(QStringLiteral("update server address refused: %1").arg(server));
      continue;
    }
    if (GetInetFile(DownloadUrl(*base, options_.downloadPort, fileName), fileName) == 1)
      return true;
  }
  return false;
}

void Updater::showDownloadError() {
  agentdesk::Prompt error;
  error.title = QString::fromUtf8(text::kDownloadErrorTitle);
  error.text = QString::fromUtf8(text::kDownloadErrorText);
  error.icon = agentdesk::PromptIcon::Warning;
  error.systemModal = true;
  // The answer is not used.
  prompts_.ask(error);
}

UpdateOutcome Updater::Run() {
  QString answeredBy;
  const VersionReply reply = Version_Check(&answeredBy);
  // Both conditions must hold: installed "1.2" and served "1.3" update with flag 1 but not with
  // flag 0. A failed reply ("-1", -9) never updates, since '-' sorts before digits and -9 is not
  // 1.
  const bool newer = VersionSortsBefore(settings_.version, reply.version) && reply.flag == 1;
  const bool acceptable = IsAcceptableVersionText(reply.version);
  if (newer && !acceptable)
    log(QStringLiteral("served version refused: %1")
            .arg(agentdesk::EscapedText(reply.version.left(80))));
  if (!newer || !acceptable) {
    view_.setProgress(100);
    view_.setTitle(QString::fromUtf8(text::kUpToDate));
    return UpdateOutcome::UpToDate;
  }

  view_.setProgress(100);
  const QStringList updates{SetupFileName(reply.version)};
  view_.setTitle(QStringLiteral("  Orvanta 업데이트 (%1) 개").arg(updates.size()));

  // Every setup program is fetched whole before anything else happens: with none ready,
  // the agent keeps a working desktop.
  QStringList ready;
  for (qsizetype i = 0; i < updates.size(); ++i) {
    view_.setFileLabel(QStringLiteral("업데이트 파일 (%1/%2)").arg(i + 1).arg(updates.size()));
    const QString local = Delete_FolerName(updates.at(i));
    if (!fetchSetup(local, answeredBy)) {
      showDownloadError();
      // Setups downloaded in earlier rounds are removed, so a failed run leaves none behind.
      for (const QString& done : ready) QFile::remove(folder_ + QLatin1Char('/') + done);
      log(QStringLiteral("no complete setup; the desktop keeps running"));
      return UpdateOutcome::DownloadFailed;
    }
    ready << local;
  }

  agentdesk::Prompt question;
  question.title = QString::fromUtf8(text::kNewVersionTitle);
  question.text = QString::fromUtf8(text::kNewVersionText);
  question.icon = agentdesk::PromptIcon::Information;
  question.buttons = agentdesk::PromptButtons::Ok;
  question.preselected = agentdesk::PromptAnswer::Ok;
  question.systemModal = true;
  // Ok is the only button; any other answer returns Declined, and the downloaded setup stays in
  // the folder.
  if (prompts_.ask(question) != agentdesk::PromptAnswer::Ok) return UpdateOutcome::Declined;

  // The desktop is ended only here, after every setup is on disk and the agent confirmed.
  EndUserProcesses(options_.desktopExe, options_.desktopGraceMs);
  for (const QString& local : ready) {
    // Removes a file named as the setup without its last four characters: "Orvanta-Setup v1.3.exe"
    // gives "Orvanta-Setup v1.3".
    QFile::remove(folder_ + QLatin1Char('/') + local.left(local.size() - 4));
    if (!agentdesk::fnIsExeFile(local)) {
      const QString program = folder_ + QLatin1Char('/') + local;
      if (agentdesk::Launcher().startProgram(program, {}))
        log(QStringLiteral("started %1").arg(local));
      else
        log(QStringLiteral("%1 could not be started").arg(local));
    }
    // The wait follows each entry whether or not it was started; 0 or less skips it.
    if (options_.afterStartWaitMs > 0) QThread::msleep(options_.afterStartWaitMs);
  }
  return UpdateOutcome::Updated;
}

}  // namespace agentupdate
