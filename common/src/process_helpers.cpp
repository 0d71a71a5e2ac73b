/*
 * Puts the process helpers on the platform layer: the launcher indirection, the running check,
 * program start, termination and document opening. Launcher() gives the launcher set by
 * SetLauncher, else a function-static PlatformLauncher. RunExeFile and OpenDocument both start
 * through it, so a recording launcher sees both.
 */
#include "common/process_helpers.h"

#include "platform/launch.h"
#include "platform/process.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace agentdesk {
namespace {

class PlatformLauncher final : public ProgramLauncher {
 public:
  bool startProgram(const QString& executable, const QStringList& arguments) override {
    std::vector<std::string> args;
    // Each argument goes to the platform as a UTF-8 std::string.
    for (const QString& a : arguments) args.push_back(a.toStdString());
    return platform::program_start(executable.toStdString(), args);
  }
  bool openDocument(const QString& path) override {
    return platform::document_open(path.toStdString());
  }
};

// Null means the platform launcher; the pointer is only stored, never deleted, so the caller keeps
// a set launcher alive while it is in use.
std::atomic<ProgramLauncher*> g_launcher{nullptr};

}  // namespace

ProgramLauncher& Launcher() {
  static PlatformLauncher platformLauncher;
  ProgramLauncher* launcher = g_launcher.load();
  return launcher != nullptr ? *launcher : platformLauncher;
}

void SetLauncher(ProgramLauncher* launcher) { g_launcher.store(launcher); }

QString ProgramFolder() { return QString::fromStdString(platform::program_folder().string()); }

bool fnIsExeFile(const QString& exeName) {
  return platform::process_is_running(exeName.toStdString());
}

void RunExeFile(const QString& folder, const QString& exeName, const QString& params,
                const QString& mode) {
  if (exeName.isEmpty()) return;
  // Checked before the start, so mode "ONE" depends on whether the program ran beforehand.
  const bool running = fnIsExeFile(exeName);
  // "..\Manager\" becomes "../Manager/", which is relative and so is put under ProgramFolder();
  // cleanPath then resolves the "..".
  QString dir = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (QDir::isRelativePath(dir)) dir = ProgramFolder() + QLatin1Char('/') + dir;
  QString file = exeName;
  if (file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
    file.chop(4);  // x.exe is the executable x
  QString executable = QDir::cleanPath(dir + QLatin1Char('/') + file);
  // When the exact name is missing, a name in the folder that matches it regardless of case is
  // taken (the last one listed if several match); with no match the uncorrected path is started.
  if (!QFileInfo::exists(executable)) {
    // The system names its programs without regard to case.
    for (const QString& entry : QDir(dir).entryList(QDir::Files))
      if (entry.compare(file, Qt::CaseInsensitive) == 0)
        executable = QDir::cleanPath(dir + QLatin1Char('/') + entry);
  }
  QStringList arguments;
  // With mode "ONE" and the program not yet running, no argument is passed.
  if ((running || mode != QLatin1String("ONE")) && !params.isEmpty()) arguments << params;
  Launcher().startProgram(executable, arguments);
}

void prTerminateExeFile(const QString& exeName) {
  platform::process_terminate(exeName.toStdString());
}

void OpenDocument(const QString& path) { Launcher().openDocument(path); }

}  // namespace agentdesk
