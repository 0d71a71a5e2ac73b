// The desktop's side of a ring and of a location answer toward the customer-management
// programs: the call records of the programs whose keys occur in the service's
// CID-server text (in the programs' order; several may match), the location-extended
// record of "ext10" (sent when the ring's lookup has read the call's location row), the
// location result record, the ring popup's resend, and the start of the location push.
// UI thread.
//
// A record that cannot be sent is reported in the program's error box, opened from the
// event loop once the running handler has returned: the sends run inside the server's
// event handlers, which never open a modal window themselves.
#pragma once

#include <QByteArray>
#include <QObject>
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
    DeskLog* log;
    UserPrompts* prompts;
    LocationPushes* pushes;  // null: no push
  };
  explicit CrmForwarding(Services services) : s_(services) {}

  // CrmEvents.
  void forwardRing(const CurrentCall& call) override;
  bool forwardsLocation(const CurrentCall& call) const override;
  void forwardLocationRecord(const CurrentCall& call, const QString& locationRecord) override;
  void startLocationPush(const CurrentCall& call) override;
  void sendLocationResult(const QString& result) override;

  // The ring popup's resend: its record to the 콜마너 port. False (after the error box)
  // when it could not be sent.
  bool forwardPopupRecord(const QByteArray& record);

  // One program's record: the call record, or for "ext10" with a location record the
  // location-extended one.
  static QByteArray recordFor(const CrmProgram& program, const CurrentCall& call,
                              const QString& locationRecord = {});

 private:
  // Sends and logs (the program's main-window line, or its error box).
  void send(const CrmProgram& program, const QByteArray& record);
  // The error box, from the event loop.
  void reportLater(const QString& text);

  Services s_;
  CrmRecordSender sender_;
  QObject boxes_;  // the scheduled error boxes do not outlive the forwarding
};

}  // namespace agentdesk::crm
