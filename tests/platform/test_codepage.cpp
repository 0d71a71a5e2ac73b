/*
 * Checks the conversions between UTF-8 and CP949 in both directions, the CP949 byte width of UTF-8
 * text, and how input with no valid form is replaced.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Codepage, KoreanRoundTripsThroughCp949) {
  const std::string text = "상담원 김민준: 미연결, 기본 발신번호 02-123-4567";
  const std::string cp949 = platform::cp949_from_utf8(text);
  EXPECT_EQ(cp949.substr(0, 2), "\xBB\xF3");  // 상
  // cp949_width predicts the byte length of the conversion exactly.
  EXPECT_EQ(cp949.size(), platform::cp949_width(text));
  EXPECT_EQ(platform::utf8_from_cp949(cp949), text);
}

TEST(Codepage, Cp949ExtensionSyllablesConvert) {
  // 똠 is outside EUC-KR but inside CP949's extension.
  EXPECT_EQ(platform::cp949_from_utf8("똠"), "\x8C\x63");
  EXPECT_EQ(platform::utf8_from_cp949("\x8C\x63"), "똠");
}

TEST(Codepage, UnconvertibleTextBecomesOneQuestionMarkPerCharacter) {
  struct Case {
    std::string in;
    std::string expected;
  };
  const Case toCp949[] = {
      {"a😀b", "a?b"},           // no CP949 form
      {"x\xC3(y", "x?(y"},      // broken UTF-8
      {"end\xE3\x81", "end?"},  // truncated at the end
  };
  for (const Case& c : toCp949) EXPECT_EQ(platform::cp949_from_utf8(c.in), c.expected) << c.in;
  // The literal is split so that b is not read as part of the hex escape \xFF; the lone byte 0xFF
  // becomes one ?.
  EXPECT_EQ(platform::utf8_from_cp949("a\xFF"
                                      "b"),
            "a?b");
}

TEST(Codepage, WidthCountsKoreanAsTwo) {
  EXPECT_EQ(platform::cp949_width(""), 0u);
  EXPECT_EQ(platform::cp949_width("abc"), 3u);
  // Two Korean syllables count 2 each, plus a space and a digit: 2+2+1+1 = 6.
  EXPECT_EQ(platform::cp949_width("서울 1"), 6u);
}

}  // namespace
