#include "agentdesk/crm/command_protocol.h"

#include <QString>

#include "agentdesk/crm/crm_frame.h"

namespace agentdesk::crm {
namespace {

// The methods of HTTP/1.x by their first four bytes, and the HTTP/2 preface ("PRI *").
constexpr const char* kHttpStarts[] = {"GET ", "POST", "PUT ", "HEAD", "OPTI",
                                       "DELE", "PATC", "CONN", "TRAC", "PRI "};

// Requests that act on the agent: code, message, condition, log line, whether answered.
struct DeskRequestKind {
  const char* code;
  WindowMessage message;
  bool whenAllowed;
  bool replies;
  const char* logLine;
};
constexpr DeskRequestKind kDeskRequests[] = {
    {"2501", WindowMessage::DialFromCrm, true, true, "회사이름: %s 에서 전화걸기 요청"},
    // Only while the agent is on a call (or in another state the check refuses).
    {"1999", WindowMessage::Hangup, false, false, "회사이름: %s 에서 전화 끊기 요청"},
    // Only while a call is up: the location request is about its caller.
    {"8110", WindowMessage::LocationRequest, false, true, "회사이름: %s 에서 LBS 요청"},
    {"1010", WindowMessage::WaitCall, true, true, "회사이름: %s 에서 상담대기 요청"},
    {"1020", WindowMessage::Work, true, true, "회사이름: %s 에서 업무처리 요청"},
    {"1030", WindowMessage::Rest, true, true, "회사이름: %s 에서 휴식 요청"},
    {"1040", WindowMessage::Meal, true, true, "회사이름: %s 에서 식사 요청"},
    {"1050", WindowMessage::Toilet, true, true, "회사이름: %s 에서 화장실 요청"},
    {"1060", WindowMessage::Absence, true, true, nullptr},
};

CommandDecision Refuse(const char* result, int company = -1) {
  CommandDecision d;
  d.kind = CommandKind::Refused;
  d.result = result;
  d.company = company;
  return d;
}

}  // namespace

bool LooksLikeHttpRequest(QByteArrayView start) {
  if (start.size() < 4) return false;
  const QByteArrayView first = start.first(4);
  for (const char* method : kHttpStarts) {
    if (first == QByteArrayView(method)) return true;
  }
  return false;
}

CommandDecision DecideCommand(QByteArrayView frame, const CrmCompanyTable& companies) {
  if (!frame.startsWith('#')) return Refuse("20");
  if (frame.size() != kFrameLength || !frame.endsWith('$')) return Refuse("21");

  const QString code = QString::fromLatin1(frame.sliced(5, 4));
  int company = -1;
  for (int i = 0; i < companies.count(); ++i) {
    if (companies.entry(i).Code == code) {
      company = i;
      break;
    }
  }
  if (company < 0) return Refuse("12");

  const QByteArrayView request = frame.sliced(1, 4);
  CommandDecision d;
  d.company = company;
  if (request == QByteArrayView("9000")) {
    d.kind = CommandKind::Ping;
    d.result = "00";
    d.logLine = "회사이름: %s >> PING ....";
    return d;
  }
  if (request == QByteArrayView("3601")) {
    d.kind = CommandKind::Acknowledgement;
    d.logLine = "회사이름: %s >> 신규콜 응답 ....[";  // then the frame from offset 29, "]"
    return d;
  }
  for (const DeskRequestKind& k : kDeskRequests) {
    if (request != QByteArrayView(k.code)) continue;
    d.kind = CommandKind::DeskRequest;
    d.message = k.message;
    d.whenAllowed = k.whenAllowed;
    d.replies = k.replies;
    d.logLine = k.logLine;
    return d;
  }
  return Refuse("11", company);
}

}  // namespace agentdesk::crm
