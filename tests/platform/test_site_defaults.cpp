/*
 * Covers site_defaults_parse, which turns an INI-style text of registry sections into SiteDefault
 * entries, and site_defaults_seed, which reads such a file and writes into a RegistryStore only
 * the values the store does not already have. The seeding tests work in a TempDir with a pre-made
 * cfg directory and check both the store's contents and the written count and error text that
 * seeding returns.
 */
#include "platform/site_defaults.h"

#include "temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <fstream>

namespace {

using platform::Hive;
using platform::RegistryStore;
using platform::RegValue;
using platform::SiteDefault;

// Key paths as the parser yields them, with the hive prefix stripped from the section header.
constexpr const char* kServerInfo = "SOFTWARE\\KX208\\CTI Agent\\ServerInfo";
constexpr const char* kLoginInfo = "SOFTWARE\\KX208\\CTI Agent\\LoginInfo";

void writeFile(const std::filesystem::path& file, const std::string& text) {
  // Binary mode writes the text byte for byte, with no newline translation.
  std::ofstream(file, std::ios::binary) << text;
}

TEST(SiteDefaults, ParsesSectionsValuesAndNumbersAndSkipsWhatDoesNotParse) {
  // Cases in order: a comment with CRLF, a value before any section (dropped), whitespace trimmed
  // around name and value, quotes keeping inner spaces, lines without '=' or without a name
  // (skipped), dword values (4294967295 fits 32 bits and reads back as -1, "12x" and 4294967296
  // are refused, "DWORD: -2" is accepted), an unknown section that drops Lost=1, and an empty
  // value.
  const auto values = platform::site_defaults_parse(
      "# site defaults\r\n"
      "name_before_any_section = lost\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\ServerInfo]\n"
      "  CTI_SERVER_IP_ADDRESS = 10.20.0.5  \r\n"
      "; a comment\n"
      "Quoted = \" two spaces kept \"\n"
      "no equals sign\n"
      "= no name\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KX208]\n"
      "Big=dword:4294967295\n"
      "Bad=dword:12x\n"
      "TooBig=DWORD:4294967296\n"
      "[not a key]\n"
      "Lost=1\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\LoginInfo]\n"
      "MakeCall_Option=DWORD: -2\n"
      "Empty=\n");
  // Entries come back in file order, and the refused lines leave no entry at all.
  const std::vector<SiteDefault> expected = {
      {Hive::CurrentUser, kServerInfo, "CTI_SERVER_IP_ADDRESS", RegValue::string("10.20.0.5")},
      {Hive::CurrentUser, kServerInfo, "Quoted", RegValue::string(" two spaces kept ")},
      {Hive::LocalMachine, "SOFTWARE\\KX208", "Big", RegValue::integer(-1)},
      {Hive::CurrentUser, kLoginInfo, "MakeCall_Option", RegValue::integer(-2)},
      {Hive::CurrentUser, kLoginInfo, "Empty", RegValue::string("")},
  };
  EXPECT_EQ(values, expected);
}

TEST(SiteDefaults, SeedingWritesWhatTheUserLacksAndKeepsWhatTheUserHas) {
  TempDir dir;
  // Only the cfg directory is made here; the store creates its registry file inside it.
  ASSERT_EQ(::mkdir((dir / "cfg").c_str(), 0700), 0);
  RegistryStore store(dir / "cfg" / "registry");
  // A value the user already has before seeding, which the defaults file also names.
  ASSERT_TRUE(store.set(Hive::CurrentUser, kServerInfo, "CTI_SERVER_IP_ADDRESS",
                        RegValue::string("192.168.1.9")));
  writeFile(dir / "defaults.ini",
            "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\ServerInfo]\n"
            "CTI_SERVER_IP_ADDRESS=10.20.0.5\n"
            "DB_SERVER_SERVICE_PORT=3306\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\LoginInfo]\n"
            "AUTO_RECOVER=Y\n");

  // Two of the three defaults are written, port and AUTO_RECOVER; the IP address already existed
  // and keeps the user's value.
  const auto first = platform::site_defaults_seed(dir / "defaults.ini", store);
  EXPECT_EQ(first.written, 2);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(store.get(Hive::CurrentUser, kServerInfo, "CTI_SERVER_IP_ADDRESS"),
            RegValue::string("192.168.1.9"));
  EXPECT_EQ(store.get(Hive::CurrentUser, kServerInfo, "DB_SERVER_SERVICE_PORT"),
            RegValue::string("3306"));
  EXPECT_EQ(store.get(Hive::CurrentUser, kLoginInfo, "AUTO_RECOVER"), RegValue::string("Y"));

  // The agent changes a seeded value; the next start keeps it and writes nothing.
  ASSERT_TRUE(store.set(Hive::CurrentUser, kLoginInfo, "AUTO_RECOVER", RegValue::string("N")));
  // A second seed over the same file finds every name present, so it writes 0 and keeps the
  // changed "N".
  const auto second = platform::site_defaults_seed(dir / "defaults.ini", store);
  EXPECT_EQ(second.written, 0);
  EXPECT_EQ(store.get(Hive::CurrentUser, kLoginInfo, "AUTO_RECOVER"), RegValue::string("N"));
}

TEST(SiteDefaults, AMissingFileSeedsNothingAndAnUnreadableOneSaysWhy) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "cfg").c_str(), 0700), 0);
  RegistryStore store(dir / "cfg" / "registry");
  // A missing defaults file is no error and leaves the store untouched: its file is never created.
  const auto missing = platform::site_defaults_seed(dir / "none.ini", store);
  EXPECT_EQ(missing.written, 0);
  EXPECT_EQ(missing.error, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "cfg" / "registry"));

  // A folder where the file should be cannot be read as one.
  ASSERT_EQ(::mkdir((dir / "folder.ini").c_str(), 0755), 0);
  // Opening a directory as the defaults file fails, and the error text must name the path.
  const auto unreadable = platform::site_defaults_seed(dir / "folder.ini", store);
  EXPECT_EQ(unreadable.written, 0);
  EXPECT_NE(unreadable.error.find("folder.ini"), std::string::npos) << unreadable.error;
}

}  // namespace
