// The launcher's version check and update, without a window: the values read at start,
// the version request to the primary server and, when it fails, to the fallback, the
// decision, and the update steps in their order: the setup programs are downloaded and
// checked first (from the server that answered the version request, else from the other
// one), then the agent is told, the desktop is ended and the setup is started. The
// desktop is never ended while no complete setup is ready.
//
// Everything the user sees goes through an UpdateView and the prompts; the flow runs on
// the caller's thread and blocks it while a request or a download runs.
#pragma once

#include "common/prompts.h"
#include "update_rules.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace agentupdate {

// The registry values, read once at start with GetRegValue's rules.
struct UpdateSettings {
  QString version;  // installed
  QString comId;
  QString comName;
  QString ctiServerIp;
  QString loginId;
  QString extension;
  QString primaryUrl;  // base URLs: scheme and host
  QString fallbackUrl;
  QString caFile;
};

// Reads the values above; an empty base URL reads as the built-in https address.
UpdateSettings ReadUpdateSettings();

// What the window shows.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void setTitle(const QString& text) = 0;
  virtual void setFileLabel(const QString& text) = 0;
  virtual void setProgressMaximum(qint64 maximum) = 0;
  virtual void setProgress(qint64 value) = 0;
};

struct UpdateOptions {
  int day = 0;          // DAY: today as yyyymmdd
  int versionPort = 0;  // 0: by the company ID
  int downloadPort = kDownloadPort;
  QString downloadFolder;  // private folder of the downloads; empty: PrivateDownloadFolder()
  QString desktopExe = QString::fromLatin1(kDesktopExe);
  int desktopGraceMs = 2000;    // after SIGTERM, before SIGKILL
  int afterStartWaitMs = 1000;  // after each setup program started
  // Overall bounds of one transfer: a server that trickles its reply a byte at a time
  // is cut off here.
  long versionRequestBoundMs = 10000;
  long downloadBoundMs = 15L * 60 * 1000;
  std::function<void(const QString&)> log;  // empty: the daily log file
};

// "$XDG_CACHE_HOME/agentupdate" (or ~/.cache/agentupdate).
QString PrivateDownloadFolder();

// Declined: the agent did not confirm; DownloadFailed: no complete setup could be
// fetched (the desktop was left running).
enum class UpdateOutcome { UpToDate, Declined, DownloadFailed, Updated };

// The texts the launcher shows.
namespace text {
inline constexpr const char* kChecking = "  Orvanta 버젼 체크 중.... ";
inline constexpr const char* kNoInternet = "  인터넷 상태를 검사할 수 없습니다 ";
inline constexpr const char* kOffline = "오프라인";
inline constexpr const char* kUpToDate = "  Orvanta 최신 버전!!!";
inline constexpr const char* kDuplicateText =
    "     업데이트 프로그램이 이미 실행 중 입니다!          ";
inline constexpr const char* kDuplicateTitle = "중복 실행 오류";
inline constexpr const char* kNewVersionTitle = "Orvanta 신규 업데이트";
inline constexpr const char* kNewVersionText =
    "Orvanta 신규 버전이 있습니다.\r\n\r\n설치하지 않으면 서비스가 안될 수도 있습니다!!!! \r\n\r\n신규버전을 다운로드하여 설치 합니다!!!      ";
inline constexpr const char* kDownloadErrorTitle = "다운로드  오류";
inline constexpr const char* kDownloadErrorText =
    "상담원 프로그램 신규버전 다운로드 중 오류가 발생하였습니다\r\n\r\n상담원 프로그램(실행 아이콘)을 더블클릭해서 실행하지 마시고, \r\n\r\n상담원 프로그램(실행 아이콘)에 마우스 오른쪽 버튼을 누르시고, \r\n\r\n\r\n\r\n \"관리자 권한으로 실행\" 을 \r\n\r\n\r\n\r\n선택해주세요!!";
}  // namespace text

class Updater {
 public:
  Updater(UpdateSettings settings, UpdateOptions options, agentdesk::UserPrompts& prompts,
          UpdateView& view);

  // One version request and its reply; "-1" and -9 for any failure.
  VersionReply GetVersion(const QString& server);
  // The request to the primary server, repeated once on the fallback when it failed;
  // `answeredBy`, when given, receives the base URL of the server whose outcome is used.
  VersionReply Version_Check(QString* answeredBy = nullptr);
  // Downloads one file into the private folder; 1 on success, 0 otherwise (nothing of
  // the file is left then).
  int GetInetFile(const QByteArray& url, const QString& fileName);

  // The version check and, when the served version is newer and flagged, the update.
  UpdateOutcome Run();

  QString downloadFolder() const { return folder_; }

 private:
  void log(const QString& line) const;
  bool prepareFolder() const;
  // Downloads `fileName` from `first` and, when that fails, from the other update
  // server; true when a complete copy is in the download folder.
  bool fetchSetup(const QString& fileName, const QString& first);
  void showDownloadError();

  UpdateSettings settings_;
  UpdateOptions options_;
  agentdesk::UserPrompts& prompts_;
  UpdateView& view_;
  QString folder_;
};

}  // namespace agentupdate
