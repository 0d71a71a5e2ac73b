// ctisim: the CTI server simulator program. See --help.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "rpc/log.h"
#include "sim/options.h"
#include "sim/simulator.h"
#include "suite/program_info.h"

namespace {

// Set by the signal handler and handed to simulator.Run as its stop flag; it is atomic so the
// handler's write is seen outside the handler.
std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

}  // namespace

int main(int argc, char** argv) {
  const std::string help = ctisim::HelpText();
  // When AnswerInfoOption gives a value, the program exits with it before any option is parsed.
  if (const auto answered = AnswerInfoOption(argc, argv, "ctisim", help.c_str())) return *answered;
  ctisim::ProgramOptions options;
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The database password is taken from the PM62_DB_PASSWORD environment variable and passed to
  // ParseOptions as is, null when the variable is unset.
  switch (ctisim::ParseOptions(args, std::getenv("PM62_DB_PASSWORD"), &options, &error)) {
    case ctisim::ParseOutcome::Help:
      std::cout << ctisim::HelpText();
      return 0;
    case ctisim::ParseOutcome::Error:
      std::cerr << "ctisim: " << error << "\n";
      // Bad options exit with status 2; the start-up failures below exit with 1.
      return 2;
    case ctisim::ParseOutcome::Run:
      break;
  }

  liblog_SetDirectory(options.logDir.c_str());
  liblog_SetFilePrefix("ctisim");
  liblog_SetFlags(options.logLevel | LIBLOG_OPT_FILE | LIBLOG_OPT_PER_DAY | LIBLOG_OPT_NO_CLEANUP |
                  LIBLOG_OPT_TIME_MSEC | LIBLOG_OPT_CLOSE_EACH |
                  (options.logStdout ? LIBLOG_OPT_STDOUT : 0));
  liblog_SetLevel(options.logLevel);

  std::unique_ptr<ctisim::Directory> directory;
  // The directory comes either from the database or from the seed file; a seed file that cannot be
  // loaded ends the program before the simulator exists.
  if (options.useDatabase) {
    directory = std::make_unique<ctisim::DbDirectory>(options.db);
  } else {
    directory = ctisim::SeedDirectory::FromFile(options.seedFile, &error);
    if (!directory) {
      std::cerr << "ctisim: " << error << "\n";
      return 1;
    }
  }

  ctisim::Simulator simulator(options.sim, std::move(directory));
  // Start reports success only as 1; any other value is logged and printed.
  if (simulator.Start(&error) != 1) {
    liblog_WriteFlags(LIBLOG_ERROR, "[SIM] %s", error.c_str());
    std::cerr << "ctisim: " << error << "\n";
    return 1;
  }
  // The handlers are installed only after a successful start. SIGPIPE is ignored so a write to a
  // closed peer does not end the process.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  // std::endl flushes, so a process reading stdout sees the ready line at once.
  std::cout << simulator.ReadyLine() << std::endl;
  simulator.Run(&gStop);
  liblog_WriteFlags(LIBLOG_INFO, "[SIM] stopped");
  return 0;
}
