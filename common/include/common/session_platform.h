// The window system a program of the suite runs on.
//
// The desktop places its bar and call windows itself and keeps them above other
// windows. A native Wayland client can do neither: the compositor decides. So on a
// Wayland session that also offers XWayland (WAYLAND_DISPLAY and DISPLAY both set), the
// desktop and its windows run through XWayland by default. The registry value Platform
// ("auto", "x11", "wayland") chooses otherwise, and QT_QPA_PLATFORM set by the user
// overrides both. Natively on Wayland everything still works; windows open where the
// compositor puts them.
//
// The choice is made before the application object exists (it sets QT_QPA_PLATFORM),
// and programs started by the desktop inherit it.
#pragma once

#include <QString>

namespace agentdesk {

struct SessionEnvironment {
  QString waylandDisplay;  // WAYLAND_DISPLAY
  QString x11Display;      // DISPLAY
  QString qpaPlatform;     // QT_QPA_PLATFORM as the user set it
  static SessionEnvironment current();
  // A Wayland session, whether the desktop runs natively or through XWayland.
  bool isWaylandSession() const { return !waylandDisplay.isEmpty(); }
};

enum class PlatformSetting { Auto, X11, Wayland };

// "x11" and "wayland" (any case, spaces trimmed); anything else is Auto.
PlatformSetting ParsePlatformSetting(const QString& text);

struct PlatformChoice {
  // The platform plug-in to run with ("xcb", "wayland", or the user's own value); empty
  // when there is no display to choose, which leaves Qt's default and its error.
  QString platform;
  QString reason;  // why, for the log
  // Natively on Wayland: windows open where the compositor puts them, and "always on
  // top" is up to it.
  bool compositorPlaces = false;
};

PlatformChoice ChoosePlatform(const SessionEnvironment& env, PlatformSetting setting);

// Chooses from the environment and the registry value, and sets QT_QPA_PLATFORM.
// Call before the application object is made.
PlatformChoice ApplySessionPlatform();

// The choice's lines in the daily log: "화면 플랫폼: <platform> (<reason>)", and on
// native Wayland that placement and staying on top are the compositor's.
void LogSessionPlatform(const PlatformChoice& choice);

}  // namespace agentdesk
