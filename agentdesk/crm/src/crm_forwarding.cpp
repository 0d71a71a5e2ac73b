#include "agentdesk/crm/crm_forwarding.h"

#include "agentdesk/core/desk_log.h"
#include "agentdesk/crm/crm_frame.h"
#include "agentdesk/data/config_keys.h"
#include "agentdesk/data/prompts.h"
#include "platform/codepage.h"

namespace agentdesk::crm {

QByteArray CrmForwarding::recordFor(const CrmProgram& program, const CurrentCall& call) {
  if (QLatin1String(program.key) == QLatin1String(kLocationProgramKey) && s_.locations != nullptr) {
    QString text;
    if (s_.locations->locationText(call.CallID, &text)) {
      return LocationCallRecord(
          call.ANI, call.DNIS, call.ServiceNo,
          QByteArray::fromStdString(platform::cp949_from_utf8(text.toStdString())));
    }
  }
  return CallRecord(kCallRecordCode, call.ANI, call.DNIS, call.ServiceNo);
}

void CrmForwarding::send(const CrmProgram& program, const QByteArray& record) {
  QString error;
  if (!sender_.send(program, record, &error)) {
    s_.prompts->warning(QString::fromUtf8(kErrorTitle),
                        QString::fromUtf8(program.errorText) + QStringLiteral("\r\n") + error);
    return;
  }
  s_.log->AddLog(QString::fromUtf8(program.mainLog) + RecordText(record));
}

void CrmForwarding::forwardRing() {
  const CurrentCall& call = s_.desk->call;
  for (const CrmProgram& program : CallRecordPrograms()) {
    if (call.CIDServer.contains(QLatin1String(program.key)))
      send(program, recordFor(program, call));
  }
}

void CrmForwarding::startLocationPush() {
  if (s_.pushes == nullptr) return;
  PushOptions options;
  options.caFile = ReadText(reg::CALLMART_CA_FILE);
  s_.pushes->start(s_.desk->call.CallID, s_.desk->call.ANI, options);
}

void CrmForwarding::sendLocationResult(const QString& result) {
  send(LocationResultProgram(), LocationResultRecord(result.toLatin1()));
}

void CrmForwarding::forwardPopupRecord(const QByteArray& record) {
  QString error;
  const CrmProgram& mana = CallRecordPrograms().front();
  if (!sender_.send(mana, record, &error)) {
    s_.prompts->warning(QString::fromUtf8(kErrorTitle),
                        QStringLiteral("콜서버에 정보 전달시 오류 발생!!!!") + error);
  }
}

}  // namespace agentdesk::crm
