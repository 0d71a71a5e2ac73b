/*
 * Tests the string and integer registry helpers against the file-backed store that RegistryFixture
 * provides. The helpers take the first backslash segment of a key as the hive, whatever it is, and
 * the rest as the path. An unknown hive name falls back to the current user, and value names match
 * regardless of case. store() opens that same file directly, so tests can inspect what was
 * actually written under which hive and path.
 */
#include "common/registry_helpers.h"

#include "platform/registry_store.h"

#include "registry_fixture.h"

namespace {

using namespace agentdesk;

const QString kLoginInfo =
    QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\LoginInfo");

class RegistryHelpersTest : public RegistryFixture {
 protected:
  platform::RegistryStore store() const { return platform::RegistryStore(storeFile()); }
};

TEST_F(RegistryHelpersTest, HiveIsTheFirstSegmentWhateverItsCase) {
  // The third write has no hive, so "SOFTWARE" is consumed as the hive name. Its value lands under
  // the current user at "KX208\CTI Agent".
  SetRegistry(QStringLiteral("hkey_current_user\\SOFTWARE\\KX208\\CTI Agent"),
              QStringLiteral("Com_ID"), QStringLiteral("DEMO01"));
  SetRegistry(QStringLiteral("hkey_local_machine\\SOFTWARE\\KX208"), QStringLiteral("Com_ID"),
              QStringLiteral("LM"));
  SetRegistry(QStringLiteral("SOFTWARE\\KX208\\CTI Agent"), QStringLiteral("Com_ID"),
              QStringLiteral("shifted"));

  // Every case is read as "com_id" although the value was written as "Com_ID", which checks that
  // value names match regardless of case.
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent", "DEMO01"},
      {"Hkey_Current_User\\SOFTWARE\\KX208\\CTI Agent", "DEMO01"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\KX208", "LM"},
      {"HKEY_USERS\\SOFTWARE\\KX208\\CTI Agent", "DEMO01"},  // any other hive name: current user
      {"SOFTWARE\\KX208\\CTI Agent", "shifted"},             // "SOFTWARE" was taken as the hive
      {"HKEY_CURRENT_USER\\KX208\\CTI Agent", "shifted"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetRegValue(QString::fromUtf8(c.key), QStringLiteral("com_id")),
              QString::fromUtf8(c.expected))
        << c.key;
  // The raw store confirms where the hive-less write went: under the current user, without
  // "SOFTWARE", stored as a string value.
  EXPECT_EQ(store().get(platform::Hive::CurrentUser, "KX208\\CTI Agent", "Com_ID"),
            platform::RegValue::string("shifted"));
}

// A key with no backslash has no path after the hive. Writes are dropped before the store file is
// even created, and reads give an empty string or 0.
TEST_F(RegistryHelpersTest, KeyWithoutBackslashReadsNothingAndWritesNothing) {
  SetRegistry(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("Version"),
              QStringLiteral("2.06"));
  SetRegistry_Int(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("MainX"), 5);
  EXPECT_FALSE(std::filesystem::exists(storeFile()));
  EXPECT_EQ(GetRegValue(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("Version")), QString());
  EXPECT_EQ(GetRegValue_Int(QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("MainX")), 0);
}

// Values keep their type. A string read of an integer value gives "Error", and an integer read of
// the string "7" gives 0 rather than converting it.
TEST_F(RegistryHelpersTest, WrongTypeReadsAsErrorTextOrZero) {
  SetRegistry_Int(kLoginInfo, QStringLiteral("MakeCall_Option"), 3);
  SetRegistry(kLoginInfo, QStringLiteral("C2D_Auto_Interval"), QStringLiteral("7"));
  EXPECT_EQ(GetRegValue(kLoginInfo, QStringLiteral("MakeCall_Option")), QStringLiteral("Error"));
  EXPECT_EQ(GetRegValue_Int(kLoginInfo, QStringLiteral("C2D_Auto_Interval")), 0);
  EXPECT_EQ(GetRegValue_Int(kLoginInfo, QStringLiteral("MakeCall_Option")), 3);
  EXPECT_EQ(GetRegValue(kLoginInfo, QStringLiteral("C2D_Auto_Interval")), QStringLiteral("7"));
}

// A missing key and a missing value inside an existing key both read as empty or 0.
TEST_F(RegistryHelpersTest, MissingKeyOrValueReadsEmptyOrZero) {
  EXPECT_EQ(GetRegValue(kLoginInfo, QStringLiteral("LAST_LOGIN_ID")), QString());
  EXPECT_EQ(GetRegValue_Int(kLoginInfo, QStringLiteral("MainX")), 0);
  SetRegistry(kLoginInfo, QStringLiteral("Other"), QStringLiteral("x"));
  EXPECT_EQ(GetRegValue(kLoginInfo, QStringLiteral("LAST_LOGIN_ID")), QString());
}

// A write creates every missing key along the path. The later read adds a trailing backslash,
// which resolves to the same key.
TEST_F(RegistryHelpersTest, WriteCreatesTheWholePath) {
  const QString deep =
      QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\MAP\\Extra\\Deeper");
  SetRegistry(deep, QStringLiteral("Note"), QStringLiteral("지도 기본크기"));
  EXPECT_EQ(GetRegValue(deep + QLatin1Char('\\'), QStringLiteral("note")),
            QStringLiteral("지도 기본크기"));
  EXPECT_TRUE(store().list(platform::Hive::CurrentUser, "SOFTWARE\\KX208").has_value());
}

}  // namespace
