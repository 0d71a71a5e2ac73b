// The per-user registry store: the settings that the desktop, the update launcher and
// the map window share, kept in one text file per user.
//
// Location: $AGENTDESK_REGISTRY when set (the whole file path), else
// $XDG_CONFIG_HOME/agentdesk/registry (XDG_CONFIG_HOME defaults to ~/.config; the home
// folder is $HOME, else the user's entry in the password database). Both hives live in
// that one file: nothing of the system writes HKEY_LOCAL_MACHINE, and a per-user file
// needs no administrator to install.
//
// The file's folder must belong to the user and have mode 0700, so that nobody else can
// plant, swap or read the store's files. The first write creates a missing folder (and
// the missing folders above it) with that mode; an existing folder of another owner or
// mode is refused: reads find nothing in it and writes fail, saying why.
//
// File format (UTF-8, one item per line, readable and editable with any text editor):
//
//   file    = { comment | key | value | blank } ;
//   comment = "#" text ;                      ignored
//   key     = "[" hive "\" path "]" ;         e.g. [HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent]
//   value   = quoted "=" ( quoted | "dword:" signed-decimal ) ;
//   quoted  = '"' { char | "\\" | "\"" | "\n" | "\r" | "\t" | "\x" hex hex } '"' ;
//
// A value line belongs to the key line above it. Example:
//
//   [HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent\LoginInfo]
//   "LAST_LOGIN_ID"="agent01"
//   "MakeCall_Option"=dword:2
//
// Key paths and value names are compared without regard to ASCII case and are kept in
// the spelling of their first write. A key exists when it or a key below it has a line.
// Lines that do not parse are skipped when reading (and so dropped by the next write).
//
// Every write is atomic across processes: it takes an exclusive flock on
// "<file>.lock", reads the file, changes it, writes a fresh temporary file
// "<file>.XXXXXX" (mkstemp, mode 0600), renames it over the file and flushes the folder.
// Only a missing file counts as an empty store: when the file exists but cannot be opened
// or read whole (no descriptor left, no permission, an I/O error, a short read), the
// write stops with the reason and the file stays as it was.
// Readers take no lock: the rename makes them see either the old or the new file.
// Thread-safe; no state is kept between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* hive_name(Hive hive);

struct RegValue {
  enum class Type { String, Dword };
  Type type = Type::String;
  std::string text;        // String
  std::int32_t dword = 0;  // Dword (32-bit; the registry's unsigned value read as signed)

  static RegValue string(std::string text) { return {Type::String, std::move(text), 0}; }
  static RegValue integer(std::int32_t value) { return {Type::Dword, {}, value}; }
  friend bool operator==(const RegValue&, const RegValue&) = default;
};

struct RegEntry {
  std::string name;
  RegValue value;
  friend bool operator==(const RegEntry&, const RegEntry&) = default;
};

// A key of the store file with its values, in file order.
struct RegKeyValues {
  std::string path;  // the hive's name, a backslash, the key path below it
  std::vector<RegEntry> values;
  friend bool operator==(const RegKeyValues&, const RegKeyValues&) = default;
};

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file);

  // The file of the current user (see the top of this header); empty when no home folder
  // is known (the store then refuses every write).
  static std::filesystem::path defaultPath();
  static RegistryStore forUser() { return RegistryStore(defaultPath()); }

  const std::filesystem::path& file() const { return file_; }

  // Why the store cannot be used now (its folder is another user's or open to others, or
  // no location is known), or empty text. A folder that does not exist yet is no problem.
  std::string problem() const;

  // `key` is the path below the hive, segments separated by backslashes; empty
  // segments (leading, trailing or doubled backslashes) are ignored.
  std::optional<RegValue> get(Hive hive, std::string_view key, std::string_view name) const;
  // The values of a key in file order; nullopt when the key does not exist.
  std::optional<std::vector<RegEntry>> list(Hive hive, std::string_view key) const;

  // Writers create the key and the keys on the way. False when the store cannot be
  // written (or a key segment holds a control character or ']'); `error`, when given,
  // then says why.
  bool set(Hive hive, std::string_view key, std::string_view name, const RegValue& value,
           std::string* error = nullptr);
  // False when the value did not exist (`error` untouched) or the store cannot be written.
  bool remove(Hive hive, std::string_view key, std::string_view name, std::string* error = nullptr);

 private:
  std::filesystem::path file_;
};

// What a read makes of a store file's text: its keys and values as the format above
// reads them (lines that do not parse skipped, a repeated key or name merged, the last
// value of a name kept).
std::vector<RegKeyValues> registry_parse(std::string_view text);
// The file text a write makes of `keys`; registry_parse gives them back.
std::string registry_serialize(const std::vector<RegKeyValues>& keys);

// One value line as the file writes it ("\"name\"=\"text\"" or "\"name\"=dword:n"),
// for tools that print values.
std::string registry_format_entry(const RegEntry& entry);

}  // namespace platform
