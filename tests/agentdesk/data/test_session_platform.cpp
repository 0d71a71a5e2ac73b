/*
 * Checks how the window-system platform is chosen from the session's environment (Wayland display,
 * X display and the user's own QT_QPA_PLATFORM) together with a stored setting. It also checks how
 * the registry text reads as that setting, and that applying the choice exports it in
 * QT_QPA_PLATFORM for this process and any process it starts later.
 */
#include "common/session_platform.h"

#include <gtest/gtest.h>

#include "common/config_keys.h"
#include "registry_fixture.h"

namespace agentdesk {
namespace {

// The table encodes the rules. A user-set QT_QPA_PLATFORM is taken as it is. Otherwise the setting
// counts only when its display exists. Auto prefers xcb whenever an X display is present.
// compositorPlaces is true in exactly the rows that end in wayland.
TEST(SessionPlatform, TheEnvironmentAndTheSettingChooseTheWindowSystem) {
  const QString wl = QStringLiteral("wayland-0");
  const QString x = QStringLiteral(":0");
  using S = PlatformSetting;
  // In each case the environment initialiser lists the Wayland display, then the X display, then
  // the user's platform variable.
  const struct {
    const char* what;
    SessionEnvironment env;
    PlatformSetting setting;
    const char* platform;
    bool compositorPlaces;
  } cases[] = {
      {"X11 session", {{}, x, {}}, S::Auto, "xcb", false},
      {"Wayland with XWayland", {wl, x, {}}, S::Auto, "xcb", false},
      {"Wayland without XWayland", {wl, {}, {}}, S::Auto, "wayland", true},
      {"no display at all", {{}, {}, {}}, S::Auto, "", false},
      {"the user's QT_QPA_PLATFORM wins",
       {wl, x, QStringLiteral("wayland")},
       S::X11,
       "wayland",
       true},
      {"the user's offscreen", {{}, x, QStringLiteral("offscreen")}, S::Auto, "offscreen", false},
      {"setting wayland with both", {wl, x, {}}, S::Wayland, "wayland", true},
      {"setting wayland without Wayland", {{}, x, {}}, S::Wayland, "xcb", false},
      {"setting x11 with both", {wl, x, {}}, S::X11, "xcb", false},
      {"setting x11 without X", {wl, {}, {}}, S::X11, "wayland", true},
  };
  for (const auto& c : cases) {
    const PlatformChoice choice = ChoosePlatform(c.env, c.setting);
    EXPECT_EQ(choice.platform, QString::fromLatin1(c.platform)) << c.what;
    EXPECT_EQ(choice.compositorPlaces, c.compositorPlaces) << c.what;
    // Every case must carry a non-empty reason, including the empty result when there is no
    // display at all.
    EXPECT_FALSE(choice.reason.isEmpty()) << c.what;
  }
}

// Parsing ignores surrounding spaces and letter case, so " Wayland " reads as Wayland. Unknown
// text, including the empty string and the platform name "xcb", falls back to Auto.
TEST(SessionPlatform, TheRegistryValueReadsAsASetting) {
  const struct {
    const char* text;
    PlatformSetting setting;
  } cases[] = {{"x11", PlatformSetting::X11},
               {" Wayland ", PlatformSetting::Wayland},
               {"auto", PlatformSetting::Auto},
               {"", PlatformSetting::Auto},
               {"xcb", PlatformSetting::Auto}};
  for (const auto& c : cases)
    EXPECT_EQ(ParsePlatformSetting(QString::fromLatin1(c.text)), c.setting) << c.text;
}

class SessionPlatformApply : public RegistryFixture {};

TEST_F(SessionPlatformApply, TheChoiceIsSetForTheApplicationAndItsChildren) {
  // The three variables are saved so the process environment can be restored at the end. qgetenv
  // returns a null array for a variable that was not set.
  const QByteArray saved[] = {qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                              qgetenv("QT_QPA_PLATFORM")};
  qputenv("WAYLAND_DISPLAY", "wayland-9");
  qputenv("DISPLAY", ":9");
  // The user's override is removed so that the stored wayland setting decides. Both displays are
  // present, so by the table above that setting wins.
  qunsetenv("QT_QPA_PLATFORM");
  WriteText(reg::Platform, QStringLiteral("wayland"));
  const PlatformChoice choice = ApplySessionPlatform();
  EXPECT_EQ(choice.platform, QStringLiteral("wayland"));
  EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));

  const char* names[] = {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"};
  for (int i = 0; i < 3; ++i) {
    // A variable that was unset before is unset again rather than set to an empty value.
    if (saved[i].isNull())
      qunsetenv(names[i]);
    else
      qputenv(names[i], saved[i]);
  }
}

}  // namespace
}  // namespace agentdesk
