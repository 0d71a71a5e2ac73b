/*
 * Keeps a fixed table of kClientSlotCount client slots behind one mutex. take() claims a slot for
 * a connection id and peer address. setCompany() and release() act only when both the slot index
 * and the connection id match, so a finished connection cannot touch a slot that has been reused.
 * release() returns the stored company so the caller can report it. slot() and inUse() read under
 * the same lock.
 */
#include "agentdesk/crm/client_slots.h"

#include <utility>

namespace agentdesk::crm {

// The lowest free slot wins: with slots 0 and 2 busy this returns 1. A full table returns
// kClientSlotCount, which the other methods treat as out of range.
int ClientSlotTable::take(std::uint64_t connection, const QString& ip) {
  std::lock_guard<std::mutex> hold(lock_);
  for (int i = 0; i < kClientSlotCount; ++i) {
    ClientSlot& s = slots_[static_cast<std::size_t>(i)];
    if (s.inUse) continue;
    s.inUse = true;
    s.connection = connection;
    s.ip = ip.left(kSlotIpLength);
    s.company.clear();
    return i;
  }
  return kClientSlotCount;
}

void ClientSlotTable::setCompany(int slot, std::uint64_t connection, const QString& company) {
  // The range check comes before the lock, so the kClientSlotCount of a connection served without
  // a slot returns here.
  if (slot < 0 || slot >= kClientSlotCount) return;
  std::lock_guard<std::mutex> hold(lock_);
  ClientSlot& s = slots_[static_cast<std::size_t>(slot)];
  if (s.inUse && s.connection == connection) s.company = company;
}

// Gives nullopt for an out-of-range, free or foreign slot. Otherwise it returns the company, which
// may be empty, and resets the whole slot to its defaults.
std::optional<QString> ClientSlotTable::release(int slot, std::uint64_t connection) {
  if (slot < 0 || slot >= kClientSlotCount) return std::nullopt;
  std::lock_guard<std::mutex> hold(lock_);
  ClientSlot& s = slots_[static_cast<std::size_t>(slot)];
  if (!s.inUse || s.connection != connection) return std::nullopt;
  QString company = std::exchange(s.company, {});
  s = ClientSlot{};
  return company;
}

// Unlike the other methods, a bad index is not ignored here: at() throws std::out_of_range.
ClientSlot ClientSlotTable::slot(int index) const {
  std::lock_guard<std::mutex> hold(lock_);
  return slots_.at(static_cast<std::size_t>(index));
}

int ClientSlotTable::inUse() const {
  std::lock_guard<std::mutex> hold(lock_);
  int n = 0;
  for (const ClientSlot& s : slots_) n += s.inUse ? 1 : 0;
  return n;
}

}  // namespace agentdesk::crm
