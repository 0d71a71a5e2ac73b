// The desktop's side of a ring and of a location answer toward the customer-management
// programs: the call records of the programs whose keys occur in the service's
// CID-server text (in the programs' order; several may match), the location-extended
// record of "ext10", the location result record, the ring popup's resend, and the start
// of the location push. UI thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "agentdesk/core/agent_desk.h"
#include "agentdesk/crm/crm_programs.h"
#include "agentdesk/crm/location_push.h"
#include "agentdesk/crm/record_sender.h"

namespace agentdesk {
class DeskLog;
class UserPrompts;
}  // namespace agentdesk

namespace agentdesk::crm {

class CrmForwarding final : public CrmEvents {
 public:
  struct Services {
    const AgentDesk* desk;  // the current call
    DeskLog* log;
    UserPrompts* prompts;
    LocationSource* locations;
    LocationPushes* pushes;  // null: no push
  };
  explicit CrmForwarding(Services services) : s_(services) {}

  // CrmEvents.
  void forwardRing() override;
  void startLocationPush() override;
  void sendLocationResult(const QString& result) override;

  // The ring popup's resend: its record to the 콜마너 port.
  void forwardPopupRecord(const QByteArray& record);

  // One program's record (the call record, or for "ext10" the location-extended one when
  // the call has a location row).
  QByteArray recordFor(const CrmProgram& program, const CurrentCall& call);

 private:
  // Sends and logs (the program's main-window line, or its error box).
  void send(const CrmProgram& program, const QByteArray& record);

  Services s_;
  CrmRecordSender sender_;
};

}  // namespace agentdesk::crm
