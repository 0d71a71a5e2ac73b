/*
 * Reads agents and services from a text seed file and serves them as the simulator's directory.
 * Parse checks each line and keeps each agent's password beside its info. Load hands out the
 * lists, and CheckLogin matches an ID and password. ServicesOf picks the services whose queue
 * appears in an agent's queue list. CheckLogin uses it, and it is exposed for other callers.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "sim/directory.h"

namespace ctisim {

namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

std::vector<std::string> SplitQueues(const std::string& text) {
  std::vector<std::string> queues;
  // "-" means no queues. Empty pieces are skipped, so "5001,,5002" gives two queues.
  if (text == "-") return queues;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, ',')) {
    if (!piece.empty()) queues.push_back(piece);
  }
  return queues;
}

}  // namespace

const char* SeedDirectory::FormatHelp() {
  return "Seed file (--seed FILE): one record per line, fields separated by blanks;\n"
         "'#' starts a comment line.\n"
         "  agent   <id> <password> <extension> <group> <type> <queues>\n"
         "  service <service-number> <dnis> <queue>\n"
         "<queues> is a comma-separated list of queue extensions (or - for none); an agent\n"
         "answers the calls to every service whose queue is in its list. Example:\n"
         "  agent   AG01 1111 2001 G100 1 5001,5002\n"
         "  service 15881000 0270001000 5001\n";
}

std::unique_ptr<SeedDirectory> SeedDirectory::Parse(const std::string& text, std::string* error) {
  auto seed = std::unique_ptr<SeedDirectory>(new SeedDirectory());
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Every line is counted, including blank and comment lines, so error messages carry the number
    // the line has in the file.
    ++number;
    const std::vector<std::string> f = SplitFields(line);
    // Only the first character of the first field is checked, so "  # note" and "#agent ..." are
    // both skipped.
    if (f.empty() || f[0][0] == '#') continue;
    if (f[0] == "agent" && f.size() == 7) {
      const bool duplicate = std::any_of(seed->agents_.begin(), seed->agents_.end(),
                                         [&](const Entry& e) { return e.info.id == f[1]; });
      if (duplicate) {
        *error = "seed line " + std::to_string(number) + ": agent " + f[1] + " given twice";
        return nullptr;
      }
      // The password is kept in Entry outside the AgentInfo, so Load and CheckLogin never hand it
      // out.
      seed->agents_.push_back({{f[1], f[4], f[5], f[3], SplitQueues(f[6])}, f[2]});
    } else if (f[0] == "service" && f.size() == 4) {
      // Services are not checked for duplicates; repeated lines each become an entry.
      seed->services_.push_back({f[1], f[2], f[3]});
    } else {
      *error = "seed line " + std::to_string(number) +
               ": expected \"agent <id> <password> <extension> <group> <type> <queues>\" or "
               "\"service <service-number> <dnis> <queue>\"";
      return nullptr;
    }
  }
  return seed;
}

std::unique_ptr<SeedDirectory> SeedDirectory::FromFile(const std::string& path,
                                                       std::string* error) {
  // The whole file is read into memory before Parse, so an unreadable file fails before any line
  // is looked at.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read the seed file " + path;
    return nullptr;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str(), error);
}

int SeedDirectory::Load(std::vector<AgentInfo>* agents, std::vector<ServiceInfo>* services,
                        std::string*) {
  agents->clear();
  for (const Entry& e : agents_) agents->push_back(e.info);
  *services = services_;
  return 1;
}

// The ID and password must both match one entry. An unknown ID and a wrong password both return
// -3.
int SeedDirectory::CheckLogin(const std::string& id, const std::string& password, AgentInfo* agent,
                              std::vector<ServiceInfo>* services, std::string*) {
  for (const Entry& e : agents_) {
    if (e.info.id == id && e.password == password) {
      *agent = e.info;
      *services = ServicesOf(e.info, services_);
      return 1;
    }
  }
  return -3;
}

// The services keep the order of all, not the order of the agent's queue list.
std::vector<ServiceInfo> ServicesOf(const AgentInfo& agent, const std::vector<ServiceInfo>& all) {
  std::vector<ServiceInfo> out;
  for (const ServiceInfo& s : all) {
    if (std::find(agent.queues.begin(), agent.queues.end(), s.queue) != agent.queues.end()) {
      out.push_back(s);
    }
  }
  return out;
}

}  // namespace ctisim
