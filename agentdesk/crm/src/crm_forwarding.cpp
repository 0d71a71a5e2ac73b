/*
 * Sends call records to the CRM programs through sender_. forwardRing() sends the plain record to
 * each program whose key occurs in the call's CIDServer, except the location program. That
 * program's record waits for forwardLocationRecord(), once the location text is known. Failed
 * background sends are reported through a zero-time timer tied to boxes_. forwardPopupRecord(),
 * started by the agent, warns at once and returns false. Successful sends are logged with the
 * program's mainLog text followed by the record.
 */
#include "agentdesk/crm/crm_forwarding.h"

#include <QTimer>

#include "agentdesk/core/desk_log.h"
#include "agentdesk/crm/crm_frame.h"
#include "common/config_keys.h"
#include "common/prompts.h"
#include "platform/codepage.h"

namespace agentdesk::crm {
namespace {

bool carriesLocation(const CrmProgram& program) {
  return QLatin1String(program.key) == QLatin1String(kLocationProgramKey);
}

}  // namespace

QByteArray CrmForwarding::recordFor(const CrmProgram& program, const CurrentCall& call,
                                    const QString& locationRecord) {
  // An empty location text falls back to the plain call record, with no location field.
  if (carriesLocation(program) && !locationRecord.isEmpty()) {
    // The location text is converted from UTF-8 to CP949 bytes before it is padded into its
    // fixed-width field.
    return LocationCallRecord(
        call.ANI, call.DNIS, call.ServiceNo,
        QByteArray::fromStdString(platform::cp949_from_utf8(locationRecord.toStdString())));
  }
  return CallRecord(kCallRecordCode, call.ANI, call.DNIS, call.ServiceNo);
}

void CrmForwarding::reportLater(const QString& text) {
  // The prompts pointer and the text are captured by value. The warning runs later in boxes_'s
  // event loop, and Qt drops it if boxes_ is destroyed first.
  UserPrompts* prompts = s_.prompts;
  QTimer::singleShot(0, &boxes_,
                     [prompts, text] { prompts->warning(QString::fromUtf8(kErrorTitle), text); });
}

void CrmForwarding::send(const CrmProgram& program, const QByteArray& record) {
  QString error;
  if (!sender_.send(program, record, &error)) {
    reportLater(QString::fromUtf8(program.errorText) + QStringLiteral("\r\n") + error);
    return;
  }
  s_.log->AddLog(QString::fromUtf8(program.mainLog) + RecordText(record));
}

void CrmForwarding::forwardRing(const CurrentCall& call) {
  for (const CrmProgram& program : CallRecordPrograms()) {
    if (carriesLocation(program)) continue;  // waits for the ring's location lookup
    // This is a substring test on CIDServer, so the record goes to every program whose key occurs
    // anywhere in it.
    if (call.CIDServer.contains(QLatin1String(program.key)))
      send(program, recordFor(program, call));
  }
}

bool CrmForwarding::forwardsLocation(const CurrentCall& call) const {
  return call.CIDServer.contains(QLatin1String(kLocationProgramKey));
}

void CrmForwarding::forwardLocationRecord(const CurrentCall& call, const QString& locationRecord) {
  const CrmProgram* program = ProgramByKey(QString::fromLatin1(kLocationProgramKey));
  // Does nothing when the key is not in the table or the call does not name the location program.
  if (program == nullptr || !forwardsLocation(call)) return;
  send(*program, recordFor(*program, call, locationRecord));
}

void CrmForwarding::startLocationPush(const CurrentCall& call) {
  // Without a push service there is nothing to start.
  if (s_.pushes == nullptr) return;
  PushOptions options;
  options.caFile = ReadText(reg::CALLMART_CA_FILE);
  s_.pushes->start(call.CallID, call.ANI, options);
}

void CrmForwarding::sendLocationResult(const QString& result) {
  send(LocationResultProgram(), LocationResultRecord(result.toLatin1()));
}

bool CrmForwarding::forwardPopupRecord(const QByteArray& record) {
  QString error;
  // The popup record always goes to the first table entry, whatever the call's CIDServer holds.
  const CrmProgram& mana = CallRecordPrograms().front();
  if (!sender_.send(mana, record, &error)) {
    // The agent's own button: the box may open at once.
    s_.prompts->warning(QString::fromUtf8(kErrorTitle),
                        QStringLiteral("콜서버에 정보 전달시 오류 발생!!!!") + error);
    return false;
  }
  return true;
}

}  // namespace agentdesk::crm
