// The local command server's client slot table: one slot per connected program, naming
// its address and the company it last spoke for, for the server's window.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace agentdesk::crm {

inline constexpr int kClientSlotCount = 501;
inline constexpr int kSlotIpLength = 20;

// One slot of the client slot table.
struct ClientSlot {
  std::uint64_t connection = 0;  // the connection's id; 0: none
  bool inUse = false;
  QString ip;       // the peer's address, at most kSlotIpLength characters
  QString company;  // the company code last seen on the connection
};

// The 501 client slots (0 to 500). Thread-safe: every call holds the client-slot lock.
class ClientSlotTable {
 public:
  // Takes the first free slot for `connection` and returns its number; when all are in
  // use returns kClientSlotCount (the connection then works without a slot).
  int take(std::uint64_t connection, const QString& ip);
  // Records the company code in the connection's slot (nothing for kClientSlotCount or a
  // slot that is not the connection's).
  void setCompany(int slot, std::uint64_t connection, const QString& company);
  // Frees the connection's slot and returns the company code it held ("" when none);
  // nullopt when the connection holds no slot.
  std::optional<QString> release(int slot, std::uint64_t connection);

  ClientSlot slot(int index) const;
  int inUse() const;

 private:
  mutable std::mutex lock_;
  std::array<ClientSlot, kClientSlotCount> slots_{};
};

}  // namespace agentdesk::crm
