// A program launcher that records what the desktop would start or open instead of doing
// it: each start as "<executable>|<argument>|...", each document as its path.
#pragma once

#include <QStringList>

#include "common/process_helpers.h"

class RecordingLauncher final : public agentdesk::ProgramLauncher {
 public:
  bool startProgram(const QString& executable, const QStringList& arguments) override {
    started << executable + QLatin1Char('|') + arguments.join(QLatin1Char('|'));
    return true;
  }
  bool openDocument(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList started;
  QStringList opened;
};
