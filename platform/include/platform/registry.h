// The registry helpers shared by the desktop, the update launcher, the map window and
// the agentreg tool: a key string names the hive and the key together, and every
// failure is silent. Each call opens the user's store (registry_store.h) afresh; no
// state is kept between calls.
//
// Key string: the text before the first backslash selects the hive, compared without
// case ("HKEY_LOCAL_MACHINE", else HKEY_CURRENT_USER); that first segment is always
// removed, so "SOFTWARE\KX208\CTI Agent" means "KX208\CTI Agent" of HKEY_CURRENT_USER.
// A key string without a backslash names nothing: readers give "" or 0, writers write
// nothing.
#pragma once

#include "platform/registry_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct RegKeyString {
  Hive hive;
  std::string path;  // below the hive
};

std::optional<RegKeyString> registry_parse_key(std::string_view keyString);

// The string value; "" when the key or value is missing, "Error" when the value is not
// a string.
std::string registry_get_text(std::string_view keyString, std::string_view name);
// The 32-bit value; 0 when the key or value is missing or the value is not an integer.
std::int32_t registry_get_int(std::string_view keyString, std::string_view name);
// Write a string or 32-bit value, creating the key; failures are swallowed.
void registry_set_text(std::string_view keyString, std::string_view name, std::string_view text);
void registry_set_int(std::string_view keyString, std::string_view name, std::int32_t value);

}  // namespace platform
