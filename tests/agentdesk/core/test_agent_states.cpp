// The state table and the split of a ring's user data.
#include <gtest/gtest.h>

#include "agentdesk/core/agent_states.h"
#include "agentdesk/core/cti_client.h"

using namespace agentdesk;

// Each row gives the label, colour, bold flag and panel LookOfState must return for one code. The
// rows for 9, 33 and -100 stand for codes the table does not list, and all three must get the same
// unknown-state look: black, not bold, CallControl panel.
TEST(AgentStates, EveryCodeHasItsLabelColourAndPanel) {
  struct Case {
    int code;
    const char* label;
    uint32_t colour;
    bool bold;
    CallPanel panel;
  };
  // Colours are compared as plain uint32_t values, and the named constants only shorten the
  // repeated rows. black is zero.
  constexpr uint32_t grey = 0xE0B99B, red = 0x0000FF, black = 0;
  const Case cases[] = {
      {0, "로그아웃", grey, false, CallPanel::Unchanged},
      {1, "로그인", grey, false, CallPanel::Dial},
      {3, "상담대기", 0x00FFFF, true, CallPanel::Dial},
      {4, "상담중", red, false, CallPanel::Unchanged},
      {6, "통화중", red, false, CallPanel::Unchanged},
      {7, "링울림", 0xFF0000, false, CallPanel::Answer},
      {15, "업무처리", grey, false, CallPanel::Dial},
      {16, "상담 기록 중", grey, false, CallPanel::Dial},
      {17, "OB상담모드", red, false, CallPanel::Dial},
      {18, "업무처리", grey, false, CallPanel::Dial},
      {21, "내선통화중", red, false, CallPanel::Unchanged},
      {22, "OB상담중", grey, false, CallPanel::CallControl},
      {24, "OB상담중", red, false, CallPanel::CallControl},
      {25, "녹취청취", 0x008000, false, CallPanel::Dial},
      {31, "폰연결끊김", black, false, CallPanel::CallControl},
      {9, "알수없는상태값", black, false, CallPanel::CallControl},
      {33, "알수없는상태값", black, false, CallPanel::CallControl},
      {-100, "알수없는상태값", black, false, CallPanel::CallControl},
  };
  // Each check streams the code into its failure message, because a failing row would otherwise be
  // reported at the same line as every other row.
  for (const Case& c : cases) {
    const StateLook look = LookOfState(c.code);
    // Both sides are decoded from UTF-8 into QString, so a mismatch prints readable text and not
    // raw bytes.
    EXPECT_EQ(QString::fromUtf8(look.label), QString::fromUtf8(c.label)) << c.code;
    EXPECT_EQ(look.colour, c.colour) << c.code;
    EXPECT_EQ(look.bold, c.bold) << c.code;
    EXPECT_EQ(look.panel, c.panel) << c.code;
  }
  // StateCodeOf accepts only a whole number. "15" gives 15, but a leading letter or an empty
  // string gives state::kNotANumber, not a partial number or zero.
  EXPECT_EQ(StateCodeOf(QStringLiteral("15")), 15);
  EXPECT_EQ(StateCodeOf(QStringLiteral("x3")), state::kNotANumber);
  EXPECT_EQ(StateCodeOf(QString()), state::kNotANumber);
}

// Divide_CallData splits on '~' and takes the second, third and sixth fields as ANI, DNIS and
// CustomerClassCode. A field counts only when a tilde follows it. With "...~y~100" and no tilde
// after 100, ANI and DNIS are filled but the class code stays empty. "A~0101234567" yields nothing
// at all. Input with no tildes, only tildes, or nothing gives three empty strings.
TEST(AgentStates, UserDataFieldsCountOnlyWhenATildeFollows) {
  struct Case {
    const char* userData;
    const char* ani;
    const char* dnis;
    const char* customerClass;
  };
  const Case cases[] = {
      {"A~0101234567~15881234~x~y~100~z", "0101234567", "15881234", "100"},
      {"no separators", "", "", ""},
      {"A~0101234567~15881234~x~y~100", "0101234567", "15881234", ""},
      {"A~0101234567", "", "", ""},
      {"~~~~~~", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const CallData d = Divide_CallData(QString::fromUtf8(c.userData));
    EXPECT_EQ(d.ANI, QString::fromUtf8(c.ani)) << c.userData;
    EXPECT_EQ(d.DNIS, QString::fromUtf8(c.dnis)) << c.userData;
    EXPECT_EQ(d.CustomerClassCode, QString::fromUtf8(c.customerClass)) << c.userData;
  }
}

// Known result codes map to fixed texts. Any other code, including 0 and 2, maps to a generic text
// that ends with the code in square brackets.
TEST(AgentStates, ResultCodeTexts) {
  EXPECT_EQ(CTIErrorToText(1), QStringLiteral("성공"));
  EXPECT_EQ(CTIErrorToText(-14), QStringLiteral("유효하지 않은 상담원 상태코드"));
  EXPECT_EQ(CTIErrorToText(-99), QStringLiteral("기타 에러"));
  EXPECT_EQ(CTIErrorToText(0), QStringLiteral("알수없는 에러코드 [0]"));
  EXPECT_EQ(CTIErrorToText(2), QStringLiteral("알수없는 에러코드 [2]"));
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
