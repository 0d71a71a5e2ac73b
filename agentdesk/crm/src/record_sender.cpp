/*
 * Sends a CRM record as one UDP datagram to the program's port on localhost. The record is
 * converted from CP949 to UTF-8 only for the log line.
 */
#include "agentdesk/crm/record_sender.h"

#include "common/log_file.h"
#include "platform/codepage.h"

namespace agentdesk::crm {

QString RecordText(const QByteArray& record) {
  return QString::fromStdString(platform::utf8_from_cp949(record.toStdString()));
}

bool CrmRecordSender::send(const CrmProgram& program, const QByteArray& record, QString* error) {
  const qint64 sent = socket_.writeDatagram(record, QHostAddress(QHostAddress::LocalHost),
                                            static_cast<quint16>(program.port));
  // A partial write counts as failure, and the error is filled in only when a pointer is given.
  if (sent != record.size()) {
    if (error != nullptr) *error = socket_.errorString();
    return false;
  }
  WriteLogFile(0, QString::fromUtf8(program.sendLogFormat).arg(RecordText(record)));
  return true;
}

}  // namespace agentdesk::crm
