// agentdesk: the agent desktop. One instance per user: a second start brings the
// running window to the front and ends. SIGTERM closes the window without the question.
#include <QApplication>
#include <QTextStream>

#include <cstring>
#include <optional>

#include "agentdesk/core/desk_actions.h"
#include "agentdesk/core/window_messages.h"
#include "common/log_file.h"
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
    "       agentdesk --action NAME [NUMBER]\n"
    "The agent desktop: logs in to the CTI server and controls the agent's phone. One\n"
    "instance per user: a second start brings the running window to the front.\n"
    "Settings are read from the registry store ($AGENTDESK_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/agentdesk/registry) and Config.ini in the program's home.\n"
    "Values the site's defaults file ($AGENTDESK_DEFAULTS, else\n"
    "/etc/agentdesk/defaults.ini) has and the store lacks are written to the store at start.\n"
    "On a Wayland session with XWayland the desktop runs through XWayland, so that it can\n"
    "place its windows; the registry value Platform (auto, x11, wayland) or\n"
    "QT_QPA_PLATFORM chooses otherwise.\n"
    "\n"
    "--action hands an action to the running desktop of this user, as its hot spots do,\n"
    "for binding to a key in the desktop environment's shortcut settings:\n"
    "  ready        waiting (상담대기)        aftercall  after-call work (업무처리)\n"
    "  answer       answer the ringing call   hangup     hang up\n"
    "  hold         hold or take back         mute       mute or unmute\n"
    "  dial NUMBER  dial NUMBER               transfer   open the transfer window\n"
    "  show, hide   bring the bar forward or minimise it\n"
    "  state        print the agent's state code and label\n"
    "Exit status: 0 taken, 1 refused in this state (the reason on standard error),\n"
    "2 no desktop running, 3 unknown action or wrong argument.\n";

// agentdesk --action NAME [ARG]: one request to the running desktop, its answer as the
// exit status.
int RunAction(int argc, char** argv) {
  using namespace agentdesk;
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(2);
  const DeskAction action{args.value(0), args.value(1)};
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (args.size() > 2 || args.isEmpty()) {
    err << "agentdesk: --action takes an action and, for dial, a number\n";
    return static_cast<int>(ActionStatus::Unknown);
  }
  if (const auto misuse = ActionMisuse(action)) {
    err << "agentdesk: " << misuse->text << '\n';
    return static_cast<int>(misuse->status);
  }
  platform::SingleInstance desktop(QStringLiteral("agentdesk"));
  const std::optional<QByteArray> answer = desktop.request(DeskActionRequest(action));
  if (!answer) {
    err << "agentdesk: no desktop is running\n";
    return static_cast<int>(ActionStatus::NoDesktop);
  }
  const ActionReply reply = ParseActionReply(*answer);
  if (reply.status == ActionStatus::Taken) {
    if (!reply.text.isEmpty()) out << reply.text << '\n';
  } else {
    err << "agentdesk: " << action.name << ": " << reply.text << '\n';
  }
  return static_cast<int>(reply.status);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "agentdesk", kHelp)) return *answered;
  if (argc >= 2 && std::strcmp(argv[1], "--action") == 0) return RunAction(argc, argv);
  using namespace agentdesk;
  SeedSiteDefaults();  // before anything reads the settings
  const PlatformChoice platform = ApplySessionPlatform();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("agentdesk"));
  // The installed desktop file's name: a Wayland compositor and the desktop portal know
  // the program by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.agentdesk.AgentDesk"));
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
  instance.setRequestHandler([&main](const QByteArray& request) {
    const std::optional<DeskAction> action = ParseDeskActionRequest(request);
    if (!action) {
      WriteLogFile(0,
                   QStringLiteral("[명령줄 동작] 알 수 없는 요청 (%1 bytes)").arg(request.size()));
      return ActionReplyText({ActionStatus::Unknown, QStringLiteral("not an action request")});
    }
    return ActionReplyText(main.runAction(*action));
  });
  QObject::connect(&instance, &platform::SingleInstance::badInput, [](const QString& what) {
    WriteLogFile(0, QStringLiteral("[명령줄 동작] 버린 입력: ") + what);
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
