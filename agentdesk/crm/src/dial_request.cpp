#include "agentdesk/crm/dial_request.h"

#include "agentdesk/data/base64.h"
#include "agentdesk/data/text_helpers.h"
#include "platform/codepage.h"

namespace agentdesk::crm {
namespace {

// Whole four-character groups of the Base64 alphabet; "M" pads, "=" never occurs.
bool IsBase64Groups(const QByteArray& text) {
  if (text.isEmpty() || text.size() % 4 != 0) return false;
  for (const char c : text) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!alphabet) return false;
  }
  return true;
}

QString FromCp949(const QByteArray& bytes) {
  return QString::fromStdString(
      platform::utf8_from_cp949(std::string_view(bytes.constData(), bytes.size())));
}

}  // namespace

std::optional<QByteArray> DecodeDialRequest(const QByteArray& received) {
  QByteArray text = received;
  text.replace("\r\n", "");
  if (!IsBase64Groups(text)) return std::nullopt;
  const QByteArray inner = Base64Decode(text);
  if (!IsBase64Groups(inner)) return std::nullopt;
  return Base64Decode(inner);
}

QStringList DialRequestItems(const QString& decoded) {
  QStringList items = decoded.split(QLatin1Char(kDialItemSeparator));
  for (QString& item : items) {
    qsizetype blanks = 0;
    while (blanks < item.size() && item.at(blanks).isSpace()) ++blanks;
    item.remove(0, blanks);
  }
  return items;
}

QString DialCallerId(const QString& callerId, const TMyCollection& services) {
  const qsizetype n = callerId.size();
  const bool serviceEnding = n == 4 || (n == 8 && !callerId.startsWith(QLatin1Char('1')) &&
                                        !callerId.startsWith(QLatin1Char('0')));
  if (serviceEnding) {
    const int index = services.IndexOfDnisNo_Four(callerId.right(4));
    return index >= 0 ? services.item(index).ServiceNo : QString();
  }
  if (n > 8) {
    if (callerId.startsWith(QLatin1String("01"))) return callerId;
    if (callerId.startsWith(QLatin1String("09"))) return callerId.right(8);
    if (callerId.startsWith(QLatin1String("05")) || callerId.startsWith(QLatin1String("06"))) {
      return QString();
    }
  }
  return callerId;
}

std::optional<QString> DialNumberFor(const QString& item, QStringList* log) {
  const QChar first = item.isEmpty() ? QChar() : item.at(0).toUpper();
  QString number;
  if (first == QLatin1Char('G')) {
    number = item.mid(4);
  } else if (first == QLatin1Char('9') || first == QLatin1Char('8')) {
    number = item.size() < 13 ? item.mid(1) : item.right(11);
  } else if (item.size() < 13) {
    log->append(QStringLiteral("==> [Tapi] 분철2[%1]").arg(EscapedText(item)));
    return std::nullopt;
  } else if (const qsizetype a = item.indexOf(QLatin1Char('A')); a >= 0) {
    log->append(QStringLiteral("AAA:+ >>") + EscapedText(item));
    number = item.mid(a + 1);
  } else {
    number = item.right(11);
    if (!number.startsWith(QLatin1String("010"))) {
      log->append(QStringLiteral("==> [Tapi] 분철3 패스..[%1]").arg(EscapedText(number)));
      return std::nullopt;
    }
  }
  // "G12" or "9" leave nothing to dial: such a request is dropped like the others.
  if (number.isEmpty()) {
    log->append(QStringLiteral("==> [Tapi] 분철2[%1]").arg(EscapedText(item)));
    return std::nullopt;
  }
  log->append(EscapedText(number));
  return number;
}

DialRequest DialRequestFor(const QByteArray& received, const QString& extension,
                           const TMyCollection& services) {
  DialRequest request;
  const std::optional<QByteArray> decoded = DecodeDialRequest(received);
  if (!decoded) {
    request.error = QStringLiteral("not a dial request [%1]").arg(ShownBytes(received));
    return request;
  }
  const QStringList items = DialRequestItems(FromCp949(*decoded));
  if (extension.isEmpty() || items.at(0) != extension) return request;

  QString callerId;
  QString numberItem;
  switch (items.size()) {
    case 2:
      numberItem = items.at(1);
      break;
    case 3:
      callerId = OnlyNumber(items.at(1));
      numberItem = items.at(2);
      break;
    case 4:
      callerId = OnlyNumber(items.at(2));
      numberItem = items.at(3);
      break;
    default:
      request.log.append(QStringLiteral("==> [Tapi] 분철: %1").arg(items.size()));
      return request;
  }
  callerId = DialCallerId(callerId, services);
  const std::optional<QString> number = DialNumberFor(numberItem, &request.log);
  if (!number) return request;
  request.dial = true;
  request.number = *number;
  request.callerId = callerId;
  return request;
}

bool IsHangupNoticeFor(const QByteArray& received, const QString& extension) {
  return !extension.isEmpty() && received.indexOf(extension.toUtf8()) == 2;
}

QString ShownBytes(const QByteArray& cp949) { return EscapedText(FromCp949(cp949)); }

}  // namespace agentdesk::crm
