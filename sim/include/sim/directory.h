// Where the simulator's agents and services come from: the call centre's database or a
// small seed file (SeedDirectory below; the database one is in db_directory.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ctisim {

struct AgentInfo {
  std::string id;
  std::string group;
  std::string type;                 // the agent type text of the agent list
  std::string homeExtension;        // shown for the agent while logged out
  std::vector<std::string> queues;  // the ACD groups (queue extensions) it answers
};

struct ServiceInfo {
  std::string serviceNo;
  std::string dnis;   // the dialled number that reaches the service
  std::string queue;  // the ACD group it rings on
};

class Directory {
 public:
  virtual ~Directory() = default;
  // Every agent and every service. 1, or -2 with `error` filled when they cannot be read.
  virtual int Load(std::vector<AgentInfo>* agents, std::vector<ServiceInfo>* services,
                   std::string* error) = 0;
  // Checks a login. 1 with the agent's row and the services it answers when the ID
  // (exact case) and the password match a live agent; -3 when they do not; -2 with
  // `error` filled when the check cannot be made. The password is never logged.
  virtual int CheckLogin(const std::string& id, const std::string& password, AgentInfo* agent,
                         std::vector<ServiceInfo>* services, std::string* error) = 0;
};

// Seed file: one record per line, fields separated by blanks or tabs; '#' starts a
// comment line; blank lines are skipped.
//
//   agent   <id> <password> <extension> <group> <type> <queues>
//   service <service number> <dnis> <queue>
//
// <queues> is a comma-separated list of queue extensions, or "-" for none. An agent
// answers the calls to every service whose queue is in its list. Texts are taken as bytes.
class SeedDirectory final : public Directory {
 public:
  // Parses seed text: nullptr with `error` naming the line when it is malformed.
  static std::unique_ptr<SeedDirectory> Parse(const std::string& text, std::string* error);
  // Reads and parses a seed file.
  static std::unique_ptr<SeedDirectory> FromFile(const std::string& path, std::string* error);

  int Load(std::vector<AgentInfo>* agents, std::vector<ServiceInfo>* services,
           std::string* error) override;
  int CheckLogin(const std::string& id, const std::string& password, AgentInfo* agent,
                 std::vector<ServiceInfo>* services, std::string* error) override;

  // The seed format as shown by --help.
  static const char* FormatHelp();

 private:
  struct Entry {
    AgentInfo info;
    std::string password;
  };
  std::vector<Entry> agents_;
  std::vector<ServiceInfo> services_;
};

// The services of `all` whose queue is one of `agent`'s queues.
std::vector<ServiceInfo> ServicesOf(const AgentInfo& agent, const std::vector<ServiceInfo>& all);

}  // namespace ctisim
