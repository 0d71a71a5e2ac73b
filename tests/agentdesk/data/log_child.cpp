// A program that writes lines to the daily log of the home it is given and ends right
// after them, for the log file's tests of what a process leaves in its log when it ends:
//
//   log_child HOME N quit   N lines from the event loop, one more at aboutToQuit, and
//                           main returns
//   log_child HOME N exit   exit() right after N lines, the event loop still running
//   log_child HOME N fork   N lines, then a forked child writes N lines and calls exit();
//                           the parent waits for it, writes one more line and returns
//
// Every line is "<writer> <n>", numbered from 0 for each writer.
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

#include "common/log_file.h"

namespace {

void writeLines(const QString& writer, int count) {
  for (int i = 0; i < count; ++i)
    agentdesk::WriteLogFile(0, writer + QLatin1Char(' ') + QString::number(i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QCoreApplication app(argc, argv);
  agentdesk::SetProgramHome(QString::fromLocal8Bit(argv[1]));
  const int count = std::atoi(argv[2]);
  const QByteArray how = argv[3];
  if (how == "quit") {
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { agentdesk::WriteLogFile(0, QStringLiteral("quit 0")); });
    QTimer::singleShot(0, &app, [&app, count] {
      writeLines(QStringLiteral("main"), count);
      app.quit();
    });
    return app.exec();
  }
  if (how == "exit") {
    QTimer::singleShot(0, &app, [count] {
      writeLines(QStringLiteral("main"), count);
      std::exit(0);
    });
    return app.exec();
  }
  if (how == "fork") {
    writeLines(QStringLiteral("main"), count);
    const pid_t child = ::fork();
    if (child == 0) {
      writeLines(QStringLiteral("child"), count);
      std::exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) return 1;
    agentdesk::WriteLogFile(0, QStringLiteral("waited 0"));
    return 0;
  }
  return 2;
}
