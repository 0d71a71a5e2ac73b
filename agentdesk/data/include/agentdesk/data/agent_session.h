// The values the login fills and the whole desktop reads: the agent's session, the
// inbound services the agent answers, the customer-management companies and the agent
// directory. Plain data, owned by the main window; not synchronised (the user-interface
// thread fills and reads them; code that shares one with a worker thread locks).
#pragma once

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

namespace agentdesk {

struct AgentSession {
  // Typed at login.
  QString AgentID;
  QString AgentPassword;
  QString ExtensionNo;  // digits only
  QString CTIServerIP;  // trimmed
  QString DBHost;       // the CTI server's address: the database runs on that host
  int DBPort = 53308;
  QString DBReadHost;  // a read replica for the history and the ring popup; empty: none
  int DBReadPort = 53308;
  int DBReadMaxLag = 30;  // seconds

  // Installation values (registry root).
  QString CompanyID;
  QString CompanyName;
  QString InstalledVersion;
  bool AutoUpdate = true;
  bool DebugMode = false;

  bool QueueAlarm = false;
  QString QueueAlarmFile;

  // The agent's row.
  QString GroupID;
  bool AutoAnswer = true;
  int AutoAnswerSeconds = 1;
  bool NumberMarking = false;
  bool AutoWait = false;
  int AutoWaitSeconds = 5;
  int AgentLevel = 0;
  bool RecListen = false;
  bool RecListenAnMsg = false;
  bool RejectUse = false;
  bool CallerIDPrefixUse = false;
  QString CallerIDPrefix = QStringLiteral("02");

  // System information.
  int UseVMS = 0;
  int LTapiUse = 0;
  QString LTapiPrefix;
  int C2DAllowed = 0;

  // Options of the LoginInfo and HotKey groups, read when the login window is shown.
  QString LastLoginID;
  QString LastLoginExt;
  bool DialInfoView = false;
  bool DialInfoViewExit = false;
  bool CallPopup = true;
  bool CallPopupAutoClose = false;
  bool CallLogDiv = false;
  bool PersonCallServer = false;
  double AutoCallServerTimer = 1.5;
  bool AutoHangup = true;
  bool AutoRecover = false;  // reconnect by itself after a network fault
  bool BusyQueue = false;
  bool WaitCallAutoDisplay = false;
  bool WorkState = false;
  int MakeCallOption = 1;
  bool C2D = false;
  bool C2DAutoCall = false;
  int C2DAutoOption = 1;
  int C2DAutoInterval = 5;
  bool C2DRunning = false;  // the click-to-dial window's run flag
  bool HotKeyF6 = false;
  bool HotKeyF7 = false;
};

// Reads the registry part of the session as the login window does when it is shown:
// root values, login data, server data, sound data and every LoginInfo and HotKey
// option, with the defaults of config_keys.h. The click-to-dial run flag goes off.
void ReadSessionSettings(AgentSession& session);

// One inbound service the agent may answer.
struct TMyCollectionItem {
  QString Dns;          // the ACD group (queue) the service rings on
  QString DnisNo;       // digits of the dialled number
  QString DnisNo_Four;  // its last four digits
  QString ServiceNo;    // digits
  QString ServiceName;
  QString CIDServer;
  QString DBRoutingYN;
  QString Guidance;
  int CellColors = 0;
  QString Apple_Link;
  QString Name;
  QString Age;
};

// The inbound services in row order. Each search compares exactly, walks the items in
// order and returns the index of the first match, or -1.
class TMyCollection {
 public:
  void add(const TMyCollectionItem& item) { items_.push_back(item); }
  void clear() { items_.clear(); }
  int count() const { return static_cast<int>(items_.size()); }
  const TMyCollectionItem& item(int index) const { return items_.at(index); }

  int IndexOfDnisNo(const QString& dnisNo) const;
  int IndexOfServiceNo(const QString& serviceNo) const;
  int IndexOfDnisNo_Four(const QString& dnisNoFour) const;

 private:
  QVector<TMyCollectionItem> items_;
};

// A customer-management call server.
struct TTel_Client {
  QString Code;  // t_code
  QString Name;  // t_name
  int Flag = 0;  // t_flag
  QString Status = QStringLiteral("미연결");
};

// Room for 50 companies; add() refuses the 51st.
class CrmCompanyTable {
 public:
  static constexpr int kCapacity = 50;

  bool add(const TTel_Client& entry);
  void clear() { count_ = 0; }
  int count() const { return count_; }
  TTel_Client& entry(int index) { return entries_.at(static_cast<std::size_t>(index)); }
  const TTel_Client& entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }

 private:
  std::array<TTel_Client, kCapacity> entries_{};
  int count_ = 0;
};

// One agent of the directory.
struct TAgent_List2 {
  QString AgentID;
  QString AgentName;
  QString GroupID;
  QString GroupName;
  QString Extension;  // from the CTI server's list
  QString AgentType;
  QString Logined;
  QString DBExtension;  // ext_no, filled by the database module
  std::int32_t CurrentState = 0;
  std::int32_t StateKeepTime = 0;
};

// The agent directory: slots 1 to 1024 (slot 0 unused), of which 1 to count() are valid.
class AgentDirectory {
 public:
  static constexpr int kCapacity = 1024;

  // Slot 1..kCapacity.
  TAgent_List2& operator[](int slot) { return slots_.at(static_cast<std::size_t>(slot)); }
  const TAgent_List2& operator[](int slot) const {
    return slots_.at(static_cast<std::size_t>(slot));
  }

  std::int32_t count() const { return count_; }
  // Clamped to 0..kCapacity.
  void setCount(std::int32_t count);
  void clear();
  // Puts the entry into slot count()+1; false when the directory is full.
  bool append(const TAgent_List2& entry);
  // The first valid slot with that agent ID, or 0.
  int find(const QString& agentId) const;

 private:
  std::array<TAgent_List2, kCapacity + 1> slots_{};
  std::int32_t count_ = 0;
};

}  // namespace agentdesk
