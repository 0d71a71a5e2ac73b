/*
 * Reads the agent session's settings from the stored keys and keeps three containers of the
 * session: the inbound service collection, searched by one of its numbers; the CRM call server
 * table, filled from its first entry; and the agent directory, whose entries start at slot 1.
 * Because append never fills slot 0 of the directory, find can return 0 for an agent that is not
 * listed.
 */
#include "agentdesk/data/agent_session.h"

#include "common/config_keys.h"

#include <algorithm>

namespace agentdesk {

void ReadSessionSettings(AgentSession& s) {
  s.InstalledVersion = ReadText(reg::Version);
  s.CompanyID = ReadText(reg::Com_ID);
  s.CompanyName = ReadText(reg::Com_NAME);
  s.AutoUpdate = ReadFlag(reg::AutoUpdate);
  s.DebugMode = ReadFlag(reg::Debug_Mode);

  s.LastLoginID = ReadText(reg::LAST_LOGIN_ID);
  s.LastLoginExt = ReadText(reg::LAST_LOGIN_EXT);
  s.CTIServerIP = ReadText(reg::CTI_SERVER_IP_ADDRESS);
  s.DBHost = ReadText(reg::DB_SERVER_IP_ADDRESS);
  s.DBPort = ReadInt(reg::DB_SERVER_SERVICE_PORT);
  // Trimmed so that a value of blanks alone counts as empty, which the read replica settings take
  // as having no replica.
  s.DBReadHost = ReadText(reg::DB_READ_HOST).trimmed();
  s.DBReadPort = ReadInt(reg::DB_READ_PORT);
  s.DBReadMaxLag = ReadInt(reg::DB_READ_MAX_LAG);
  s.QueueAlarm = ReadFlag(reg::QUEUE_ALARM_RING_YN);
  s.QueueAlarmFile = ReadText(reg::QUEUE_ALARM_RING_FILE);

  s.DialInfoView = ReadFlag(reg::DIAL_INFO_VIEW);
  s.DialInfoViewExit = ReadFlag(reg::DIAL_INFO_VIEW_EXIT);
  s.CallPopup = ReadFlag(reg::CALL_POPUP_YN);
  s.CallPopupAutoClose = ReadFlag(reg::CALL_POPUP_AUTO_CLOSE);
  s.CallLogDiv = ReadFlag(reg::CALL_LOG_DIV);
  s.PersonCallServer = ReadFlag(reg::PERSON_CALL_SERVER);
  s.AutoCallServerTimer = ReadDecimal(reg::AUTO_CALL_SERVER_TIMER);
  s.AutoHangup = ReadFlag(reg::AUTO_HANGUP);
  s.AutoRecover = ReadFlag(reg::AUTO_RECOVER);
  s.BusyQueue = ReadFlag(reg::BUSY_QUEUE_YN);
  s.WaitCallAutoDisplay = ReadFlag(reg::WaitCall_Auto_Display);
  s.WorkState = ReadFlag(reg::Work_State);
  s.MakeCallOption = ReadInt(reg::MakeCall_Option);
  s.C2D = ReadFlag(reg::C2D);
  s.C2DAutoCall = ReadFlag(reg::C2D_AutoCall);
  s.C2DAutoOption = ReadInt(reg::C2D_Auto_Option);
  s.C2DAutoInterval = ReadInt(reg::C2D_Auto_Interval);
  // Not read from the stored keys: every call leaves it false.
  s.C2DRunning = false;

  s.HotKeyF6 = ReadFlag(reg::F6);
  s.HotKeyF7 = ReadFlag(reg::F7);
}

namespace {

// A linear scan through a pointer to member; the first equal item wins, so with duplicates the
// lowest index comes back, and -1 comes back when none matches.
template <typename Field>
int indexOf(const QVector<TMyCollectionItem>& items, Field field, const QString& wanted) {
  auto it = std::find_if(items.begin(), items.end(),
                         [&](const TMyCollectionItem& i) { return i.*field == wanted; });
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace

int TMyCollection::IndexOfDnisNo(const QString& dnisNo) const {
  return indexOf(items_, &TMyCollectionItem::DnisNo, dnisNo);
}

int TMyCollection::IndexOfServiceNo(const QString& serviceNo) const {
  return indexOf(items_, &TMyCollectionItem::ServiceNo, serviceNo);
}

int TMyCollection::IndexOfDnisNo_Four(const QString& dnisNoFour) const {
  return indexOf(items_, &TMyCollectionItem::DnisNo_Four, dnisNoFour);
}

bool CrmCompanyTable::add(const TTel_Client& entry) {
  // A full table leaves its entries unchanged and returns false; entries fill from index 0.
  if (count_ >= kCapacity) return false;
  entries_[static_cast<std::size_t>(count_++)] = entry;
  return true;
}

void AgentDirectory::setCount(std::int32_t count) {
  // For example, -3 becomes 0 and kCapacity + 5 becomes kCapacity.
  count_ = std::clamp<std::int32_t>(count, 0, kCapacity);
}

void AgentDirectory::clear() {
  for (TAgent_List2& slot : slots_) slot = TAgent_List2{};
  count_ = 0;
}

bool AgentDirectory::append(const TAgent_List2& entry) {
  if (count_ >= kCapacity) return false;
  // Pre-increment: the first entry lands in slot 1, so count_ is also the highest slot in use.
  slots_[static_cast<std::size_t>(++count_)] = entry;
  return true;
}

// Scans slots 1 to count_ and returns the first slot whose agent ID matches.
int AgentDirectory::find(const QString& agentId) const {
  for (int slot = 1; slot <= count_; ++slot)
    if (slots_[static_cast<std::size_t>(slot)].AgentID == agentId) return slot;
  return 0;
}

}  // namespace agentdesk
