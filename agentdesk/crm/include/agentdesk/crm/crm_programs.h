// The customer-management programs the desktop sends records to: the key in a
// service's CID-server text that selects each, the UDP port it listens on (on this
// PC), and the texts the desktop writes when it sends to it or fails to.
#pragma once

#include <QString>

#include <span>

namespace agentdesk::crm {

struct CrmProgram {
  const char* key;            // in the service's CIDServer (exact case); "" for the location result
  const char* sender;         // the main window's sender, named in logs and tests
  int message;                // the hand-over message to the local command server window
  int port;                   // UDP port on the local machine
  const char* mainLog;        // AddLog text, followed by the record
  const char* errorText;      // the error box's text (title "콜서버 오류")
  const char* sendLogFormat;  // the send log line; %1 is the record
};

// The call-record programs in the order a ring forwards to them.
std::span<const CrmProgram> CallRecordPrograms();
// The location result's destination (the 콜마너 port).
const CrmProgram& LocationResultProgram();
// The program of a key; nullptr when none.
const CrmProgram* ProgramByKey(const QString& key);

inline constexpr char kErrorTitle[] = "콜서버 오류";
inline constexpr char kLocationProgramKey[] = "ext10";

}  // namespace agentdesk::crm
