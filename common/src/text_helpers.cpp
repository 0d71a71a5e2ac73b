/*
 * String helpers for logs and input. They escape control characters, list the characters CP949
 * cannot encode, and extract and format Korean phone numbers digit by digit.
 */
#include "common/text_helpers.h"

#include "platform/codepage.h"

#include <QList>

namespace agentdesk {

namespace {

// Gives at least two lowercase hex digits, so 0x0a becomes "\x0a"; codes above 0xff get more
// digits.
QString hexEscape(uint code) { return QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0')); }

}  // namespace

QString EscapedBytes(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Only printable ASCII is kept; every other byte, including each byte of a multi-byte UTF-8
    // character, is escaped separately.
    out += b >= 0x20 && b < 0x7f ? QString(QLatin1Char(c)) : hexEscape(b);
  }
  return out;
}

QString EscapedText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    out += c.category() == QChar::Other_Control ? hexEscape(c.unicode()) : QString(c);
  }
  return out;
}

// Each code point is converted on its own. One that comes back as a lone "?" counts as missing and
// is listed once, in the order it first appears.
QString CharactersCp949Lacks(const QString& text) {
  QString lacking;
  const QList<uint> codes = text.toUcs4();
  for (const uint code : codes) {
    const auto c = static_cast<char32_t>(code);
    if (c == U'?') continue;  // the one character that converts to '?' as itself
    const QString one = QString::fromUcs4(&c, 1);
    if (lacking.contains(one)) continue;
    if (platform::cp949_from_utf8(one.toStdString()) == "?") lacking += one;
  }
  return lacking;
}

QString OnlyNumber(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  return digits;
}

// Examples: "01012345678" (11 digits) gives "010-1234-5678"; "0212345678" gives "02-1234-5678";
// "0311234567" gives "031-123-4567"; "021234567" gives "02-123-4567". The last part takes at most
// four digits.
QString PhoneFormat(const QString& number) {
  const bool seoul = number.startsWith(QLatin1String("02"));
  int first = 3, second = 3;
  if (number.size() == 11) {
    second = 4;
  } else if (number.size() == 10) {
    if (seoul) first = 2, second = 4;
  } else if (seoul) {
    first = 2;
  }
  return number.mid(0, first) + QLatin1Char('-') + number.mid(first, second) + QLatin1Char('-') +
         number.mid(first + second, 4);
}

void NumKeyFilter(QChar& key) {
  const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
  // Backspace (0x08) passes; any other non-digit is replaced by the null character.
  if (!digit && key != QChar(0x08)) key = QChar(0);
}

}  // namespace agentdesk
