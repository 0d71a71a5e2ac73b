/*
 * Checks the text helpers for phone numbers, digit extraction, one-line logging of peer bytes,
 * numeric key filtering and a Base64 variant. That variant pads with 'M' where standard Base64
 * uses '='. Each table row is the exact output required for its input, edge cases included.
 */
#include "agentdesk/data/base64.h"
#include "common/text_helpers.h"

#include <gtest/gtest.h>

namespace {

using namespace agentdesk;

// The digit count decides the cut. Eleven digits give 3-4-4. Ten give 2-4-4 after "02" and 3-3-4
// otherwise. Nine give 2-3-4, eight give 3-3-2, and thirteen give 3-3-4 with the rest dropped.
// Shorter input still gets both dashes around empty pieces.
TEST(PhoneFormat, CutsByLengthAndSeoulAreaCode) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"01012345678", "010-1234-5678"},
      {"02123456789", "021-2345-6789"},  // 11 digits: 3-4-4 even for Seoul
      {"0212345678", "02-1234-5678"},
      {"0311234567", "031-123-4567"},
      {"021234567", "02-123-4567"},
      {"12345678", "123-456-78"},
      {"0101234567899", "010-123-4567"},  // beyond the third piece is dropped
      {"02", "02--"},
      {"0", "0--"},
      {"", "--"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhoneFormat(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(OnlyNumber, KeepsDigitsOnly) {
  EXPECT_EQ(OnlyNumber(QStringLiteral(" 02-123-4567 ")), QStringLiteral("021234567"));
  EXPECT_EQ(OnlyNumber(QStringLiteral("내선 12-34")), QStringLiteral("1234"));
  EXPECT_EQ(OnlyNumber(QStringLiteral("١٢٣")), QString());  // other scripts' digits are not 0-9
}

TEST(EscapedBytes, ShowsPeerBytesOnOneLine) {
  // Printable ASCII passes through unchanged.
  EXPECT_EQ(EscapedBytes("#9000A001$"), QStringLiteral("#9000A001$"));
  // CR, LF, NUL, DEL and bytes above 0x7f become lowercase two-digit \x escapes. The explicit
  // length 7 keeps the embedded NUL inside the array.
  EXPECT_EQ(EscapedBytes(QByteArray("a\r\nb\x00\x7f\xb0", 7)),
            QStringLiteral("a\\x0d\\x0ab\\x00\\x7f\\xb0"));
}

TEST(NumKeyFilter, LetsDigitsAndBackspaceThrough) {
  const struct {
    QChar in;
    QChar out;
  } cases[] = {{QLatin1Char('0'), QLatin1Char('0')},
               {QLatin1Char('9'), QLatin1Char('9')},
               {QChar(0x08), QChar(0x08)},
               {QLatin1Char('a'), QChar(0)},
               {QLatin1Char('-'), QChar(0)},
               {QChar(0x0D), QChar(0)},
               {QChar(0xAC00), QChar(0)}};
  for (const auto& c : cases) {
    QChar key = c.in;
    // NumKeyFilter changes its argument in place. Digits and backspace (0x08) pass; anything else,
    // Enter and Hangul included, becomes QChar(0).
    NumKeyFilter(key);
    EXPECT_EQ(key, c.out) << static_cast<int>(c.in.unicode());
  }
}

// One input byte leaves two 'M's of padding ("A" becomes "QQ" + "MM"), two bytes leave one, and a
// full three-byte group needs none.
TEST(Base64, PadsWithM) {
  const struct {
    QByteArray plain;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"A", "QQMM"},
      {"AB", "QUIM"},
      {"ABC", "QUJD"},
      {"AG01", "QUcwMQMM"},
      {QByteArray("\xb1\xe8\xb9\xce\xc1\xd8"), "sei5zsHY"},  // 김민준 in CP949
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), QByteArray(c.encoded)) << c.encoded;
    // Decoding must give back the plain bytes of every row.
    EXPECT_EQ(Base64Decode(c.encoded), c.plain) << c.encoded;
  }
}

TEST(Base64, DecodingDropsBytesForATrailingGenuineM) {
  // "xyL" encodes to "eHlM" without padding; the decoder cannot tell and drops a byte.
  EXPECT_EQ(Base64Encode("xyL"), QByteArray("eHlM"));
  EXPECT_EQ(Base64Decode("eHlM"), QByteArray("xy"));
  EXPECT_EQ(Base64Decode("TQMM"), QByteArray("M"));
  // A string made only of padding decodes to nothing.
  EXPECT_EQ(Base64Decode("MM"), QByteArray());
}

TEST(Base64, EncodeThreeTimes) {
  EXPECT_EQ(Base64Encode3("AG01"), QByteArray("VVZWamQwMVJUVTBN"));
  // Base64Encode3 encodes three times over, so three decodes in a row restore "1111".
  EXPECT_EQ(Base64Decode(Base64Decode(Base64Decode(Base64Encode3("1111")))), QByteArray("1111"));
}

}  // namespace
