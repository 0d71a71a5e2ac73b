// The command line of ctisim and its help text.
#pragma once

#include <string>
#include <vector>

#include "rpc/log.h"
#include "sim/db_directory.h"
#include "sim/simulator.h"

namespace ctisim {

struct ProgramOptions {
  SimulatorConfig sim;
  bool useDatabase = false;
  DbSettings db;
  std::string seedFile;
  std::string logDir = "./Log";
  int logLevel = LIBLOG_INFO;
  bool logStdout = false;
};

enum class ParseOutcome { Run, Help, Error };

// Parses the arguments after the program name. The database password comes from the
// environment value PM62_DB_PASSWORD when it is set (`passwordFromEnvironment`), else it
// is the desktop's built-in one.
ParseOutcome ParseOptions(const std::vector<std::string>& args, const char* passwordFromEnvironment,
                          ProgramOptions* options, std::string* error);

// --help: every option, the console commands, the seed file and the scenario.
std::string HelpText();

// The options, for the help text and for checks that it names each.
struct OptionHelp {
  const char* name;
  const char* argument;  // empty for a switch
  const char* help;
};
const std::vector<OptionHelp>& OptionTable();

}  // namespace ctisim
