/*
 * Parses the simulator's command line into ProgramOptions and builds the --help text. OptionTable
 * is the one list of accepted option names. ParseOptions checks each argument against it and uses
 * its argument text in error messages, and HelpText prints it as the option column. ParseOptions
 * reads arguments in order: flags take no value, every other option consumes the next argument,
 * and the scenario text is handed to ParseScenario. A run needs exactly one agent source, either
 * --db or --seed.
 */
#include "sim/options.h"

#include <algorithm>

#include "rpc/log.h"
#include "sim/console.h"
#include "sim/scenario.h"

namespace ctisim {

namespace {

// A port number; `allowOff` also takes "off" as -1.
bool ParsePort(const std::string& text, bool allowOff, int* port) {
  // The word "off" is accepted only where allowOff is set, which is only the control port; it
  // stores -1 so the caller can tell it apart from 0, which asks for a free port.
  if (allowOff && text == "off") {
    *port = -1;
    return true;
  }
  // Allowing at most five digits keeps std::stoi within int range. The range check comes after the
  // store, so "65535" and "0" pass while "99999" fails.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::stoi(text);
  return *port <= 65535;
}

// Maps the four level names onto liblog levels. Any other text returns false and leaves *level as
// it was.
bool ParseLevel(const std::string& text, int* level) {
  if (text == "error")
    *level = LIBLOG_ERROR;
  else if (text == "info")
    *level = LIBLOG_INFO;
  else if (text == "trace")
    *level = LIBLOG_TRACE;
  else if (text == "debug")
    *level = LIBLOG_DEBUG;
  else
    return false;
  return true;
}

}  // namespace

// The table is a function-local static, so every call returns the same vector. ParseOptions relies
// on this when it compares find_if's result with the end() of a separate call. An empty argument
// string marks a flag that takes no value.
const std::vector<OptionHelp>& OptionTable() {
  static const std::vector<OptionHelp> table = {
      {"--listen", "ADDR",
       "address of the CTI service and the side sockets (default 127.0.0.1; 0.0.0.0 "
       "serves every interface)"},
      {"--port", "N", "CTI service port (default 49700; 0 picks a free port)"},
      {"--dial-port", "N", "dial-request side socket (default 41530; 0 picks a free port)"},
      {"--hangup-port", "N", "hang-up notice side socket (default 41509; 0 picks a free port)"},
      {"--control-port", "N",
       "console control port, always on 127.0.0.1 (default 49701; 0 picks a free "
       "port; off: none)"},
      {"--db", "HOST[:PORT]",
       "read agents, services and logins from the pm62 database (port 53308 "
       "unless given) with the desktop's settings: database pm62, user pm62_adm, "
       "the desktop's password unless PM62_DB_PASSWORD is set"},
      {"--db-name", "NAME", "database name (default pm62)"},
      {"--db-user", "USER", "database user (default pm62_adm)"},
      {"--company", "ID", "company ID passed to the database procedures (default DEMO01)"},
      {"--seed", "FILE",
       "read agents and services from a seed file instead of a database (format below)"},
      {"--scenario", "ITEMS",
       "let calls arrive by themselves (syntax below), e.g. calls-every=20s,talk=60s"},
      {"--login-state", "1|2", "state reported after a login (default 1)"},
      {"--wrapup-ms", "N",
       "after a call ends, no call rings the agent for N ms, so that the desktop's after-call "
       "state (15) lands first; a state change ends it sooner (default 3000; 0: none)"},
      {"--log-dir", "DIR", "folder of the log files (default ./Log)"},
      {"--log-level", "LEVEL", "error, info, trace or debug (default info)"},
      {"--log-stdout", "", "also print the log lines on standard output"},
      {"--no-stdin", "", "take no commands from standard input (for running in the background)"},
      {"--help", "", "show this text"},
  };
  return table;
}

ParseOutcome ParseOptions(const std::vector<std::string>& args, const char* passwordFromEnvironment,
                          ProgramOptions* o, std::string* error) {
  // Standard input is on by default before any argument is read, so only --no-stdin turns it off.
  o->sim.readStdin = true;
  // The environment password is stored before the loop. Without it, db.password keeps whatever *o
  // already held.
  if (passwordFromEnvironment != nullptr) o->db.password = passwordFromEnvironment;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Unknown names stop parsing here, before any value is consumed. The matched entry also gives
    // the argument text for the error messages further down.
    const auto known = std::find_if(OptionTable().begin(), OptionTable().end(),
                                    [&](const OptionHelp& h) { return name == h.name; });
    if (known == OptionTable().end()) {
      *error = "unknown option " + name + " (try --help)";
      return ParseOutcome::Error;
    }
    // --help returns at once, so later arguments are never checked and the --db/--seed rule below
    // is not applied.
    if (name == "--help") return ParseOutcome::Help;
    if (name == "--log-stdout") {
      o->logStdout = true;
      continue;
    }
    if (name == "--no-stdin") {
      o->sim.readStdin = false;
      continue;
    }
    // Every option that reaches this point takes a value. For example, "--port" as the last
    // argument gives "--port needs N".
    if (i + 1 >= args.size()) {
      *error = name + " needs " + known->argument;
      return ParseOutcome::Error;
    }
    // Advancing i here keeps the value from being read as an option name on the next pass, so
    // "--db-name --help" names a database called "--help".
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--listen") {
      o->sim.listen = value;
      ok = !value.empty();
    } else if (name == "--port") {
      ok = ParsePort(value, false, &o->sim.port);
    } else if (name == "--dial-port") {
      ok = ParsePort(value, false, &o->sim.dialPort);
    } else if (name == "--hangup-port") {
      ok = ParsePort(value, false, &o->sim.hangupPort);
    } else if (name == "--control-port") {
      ok = ParsePort(value, true, &o->sim.controlPort);
    } else if (name == "--db") {
      o->useDatabase = true;
      ok = ParseDbAddress(value, &o->db);
    } else if (name == "--db-name") {
      o->db.database = value;
    } else if (name == "--db-user") {
      o->db.user = value;
    } else if (name == "--company") {
      o->db.company = value;
    } else if (name == "--seed") {
      o->seedFile = value;
    } else if (name == "--scenario") {
      std::string why;
      if (!ParseScenario(value, &o->sim.scenario, &why)) {
        *error = why;
        return ParseOutcome::Error;
      }
    } else if (name == "--login-state") {
      ok = value == "1" || value == "2";
      // "1" gives kStateLoggedIn and "2" gives kStateInitial. A bad value also stores
      // kStateLoggedIn, but ok then ends the parse with an error.
      o->sim.model.loginState = value == "2" ? kStateInitial : kStateLoggedIn;
    } else if (name == "--wrapup-ms") {
      // Seven digits cap the value at 9,999,999 ms and keep std::stoll in range. "0" passes and
      // means no wrap-up.
      ok = !value.empty() && value.size() <= 7 &&
           value.find_first_not_of("0123456789") == std::string::npos;
      if (ok) o->sim.model.wrapUpMs = std::stoll(value);
    } else if (name == "--log-dir") {
      o->logDir = value;
    } else if (name == "--log-level") {
      ok = ParseLevel(value, &o->logLevel);
    }
    if (!ok) {
      // For example, "--port 70000" gives: bad value "70000" for --port (expects N).
      error->assign("bad value \"").append(value).append("\" for ").append(name);
      error->append(" (expects ").append(known->argument).append(")");
      return ParseOutcome::Error;
    }
  }
  // These two checks run only after every argument has been read, so --db and --seed may appear in
  // any order.
  if (o->useDatabase && !o->seedFile.empty()) {
    *error = "give either --db or --seed, not both";
    return ParseOutcome::Error;
  }
  if (!o->useDatabase && o->seedFile.empty()) {
    *error = "give --db HOST[:PORT] or --seed FILE (try --help)";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

std::string HelpText() {
  std::string out =
      "ctisim - CTI server simulator: serves the agent desktop's CTI interface (IVXCTI) over RPC,\n"
      "sends dial requests and hang-up notices on its side sockets, and takes operator commands.\n"
      "\n"
      "usage: ctisim (--db HOST[:PORT] | --seed FILE) [options]\n"
      "\n"
      "Options:\n";
  for (const OptionHelp& h : OptionTable()) {
    std::string left =
        std::string("  ") + h.name + (*h.argument != '\0' ? std::string(" ") + h.argument : "");
    // Pads the name column to 26 characters; "  --port N" becomes 26 wide. Longer entries are not
    // cut, and their help text still follows after one space.
    if (left.size() < 26) left.resize(26, ' ');
    out += left + " " + h.help + "\n";
  }
  out +=
      "\n"
      "Console: one command per line on standard input or on the control port; each gets one\n"
      "reply line, \"ok ...\" or \"err ...\".\n";
  for (const Console::Command& c : Console::Commands()) {
    std::string left = std::string("  ") + c.usage;
    // Console usages get a wider 38-character column. The same pad-only rule applies, so a longer
    // usage pushes its help to the right.
    if (left.size() < 38) left.resize(38, ' ');
    out += left + " " + c.help + "\n";
  }
  out += "\n";
  out += SeedDirectory::FormatHelp();
  out +=
      "\n"
      "Scenario (--scenario): comma-separated items\n"
      "  calls-every=<duration>   a call every so often (rings a waiting agent or queues)\n"
      "  talk=<duration>          answered calls end from the far side after this long\n"
      "  dnis=<number>|<number>   dialled numbers used in turn (default: every service's)\n"
      "  lbs=ok|fail              location requests answer themselves after 1 s\n"
      "  wrapup=<duration>        wrap-up after each call (0: none), instead of --wrapup-ms\n"
      "A duration is a number with ms, s or m (seconds without a unit).\n"
      "\n"
      "At start ctisim prints one line on standard output:\n"
      "  ctisim ready: rpc=ADDR:PORT dial=PORT hangup=PORT control=PORT agents=N services=N\n";
  return out;
}

}  // namespace ctisim
