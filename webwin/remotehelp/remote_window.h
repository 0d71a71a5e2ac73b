// TfrmMain_Remote: the remote-support service's page in a window of 1145 by 735 pixels.
#pragma once

#include <QString>
#include <QUrl>

#include "browser_window.h"

namespace agentdesk {

// The remote-support page of the service at `server` (scheme and host): its "/kx208";
// empty when `server` is.
QUrl RemoteHelpAddress(const QString& server);

class TfrmMain_Remote : public BrowserWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 1145;
  static constexpr int kHeight = 735;

  explicit TfrmMain_Remote(const QUrl& address, QWidget* parent = nullptr);
};

}  // namespace agentdesk
