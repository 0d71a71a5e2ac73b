/*
 * Tests a store that keeps values by hive, backslash-separated key and name, matched without case,
 * in one text file with bracketed key headers. Each test builds a RegistryStore on a path inside
 * its own TempDir, calls set, get, list and remove, then inspects the file's text, its mode and
 * the folder's entries directly. Writes take a lock file beside the store and leave no temporary
 * file, so tests also fork concurrent writers, switch users when root, and plant links,
 * directories and damaged text to show what the store refuses and what it keeps. The location
 * tests only compute defaultPath from environment variables.
 */
#include "platform/registry_store.h"

#include "temp_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace {

using platform::Hive;
using platform::RegistryStore;
using platform::RegValue;

constexpr const char* kAgentKey = "SOFTWARE\\KX208\\CTI Agent";

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Used to prove that no lock, temporary or other stray file is left in a folder.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename());
  return names;
}

// A folder as the store makes it: the user's own, mode 0700.
void makePrivateFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // owner_all replaces the whole mode with 0700, the only mode the store accepts for its folder
  // (see UnsafeFolderTest).
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The folders conf/agentdesk do not exist yet; the first write creates them, as 0700 per the
  // mode test below.
  RegistryStore store{dir / "conf/agentdesk/registry"};
};

TEST_F(RegistryStoreTest, NamesAndKeysMatchWithoutCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(store.set(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\Location", "MakeCallY",
                        RegValue::integer(10)));
  // Same key and name in other case: the value is replaced, while the name and the key header keep
  // the spelling of the first set.
  ASSERT_TRUE(store.set(Hive::CurrentUser, "software\\kx208\\cti agent\\LOCATION", "MaKeCallY",
                        RegValue::integer(20)));

  EXPECT_EQ(store.get(Hive::CurrentUser, "Software\\KX208\\CTI AGENT\\Location", "makecally"),
            RegValue::integer(20));
  auto entries = store.list(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\Location");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "MakeCallY");
  const std::string text = fileText(store.file());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\Location]"),
            std::string::npos)
      << text;
}

TEST_F(RegistryStoreTest, HivesAreSeparate) {
  ASSERT_TRUE(store.set(Hive::LocalMachine, kAgentKey, "Version", RegValue::string("9.99")));
  // A value set under LocalMachine is invisible under CurrentUser for the same key.
  EXPECT_FALSE(store.get(Hive::CurrentUser, kAgentKey, "Version").has_value());
  EXPECT_EQ(store.get(Hive::LocalMachine, kAgentKey, "Version"), RegValue::string("9.99"));
}

TEST_F(RegistryStoreTest, TextsAndIntegersSurviveTheFileUnchanged) {
  // Values the line format must escape or keep exactly: empty text, quotes and backslashes, CR,
  // LF, tab, control bytes and a trailing space, text that looks like an integer line, and both
  // ends of the 32-bit range.
  const RegValue values[] = {
      RegValue::string(""),
      RegValue::string("상담1팀 \"VIP\" C:\\Program Files\\agent"),
      RegValue::string("line1\r\nline2\ttab\x01\x7F end "),
      RegValue::string("=dword:5"),
      RegValue::integer(0),
      RegValue::integer(-1),
      RegValue::integer(2147483647),
      RegValue::integer(-2147483647 - 1),
  };
  int i = 0;
  // Names contain a quote and an equals sign, so names must be escaped as well; i++ gives v"=0
  // through v"=7.
  for (const RegValue& v : values)
    ASSERT_TRUE(store.set(Hive::CurrentUser, kAgentKey, "v\"=" + std::to_string(i++), v));
  i = 0;
  for (const RegValue& v : values) {
    auto read = store.get(Hive::CurrentUser, kAgentKey, "v\"=" + std::to_string(i++));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, v) << v.text;
  }
}

TEST_F(RegistryStoreTest, FileAndFolderAreTheUsersOnly) {
  ASSERT_TRUE(store.set(Hive::CurrentUser, kAgentKey, "Com_ID", RegValue::string("DEMO01")));
  struct stat st {};
  ASSERT_EQ(::stat(store.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(store.file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryStoreTest, KeyExistsThroughItsSubkeysAndValuesCanBeRemoved) {
  // Before any write the key does not exist at all: list gives no value, not an empty list.
  EXPECT_FALSE(store.list(Hive::CurrentUser, kAgentKey).has_value());
  // The trailing backslash is ignored (the calls below omit it), and writing a subkey makes its
  // parent exist with no values of its own.
  ASSERT_TRUE(store.set(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo\\",
                        "LAST_LOGIN_ID", RegValue::string("AG01")));
  auto parent = store.list(Hive::CurrentUser, kAgentKey);
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(parent->empty());
  // Keys match by whole components: a prefix of a key's name is no key.
  EXPECT_FALSE(store.list(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agen").has_value());

  EXPECT_TRUE(
      store.remove(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "last_login_id"));
  // remove reports true only when a value was there; the second call finds none.
  EXPECT_FALSE(
      store.remove(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "last_login_id"));
  EXPECT_FALSE(
      store.get(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "LAST_LOGIN_ID")
          .has_value());
}

TEST_F(RegistryStoreTest, DamagedLinesAreSkippedAndTheRestIsKept) {
  makePrivateFolder(store.file().parent_path());
  // Each bad line is skipped on its own; a header with an unknown hive drops the values under it
  // until the next valid header, which reopens the same key.
  std::ofstream(store.file()) << "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent]\n"
                                 "\"Version\"=\"2.06\"\n"
                                 "garbage line\n"
                                 "\"Broken\"=dword:12x\n"
                                 "\"Open\"=\"no end\n"
                                 "[NOT_A_HIVE\\x]\n"
                                 "\"Lost\"=\"y\"\n"
                                 "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent]\n"
                                 "\"Com_ID\"=\"DEMO01\"\n";
  EXPECT_EQ(store.get(Hive::CurrentUser, kAgentKey, "Version"), RegValue::string("2.06"));
  EXPECT_EQ(store.get(Hive::CurrentUser, kAgentKey, "Com_ID"), RegValue::string("DEMO01"));
  EXPECT_FALSE(store.get(Hive::CurrentUser, kAgentKey, "Broken").has_value());
  EXPECT_FALSE(store.get(Hive::CurrentUser, kAgentKey, "Lost").has_value());
}

// A store of 40 values whose file the writing process cannot read. Only a missing file is
// an empty store: a write that cannot read the store it changes must stop and say why,
// never replace 40 values with its one.
class UnreadableStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Others may pass through the test's folder, so that a writer of another user
    // reaches the store's own folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    for (int i = 0; i < kValues; ++i)
      ASSERT_TRUE(store.set(Hive::CurrentUser, kAgentKey, "Value" + std::to_string(i),
                            RegValue::integer(i)));
    // The file text is kept so the test can prove it unchanged byte for byte.
    original = fileText(store.file());
  }

  struct Outcome {
    // Starts as wrote so that only exit status 1 counts as a refused write; a failed pipe or user
    // switch never passes as a refusal.
    bool wrote = true;
    std::string error;
  };

  // Writes one more value from a child process, as user `uid` when given, and returns
  // what the write said.
  static Outcome writeFromChild(const std::filesystem::path& file, std::optional<uid_t> uid) {
    int out[2];
    if (::pipe(out) != 0) return {true, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      // The group is switched first, since after setresuid the child could no longer change it; a
      // failure exits 3, which counts as a write.
      if (uid && (::setresgid(*uid, *uid, *uid) != 0 || ::setresuid(*uid, *uid, *uid) != 0))
        ::_exit(3);
      std::string error;
      const bool wrote = RegistryStore(file).set(Hive::CurrentUser, kAgentKey, "Com_ID",
                                                 RegValue::string("DEMO02"), &error);
      (void)!::write(out[1], error.data(), error.size());
      ::_exit(wrote ? 0 : 1);
    }
    ::close(out[1]);
    Outcome outcome;
    char buffer[512];
    // Reads until end of file, which comes once the child exits, because the parent closed its own
    // write end first.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
      outcome.error.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    outcome.wrote = !(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    return outcome;
  }

  static constexpr int kValues = 40;
  TempDir dir;
  RegistryStore store{dir / "agentdesk/registry"};
  std::string original;
};

TEST_F(UnreadableStoreTest, WriteThatCannotReadTheStoreStopsAndKeepsEveryValue) {
  const std::filesystem::path folder = store.file().parent_path();
  Outcome outcome;
  // As root, the folder and lock go to the other user while the store file stays root's with mode
  // 0600, so that user may lock but not read it.
  if (::geteuid() == 0) {
    // Root reads any file whatever its mode: the writer is another user, who owns the
    // folder and the lock but may not read the store file.
    constexpr uid_t kOther = 65534;
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown((folder / "registry.lock").c_str(), kOther, kOther), 0);
    outcome = writeFromChild(store.file(), kOther);
    // The folder goes back to root so that this process's store passes the owner check when it
    // lists the values below.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
  } else {
    // Mode 0 makes the file unreadable even to its owner; 0600 is restored before the store is
    // read back.
    ASSERT_EQ(::chmod(store.file().c_str(), 0), 0);
    outcome = writeFromChild(store.file(), std::nullopt);
    ASSERT_EQ(::chmod(store.file().c_str(), 0600), 0);
  }

  EXPECT_FALSE(outcome.wrote);
  // The reason names the path and the system's error text.
  EXPECT_NE(outcome.error.find("cannot open " + store.file().string() + ": Permission denied"),
            std::string::npos)
      << outcome.error;
  EXPECT_EQ(fileText(store.file()), original);
  const auto values = store.list(Hive::CurrentUser, kAgentKey);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->size(), static_cast<size_t>(kValues));
  // Only the store and its lock remain: the refused write left no temporary file.
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"registry", "registry.lock"}));
}

TEST_F(UnreadableStoreTest, ReadFailingAfterTheOpenStopsTheWrite) {
  // A folder where the file should be opens for reading, and then every read fails.
  const std::filesystem::path file = dir / "agentdesk/folder-store";
  // The directory sits inside the folder SetUp made private, so the folder check passes and the
  // failure comes from the read.
  std::filesystem::create_directory(file);
  std::string error;
  EXPECT_FALSE(RegistryStore(file).set(Hive::CurrentUser, kAgentKey, "Com_ID", RegValue::integer(1),
                                       &error));
  EXPECT_NE(error.find("cannot read " + file.string() + ": Is a directory"), std::string::npos)
      << error;
  EXPECT_TRUE(std::filesystem::is_empty(file));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 1000;
  pid_t children[2];
  // Two forked children each write 1000 values through their own store object; all 2000 surviving
  // shows each write kept the other's values.
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      RegistryStore own(store.file());
      bool ok = true;
      // set is evaluated before &&, so every write runs even after a failure, and ok stays false
      // once any fails.
      for (int i = 0; i < kWrites; ++i)
        ok =
            own.set(Hive::CurrentUser, kAgentKey, "p" + std::to_string(p) + "_" + std::to_string(i),
                    RegValue::integer(p * kWrites + i)) &&
            ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto entries = store.list(Hive::CurrentUser, kAgentKey);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 2u * kWrites);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kWrites; i += 97)
      EXPECT_EQ(store.get(Hive::CurrentUser, kAgentKey,
                          "p" + std::to_string(p) + "_" + std::to_string(i)),
                RegValue::integer(p * kWrites + i));
}

TEST_F(RegistryStoreTest, WritesThroughAFreshTemporaryFileThatNeverStays) {
  const std::filesystem::path folder = store.file().parent_path();
  makePrivateFolder(folder);
  // A link planted at the fixed name "<file>.tmp" must not be written through.
  const std::filesystem::path victim = dir / "victim";
  std::ofstream(victim) << "keep\n";
  // The link points at a file outside the folder; a write through it would change that file's
  // text.
  std::filesystem::create_symlink(victim, folder / "registry.tmp");

  std::string error;
  ASSERT_TRUE(store.set(Hive::CurrentUser, kAgentKey, "Com_ID", RegValue::string("DEMO01"), &error))
      << error;
  ASSERT_TRUE(store.set(Hive::CurrentUser, kAgentKey, "Version", RegValue::string("2.06"), &error))
      << error;
  // The file behind the link is untouched, the link remains, and the store is a regular file, so
  // the writes used another temporary name.
  EXPECT_EQ(fileText(victim), "keep\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "registry.tmp"));
  EXPECT_FALSE(std::filesystem::is_symlink(store.file()));
  EXPECT_EQ(store.get(Hive::CurrentUser, kAgentKey, "Com_ID"), RegValue::string("DEMO01"));

  // A write whose rename fails (a folder stands at the file's name) leaves no file behind.
  std::filesystem::create_directory(folder / "blocked");
  // A store whose path is a directory: its write fails with an error that names the path.
  RegistryStore blocked(folder / "blocked");
  EXPECT_FALSE(
      blocked.set(Hive::CurrentUser, kAgentKey, "Com_ID", RegValue::string("DEMO01"), &error));
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
  // blocked.lock shows the failed write took its lock; no temporary file of either store is left.
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"blocked", "blocked.lock", "registry",
                                                    "registry.lock", "registry.tmp"}));
}

// The store's folder with a value the user did not write, made unsafe in one way.
class UnsafeFolderTest : public ::testing::Test {
 protected:
  // Each test then changes the folder's mode or owner before building a store on it.
  void SetUp() override {
    makePrivateFolder(folder);
    std::ofstream(folder / "registry") << kPlanted;
  }
  // Expects every access to the store to be refused with `says` in the reason.
  void expectRefused(const std::string& says) {
    // The store is built after the folder changed, and problem() already holds the reason.
    RegistryStore store(folder / "registry");
    EXPECT_NE(store.problem().find(says), std::string::npos) << store.problem();
    EXPECT_FALSE(store.get(Hive::CurrentUser, kAgentKey, "DB_SERVER_IP").has_value());
    std::string error;
    EXPECT_FALSE(
        store.set(Hive::CurrentUser, kAgentKey, "Com_ID", RegValue::string("DEMO01"), &error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_FALSE(store.remove(Hive::CurrentUser, kAgentKey, "DB_SERVER_IP", &error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
    // The refusal comes before any lock is taken: the planted file is unchanged and nothing was
    // added beside it.
    EXPECT_EQ(fileText(folder / "registry"), kPlanted);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"registry"});  // no lock, no temporary file
  }

  static constexpr const char* kPlanted =
      "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent]\n\"DB_SERVER_IP\"=\"203.0.113.9\"\n";
  TempDir dir;
  const std::filesystem::path folder = dir / "agentdesk";
};

TEST_F(UnsafeFolderTest, FolderOthersMayEnterIsRefused) {
  // Any permission bit for group or others is refused, even the bare execute bits of 0711.
  for (const mode_t mode : {0755, 0750, 0711, 0777}) {
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    char octal[8];
    // %03o prints the mode as the message does, e.g. 0750 as 750.
    std::snprintf(octal, sizeof octal, "%03o", static_cast<unsigned>(mode));
    SCOPED_TRACE(octal);
    expectRefused(std::string("has mode ") + octal);
  }
}

TEST_F(UnsafeFolderTest, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  expectRefused("belongs to user 65534");
}

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    // The original value is saved before the first change, so the destructor can bring it back.
    remember(name);
    if (value == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, value, 1);
  }
  // Restores each variable to its value before the test, or unsets it if it had none.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    for (const auto& entry : saved_)
      if (entry.first == name) return;
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(RegistryStoreLocation, WithoutHomeTheStoreIsUnderTheHomeOfThePasswordDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0')
    GTEST_SKIP() << "the password database has no home folder for this user";
  const std::filesystem::path expected =
      std::filesystem::path(entry->pw_dir) / ".config/agentdesk/registry";
  ScopedEnvironment environment;
  // AGENTDESK_REGISTRY and XDG_CONFIG_HOME are cleared because they take precedence over HOME, as
  // the next test shows.
  environment.set("AGENTDESK_REGISTRY", nullptr);
  environment.set("XDG_CONFIG_HOME", nullptr);
  environment.set("HOME", nullptr);
  EXPECT_EQ(RegistryStore::defaultPath(), expected);
  // An empty HOME counts as no HOME and also falls back to the password database.
  environment.set("HOME", "");
  EXPECT_EQ(RegistryStore::defaultPath(), expected);
  environment.set("HOME", "/home/agent");
  EXPECT_EQ(RegistryStore::defaultPath(), "/home/agent/.config/agentdesk/registry");
}

TEST(RegistryStoreLocation, EnvironmentChoosesTheFile) {
  ::setenv("AGENTDESK_REGISTRY", "/x/y/registry", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/x/y/registry");
  ::unsetenv("AGENTDESK_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/cfg/agentdesk/registry");
}

}  // namespace
