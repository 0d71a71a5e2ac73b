// The ring popup's rules: the customer-class look, the business day of today's calls,
// the map window's argument and the popup record.
#include <gtest/gtest.h>

#include "agentdesk/core/ring_popup_rules.h"

using namespace agentdesk;

namespace {

// Each row pairs a customer-class code and a useVms value with the label, caption suffix and
// boldness LookOfCustomerClass must give. Codes "100" and "200" get their label at useVms 0. Code
// "300" shows routing at useVms 3 and 4 but not at 2. An empty code and "999" both fall back to
// the guidance label with a bare " )" suffix and no bold.
TEST(RingPopupRules, CustomerClassLabelsAndCaptions) {
  struct Case {
    const char* code;
    int useVms;
    const char* label;
    const char* suffix;
    bool bold;
  } const cases[] = {
      {"100", 0, "VIP 고객", " )   [VIP 고객]", true},
      {"200", 0, "080 수신거부", " )   [080 수신거부 .....]", true},
      {"300", 3, "Call 라우팅", " )   [Call 라우팅 .....]", true},
      {"300", 4, "Call 라우팅", " )   [Call 라우팅 .....]", true},
      {"300", 2, "안내 멘트", " )", false},  // routing needs the voice server
      {"", 3, "안내 멘트", " )", false},
      {"999", 3, "안내 멘트", " )", false},
  };
  for (const Case& c : cases) {
    const CustomerClassLook look = LookOfCustomerClass(QString::fromUtf8(c.code), c.useVms);
    // The expected labels are UTF-8 literals, so they are turned into QString before comparing;
    // comparing the raw bytes with the QString would not match.
    EXPECT_EQ(look.label, QString::fromUtf8(c.label)) << c.code << "/" << c.useVms;
    EXPECT_EQ(look.captionSuffix, QString::fromUtf8(c.suffix)) << c.code;
    EXPECT_EQ(look.bold, c.bold) << c.code;
  }
  // Only the VIP look's point size is pinned here, at 11.
  EXPECT_EQ(LookOfCustomerClass(QStringLiteral("100"), 0).pointSize, 11);
  // The caption is the fixed prefix with the caller number, followed directly by the look's
  // suffix. For "010-1234-5678" with the VIP look, " )   [VIP 고객]" is appended, closing the
  // bracket the prefix opened.
  EXPECT_EQ(RingPopupCaption(QStringLiteral("010-1234-5678"),
                             LookOfCustomerClass(QStringLiteral("100"), 0)),
            QStringLiteral("콜팝업정보    ( 발신자 번호 >>>> 010-1234-5678 )   [VIP 고객]"));
}

// The day turns over at eight in the morning. At 07:59:59 or midnight the window runs from the
// previous day's 08:00:00 to 07:59:59 of this date. At 08:00:00 or later it starts at this date's
// 08:00:00 and ends at 23:59:59 of the same date.
TEST(RingPopupRules, TheBusinessDayStartsAtEight) {
  const QDate day(2026, 12, 13);
  struct Case {
    QTime at;
    const char* start;
    const char* end;
  } const cases[] = {
      {QTime(7, 59, 59), "2026-12-12 08:00:00", "2026-12-13 07:59:59"},
      {QTime(0, 0, 0), "2026-12-12 08:00:00", "2026-12-13 07:59:59"},
      {QTime(8, 0, 0), "2026-12-13 08:00:00", "2026-12-13 23:59:59"},
      {QTime(23, 59, 59), "2026-12-13 08:00:00", "2026-12-13 23:59:59"},
  };
  for (const Case& c : cases) {
    // The window's bounds come back as "yyyy-MM-dd HH:mm:ss" text, so they are compared as
    // strings.
    const BusinessDay window = BusinessDayOf(QDateTime(day, c.at));
    EXPECT_EQ(window.start, QString::fromLatin1(c.start)) << c.at.toString().toStdString();
    EXPECT_EQ(window.end, QString::fromLatin1(c.end)) << c.at.toString().toStdString();
  }
  // The first of the month looks back into the previous month.
  EXPECT_EQ(BusinessDayOf(QDateTime(QDate(2027, 1, 1), QTime(6, 0))).start,
            QStringLiteral("2026-12-31 08:00:00"));
}

// LocviewArgument builds "x=…&y=…&dlevel=…" and percent-encodes both coordinates. An '&', '=' or
// space in a row's text becomes %26, %3D or %20, so it stays inside its own value instead of
// adding a key.
TEST(RingPopupRules, TheMapArgumentKeepsForeignTextOutOfTheQuery) {
  EXPECT_EQ(LocviewArgument(QStringLiteral("127.0276"), QStringLiteral("37.4979"), 12),
            QStringLiteral("x=127.0276&y=37.4979&dlevel=12"));
  // A minus sign and an integer latitude pass through unchanged, with no padding to decimals.
  EXPECT_EQ(LocviewArgument(QStringLiteral("-0.5"), QStringLiteral("51"), 3),
            QStringLiteral("x=-0.5&y=51&dlevel=3"));
  // A row whose coordinates carry more keys cannot add them.
  EXPECT_EQ(LocviewArgument(QStringLiteral("1&dlevel=99"), QStringLiteral("2 3"), 0),
            QStringLiteral("x=1%26dlevel%3D99&y=2%203&dlevel=0"));
}

// Codes "1" to "3" have their own provider names, while "4" and an empty code both give the
// app-link name; only these five inputs are pinned.
TEST(RingPopupRules, ProviderNames) {
  EXPECT_EQ(LocationProviderName(QStringLiteral("1")), QStringLiteral("드림드라이브"));
  EXPECT_EQ(LocationProviderName(QStringLiteral("2")), QStringLiteral("어플이야"));
  EXPECT_EQ(LocationProviderName(QStringLiteral("3")), QStringLiteral("스마트 애드팝"));
  EXPECT_EQ(LocationProviderName(QStringLiteral("4")), QStringLiteral("어플 연동"));
  EXPECT_EQ(LocationProviderName(QString()), QStringLiteral("어플 연동"));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
