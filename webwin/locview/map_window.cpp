#include "map_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "common/config_keys.h"
#include "platform/program_folder.h"

namespace agentdesk {
namespace {

const QString kCaption = QStringLiteral("고객 위치 정보");
// Compared as text with MapScreenOption, while kSizeStored is compared as a number with SizeFix.
const QString kPlaceStored = QStringLiteral("2");  // ScreenOption: at MapX/MapY
constexpr int kSizeStored = 2;                     // SizeFix: Width by Height

// A local folder is opened at its index.html, as a web server opens a folder's index
// page; the query stays. The map page is addressed as its folder plus "/?&...".
class FolderIndex : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (!url.isLocalFile()) return;
    const QString path = url.toLocalFile();
    // Only a local folder that holds index.html is redirected; files, remote addresses and folders
    // without one load unchanged.
    if (!QFileInfo(path).isDir()) return;
    const QString index = QDir(path).filePath(QStringLiteral("index.html"));
    if (!QFileInfo::exists(index)) return;
    QUrl target = QUrl::fromLocalFile(index);
    // The query moves over fully encoded, so ".../map/?&x=1&y=2" becomes
    // ".../map/index.html?&x=1&y=2".
    target.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    info.redirect(target);
  }
};

}  // namespace

QUrl MapPageAddress(const QString& baseUrl, const QString& argument) {
  const QString base = baseUrl.isEmpty() ? DefaultMapBaseUrl() : baseUrl;
  // The base is used as given. With an empty argument the address ends in "/?&"; the default base
  // has no trailing slash, so exactly one slash comes before the query.
  return QUrl(base + QStringLiteral("/?&") + argument);
}

QString DefaultMapBaseUrl() {
  const QString data = QString::fromStdString(platform::data_folder().string());
  return QUrl::fromLocalFile(QDir(data).absoluteFilePath(QStringLiteral("map"))).toString();
}

TfrmMain_Map::TfrmMain_Map(const QUrl& address, QWidget* parent) : BrowserWindow(parent) {
  setObjectName(QStringLiteral("TfrmMain_Map"));
  setWindowTitle(kCaption);
  setPage(address);

  // The interceptor is a child of the window, which deletes it.
  browser()->page()->profile()->setUrlRequestInterceptor(new FolderIndex(this));
  // The installed page is a local file that draws its map from a public tile server.
  browser()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);

  // Placed in the constructor, so the window is at its place and size when main first shows it.
  placeFromRegistry();
}

void TfrmMain_Map::placeFromRegistry() {
  const int storedX = ReadInt(reg::MapX);
  const int storedY = ReadInt(reg::MapY);
  const int storedWidth = ReadInt(reg::Width);
  const int storedHeight = ReadInt(reg::Height);
  const bool atStoredPlace = ReadText(reg::MapScreenOption) == kPlaceStored;
  // When SizeFix is not 2, the stored Width and Height are read but ignored.
  const bool storedSize = ReadInt(reg::SizeFix) == kSizeStored;

  const QSize size =
      storedSize ? QSize(storedWidth, storedHeight) : QSize(kDefaultWidth, kDefaultHeight);
  resize(size);
  if (atStoredPlace) {
    move(storedX, storedY);
  } else {
    centreOnScreen();
  }
}

void TfrmMain_Map::closeEvent(QCloseEvent* event) {
  // Runs on every close, including the close that main triggers on SIGTERM. The base handler goes
  // last and accepts the close.
  WriteInt(reg::MapX, x());
  WriteInt(reg::MapY, y());
  WriteInt(reg::Width, width());
  WriteInt(reg::Height, height());
  WriteText(reg::MapScreenOption, kPlaceStored);
  QWidget::closeEvent(event);
}

}  // namespace agentdesk
