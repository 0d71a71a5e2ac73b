// locview: the caller's position on a map, in a window of its own. The ring popup starts
// one per call, with the single argument "x=<longitude>&y=<latitude>&dlevel=<zoom>";
// several may run at once and none looks for another. The map page is the registry's
// MAP BaseURL, else the page installed beside the program.
//
// Once the window is shown, SIGTERM closes it as its close button does (its place is
// stored); the desktop's end-of-call handling ends the program outright instead.
#include <QApplication>
#include <QFont>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "agentdesk/data/config_keys.h"
#include "map_window.h"

#if defined(__SANITIZE_ADDRESS__)
#define LOCVIEW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOCVIEW_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(LOCVIEW_ADDRESS_SANITIZER)
// Builds with AddressSanitizer: the browser engine inside Qt WebEngine is not built with
// it, yet its allocations go through the sanitizer's operator new and delete. The engine
// deletes objects through base classes of another size on purpose, and it, the font
// library and the session bus client keep some allocations for the life of the process;
// none of this is an error of this program. ASAN_OPTIONS and LSAN_OPTIONS come on top.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus\n";
}
#endif

namespace {

int gTermPipe[2] = {-1, -1};

void onTerm(int) {
  const char byte = 1;
  (void)!write(gTermPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace agentdesk;
  // Chromium's sandbox refuses to run as root; without it the browser runs unconfined.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("locview"));
  app.setApplicationDisplayName(QStringLiteral("고객위치정보"));
  QFont font(QStringLiteral("Noto Sans CJK KR"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  app.setFont(font);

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
