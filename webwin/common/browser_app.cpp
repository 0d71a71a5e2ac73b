#include "browser_app.h"

#include <QApplication>
#include <QFont>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define WEBWIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEBWIN_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(WEBWIN_ADDRESS_SANITIZER)
// Builds with AddressSanitizer: the browser engine inside Qt WebEngine is not built with
// it, yet its allocations go through the sanitizer's operator new and delete. The engine
// deletes objects through base classes of another size on purpose, and it, the font
// library and the session bus client keep some allocations for the life of the process;
// none of this is an error of these programs. ASAN_OPTIONS and LSAN_OPTIONS come on top.
// Every program calls PrepareBrowserProcess(), which links these definitions in.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's own hook names
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// NOLINTNEXTLINE(bugprone-reserved-identifier): the sanitizer's own hook names
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus\n";
}
#endif

namespace agentdesk {

void PrepareBrowserProcess() {
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void SetUpBrowserApplication(QApplication& app, const QString& name) {
  app.setApplicationName(name);
  QFont font(QStringLiteral("Noto Sans CJK KR"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  app.setFont(font);
}

}  // namespace agentdesk
