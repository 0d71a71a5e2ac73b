/*
 * Checks the numbers an agent types before an outgoing call: CheckDialInput tests the receiving
 * number, then the caller ID, whose digits CallerIdRule judges against the company's privilege,
 * and DialRequestRefusal turns that check into one trimmed refusal line. MayPlaceCall and
 * MayStartCall gate actions on agent state codes, and DialRequestDisplay masks a dialled number
 * for display.
 */
#include "agentdesk/core/outgoing_call.h"

#include <QStringList>

#include "common/text_helpers.h"

namespace agentdesk {

bool IsPrivilegedCompany(const QString& companyId) {
  static const QStringList kPrivileged = {QStringLiteral("PM62"), QStringLiteral("PM311037"),
                                          QStringLiteral("PM611001"), QStringLiteral("PM311121"),
                                          QStringLiteral("PM021022")};
  return kPrivileged.contains(companyId.toUpper());
}

// Returns 0 when the caller ID may be used, else the rule number shown in the message. Examples:
// non-privileged "7123" gives 1; privileged "7123" (six digits or fewer) gives 3; "0501234" gives
// 44; non-privileged "0101234" gives 2; privileged "0101234" or "7123456" gives 0.
int CallerIdRule(const QString& cid, const QString& companyId) {
  const bool privileged = IsPrivilegedCompany(companyId);
  const bool premium = cid.startsWith(QLatin1String("050")) || cid.startsWith(QLatin1String("060"));
  const bool zeroOrOne = cid.startsWith(QLatin1Char('0')) || cid.startsWith(QLatin1Char('1'));
  if (!zeroOrOne && !privileged) return 1;
  if (!zeroOrOne && privileged && (cid.size() <= 6 || premium)) return 3;
  if (premium) return 44;
  if (!privileged && cid.startsWith(QLatin1String("01"))) return 2;
  return 0;
}

QString CallerIdRuleMessage(int rule) {
  return QStringLiteral("발신(CID) 번호는 사용할 수 없는 번호 입니다. %1!!   ").arg(rule);
}

DialInputCheck CheckDialInput(const QString& number, const QString& cidText,
                              const QString& companyId) {
  DialInputCheck check;
  check.title = QStringLiteral("입력 오류");
  if (number.isEmpty()) {
    check.message = QStringLiteral("수신 전화번호를 입력해 주세요!!");
    return check;
  }
  if (cidText.isEmpty()) {
    check.message = QStringLiteral("발신(CID) 번호를 입력해 주세요!!");
    return check;
  }
  const QString digits = OnlyNumber(cidText);
  if (const int rule = CallerIdRule(digits, companyId); rule != 0) {
    check.title = QStringLiteral("발신번호 변경 오류");
    check.message = CallerIdRuleMessage(rule);
    check.clearCid = true;
    return check;
  }
  check.ok = true;
  check.title.clear();
  check.cidDigits = digits;
  return check;
}

// An empty caller ID yields no refusal here, whereas CheckDialInput would refuse it.
QString DialRequestRefusal(const QString& number, const QString& cid, const QString& companyId) {
  if (cid.isEmpty()) return {};
  const DialInputCheck check = CheckDialInput(number, cid, companyId);
  return check.ok ? QString() : check.message.trimmed();
}

bool MayPlaceCall(int s) {
  return (s >= 0 && s <= 8) || (s >= 11 && s <= 18) || (s >= 21 && s <= 24) || s == 31;
}

bool MayStartCall(int s) { return (s >= 1 && s <= 3) || (s >= 11 && s <= 18); }

QString DialRequestDisplay(const QString& dialNumber, bool numberMarking) {
  if (!numberMarking) return dialNumber;
  // Keeps all but the last two characters: "0212345678" shows as "02123456**", and one character
  // or none shows as just "**".
  return dialNumber.left(std::max<qsizetype>(dialNumber.size() - 2, 0)) + QStringLiteral("**");
}

}  // namespace agentdesk
