/*
 * Passes the agent's sign-in to the monitoring program through two settings keys and then starts
 * that program; ClearMonitoringHandOff empties both keys. Each value is converted to code page
 * 949, encoded with Base64Encode3 and stored as Latin-1 text.
 */
#include "agentdesk/core/monitoring_handoff.h"

#include "agentdesk/data/agent_session.h"
#include "agentdesk/data/base64.h"
#include "common/config_keys.h"
#include "common/process_helpers.h"
#include "platform/codepage.h"

namespace agentdesk {
namespace {

QString handOff(const QString& text) {
  return QString::fromLatin1(
      Base64Encode3(QByteArray::fromStdString(platform::cp949_from_utf8(text.toStdString()))));
}

}  // namespace

void StartMonitoring(const AgentSession& session) {
  WriteText(reg::app, handOff(session.AgentID));
  WriteText(reg::app1, handOff(session.AgentPassword));
  RunExeFile(QStringLiteral("../Manager/"), QStringLiteral("chanwatch.exe"), QString(),
             QStringLiteral("ONE"));
}

void ClearMonitoringHandOff() {
  WriteText(reg::app, QString());
  WriteText(reg::app1, QString());
}

}  // namespace agentdesk
