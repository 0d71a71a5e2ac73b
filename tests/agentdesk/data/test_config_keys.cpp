#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/config_ini.h"
#include "common/config_keys.h"
#include "common/registry_helpers.h"

#include "registry_fixture.h"

#include <fstream>

namespace {

using namespace agentdesk;

using ConfigKeysTest = RegistryFixture;

// The store is empty, so ReadSessionSettings must overwrite every field, including one that
// already holds a value: the "stale" server address has to come back empty.
TEST_F(ConfigKeysTest, FreshUserGetsTheDefaults) {
  AgentSession s;
  s.CTIServerIP = QStringLiteral("stale");
  ReadSessionSettings(s);

  EXPECT_EQ(s.LastLoginID, QString());
  EXPECT_EQ(s.LastLoginExt, QString());
  EXPECT_EQ(s.CTIServerIP, QString());
  EXPECT_EQ(s.CompanyID, QString());
  EXPECT_EQ(s.DBPort, 53308);
  EXPECT_TRUE(s.AutoUpdate);
  EXPECT_TRUE(s.CallPopup);
  EXPECT_TRUE(s.AutoHangup);
  // These flags follow the Y rule, so with nothing stored each one reads as off.
  for (bool yFlag : {s.DebugMode, s.DialInfoView, s.DialInfoViewExit, s.CallPopupAutoClose,
                     s.CallLogDiv, s.PersonCallServer, s.BusyQueue, s.WaitCallAutoDisplay,
                     s.WorkState, s.C2D, s.C2DAutoCall, s.QueueAlarm, s.HotKeyF6, s.HotKeyF7})
    EXPECT_FALSE(yFlag);
  EXPECT_EQ(s.MakeCallOption, 1);
  EXPECT_EQ(s.C2DAutoOption, 1);
  EXPECT_EQ(s.C2DAutoInterval, 5);
  EXPECT_DOUBLE_EQ(s.AutoCallServerTimer, 1.5);
  // Every window takes its default place.
  for (const RegSetting* option :
       {&reg::MainOption, &reg::MakeCallOption, &reg::Transfer_CallOption, &reg::Exten_CallOption,
        &reg::WaitCallOption, &reg::C2D_Option, &reg::ScreenOption, &reg::MapScreenOption})
    EXPECT_NE(ReadText(*option), QStringLiteral("2")) << option->name;
  EXPECT_EQ(ReadInt(reg::DLevel), 12);
}

TEST_F(ConfigKeysTest, EveryEntryReadsAsItsFallbackWhenMissing) {
  for (const RegSetting* s : AllRegSettings()) {
    switch (s->rule) {
      case RegRule::Text:
        EXPECT_EQ(ReadText(*s), QString::fromUtf8(s->fallback)) << s->name;
        break;
      case RegRule::FlagY:
        EXPECT_FALSE(ReadFlag(*s)) << s->name;
        break;
      case RegRule::FlagUnlessN:
        EXPECT_TRUE(ReadFlag(*s)) << s->name;
        break;
      case RegRule::Decimal:
        EXPECT_DOUBLE_EQ(ReadDecimal(*s), QByteArray(s->fallback).toDouble()) << s->name;
        break;
      default:
        EXPECT_EQ(ReadInt(*s), QByteArray(s->fallback).toInt()) << s->name;
        break;
    }
  }
}

// Only an exact capital "N" turns these flags off. A lowercase "n", a leading space, "No" and an
// empty text all read as on.
TEST_F(ConfigKeysTest, OnlyACapitalNSwitchesTheOnUnlessNFlagsOff) {
  const struct {
    const char* stored;
    bool on;
  } cases[] = {{"N", false}, {"n", true}, {"Y", true}, {"", true}, {"No", true}, {" N", true}};
  for (const RegSetting* flag : {&reg::AutoUpdate, &reg::CALL_POPUP_YN, &reg::AUTO_HANGUP}) {
    for (const auto& c : cases) {
      WriteText(*flag, QString::fromUtf8(c.stored));
      EXPECT_EQ(ReadFlag(*flag), c.on) << flag->name << "=" << c.stored;
    }
  }
}

// The opposite rule: anything but an exact "Y" reads as off, including "y", "YES" and "1", and
// WriteFlag(true) stores the text "Y".
TEST_F(ConfigKeysTest, OnlyACapitalYSwitchesTheOtherFlagsOn) {
  for (const char* stored : {"y", "YES", "1", "Error"}) {
    WriteText(reg::PERSON_CALL_SERVER, QString::fromUtf8(stored));
    EXPECT_FALSE(ReadFlag(reg::PERSON_CALL_SERVER)) << stored;
  }
  WriteFlag(reg::PERSON_CALL_SERVER, true);
  EXPECT_EQ(ReadText(reg::PERSON_CALL_SERVER), QStringLiteral("Y"));
  EXPECT_TRUE(ReadFlag(reg::PERSON_CALL_SERVER));
}

// Text that is not a number, zero, a negative number and 70000 (above 65535, the largest port) all
// read as 53308. Spaces around a valid number are trimmed, so " 53318 " reads 53318. That last
// stored value then reaches the session as DBPort.
TEST_F(ConfigKeysTest, DatabasePortFallsBackTo53308) {
  const struct {
    const char* stored;
    int port;
  } cases[] = {{"abc", 53308},   {"0", 53308},   {"", 53308},       {"-5", 53308},
               {"70000", 53308}, {"3306", 3306}, {" 53318 ", 53318}};
  for (const auto& c : cases) {
    WriteText(reg::DB_SERVER_SERVICE_PORT, QString::fromUtf8(c.stored));
    EXPECT_EQ(ReadInt(reg::DB_SERVER_SERVICE_PORT), c.port) << c.stored;
  }
  AgentSession s;
  ReadSessionSettings(s);
  EXPECT_EQ(s.DBPort, 53318);
}

// A stored 0 reads back as the default 1, while 3 is kept. The raw GetRegValue_Int read shows that
// WriteInt stored the 3 under the key and name the entry uses.
TEST_F(ConfigKeysTest, NumericOptionsKeepTheirDefaultsForBadValues) {
  WriteInt(reg::MakeCall_Option, 0);
  EXPECT_EQ(ReadInt(reg::MakeCall_Option), 1);
  WriteInt(reg::MakeCall_Option, 3);
  EXPECT_EQ(GetRegValue_Int(QString::fromUtf8(reg::MakeCall_Option.key),
                            QStringLiteral("MakeCall_Option")),
            3);
  EXPECT_EQ(ReadInt(reg::MakeCall_Option), 3);

  // The non-numeric "x7" and "two" leave the interval and the option at their defaults of 5 and 1,
  // while the valid decimal "2.5" replaces the 1.5 default.
  WriteText(reg::C2D_Auto_Interval, QStringLiteral("x7"));
  WriteText(reg::C2D_Auto_Option, QStringLiteral("two"));
  WriteText(reg::AUTO_CALL_SERVER_TIMER, QStringLiteral("2.5"));
  AgentSession s;
  ReadSessionSettings(s);
  EXPECT_EQ(s.C2DAutoInterval, 5);
  EXPECT_EQ(s.C2DAutoOption, 1);
  EXPECT_DOUBLE_EQ(s.AutoCallServerTimer, 2.5);
}

// A value stored under the spelling "MaKeCallY" is read through the MakeCallY entry, and WriteInt
// writes back under that same spelling, so both names reach one stored value.
TEST_F(ConfigKeysTest, MakeCallDialogSpellingsAreOneValue) {
  SetRegistry_Int(QString::fromUtf8(regkey::Location), QStringLiteral("MaKeCallY"), 321);
  EXPECT_EQ(ReadInt(reg::MakeCallY), 321);
  WriteInt(reg::MakeCallY, 654);
  EXPECT_EQ(GetRegValue_Int(QString::fromUtf8(regkey::Location), QStringLiteral("MaKeCallY")), 654);
}

// Only keys in the [main] section count, so SMS_ID under [Other] is ignored. Keys match regardless
// of case ("id_flag" fills ID_FLAG), values are trimmed (" AG01 " gives "AG01"), and the line
// starting with ";" is skipped.
TEST_F(ConfigKeysTest, StartFilePrefillsTheLoginFields) {
  const auto ini = dir / "Config.ini";
  std::ofstream(ini)
      << "; start file\n[Other]\nSMS_ID=wrong\n[main]\n id_flag = 1 \nPWD_FLAG=0\nSMS_ID= AG01 \n"
         "SMS_PWD=1111\n";
  const StartFile start = ReadStartFile(QString::fromStdString(ini.string()));
  EXPECT_EQ(start.ID_FLAG, QStringLiteral("1"));
  EXPECT_EQ(start.PWD_FLAG, QStringLiteral("0"));
  EXPECT_EQ(start.SMS_ID, QStringLiteral("AG01"));
  EXPECT_EQ(start.SMS_PWD, QStringLiteral("1111"));

  // A file that does not exist gives the defaults: ID_FLAG "0" and an empty SMS_ID.
  const StartFile none = ReadStartFile(QString::fromStdString((dir / "missing.ini").string()));
  EXPECT_EQ(none.ID_FLAG, QStringLiteral("0"));
  EXPECT_EQ(none.SMS_ID, QString());
}

}  // namespace
