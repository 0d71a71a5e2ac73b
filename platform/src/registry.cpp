/*
 * Reads and writes registry values given as "HIVE\sub\key" strings through RegistryStore::forUser.
 * A key string is split at its first backslash to choose the hive; getters give empty text or 0
 * when the key, the value or its type does not fit, and setters skip malformed keys.
 */
#include "platform/registry.h"

namespace platform {
namespace {

bool is_local_machine(std::string_view hiveText) {
  constexpr std::string_view kName = "HKEY_LOCAL_MACHINE";
  // ASCII case is ignored: "hkey_local_machine" matches.
  if (hiveText.size() != kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    char c = hiveText[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<RegKeyString> registry_parse_key(std::string_view keyString) {
  std::size_t slash = keyString.find('\\');
  // A bare hive such as "HKEY_CURRENT_USER" has no backslash and is refused.
  if (slash == std::string_view::npos) return std::nullopt;
  // Any other hive text, even "HKLM", means CurrentUser.
  Hive hive = is_local_machine(keyString.substr(0, slash)) ? Hive::LocalMachine : Hive::CurrentUser;
  return RegKeyString{hive, std::string(keyString.substr(slash + 1))};
}

std::string registry_get_text(std::string_view keyString, std::string_view name) {
  auto key = registry_parse_key(keyString);
  if (!key) return {};
  auto value = RegistryStore::forUser().get(key->hive, key->path, name);
  if (!value) return {};
  // A value of another type gives the text "Error", unlike a missing one, which gives empty text.
  if (value->type != RegValue::Type::String) return "Error";
  return value->text;
}

std::int32_t registry_get_int(std::string_view keyString, std::string_view name) {
  auto key = registry_parse_key(keyString);
  if (!key) return 0;
  auto value = RegistryStore::forUser().get(key->hive, key->path, name);
  if (!value || value->type != RegValue::Type::Dword) return 0;
  return value->dword;
}

void registry_set_text(std::string_view keyString, std::string_view name, std::string_view text) {
  // The store's result is dropped, so a failed write goes unreported here.
  if (auto key = registry_parse_key(keyString))
    RegistryStore::forUser().set(key->hive, key->path, name, RegValue::string(std::string(text)));
}

void registry_set_int(std::string_view keyString, std::string_view name, std::int32_t value) {
  if (auto key = registry_parse_key(keyString))
    RegistryStore::forUser().set(key->hive, key->path, name, RegValue::integer(value));
}

}  // namespace platform
