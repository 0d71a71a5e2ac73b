#include "platform/registry_store.h"

#include "platform/file_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

constexpr const char* kHeader =
    "# agentdesk registry store: [HIVE\\key path] lines, then \"name\"=\"text\" or "
    "\"name\"=dword:N lines\n";

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// "SOFTWARE\\KX208\\\\CTI Agent\\" -> "SOFTWARE\KX208\CTI Agent" under "HKEY_...\".
// nullopt when a segment cannot be stored.
std::optional<std::string> full_key_path(Hive hive, std::string_view key) {
  std::string path = hive_name(hive);
  std::size_t pos = 0;
  while (pos <= key.size()) {
    std::size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    std::string_view segment = key.substr(pos, end - pos);
    if (!segment.empty()) {
      for (char c : segment)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ']') return std::nullopt;
      path += '\\';
      path += segment;
    }
    pos = end + 1;
  }
  return path;
}

// Hash and equality of names without regard to ASCII case.
struct Caseless {
  std::size_t operator()(std::string_view text) const {
    std::size_t h = 1469598103934665603ull;  // FNV-1a
    for (char c : text) h = (h ^ static_cast<unsigned char>(ascii_lower(c))) * 1099511628211ull;
    return h;
  }
  bool operator()(std::string_view a, std::string_view b) const { return same_text(a, b); }
};

// The index holds views of the names in `values`: a deque keeps its elements in place
// as it grows, and a Key is never copied (a copy's index would point into the original).
struct Key {
  explicit Key(std::string keyPath) : path(std::move(keyPath)) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::string path;  // hive name, backslash, segments
  std::deque<RegEntry> values;
  std::unordered_map<std::string_view, std::size_t, Caseless, Caseless> index;

  RegEntry* find(std::string_view name) {
    auto it = index.find(name);
    return it == index.end() ? nullptr : &values[it->second];
  }
  void add(RegEntry entry) {
    values.push_back(std::move(entry));
    index.emplace(values.back().name, values.size() - 1);
  }
  bool remove(std::string_view name) {
    auto it = index.find(name);
    if (it == index.end()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
    index.clear();
    for (std::size_t i = 0; i < values.size(); ++i) index.emplace(values[i].name, i);
    return true;
  }
};

struct Document {
  std::deque<Key> keys;

  Key* find(std::string_view path) {
    for (Key& k : keys)
      if (same_text(k.path, path)) return &k;
    return nullptr;
  }
  const Key* find(std::string_view path) const { return const_cast<Document*>(this)->find(path); }

  bool exists(std::string_view path) const {
    for (const Key& k : keys) {
      if (same_text(k.path, path)) return true;
      if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
          same_text(std::string_view(k.path).substr(0, path.size()), path))
        return true;
    }
    return path.find('\\') == std::string_view::npos;  // a hive itself always exists
  }
};

// ---- quoting -------------------------------------------------------------

bool needs_escape(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return c == '\\' || c == '"' || u < 0x20 || u == 0x7F;
}

void append_quoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the run of characters copied as they are
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!needs_escape(c)) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const unsigned char u = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
      }
    }
  }
  out.append(text.substr(plain));
  out += '"';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted text at `pos`; on success `pos` is just past the closing quote.
std::optional<std::string> read_quoted(std::string_view line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  std::size_t i = pos + 1;
  for (;;) {
    const std::size_t special = line.find_first_of("\"\\", i);
    if (special == std::string_view::npos) return std::nullopt;  // no closing quote
    out.append(line.substr(i, special - i));
    if (line[special] == '"') {
      pos = special + 1;
      return out;
    }
    i = special + 1;
    if (i >= line.size()) return std::nullopt;
    switch (line[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (i + 2 >= line.size()) return std::nullopt;
        const int hi = hex_digit(line[i + 1]), lo = hex_digit(line[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
    ++i;
  }
}

std::optional<RegEntry> parse_value_line(std::string_view line) {
  std::size_t pos = 0;
  auto name = read_quoted(line, pos);
  if (!name || pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  if (pos < line.size() && line[pos] == '"') {
    auto text = read_quoted(line, pos);
    if (!text || pos != line.size()) return std::nullopt;
    return RegEntry{*name, RegValue::string(std::move(*text))};
  }
  constexpr std::string_view kDword = "dword:";
  if (line.substr(pos, kDword.size()) != kDword) return std::nullopt;
  std::string_view digits = line.substr(pos + kDword.size());
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return RegEntry{*name, RegValue::integer(value)};
}

std::optional<std::string> parse_key_line(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  std::string_view inner = line.substr(1, line.size() - 2);
  std::size_t slash = inner.find('\\');
  std::string_view hiveText = inner.substr(0, slash);
  std::string_view rest =
      slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
  for (Hive h : {Hive::CurrentUser, Hive::LocalMachine})
    if (same_text(hiveText, hive_name(h))) return full_key_path(h, rest);
  return std::nullopt;
}

Document parse(std::string_view text) {
  Document doc;
  Key* current = nullptr;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      current = nullptr;
      if (auto path = parse_key_line(line)) {
        current = doc.find(*path);
        if (current == nullptr) current = &doc.keys.emplace_back(*path);
      }
      continue;
    }
    if (current == nullptr) continue;
    if (auto entry = parse_value_line(line)) {
      if (RegEntry* existing = current->find(entry->name))
        existing->value = std::move(entry->value);  // a repeated name: the last line wins
      else
        current->add(std::move(*entry));
    }
  }
  return doc;
}

// One key line and its value lines, after a blank line.
template <typename Values>
void append_key(std::string& out, std::string_view path, const Values& values) {
  out += "\n[";
  out += path;
  out += "]\n";
  for (const RegEntry& e : values) {
    out += registry_format_entry(e);
    out += '\n';
  }
}

std::string serialize(const Document& doc) {
  std::string out = kHeader;
  for (const Key& key : doc.keys) append_key(out, key.path, key.values);
  return out;
}

// ---- location ----------------------------------------------------------------

// $HOME, else the home folder of the user's entry in the password database (a service
// started without HOME); nullopt when neither names one.
std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  for (;;) {
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || entry.pw_dir == nullptr || *entry.pw_dir == '\0')
      return std::nullopt;
    return std::filesystem::path(entry.pw_dir);
  }
}

// ---- file access -----------------------------------------------------------

// The store's folder: it holds the file, its lock file and the temporary files of writes.
std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::string errno_text(int code) { return std::strerror(code); }

bool fail(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
  return false;
}

// Closes a descriptor at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Makes the folder and the missing folders above it, each of mode 0700; empty text on
// success, else why not. A folder that another process makes meanwhile is taken as it is
// (open_folder checks it).
std::string create_folders(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 || errno != ENOENT) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return "cannot create the registry folder " + it->string() + ": " + errno_text(errno);
    }
    ::chmod(it->c_str(), 0700);  // exactly 0700, whatever the umask took away
  }
  return {};
}

// Opens the store's folder, which must be a folder of the user's own that only the user
// may enter (mode 0700): nobody else may plant, replace or read the files in it. On
// refusal -1 with `error` saying why; a folder that does not exist is -1 with `error`
// empty.
int open_folder(const std::filesystem::path& folder, std::string& error) {
  error.clear();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT)
      error = "cannot open the registry folder " + folder.string() + ": " + errno_text(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "cannot read the registry folder " + folder.string() + ": " + errno_text(errno);
  } else if (st.st_uid != ::geteuid()) {
    error = "the registry folder " + folder.string() + " belongs to user " +
            std::to_string(st.st_uid) + ", not to this user (" + std::to_string(::geteuid()) + ")";
  } else if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    error = "the registry folder " + folder.string() + " has mode " + mode +
            "; it must be 0700 so that only its owner may enter it";
  }
  if (!error.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Why the store of `file` cannot be used, or empty text.
std::string folder_problem(const std::filesystem::path& file) {
  if (file.empty())
    return "no place for the registry store: HOME is not set and the password database names "
           "no home folder of user " +
           std::to_string(::getuid());
  std::string error;
  const int fd = open_folder(folder_of(file), error);
  if (fd >= 0) ::close(fd);
  return error;
}

// Reads the whole of the open file `fd` into `text`. A failed read, or one that ends
// before the size the file had when it was opened (a short read), is a failure: `error`
// then says why and `text` is not to be used.
bool read_whole(int fd, const std::filesystem::path& file, std::string& text, std::string& error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = "cannot read " + file.string() + ": " + errno_text(errno);
    return false;
  }
  text.clear();
  if (st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + file.string() + ": " + errno_text(errno);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (st.st_size > 0 && text.size() < static_cast<std::size_t>(st.st_size)) {
    error = "cannot read " + file.string() + ": it ended after " + std::to_string(text.size()) +
            " of its " + std::to_string(st.st_size) + " bytes";
    return false;
  }
  return true;
}

// The store file's text, read in the already checked folder `folder`: empty text when
// the file does not exist (a store nobody has written yet); nullopt with `error` when it
// exists but cannot be opened or read whole.
std::optional<std::string> read_store(int folder, const std::filesystem::path& file,
                                      std::string& error) {
  const int fd = ::openat(folder, file.filename().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    error = "cannot open " + file.string() + ": " + errno_text(errno);
    return std::nullopt;
  }
  Fd opened(fd);
  std::string text;
  if (!read_whole(fd, file, text, error)) return std::nullopt;
  return text;
}

// What a reader sees: the whole file, or empty text when it does not exist, cannot be
// read or lies in a folder the store refuses.
std::string read_file(const std::filesystem::path& file) {
  if (file.empty()) return {};
  std::string problem;
  Fd folder(open_folder(folder_of(file), problem));
  if (folder.get() < 0) return {};
  return read_store(folder.get(), file, problem).value_or(std::string());
}

bool write_all(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `data` to a fresh temporary file in the folder (mkstemp: a new file of mode
// 0600, never an existing file or a link), renames it over the file and flushes the
// folder, so that the new file is there after a crash. The temporary file never outlives
// a failure.
bool replace_file(int folder, const std::filesystem::path& file, const std::string& data,
                  std::string* error) {
  std::string tmp = (folder_of(file) / (file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(error,
                "cannot create a file in " + folder_of(file).string() + ": " + errno_text(errno));
  std::string problem;
  if (!write_all(fd, data) || ::fdatasync(fd) != 0)
    problem = "cannot write " + tmp + ": " + errno_text(errno);
  if (::close(fd) != 0 && problem.empty())
    problem = "cannot write " + tmp + ": " + errno_text(errno);
  if (problem.empty() && ::rename(tmp.c_str(), file.c_str()) != 0)
    problem = "cannot replace " + file.string() + ": " + errno_text(errno);
  if (!problem.empty()) {
    ::unlink(tmp.c_str());
    return fail(error, problem);
  }
  if (::fsync(folder) != 0)
    return fail(error, "cannot flush the folder of " + file.string() + ": " + errno_text(errno));
  return true;
}

// Runs `change` on the document under the store's lock and writes the result when
// `change` returns true. False when nothing was written; `error` then says why, unless
// `change` itself declined.
template <typename Change>
bool modify(const std::filesystem::path& file, std::string* error, Change change) {
  if (file.empty()) return fail(error, folder_problem(file));
  const std::filesystem::path folderPath = folder_of(file);
  if (std::string problem = create_folders(folderPath); !problem.empty())
    return fail(error, problem);
  std::string refused;
  Fd folder(open_folder(folderPath, refused));
  if (folder.get() < 0) {
    if (refused.empty()) refused = "the registry folder " + folderPath.string() + " vanished";
    return fail(error, refused);
  }
  std::filesystem::path lockFile = file;
  lockFile += ".lock";
  FileLock lock = FileLock::acquire(lockFile);
  if (!lock.held())
    return fail(error, "cannot lock " + lockFile.string() + ": " + errno_text(errno));
  // Only a missing file is an empty store: a store that cannot be read now (no
  // descriptor left, no permission, an I/O error) is never rewritten from what little
  // was read, which would drop every other value.
  std::string problem;
  const std::optional<std::string> text = read_store(folder.get(), file, problem);
  if (!text) return fail(error, problem + "; nothing was written");
  Document doc = parse(*text);
  if (!change(doc)) return false;
  return replace_file(folder.get(), file, serialize(doc), error);
}

}  // namespace

const char* hive_name(Hive hive) {
  return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string registry_format_entry(const RegEntry& entry) {
  std::string out;
  append_quoted(out, entry.name);
  out += '=';
  if (entry.value.type == RegValue::Type::String)
    append_quoted(out, entry.value.text);
  else
    out += "dword:" + std::to_string(entry.value.dword);
  return out;
}

std::vector<RegKeyValues> registry_parse(std::string_view text) {
  const Document doc = parse(text);
  std::vector<RegKeyValues> keys;
  keys.reserve(doc.keys.size());
  for (const Key& k : doc.keys)
    keys.push_back(RegKeyValues{k.path, std::vector<RegEntry>(k.values.begin(), k.values.end())});
  return keys;
}

std::string registry_serialize(const std::vector<RegKeyValues>& keys) {
  std::string out = kHeader;
  for (const RegKeyValues& key : keys) append_key(out, key.path, key.values);
  return out;
}

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path RegistryStore::defaultPath() {
  if (const char* explicitFile = std::getenv("AGENTDESK_REGISTRY"); explicitFile && *explicitFile)
    return explicitFile;
  std::filesystem::path config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    config = xdg;
  else if (std::optional<std::filesystem::path> home = home_folder())
    config = *home / ".config";
  else
    return {};
  return config / "agentdesk" / "registry";
}

std::string RegistryStore::problem() const { return folder_problem(file_); }

std::optional<RegValue> RegistryStore::get(Hive hive, std::string_view key,
                                           std::string_view name) const {
  auto path = full_key_path(hive, key);
  if (!path) return std::nullopt;
  Document doc = parse(read_file(file_));
  Key* k = doc.find(*path);
  if (k == nullptr) return std::nullopt;
  RegEntry* e = k->find(name);
  if (e == nullptr) return std::nullopt;
  return e->value;
}

std::optional<std::vector<RegEntry>> RegistryStore::list(Hive hive, std::string_view key) const {
  auto path = full_key_path(hive, key);
  if (!path) return std::nullopt;
  Document doc = parse(read_file(file_));
  if (!doc.exists(*path)) return std::nullopt;
  const Key* k = doc.find(*path);
  if (k == nullptr) return std::vector<RegEntry>{};
  return std::vector<RegEntry>(k->values.begin(), k->values.end());
}

bool RegistryStore::set(Hive hive, std::string_view key, std::string_view name,
                        const RegValue& value, std::string* error) {
  auto path = full_key_path(hive, key);
  if (!path) return fail(error, "a key segment holds a control character or ']'");
  return modify(file_, error, [&](Document& doc) {
    Key* k = doc.find(*path);
    if (k == nullptr) k = &doc.keys.emplace_back(*path);
    if (RegEntry* e = k->find(name))
      e->value = value;  // the name keeps the spelling of its first write
    else
      k->add(RegEntry{std::string(name), value});
    return true;
  });
}

bool RegistryStore::remove(Hive hive, std::string_view key, std::string_view name,
                           std::string* error) {
  auto path = full_key_path(hive, key);
  if (!path) return fail(error, "a key segment holds a control character or ']'");
  return modify(file_, error, [&](Document& doc) {
    Key* k = doc.find(*path);
    return k != nullptr && k->remove(name);
  });
}

}  // namespace platform
