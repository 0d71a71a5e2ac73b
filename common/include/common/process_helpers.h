// Is a program running, start a program of the installation, end a program, open a
// document. Names are given as the system gives them ("locview.exe"); see
// platform/process.h for how they match processes.
//
// Starting goes through a ProgramLauncher so that tests of the windows can record what
// would be started instead of starting it.
#pragma once

#include <QString>
#include <QStringList>

namespace agentdesk {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts `executable` (a path) with `arguments`, detached. False when it could not.
  virtual bool startProgram(const QString& executable, const QStringList& arguments) = 0;
  // Opens a document with the desktop's viewer.
  virtual bool openDocument(const QString& path) = 0;
};

// The launcher in use: the platform's unless replaced; nullptr restores it. Not to be
// changed while another thread starts programs.
ProgramLauncher& Launcher();
void SetLauncher(ProgramLauncher* launcher);

// The folder of the desktop's executable, where its companion programs are.
QString ProgramFolder();

// True when a process of that name runs (any user's).
bool fnIsExeFile(const QString& exeName);

// Starts "<folder>/<exeName without .exe>". `folder` may use backslashes and may be
// relative ("..\Manager\"), then it counts from ProgramFolder(). `params`, when not
// empty, is passed as one argument. With mode "ONE" the program gets its parameters
// only when it already runs, otherwise it starts without them; any other mode always
// passes them. Nothing happens for an empty name; the start's result is not checked.
void RunExeFile(const QString& folder, const QString& exeName, const QString& params,
                const QString& mode);

// Ends every process of the current user with that name, without waiting.
void prTerminateExeFile(const QString& exeName);

// Opens a document (a day's log, for example) through the launcher.
void OpenDocument(const QString& path);

}  // namespace agentdesk
