// Every program of the suite answers --version with its name and the suite's version and
// --help with its usage, with status 0 and without a display (an installer or a package
// script asks before any session exists).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "suite/suite_version.h"

namespace {

struct Answer {
  int status = -1;
  QString out;
};

Answer Ask(const QString& program, const QString& option) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(name));
  p.setProcessEnvironment(env);
  p.start(program, {option});
  if (!p.waitForFinished(30000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput())};
}

TEST(ProgramInfo, EveryProgramAnswersVersionAndHelpWithoutADisplay) {
  const QStringList programs = QString::fromUtf8(SUITE_PROGRAMS).split(QLatin1Char('|'));
  ASSERT_FALSE(programs.isEmpty());
  for (const QString& entry : programs) {
    const QString name = entry.section(QLatin1Char('='), 0, 0);
    const QString path = entry.section(QLatin1Char('='), 1);
    SCOPED_TRACE(name.toStdString());
    const Answer version = Ask(path, QStringLiteral("--version"));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out,
              name + QLatin1Char(' ') + QString::fromLatin1(kSuiteVersion) + QLatin1Char('\n'));
    const Answer help = Ask(path, QStringLiteral("--help"));
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("usage: ") + name)) << help.out.toStdString();
  }
}

}  // namespace
