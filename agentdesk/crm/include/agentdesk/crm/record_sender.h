// The datagrams of the call records: each record goes as one UDP datagram, its bytes
// exactly (no line end, no length), to its program's port on this machine, and the
// program's send log line goes to the daily log. Nothing waits for an answer; a program
// acknowledges over the local command server, and a datagram nobody listens for is lost.
//
// UI thread only (as every send of the desktop).
#pragma once

#include <QByteArray>
#include <QUdpSocket>

#include "agentdesk/crm/crm_programs.h"

namespace agentdesk::crm {

class CrmRecordSender {
 public:
  // False (with the socket's `error`) when the datagram could not be sent.
  bool send(const CrmProgram& program, const QByteArray& record, QString* error);

 private:
  QUdpSocket socket_;
};

// A record as its log lines show it (the location text is CP949).
QString RecordText(const QByteArray& record);

}  // namespace agentdesk::crm
