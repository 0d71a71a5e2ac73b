// locview: the caller's position on a map, in a window of its own. The ring popup starts
// one per call, with the single argument "x=<longitude>&y=<latitude>&dlevel=<zoom>";
// several may run at once and none looks for another. The map page is the registry's
// MAP BaseURL, else the page installed beside the program.
//
// Once the window is shown, SIGTERM closes it as its close button does (its place is
// stored); the desktop's end-of-call handling ends the program outright instead.
#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "agentdesk/data/config_keys.h"
#include "browser_app.h"
#include "map_window.h"

namespace {

int gTermPipe[2] = {-1, -1};

void onTerm(int) {
  const char byte = 1;
  (void)!write(gTermPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace agentdesk;
  PrepareBrowserProcess();
  QApplication app(argc, argv);
  SetUpBrowserApplication(app, QStringLiteral("locview"));

  const QStringList arguments = app.arguments();
  const QString argument = arguments.size() > 1 ? arguments.at(1) : QString();
  TfrmMain_Map window(MapPageAddress(ReadText(reg::BaseURL), argument));

  window.show();

  if (socketpair(AF_UNIX, SOCK_STREAM, 0, gTermPipe) == 0) {
    std::signal(SIGTERM, onTerm);
    auto* notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
      char byte = 0;
      (void)!read(gTermPipe[0], &byte, 1);
      window.close();
    });
  }
  return app.exec();
}
