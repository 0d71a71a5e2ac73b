// remotehelp: the remote-support service's page in a window of its own. The desktop
// starts it without arguments from its login window, its settings dialog and its main
// menu; several may run at once. The service is the registry's ServerInfo value
// REMOTE_HELP_URL.
#include <QApplication>

#include "browser_app.h"
#include "common/config_keys.h"
#include "remote_window.h"
#include "suite/program_info.h"

namespace {

constexpr const char* kHelp =
    "usage: remotehelp [--help | --version]\n"
    "Shows the remote-support service's page (the registry's ServerInfo REMOTE_HELP_URL) in\n"
    "a window of its own.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "remotehelp", kHelp)) return *answered;
  using namespace agentdesk;
  PrepareBrowserProcess();
  QApplication app(argc, argv);
  SetUpBrowserApplication(app, QStringLiteral("remotehelp"));

  TfrmMain_Remote window(RemoteHelpAddress(ReadText(reg::REMOTE_HELP_URL)));
  window.show();
  return app.exec();
}
