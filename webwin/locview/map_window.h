// TfrmMain_Map: the caller's position on a web map, in an embedded browser.
//
// The window takes its place from the registry's MAP values when it is created: at
// MapX/MapY when ScreenOption is "2", else centred on the screen; Width by Height when
// SizeFix is 2, else 690 by 518. It opens its page when it is first shown and, when it
// closes, stores its place and size and sets ScreenOption to "2".
#pragma once

#include <QString>
#include <QUrl>

#include "browser_window.h"

namespace agentdesk {

// The page a map window opens: `baseUrl` + "/?&" + `argument` (the ring popup's
// "x=<longitude>&y=<latitude>&dlevel=<zoom>", or empty). An empty `baseUrl` stands for
// DefaultMapBaseUrl().
QUrl MapPageAddress(const QString& baseUrl, const QString& argument);

// The map page that comes with the programs: the file:// URL of the folder "map" in the
// data folder (beside the executable in a build, /usr/share/agentdesk installed; no
// trailing slash).
QString DefaultMapBaseUrl();

class TfrmMain_Map : public BrowserWindow {
  Q_OBJECT

 public:
  static constexpr int kDefaultWidth = 690;
  static constexpr int kDefaultHeight = 518;

  explicit TfrmMain_Map(const QUrl& address, QWidget* parent = nullptr);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void placeFromRegistry();
};

}  // namespace agentdesk
