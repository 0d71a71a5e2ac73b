#include "agentdesk/crm/dial_request.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "agentdesk/data/base64.h"
#include "common/text_helpers.h"
#include "platform/codepage.h"

namespace agentdesk::crm {
namespace {

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Whole four-character groups of the Base64 alphabet; "M" pads, "=" never occurs.
bool IsBase64Groups(const QByteArray& text) {
  if (text.isEmpty() || text.size() % 4 != 0) return false;
  return std::all_of(text.begin(), text.end(), IsBase64Char);
}

// The bytes of `text` when it is an encoding the host would have written: whole groups
// that encode back to the same text.
std::optional<QByteArray> DecodeExactly(const QByteArray& text) {
  if (!IsBase64Groups(text)) return std::nullopt;
  QByteArray bytes = Base64Decode(text);
  if (Base64Encode(bytes) != text) return std::nullopt;
  return bytes;
}

// A dial request (number, caller ID and extension, encoded twice) is well under this; a
// longer text is no request, and cutting it here keeps the splitting linear.
constexpr qsizetype kLongestRequestText = 512;

enum class Ending {
  Open,      // not a whole request (yet)
  Complete,  // a whole request that may also be the beginning of a longer one
  Closed,    // a whole request that a padding "M" ends
};

Ending RequestEnding(const QByteArray& text) {
  const std::optional<QByteArray> inner = DecodeExactly(text);
  if (!inner || !DecodeExactly(*inner)) return Ending::Open;
  return text.endsWith('M') || inner->endsWith('M') ? Ending::Closed : Ending::Complete;
}

QString FromCp949(const QByteArray& bytes) {
  return QString::fromStdString(
      platform::utf8_from_cp949(std::string_view(bytes.constData(), bytes.size())));
}

}  // namespace

DialRequestTexts SplitDialRequests(const QByteArray& stream) {
  DialRequestTexts cut;
  QByteArray text;      // the request being read, CR LF pairs removed
  qsizetype taken = 0;  // bytes of `stream` that went into `cut.texts` or were skipped
  const qsizetype n = stream.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = stream.at(i);
    if (c == '\r' && i + 1 < n && stream.at(i + 1) == '\n') {
      ++i;
      if (text.isEmpty()) {
        taken = i + 1;  // between requests
      } else if (RequestEnding(text) != Ending::Open) {
        cut.texts.append(std::exchange(text, QByteArray()));
        taken = i + 1;
      }
      continue;
    }
    if (c == '\r' && i + 1 == n) break;  // perhaps the first half of a pair
    text.append(c);
    if (!IsBase64Char(c) || text.size() >= kLongestRequestText ||
        (text.size() % 4 == 0 && RequestEnding(text) == Ending::Closed)) {
      cut.texts.append(std::exchange(text, QByteArray()));
      taken = i + 1;
    }
  }
  cut.rest = stream.mid(taken);
  return cut;
}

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
  const QByteArray wanted = extension.toUtf8();
  if (wanted.isEmpty() || received.indexOf(wanted) != 2) return false;
  const qsizetype end = 2 + wanted.size();
  return end == received.size() || !std::isdigit(static_cast<unsigned char>(received.at(end)));
}

QString ShownBytes(const QByteArray& cp949) { return EscapedText(FromCp949(cp949)); }

}  // namespace agentdesk::crm
