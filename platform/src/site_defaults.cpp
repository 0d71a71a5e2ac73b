/*
 * Seeds a RegistryStore from an INI-style file of defaults without overwriting existing values.
 * site_defaults_parse splits the text into lines and tracks the current "[key]" section through
 * registry_parse_key. It turns each "name=value" line below a section into a SiteDefault holding
 * either a dword integer or a string. site_defaults_seed reads the whole file, parses it, and sets
 * each value the store lacks, counting writes and stopping at the first failed set.
 */
#include "platform/site_defaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/registry.h"

namespace platform {
namespace {

// '\r' is stripped, so CRLF files parse like LF ones; '\n' is not, because callers have already
// split on it.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares the prefix case-insensitively, so "DWORD:5", "Dword:5" and "dword:5" all match.
bool starts_with_dword(std::string_view value) {
  constexpr std::string_view kTag = "dword:";
  if (value.size() < kTag.size()) return false;
  for (std::size_t i = 0; i < kTag.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTag[i]) return false;
  }
  return true;
}

// "dword:N" as a 32-bit value; false when N is no number in range.
bool parse_dword(std::string_view value, std::int32_t& out) {
  // Callers have checked the six-character "dword:" prefix, so "dword: 42 " leaves "42" here.
  std::string_view digits = trimmed(value.substr(6));
  long long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  // Accepts -2^31 through 2^32-1. For example, 4294967295 is stored as -1 and 3000000000 as
  // -1294967296.
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::uint32_t>::max())
    return false;
  // The registry's unsigned values above 2^31 read as negative, as the store keeps them.
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
  return true;
}

}  // namespace

std::vector<SiteDefault> site_defaults_parse(std::string_view text) {
  std::vector<SiteDefault> values;
  std::optional<RegKeyString> section;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // A last line without '\n' is still handled, and the text then becomes empty, ending the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // Every '[' line ends the previous section. A header without a closing ']' leaves no section,
    // so entries are skipped until the next well-formed header.
    if (line.front() == '[') {
      section.reset();
      if (line.back() == ']')
        section = registry_parse_key(trimmed(line.substr(1, line.size() - 2)));
      continue;
    }
    const std::size_t eq = line.find('=');
    // Lines without '=' and entries before any section are dropped silently.
    if (!section || eq == std::string_view::npos) continue;
    const std::string_view name = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (name.empty()) continue;
    SiteDefault item{section->hive, section->path, std::string(name), {}};
    if (starts_with_dword(value)) {
      std::int32_t number = 0;
      // An unparsable dword drops only this one entry.
      if (!parse_dword(value, number)) continue;
      item.value = RegValue::integer(number);
    } else {
      // Removes one pair of surrounding quotes without processing escapes. For example, "\"a b\""
      // becomes a b, while a single '"' stays as it is.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      item.value = RegValue::string(std::string(value));
    }
    values.push_back(std::move(item));
  }
  return values;
}

std::filesystem::path site_defaults_path() {
  // A set, non-empty AGENTDESK_DEFAULTS wins over the fixed path.
  if (const char* path = std::getenv("AGENTDESK_DEFAULTS"); path != nullptr && *path != '\0')
    return path;
  return "/etc/agentdesk/defaults.ini";
}

SeedResult site_defaults_seed(const std::filesystem::path& defaults, RegistryStore& store) {
  SeedResult result;
  std::string text;
  const int fd = ::open(defaults.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is no error: the result has no error text and no writes.
    if (errno != ENOENT) result.error = defaults.string() + ": " + std::strerror(errno);
    return result;
  }
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  // errno is saved before close can change it.
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (readError != 0) {
    result.error = defaults.string() + ": " + std::strerror(readError);
    return result;
  }
  for (const SiteDefault& item : site_defaults_parse(text)) {
    // Values already in the store win, so seeding never overwrites anything, and a second run over
    // the same file writes nothing it wrote before.
    if (store.get(item.hive, item.key, item.name)) continue;
    std::string why;
    if (!store.set(item.hive, item.key, item.name, item.value, &why)) {
      // Values set before the failure stay in the store and are counted in written.
      result.error = why;
      return result;
    }
    ++result.written;
  }
  return result;
}

}  // namespace platform
