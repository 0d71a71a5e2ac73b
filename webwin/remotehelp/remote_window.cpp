/*
 * Builds the remote-support window: RemoteHelpAddress derives the page address, and the
 * constructor passes it to setPage along with a not-configured page naming REMOTE_HELP_URL.
 */
#include "remote_window.h"

namespace agentdesk {

QUrl RemoteHelpAddress(const QString& server) {
  return JoinAddress(server, QStringLiteral("/kx208"));
}

TfrmMain_Remote::TfrmMain_Remote(const QUrl& address, QWidget* parent) : BrowserWindow(parent) {
  // One caption serves as both the window title and the not-configured page's caption.
  const QString caption = QStringLiteral("Orvanta - 원격 지원");
  setObjectName(QStringLiteral("TfrmMain_Remote"));
  setWindowTitle(caption);
  setPage(address, NotConfiguredPage(caption, QStringLiteral("REMOTE_HELP_URL")));
  resize(kWidth, kHeight);
}

}  // namespace agentdesk
