// The start of a companion web window program: what the browser engine needs before the
// application object exists, and the application's names and the desktop's font.
#pragma once

#include <QString>

class QApplication;

namespace agentdesk {

// Call first in main(), before the QApplication is created. Chromium's sandbox refuses
// to run as root; there the browser runs unconfined.
void PrepareBrowserProcess();

// The application's name (`name`, as the program is called) and the desktop's font. No
// display name is set: on X11 Qt would append it to every window's caption, and each
// window's caption is its own.
void SetUpBrowserApplication(QApplication& app, const QString& name);

}  // namespace agentdesk
