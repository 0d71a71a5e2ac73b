// The widget tests run on the offscreen platform (also when a display is present), with
// one QApplication for the whole test program and the desktop's look applied.
#include "common/widgets/look.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("CTI Agent"));
  agentdesk::look::ApplyDesktopLook(application);
  return RUN_ALL_TESTS();
}
