// agentdesk: the agent desktop. One instance per user: a second start brings the
// running window to the front and ends. SIGTERM closes the window without the question.
#include <QApplication>

#include "agentdesk/core/window_messages.h"
#include "common/registry_helpers.h"
#include "common/session_platform.h"
#include "common/term_signal.h"
#include "common/widgets/look.h"
#include "desktop.h"
#include "platform/single_instance.h"
#include "suite/program_info.h"

namespace {

constexpr const char* kHelp =
    "usage: agentdesk [--help | --version]\n"
    "The agent desktop: logs in to the CTI server and controls the agent's phone. One\n"
    "instance per user: a second start brings the running window to the front.\n"
    "Settings are read from the registry store ($AGENTDESK_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/agentdesk/registry) and Config.ini in the program's home.\n"
    "Values the site's defaults file ($AGENTDESK_DEFAULTS, else\n"
    "/etc/agentdesk/defaults.ini) has and the store lacks are written to the store at start.\n"
    "On a Wayland session with XWayland the desktop runs through XWayland, so that it can\n"
    "place its windows; the registry value Platform (auto, x11, wayland) or\n"
    "QT_QPA_PLATFORM chooses otherwise.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "agentdesk", kHelp)) return *answered;
  using namespace agentdesk;
  SeedSiteDefaults();  // before anything reads the settings
  const PlatformChoice platform = ApplySessionPlatform();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("agentdesk"));
  // The application's title is "Orvanta". It is not Qt's display name: that one would be
  // appended to every window caption on X11 (" — Orvanta"), and the captions are the
  // system's own (other programs find the bar by "frmMain_PM62_Agent").

  platform::SingleInstance instance(QStringLiteral("agentdesk"));
  if (!instance.acquire()) {
    instance.notifyRunning(static_cast<quint32>(WindowMessage::BringToFront));
    return 0;
  }
  look::ApplyDesktopLook(app);
  LogSessionPlatform(platform);

  Desktop desktop;
  TfrmMain_PM62_Agent& main = desktop.mainWindow();
  QObject::connect(&instance, &platform::SingleInstance::messageReceived, &main, [&](quint32 code) {
    if (code == static_cast<quint32>(WindowMessage::BringToFront)) main.bringToFront();
  });

  // SIGTERM: close cleanly, without asking.
  bool terminated = false;
  HandleTermSignal(&main, [&] {
    main.closeWithoutAsking();
    main.close();
    terminated = true;
    QCoreApplication::exit(0);  // also ends a login window that is still open
  });
  app.setQuitOnLastWindowClosed(true);
  main.show();  // runs the login
  if (terminated) return 0;
  return app.exec();
}
