/*
 * Reads the start settings from Config.ini in the program home. Only key=value lines inside a
 * [MAIN] section fill the four recognised fields, with the section name and the keys matched
 * case-insensitively. Comments, other sections and unknown keys are skipped.
 */
#include "agentdesk/data/config_ini.h"

#include "common/log_file.h"

#include <QFile>

namespace agentdesk {

StartFile ReadStartFile(const QString& path) {
  StartFile start;
  QFile file(path);
  // A missing or unreadable file yields a default StartFile with no field set.
  if (!file.open(QIODevice::ReadOnly)) return start;
  bool inMain = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // Each header switches the state, so keys after a later non-MAIN section are ignored until
      // MAIN appears again; "[ main ]" also counts.
      inMain = line.mid(1, line.size() - 2)
                   .trimmed()
                   .compare(QLatin1String("MAIN"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!inMain || eq < 0) continue;
    const QString key = line.left(eq).trimmed().toUpper();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("ID_FLAG"))
      start.ID_FLAG = value;
    else if (key == QLatin1String("PWD_FLAG"))
      start.PWD_FLAG = value;
    else if (key == QLatin1String("SMS_ID"))
      start.SMS_ID = value;
    else if (key == QLatin1String("SMS_PWD"))
      start.SMS_PWD = value;
  }
  return start;
}

QString StartFilePath() { return ProgramHome() + QStringLiteral("/Config.ini"); }

}  // namespace agentdesk
