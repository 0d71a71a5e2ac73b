// The start file Config.ini in the program home, which may prefill the login window.
// Section [MAIN]: ID_FLAG ("1": put SMS_ID into the ID field), PWD_FLAG ("1": put
// SMS_PWD into the password field). No program writes it.
//
// Read like the Windows profile functions: section and key names without case, values
// trimmed, ';' and '#' lines are comments, a missing file or key gives the default.
#pragma once

#include <QString>

namespace agentdesk {

struct StartFile {
  QString ID_FLAG = QStringLiteral("0");
  QString PWD_FLAG = QStringLiteral("0");
  QString SMS_ID;
  QString SMS_PWD;
};

// Reads `path` (UTF-8).
StartFile ReadStartFile(const QString& path);

// "<program home>/Config.ini".
QString StartFilePath();

}  // namespace agentdesk
