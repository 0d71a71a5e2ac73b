/*
 * Reads and writes the settings declared in config_keys.h through the registry helpers, turning
 * stored text or integers into each setting's value by its rule and its fallback text. ReadText is
 * the base of the text, flag and decimal readers. ReadInt chooses between the store's 32-bit
 * integer and parsed text by rule. WriteInt chooses between them by the setting's type. Nothing is
 * cached, so each read goes to the store again.
 */
#include "common/config_keys.h"

#include "common/registry_helpers.h"

#include <array>

namespace agentdesk {
namespace {

// The settings AllRegSettings hands out, in this order; a reg setting left out of this list is not
// among them.
constexpr std::array kAll = {
    &reg::Version,
    &reg::Com_ID,
    &reg::Com_NAME,
    &reg::AutoUpdate,
    &reg::Platform,
    &reg::Debug_Mode,
    &reg::LAST_LOGIN_ID,
    &reg::LAST_LOGIN_EXT,
    &reg::DIAL_INFO_VIEW,
    &reg::DIAL_INFO_VIEW_EXIT,
    &reg::CALL_POPUP_YN,
    &reg::CALL_POPUP_AUTO_CLOSE,
    &reg::CALL_POPUP_WINK,
    &reg::CALL_LOG_DIV,
    &reg::PERSON_CALL_SERVER,
    &reg::LOCAL_COMMAND_LISTEN,
    &reg::AUTO_CALL_SERVER_TIMER,
    &reg::AUTO_HANGUP,
    &reg::AUTO_RECOVER,
    &reg::BUSY_QUEUE_YN,
    &reg::WaitCall_Auto_Display,
    &reg::Work_State,
    &reg::MakeCall_Option,
    &reg::C2D,
    &reg::C2D_AutoCall,
    &reg::C2D_Auto_Option,
    &reg::C2D_Auto_Interval,
    &reg::CTI_SERVER_IP_ADDRESS,
    &reg::DB_SERVER_IP_ADDRESS,
    &reg::DB_SERVER_SERVICE_PORT,
    &reg::DB_READ_HOST,
    &reg::DB_READ_PORT,
    &reg::DB_READ_MAX_LAG,
    &reg::UPDATE_SERVER_URL,
    &reg::UPDATE_SERVER_URL2,
    &reg::UPDATE_CA_FILE,
    &reg::REMOTE_HELP_URL,
    &reg::FAQ_SERVER_URL,
    &reg::HOME_PAGE_URL,
    &reg::CALLMART_CA_FILE,
    &reg::QUEUE_ALARM_RING_YN,
    &reg::QUEUE_ALARM_RING_FILE,
    &reg::F6,
    &reg::F7,
    &reg::LAST_TRY_CID,
    &reg::MainOption,
    &reg::MainX,
    &reg::MainY,
    &reg::MakeCallOption,
    &reg::MakeCallX,
    &reg::MakeCallY,
    &reg::Transfer_CallOption,
    &reg::Transfer_CallX,
    &reg::Transfer_CallY,
    &reg::Exten_CallOption,
    &reg::Exten_CallX,
    &reg::Exten_CallY,
    &reg::WaitCallOption,
    &reg::WaitCallX,
    &reg::WaitCallY,
    &reg::C2D_Option,
    &reg::C2D_X,
    &reg::C2D_Y,
    &reg::ScreenOption,
    &reg::ScreenX,
    &reg::ScreenY,
    &reg::DLevel,
    &reg::SizeFix,
    &reg::AutoClose,
    &reg::MapX,
    &reg::MapY,
    &reg::Width,
    &reg::Height,
    &reg::MapScreenOption,
    &reg::BaseURL,
    &reg::app,
    &reg::app1,
};

QString keyOf(const RegSetting& s) { return QString::fromUtf8(s.key); }
QString nameOf(const RegSetting& s) { return QString::fromUtf8(s.name); }

// The fallback is text, parsed as a double and truncated toward zero, so "2.9" gives 2 and text
// that does not parse gives 0.
int fallbackInt(const RegSetting& s) { return static_cast<int>(QByteArray(s.fallback).toDouble()); }

}  // namespace

std::span<const RegSetting* const> AllRegSettings() { return kAll; }

QString ReadText(const RegSetting& setting) {
  QString value = GetRegValue(keyOf(setting), nameOf(setting));
  // Only the Text rule puts the fallback in place of an empty value; other rules get "" back, and
  // "Error" for a non-string value passes through.
  if (setting.rule == RegRule::Text && value.isEmpty()) return QString::fromUtf8(setting.fallback);
  return value;
}

bool ReadFlag(const RegSetting& setting) {
  const QString value = ReadText(setting);
  // FlagUnlessN counts anything but exactly "N" as on, a missing value too; every other rule
  // counts only an exact "Y".
  if (setting.rule == RegRule::FlagUnlessN) return value != QLatin1String("N");
  return value == QLatin1String("Y");
}

int ReadInt(const RegSetting& setting) {
  switch (setting.rule) {
    case RegRule::Integer:
      return GetRegValue_Int(keyOf(setting), nameOf(setting));
    // Zero stands for missing here, so a stored 0 also reads as the fallback.
    case RegRule::NonZero: {
      const int value = GetRegValue_Int(keyOf(setting), nameOf(setting));
      return value != 0 ? value : fallbackInt(setting);
    }
    case RegRule::Decimal:
    case RegRule::Port: {
      bool ok = false;
      // Surrounding spaces are ignored, so " 8080 " reads as 8080; for Port a parsed 0 or 70000
      // still gives the fallback.
      const int value = ReadText(setting).trimmed().toInt(&ok);
      if (!ok) return fallbackInt(setting);
      if (setting.rule == RegRule::Port && (value < 1 || value > 65535))
        return fallbackInt(setting);
      return value;
    }
    // Any other rule returns the fallback without reading the store.
    default:
      return fallbackInt(setting);
  }
}

double ReadDecimal(const RegSetting& setting) {
  bool ok = false;
  const double value = ReadText(setting).trimmed().toDouble(&ok);
  // Text that is empty or not a number gives the fallback, parsed the same way.
  return ok ? value : QByteArray(setting.fallback).toDouble();
}

void WriteText(const RegSetting& setting, const QString& text) {
  SetRegistry(keyOf(setting), nameOf(setting), text);
}

void WriteFlag(const RegSetting& setting, bool on) {
  WriteText(setting, on ? QStringLiteral("Y") : QStringLiteral("N"));
}

void WriteInt(const RegSetting& setting, int value) {
  // Chosen by the setting's type, not its rule: a text-typed setting stores the decimal digits, 5
  // as "5".
  if (setting.type == RegType::Integer)
    SetRegistry_Int(keyOf(setting), nameOf(setting), value);
  else
    WriteText(setting, QString::number(value));
}

}  // namespace agentdesk
