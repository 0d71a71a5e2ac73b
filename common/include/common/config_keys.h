// Every registry value of the desktop, once: key, name, type, the default a missing or
// unusable value reads as, and the rule by which its text is read. Windows read and
// write their settings through these entries and never spell a key or a default
// themselves. All values are per user under HKEY_CURRENT_USER\SOFTWARE\KX208\CTI Agent,
// except the two hand-off values of the monitoring program.
//
// Value names are compared without case by the store, so the make-call dialog's
// "MaKeCallY" and MakeCallY below are one value.
#pragma once

#include <QString>

#include <span>

namespace agentdesk {

enum class RegType { String, Integer };

enum class RegRule {
  Text,         // the string as stored ("" when missing)
  FlagY,        // on only when exactly "Y"
  FlagUnlessN,  // on unless exactly "N" (a missing value is on)
  Decimal,      // decimal text; the default when empty or not a number
  Port,         // decimal text; the default also when 0 or outside 1..65535
  Integer,      // 32-bit value (0 when missing)
  NonZero,      // 32-bit value; 0 (or missing) reads as the default
};

struct RegSetting {
  const char* key;  // key string: hive and path
  const char* name;
  RegType type;
  RegRule rule;
  const char* fallback;  // what a missing or unusable value reads as, as text
};

namespace regkey {
inline constexpr const char* Root = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent";
inline constexpr const char* LoginInfo = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\LoginInfo";
inline constexpr const char* ServerInfo =
    "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\ServerInfo";
inline constexpr const char* SoundFile = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\SoundFile";
inline constexpr const char* HotKey = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\HotKey";
inline constexpr const char* OutboundCID =
    "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\OutboundCID";
inline constexpr const char* Location = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\Location";
inline constexpr const char* MAP = "HKEY_CURRENT_USER\\SOFTWARE\\KX208\\CTI Agent\\MAP";
// Hand-off to the monitoring program of the manager suite.
inline constexpr const char* NAVU = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\NAVU";
}  // namespace regkey

namespace reg {
using T = RegType;
using R = RegRule;

// Root: written by the installation (agentreg), read by the desktop.
inline constexpr RegSetting Version{regkey::Root, "Version", T::String, R::Text, ""};
inline constexpr RegSetting Com_ID{regkey::Root, "Com_ID", T::String, R::Text, ""};
inline constexpr RegSetting Com_NAME{regkey::Root, "Com_NAME", T::String, R::Text, ""};
inline constexpr RegSetting AutoUpdate{regkey::Root, "AutoUpdate", T::String, R::FlagUnlessN, "Y"};
// The window system the desktop and its windows run on: "auto", "x11" or "wayland"
// (common/session_platform.h).
inline constexpr RegSetting Platform{regkey::Root, "Platform", T::String, R::Text, "auto"};
inline constexpr RegSetting Debug_Mode{regkey::Root, "Debug_Mode", T::String, R::FlagY, "N"};

inline constexpr RegSetting LAST_LOGIN_ID{regkey::LoginInfo, "LAST_LOGIN_ID", T::String, R::Text,
                                          ""};
inline constexpr RegSetting LAST_LOGIN_EXT{regkey::LoginInfo, "LAST_LOGIN_EXT", T::String, R::Text,
                                           ""};
inline constexpr RegSetting DIAL_INFO_VIEW{regkey::LoginInfo, "DIAL_INFO_VIEW", T::String, R::FlagY,
                                           "N"};
inline constexpr RegSetting DIAL_INFO_VIEW_EXIT{regkey::LoginInfo, "DIAL_INFO_VIEW_EXIT", T::String,
                                                R::FlagY, "N"};
inline constexpr RegSetting CALL_POPUP_YN{regkey::LoginInfo, "CALL_POPUP_YN", T::String,
                                          R::FlagUnlessN, "Y"};
inline constexpr RegSetting CALL_POPUP_AUTO_CLOSE{regkey::LoginInfo, "CALL_POPUP_AUTO_CLOSE",
                                                  T::String, R::FlagY, "N"};
inline constexpr RegSetting CALL_POPUP_WINK{regkey::LoginInfo, "CALL_POPUP_WINK", T::String,
                                            R::FlagY, "N"};  // written "N", never read
inline constexpr RegSetting CALL_LOG_DIV{regkey::LoginInfo, "CALL_LOG_DIV", T::String, R::FlagY,
                                         "N"};
inline constexpr RegSetting PERSON_CALL_SERVER{regkey::LoginInfo, "PERSON_CALL_SERVER", T::String,
                                               R::FlagY, "N"};
// The address the local command server listens on: loopback unless widened here (for
// example "0.0.0.0" for every IPv4 address).
inline constexpr RegSetting LOCAL_COMMAND_LISTEN{regkey::LoginInfo, "LOCAL_COMMAND_LISTEN",
                                                 T::String, R::Text, "127.0.0.1"};
inline constexpr RegSetting AUTO_CALL_SERVER_TIMER{regkey::LoginInfo, "AUTO_CALL_SERVER_TIMER",
                                                   T::String, R::Decimal, "1.5"};
inline constexpr RegSetting AUTO_HANGUP{regkey::LoginInfo, "AUTO_HANGUP", T::String, R::FlagUnlessN,
                                        "Y"};
// After a network fault the desktop reconnects and logs in again by itself instead of
// asking for a restart.
inline constexpr RegSetting AUTO_RECOVER{regkey::LoginInfo, "AUTO_RECOVER", T::String, R::FlagY,
                                         "N"};
inline constexpr RegSetting BUSY_QUEUE_YN{regkey::LoginInfo, "BUSY_QUEUE_YN", T::String, R::FlagY,
                                          "N"};
inline constexpr RegSetting WaitCall_Auto_Display{regkey::LoginInfo, "WaitCall_Auto_Display",
                                                  T::String, R::FlagY, "N"};
inline constexpr RegSetting Work_State{regkey::LoginInfo, "Work_State", T::String, R::FlagY, "N"};
inline constexpr RegSetting MakeCall_Option{regkey::LoginInfo, "MakeCall_Option", T::Integer,
                                            R::NonZero, "1"};
inline constexpr RegSetting C2D{regkey::LoginInfo, "C2D", T::String, R::FlagY, "N"};
inline constexpr RegSetting C2D_AutoCall{regkey::LoginInfo, "C2D_AutoCall", T::String, R::FlagY,
                                         "N"};
inline constexpr RegSetting C2D_Auto_Option{regkey::LoginInfo, "C2D_Auto_Option", T::String,
                                            R::Decimal, "1"};
inline constexpr RegSetting C2D_Auto_Interval{regkey::LoginInfo, "C2D_Auto_Interval", T::String,
                                              R::Decimal, "5"};

inline constexpr RegSetting CTI_SERVER_IP_ADDRESS{regkey::ServerInfo, "CTI_SERVER_IP_ADDRESS",
                                                  T::String, R::Text, ""};
inline constexpr RegSetting DB_SERVER_IP_ADDRESS{regkey::ServerInfo, "DB_SERVER_IP_ADDRESS",
                                                 T::String, R::Text, ""};
inline constexpr RegSetting DB_SERVER_SERVICE_PORT{regkey::ServerInfo, "DB_SERVER_SERVICE_PORT",
                                                   T::String, R::Port, "53308"};
// A read replica of the database for the history windows and the ring popup: its
// address (empty: none), its port, and how many seconds it may lag behind the primary
// before the reads go back to the primary.
inline constexpr RegSetting DB_READ_HOST{regkey::ServerInfo, "DB_READ_HOST", T::String, R::Text,
                                         ""};
inline constexpr RegSetting DB_READ_PORT{regkey::ServerInfo, "DB_READ_PORT", T::String, R::Port,
                                         "53308"};
inline constexpr RegSetting DB_READ_MAX_LAG{regkey::ServerInfo, "DB_READ_MAX_LAG", T::String,
                                            R::Decimal, "30"};
// The update server: base URLs (scheme and host) of the primary and the fallback, and a
// CA file that signs their certificates. Empty values read as the launcher's built-in
// https addresses and the system's certificates; a plain "http://" address is used only
// when written here.
inline constexpr RegSetting UPDATE_SERVER_URL{regkey::ServerInfo, "UPDATE_SERVER_URL", T::String,
                                              R::Text, ""};
inline constexpr RegSetting UPDATE_SERVER_URL2{regkey::ServerInfo, "UPDATE_SERVER_URL2", T::String,
                                               R::Text, ""};
inline constexpr RegSetting UPDATE_CA_FILE{regkey::ServerInfo, "UPDATE_CA_FILE", T::String, R::Text,
                                           ""};
// The companion web windows' pages: the remote-support service and the FAQ server by
// scheme and host, the maker's home page whole. Empty: the window says so.
inline constexpr RegSetting REMOTE_HELP_URL{regkey::ServerInfo, "REMOTE_HELP_URL", T::String,
                                            R::Text, ""};
inline constexpr RegSetting FAQ_SERVER_URL{regkey::ServerInfo, "FAQ_SERVER_URL", T::String, R::Text,
                                           ""};
inline constexpr RegSetting HOME_PAGE_URL{regkey::ServerInfo, "HOME_PAGE_URL", T::String, R::Text,
                                          ""};
// A CA file that signs the location-push service's certificate; empty: the system's.
inline constexpr RegSetting CALLMART_CA_FILE{regkey::ServerInfo, "CALLMART_CA_FILE", T::String,
                                             R::Text, ""};

inline constexpr RegSetting QUEUE_ALARM_RING_YN{regkey::SoundFile, "QUEUE_ALARM_RING_YN", T::String,
                                                R::FlagY, "N"};
inline constexpr RegSetting QUEUE_ALARM_RING_FILE{regkey::SoundFile, "QUEUE_ALARM_RING_FILE",
                                                  T::String, R::Text, ""};

inline constexpr RegSetting F6{regkey::HotKey, "F6", T::String, R::FlagY, "N"};
inline constexpr RegSetting F7{regkey::HotKey, "F7", T::String, R::FlagY, "N"};

inline constexpr RegSetting LAST_TRY_CID{regkey::OutboundCID, "LAST_TRY_CID", T::String, R::Text,
                                         ""};

// Window places. Option "2": the window opens at its stored place; anything else: its
// default place. The main window and the call dialogs keep the top edge in X and the
// left edge in Y; the ring popup and the map window the left edge in X and the top in Y.
inline constexpr RegSetting MainOption{regkey::Location, "MainOption", T::String, R::Text, ""};
inline constexpr RegSetting MainX{regkey::Location, "MainX", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MainY{regkey::Location, "MainY", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MakeCallOption{regkey::Location, "MakeCallOption", T::String, R::Text,
                                           ""};
inline constexpr RegSetting MakeCallX{regkey::Location, "MakeCallX", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MakeCallY{regkey::Location, "MakeCallY", T::Integer, R::Integer,
                                      "0"};  // also "MaKeCallY"
inline constexpr RegSetting Transfer_CallOption{regkey::Location, "Transfer_CallOption", T::String,
                                                R::Text, ""};
inline constexpr RegSetting Transfer_CallX{regkey::Location, "Transfer_CallX", T::Integer,
                                           R::Integer, "0"};
inline constexpr RegSetting Transfer_CallY{regkey::Location, "Transfer_CallY", T::Integer,
                                           R::Integer, "0"};
inline constexpr RegSetting Exten_CallOption{regkey::Location, "Exten_CallOption", T::String,
                                             R::Text, ""};
inline constexpr RegSetting Exten_CallX{regkey::Location, "Exten_CallX", T::Integer, R::Integer,
                                        "0"};
inline constexpr RegSetting Exten_CallY{regkey::Location, "Exten_CallY", T::Integer, R::Integer,
                                        "0"};
inline constexpr RegSetting WaitCallOption{regkey::Location, "WaitCallOption", T::String, R::Text,
                                           ""};
inline constexpr RegSetting WaitCallX{regkey::Location, "WaitCallX", T::Integer, R::Integer, "0"};
inline constexpr RegSetting WaitCallY{regkey::Location, "WaitCallY", T::Integer, R::Integer, "0"};
inline constexpr RegSetting C2D_Option{regkey::Location, "C2D_Option", T::String, R::Text, ""};
inline constexpr RegSetting C2D_X{regkey::Location, "C2D_X", T::Integer, R::Integer, "0"};
inline constexpr RegSetting C2D_Y{regkey::Location, "C2D_Y", T::Integer, R::Integer, "0"};
inline constexpr RegSetting ScreenOption{regkey::Location, "ScreenOption", T::String, R::Text, ""};
inline constexpr RegSetting ScreenX{regkey::Location, "ScreenX", T::Integer, R::Integer, "0"};
inline constexpr RegSetting ScreenY{regkey::Location, "ScreenY", T::Integer, R::Integer, "0"};

inline constexpr RegSetting DLevel{regkey::MAP, "DLevel", T::Integer, R::NonZero, "12"};
inline constexpr RegSetting SizeFix{regkey::MAP, "SizeFix", T::Integer, R::Integer, "0"};
inline constexpr RegSetting AutoClose{regkey::MAP, "AutoClose", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MapX{regkey::MAP, "MapX", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MapY{regkey::MAP, "MapY", T::Integer, R::Integer, "0"};
inline constexpr RegSetting Width{regkey::MAP, "Width", T::Integer, R::Integer, "0"};
inline constexpr RegSetting Height{regkey::MAP, "Height", T::Integer, R::Integer, "0"};
inline constexpr RegSetting MapScreenOption{regkey::MAP, "ScreenOption", T::String, R::Text, ""};
// Base URL of the map page; empty: the page installed beside the programs.
inline constexpr RegSetting BaseURL{regkey::MAP, "BaseURL", T::String, R::Text, ""};

inline constexpr RegSetting app{regkey::NAVU, "app", T::String, R::Text, ""};
inline constexpr RegSetting app1{regkey::NAVU, "app1", T::String, R::Text, ""};

}  // namespace reg

// Every entry above, in that order.
std::span<const RegSetting* const> AllRegSettings();

// Text rule: the string; an empty or missing one reads as the fallback. Decimal and Port:
// the text as stored.
QString ReadText(const RegSetting& setting);
// FlagY and FlagUnlessN.
bool ReadFlag(const RegSetting& setting);
// Integer, NonZero, Decimal and Port values as an integer with their rule applied.
int ReadInt(const RegSetting& setting);
// Decimal values that may hold a fraction (AUTO_CALL_SERVER_TIMER).
double ReadDecimal(const RegSetting& setting);

void WriteText(const RegSetting& setting, const QString& text);
void WriteFlag(const RegSetting& setting, bool on);  // "Y" or "N"
// Integer types are written as 32-bit values, the others as decimal text.
void WriteInt(const RegSetting& setting, int value);

}  // namespace agentdesk
