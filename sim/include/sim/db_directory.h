// Agents and services from the call centre's MariaDB/MySQL database, read through its
// stored procedures with the settings the desktop uses (database "pm62", user "pm62_adm",
// client character set euckr, multiple results). Every value is a bound statement
// parameter. Each operation opens its own connection and closes it again, so a database
// restarted meanwhile costs nothing.
#pragma once

#include <string>

#include "sim/directory.h"

namespace ctisim {

// The desktop's built-in database password; PM62_DB_PASSWORD overrides it.
inline constexpr const char* kDesktopDbPassword = "!ko902#_ctrl9!$%";
inline constexpr int kDefaultDbPort = 53308;

struct DbSettings {
  std::string host = "127.0.0.1";
  int port = kDefaultDbPort;
  std::string database = "pm62";
  std::string user = "pm62_adm";
  std::string password = kDesktopDbPassword;
  std::string company = "DEMO01";  // the installation's company ID passed to every procedure
  int connectTimeoutSeconds = 5;
};

// Reads "host:port" or "host" into the settings; false when the port is not a number
// from 1 to 65535 or the host is empty.
bool ParseDbAddress(const std::string& text, DbSettings* settings);

class DbDirectory final : public Directory {
 public:
  explicit DbDirectory(DbSettings settings);

  // Agents from Orvanta_List_Agent_result (with their extension from
  // Orvanta_List_Agent_Only_result), queues and services from
  // Orvanta_Login_Agent_Inbound_List_Result for each agent.
  int Load(std::vector<AgentInfo>* agents, std::vector<ServiceInfo>* services,
           std::string* error) override;
  // Orvanta_Login_Agent with the typed ID and password, then the agent's services.
  int CheckLogin(const std::string& id, const std::string& password, AgentInfo* agent,
                 std::vector<ServiceInfo>* services, std::string* error) override;

 private:
  DbSettings settings_;
};

}  // namespace ctisim
