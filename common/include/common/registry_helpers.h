// The desktop's four registry helpers over the per-user store (platform/registry.h):
// a key string names hive and key together,
// "HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent\LoginInfo". Nothing is cached; every
// failure is silent. Thread-safe (each call reads or writes the store on its own).
//
// Most windows read their settings through config_keys.h, which knows every value's
// key, type and default; these helpers are for everything else.
#pragma once

#include <QString>

namespace agentdesk {

// "" when the key or value is missing; "Error" when the value is not a string.
QString GetRegValue(const QString& key, const QString& name);
// 0 when the key or value is missing or the value is not a 32-bit integer.
int GetRegValue_Int(const QString& key, const QString& name);
// Write a string or 32-bit value, creating the key and the keys on the way.
void SetRegistry(const QString& key, const QString& name, const QString& text);
void SetRegistry_Int(const QString& key, const QString& name, int value);

// Writes the values of the site's defaults file (platform/site_defaults.h) that the
// user's store lacks, and logs how many it wrote or why it could not. A missing file
// does nothing.
void SeedSiteDefaults();

}  // namespace agentdesk
