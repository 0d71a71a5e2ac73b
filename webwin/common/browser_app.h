// The start of a companion web window program: what the browser engine needs before the
// application object exists, and the application's names and the desktop's font.
#pragma once

#include <QString>

class QApplication;

namespace agentdesk {

// Call first in main(), before the QApplication is created. Chromium's sandbox refuses
// to run as root; there the browser runs unconfined.
void PrepareBrowserProcess();

// The application's name (`name`, as the program is called) and the title shown after
// every window's caption (`displayName`), in the desktop's font.
void SetUpBrowserApplication(QApplication& app, const QString& name, const QString& displayName);

}  // namespace agentdesk
