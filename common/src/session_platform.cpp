/*
 * Picks the Qt platform plugin for the session. It reads the display variables and the configured
 * Platform setting, chooses xcb or wayland and writes the choice into QT_QPA_PLATFORM. Qt reads
 * that variable when the application object is built, so ApplySessionPlatform has to run before
 * that. LogSessionPlatform then records the choice and its reason.
 */
#include "common/session_platform.h"

#include <QtGlobal>

#include "common/config_keys.h"
#include "common/log_file.h"

namespace agentdesk {

SessionEnvironment SessionEnvironment::current() {
  return {qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("DISPLAY"),
          qEnvironmentVariable("QT_QPA_PLATFORM")};
}

PlatformSetting ParsePlatformSetting(const QString& text) {
  // Matching ignores case and surrounding spaces, so " X11 " gives X11; empty or unknown text
  // falls back to Auto.
  const QString value = text.trimmed().toLower();
  if (value == QLatin1String("x11")) return PlatformSetting::X11;
  if (value == QLatin1String("wayland")) return PlatformSetting::Wayland;
  return PlatformSetting::Auto;
}

PlatformChoice ChoosePlatform(const SessionEnvironment& env, PlatformSetting setting) {
  const QString xcb = QStringLiteral("xcb");
  const QString wayland = QStringLiteral("wayland");
  const bool hasWayland = !env.waylandDisplay.isEmpty();
  const bool hasX11 = !env.x11Display.isEmpty();
  const auto native = [&](const QString& reason) { return PlatformChoice{wayland, reason, true}; };
  // An explicit QT_QPA_PLATFORM overrides the setting. compositorPlaces is true for any value
  // starting with "wayland", for example "wayland-egl".
  if (!env.qpaPlatform.isEmpty()) {
    return {env.qpaPlatform, QStringLiteral("QT_QPA_PLATFORM 설정"),
            env.qpaPlatform.startsWith(wayland)};
  }
  // Each setting falls back to the other display when its own is missing; Auto prefers xcb through
  // XWayland whenever both displays are set.
  switch (setting) {
    case PlatformSetting::X11:
      if (hasX11) return {xcb, QStringLiteral("설정 Platform=x11"), false};
      if (hasWayland) return native(QStringLiteral("설정 Platform=x11, X 디스플레이 없음"));
      break;
    case PlatformSetting::Wayland:
      if (hasWayland) return native(QStringLiteral("설정 Platform=wayland"));
      if (hasX11)
        return {xcb, QStringLiteral("설정 Platform=wayland, Wayland 디스플레이 없음"), false};
      break;
    case PlatformSetting::Auto:
      if (hasWayland && hasX11)
        return {xcb, QStringLiteral("Wayland 세션 - XWayland로 실행"), false};
      if (hasWayland) return native(QStringLiteral("Wayland 세션, XWayland 없음"));
      if (hasX11) return {xcb, QStringLiteral("X11 세션"), false};
      break;
  }
  // Reached only when neither display variable is set: the platform is empty, so
  // ApplySessionPlatform leaves the environment as it is.
  return {QString(), QStringLiteral("디스플레이 없음"), false};
}

PlatformChoice ApplySessionPlatform() {
  PlatformChoice choice =
      ChoosePlatform(SessionEnvironment::current(), ParsePlatformSetting(ReadText(reg::Platform)));
  if (!choice.platform.isEmpty()) qputenv("QT_QPA_PLATFORM", choice.platform.toUtf8());
  return choice;
}

void LogSessionPlatform(const PlatformChoice& choice) {
  const QString platform = choice.platform.isEmpty() ? QStringLiteral("-") : choice.platform;
  WriteLogFile(0, QStringLiteral("화면 플랫폼: %1 (%2)").arg(platform, choice.reason));
  // The extra line is written only for a wayland choice, since the compositor then controls window
  // placement and staying on top.
  if (choice.compositorPlaces)
    WriteLogFile(0, QStringLiteral("Wayland: 창의 위치와 항상 위 표시는 컴포지터가 정함"));
}

}  // namespace agentdesk
