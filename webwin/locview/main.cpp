// locview: the caller's position on a map, in a window of its own. The ring popup starts
// one per call, with the single argument "x=<longitude>&y=<latitude>&dlevel=<zoom>";
// several may run at once and none looks for another. The map page is the registry's
// MAP BaseURL, else the map page that comes with the programs.
//
// Once the window is shown, SIGTERM closes it as its close button does (its place is
// stored); the desktop's end-of-call handling ends the program outright instead.
#include <QApplication>

#include "browser_app.h"
#include "common/config_keys.h"
#include "common/session_platform.h"
#include "common/term_signal.h"
#include "map_window.h"
#include "suite/program_info.h"

namespace {

constexpr const char* kHelp =
    "usage: locview \"x=LONGITUDE&y=LATITUDE&dlevel=ZOOM\"\n"
    "       locview --help | --version\n"
    "Shows the caller's position on a map in a window of its own. The map page is the\n"
    "registry's MAP BaseURL, else the map page that comes with the programs.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "locview", kHelp)) return *answered;
  using namespace agentdesk;
  PrepareBrowserProcess();
  // Placed at its saved spot like the desktop's windows: through XWayland where it can.
  ApplySessionPlatform();
  QApplication app(argc, argv);
  SetUpBrowserApplication(app, QStringLiteral("locview"));

  const QStringList arguments = app.arguments();
  const QString argument = arguments.size() > 1 ? arguments.at(1) : QString();
  TfrmMain_Map window(MapPageAddress(ReadText(reg::BaseURL), argument));

  window.show();

  HandleTermSignal(&window, [&window] { window.close(); });
  return app.exec();
}
