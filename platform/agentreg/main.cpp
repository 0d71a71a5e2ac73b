// agentreg: reads and writes the per-user registry store for installers and
// administrators (Version, Com_ID, Com_NAME, AutoUpdate, Debug_Mode,
// AUTO_CALL_SERVER_TIMER, DB_SERVER_SERVICE_PORT, ...). KEY is written as the desktop
// writes it, for example "HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent\LoginInfo".
//
// get and getint print exactly what the desktop's GetRegValue and GetRegValue_Int
// would read. Exit status: 0 success, 1 no such key or value / write failed / the store's
// folder refused (see registry_store.h), 2 usage.
#include "platform/registry.h"
#include "suite/program_info.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: agentreg get KEY NAME\n"
    "       agentreg getint KEY NAME\n"
    "       agentreg set KEY NAME TEXT\n"
    "       agentreg setint KEY NAME N\n"
    "       agentreg list KEY\n"
    "       agentreg delete KEY NAME\n"
    "KEY: HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent[\\subkey] (or HKEY_LOCAL_MACHINE\\...)\n"
    "The store is $AGENTDESK_REGISTRY, else $XDG_CONFIG_HOME/agentdesk/registry.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A refused store reads as empty: says why (true) instead of printing nothing.
bool store_refused() {
  const std::string problem = platform::RegistryStore::forUser().problem();
  if (problem.empty()) return false;
  std::fprintf(stderr, "agentreg: %s\n", problem.c_str());
  return true;
}

// Writers report failure, which the desktop's silent helpers cannot.
int write_value(std::string_view keyString, std::string_view name,
                const platform::RegValue& value) {
  auto key = platform::registry_parse_key(keyString);
  if (!key) {
    std::fprintf(stderr, "agentreg: KEY needs a hive and a path separated by a backslash\n");
    return 2;
  }
  std::string error;
  if (!platform::RegistryStore::forUser().set(key->hive, key->path, name, value, &error)) {
    std::fprintf(stderr, "agentreg: cannot write %s: %s\n",
                 platform::RegistryStore::defaultPath().c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = AnswerInfoOption(argc, argv, "agentreg", kUsage)) return *answered;
  if (argc < 3) return usage();
  const std::string_view command = argv[1];
  const std::string_view keyString = argv[2];

  if (command == "get" && argc == 4) {
    if (store_refused()) return 1;
    std::printf("%s\n", platform::registry_get_text(keyString, argv[3]).c_str());
    return 0;
  }
  if (command == "getint" && argc == 4) {
    if (store_refused()) return 1;
    std::printf("%d\n", platform::registry_get_int(keyString, argv[3]));
    return 0;
  }
  if (command == "set" && argc == 5)
    return write_value(keyString, argv[3], platform::RegValue::string(argv[4]));
  if (command == "setint" && argc == 5) {
    std::int32_t n = 0;
    const char* text = argv[4];
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, n);
    if (ec != std::errc() || ptr != end || ptr == text) {
      std::fprintf(stderr, "agentreg: N must be a 32-bit integer\n");
      return 2;
    }
    return write_value(keyString, argv[3], platform::RegValue::integer(n));
  }
  if (command == "list" && argc == 3) {
    if (store_refused()) return 1;
    auto key = platform::registry_parse_key(keyString);
    auto entries =
        key ? platform::RegistryStore::forUser().list(key->hive, key->path) : std::nullopt;
    if (!entries) {
      std::fprintf(stderr, "agentreg: no such key\n");
      return 1;
    }
    for (const auto& e : *entries) std::printf("%s\n", platform::registry_format_entry(e).c_str());
    return 0;
  }
  if (command == "delete" && argc == 4) {
    auto key = platform::registry_parse_key(keyString);
    std::string error;
    if (!key || !platform::RegistryStore::forUser().remove(key->hive, key->path, argv[3], &error)) {
      std::fprintf(stderr, "agentreg: %s\n", error.empty() ? "no such value" : error.c_str());
      return 1;
    }
    return 0;
  }
  return usage();
}
