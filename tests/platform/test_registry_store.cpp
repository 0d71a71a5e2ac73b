#include "platform/registry_store.h"

#include "temp_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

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

class RegistryStoreTest : public ::testing::Test {
 protected:
  TempDir dir;
  RegistryStore store{dir / "conf/agentdesk/registry"};
};

TEST_F(RegistryStoreTest, NamesAndKeysMatchWithoutCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(store.set(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\Location", "MakeCallY", RegValue::integer(10)));
  ASSERT_TRUE(store.set(Hive::CurrentUser, "software\\kx208\\cti agent\\LOCATION", "MaKeCallY", RegValue::integer(20)));

  EXPECT_EQ(store.get(Hive::CurrentUser, "Software\\KX208\\CTI AGENT\\Location", "makecally"), RegValue::integer(20));
  auto entries = store.list(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\Location");
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "MakeCallY");
  const std::string text = fileText(store.file());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\Location]"), std::string::npos) << text;
}

TEST_F(RegistryStoreTest, HivesAreSeparate) {
  ASSERT_TRUE(store.set(Hive::LocalMachine, kAgentKey, "Version", RegValue::string("9.99")));
  EXPECT_FALSE(store.get(Hive::CurrentUser, kAgentKey, "Version").has_value());
  EXPECT_EQ(store.get(Hive::LocalMachine, kAgentKey, "Version"), RegValue::string("9.99"));
}

TEST_F(RegistryStoreTest, TextsAndIntegersSurviveTheFileUnchanged) {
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
  EXPECT_FALSE(store.list(Hive::CurrentUser, kAgentKey).has_value());
  ASSERT_TRUE(store.set(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo\\", "LAST_LOGIN_ID",
                        RegValue::string("AG01")));
  auto parent = store.list(Hive::CurrentUser, kAgentKey);
  ASSERT_TRUE(parent.has_value());
  EXPECT_TRUE(parent->empty());
  EXPECT_FALSE(store.list(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agen").has_value());

  EXPECT_TRUE(store.remove(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "last_login_id"));
  EXPECT_FALSE(store.remove(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "last_login_id"));
  EXPECT_FALSE(store.get(Hive::CurrentUser, "SOFTWARE\\KX208\\CTI Agent\\LoginInfo", "LAST_LOGIN_ID").has_value());
}

TEST_F(RegistryStoreTest, DamagedLinesAreSkippedAndTheRestIsKept) {
  std::filesystem::create_directories(store.file().parent_path());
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

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 1000;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      RegistryStore own(store.file());
      bool ok = true;
      for (int i = 0; i < kWrites; ++i)
        ok = own.set(Hive::CurrentUser, kAgentKey, "p" + std::to_string(p) + "_" + std::to_string(i),
                     RegValue::integer(p * kWrites + i)) && ok;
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
      EXPECT_EQ(store.get(Hive::CurrentUser, kAgentKey, "p" + std::to_string(p) + "_" + std::to_string(i)),
                RegValue::integer(p * kWrites + i));
}

TEST(RegistryStoreLocation, EnvironmentChoosesTheFile) {
  ::setenv("AGENTDESK_REGISTRY", "/x/y/registry", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/x/y/registry");
  ::unsetenv("AGENTDESK_REGISTRY");
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(RegistryStore::defaultPath(), "/cfg/agentdesk/registry");
}

}  // namespace
