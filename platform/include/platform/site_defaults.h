// Site defaults: one file that IT rolls out to every PC to seed each user's settings
// (/etc/agentdesk/defaults.ini unless $AGENTDESK_DEFAULTS names another).
//
//   # comment (also ";")
//   [HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent\ServerInfo]
//   CTI_SERVER_IP_ADDRESS = 10.20.0.5
//   DB_SERVER_SERVICE_PORT = 53308
//   [HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent\LoginInfo]
//   AUTO_RECOVER = Y
//   MakeCall_Option = dword:2
//
// A section is a key string as the registry helpers and agentreg take it; a value line
// is NAME=text (spaces around both trimmed, one pair of surrounding double quotes
// removed) or NAME=dword:N for a 32-bit number. Lines that do not parse are skipped.
//
// Seeding writes every value the user's store does not have yet and keeps every value it
// has, so the file fills a new user's settings and later adds new values without
// undoing what an agent changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace platform {

struct SiteDefault {
  Hive hive = Hive::CurrentUser;
  std::string key;  // below the hive
  std::string name;
  RegValue value;
  friend bool operator==(const SiteDefault&, const SiteDefault&) = default;
};

std::vector<SiteDefault> site_defaults_parse(std::string_view text);

// $AGENTDESK_DEFAULTS when set, else /etc/agentdesk/defaults.ini.
std::filesystem::path site_defaults_path();

struct SeedResult {
  int written = 0;    // values the store lacked
  std::string error;  // the file could not be read, or a write failed (why)
};
// Seeds `store` from the defaults file; a missing file seeds nothing and is no error.
SeedResult site_defaults_seed(const std::filesystem::path& defaults, RegistryStore& store);

}  // namespace platform
