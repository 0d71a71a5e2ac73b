/*
 * Checks the desk-action text formats and their argument rules without a desktop. A request built
 * by DeskActionRequest parses back to the same action, and malformed text parses to nothing.
 * ActionMisuse flags bad names and bad dial arguments, each with the Unknown status. A reply
 * round-trips through ActionReplyText and ParseActionReply.
 */
#include <gtest/gtest.h>

#include "agentdesk/core/desk_actions.h"

using namespace agentdesk;

namespace {

TEST(DeskActions, RequestsGoOverAndComeBackAsTheyWere) {
  const DeskAction actions[] = {{QStringLiteral("ready"), {}},
                                {QStringLiteral("dial"), QStringLiteral("0212345678")}};
  for (const DeskAction& action : actions)
    EXPECT_EQ(ParseDeskActionRequest(DeskActionRequest(action)), action);
  // Empty text, the bare keyword, a name without the keyword, a misspelt keyword and too many
  // words each parse to no request at all.
  for (const char* notARequest : {"", "action", "ready", "act ready", "action a b c"})
    EXPECT_EQ(ParseDeskActionRequest(notARequest), std::nullopt) << notARequest;
}

TEST(DeskActions, NamesAndArgumentsAreCheckedBeforeTheDesktopIsAsked) {
  const struct {
    const char* name;
    const char* argument;
    bool misused;
  } cases[] = {{"ready", "", false},
               {"state", "", false},
               {"dial", "0212345678", false},
               {"dial", "", true},
               {"dial", "1", true},
               {"dial", "02-1234", true},
               {"dial", "0123456789012345678901", true},
               {"ready", "now", true},
               {"READY", "", true},
               {"dance", "", true}};
  // Only a known lower-case name with the argument it expects passes. A dial needs a number; a
  // one-digit, a hyphenated and a 22-digit one are refused. "ready" takes no argument, and "READY"
  // counts as an unknown name.
  for (const auto& c : cases) {
    const auto misuse =
        ActionMisuse({QString::fromLatin1(c.name), QString::fromLatin1(c.argument)});
    EXPECT_EQ(misuse.has_value(), c.misused) << c.name << ' ' << c.argument;
    if (misuse) {
      EXPECT_EQ(misuse->status, ActionStatus::Unknown);
    }
  }
}

TEST(DeskActions, RepliesCarryTheStatusAndOneLineOfText) {
  const ActionReply replies[] = {{ActionStatus::Taken, QStringLiteral("3 상담대기")},
                                 {ActionStatus::Refused, QStringLiteral("통화 중이 아님")},
                                 {ActionStatus::Taken, {}}};
  for (const ActionReply& reply : replies)
    EXPECT_EQ(ParseActionReply(ActionReplyText(reply)), reply);
  // A line break in the text becomes a space so the reply stays on one line, and the Refused
  // status is written as 1 before the text.
  EXPECT_EQ(ActionReplyText({ActionStatus::Refused, QStringLiteral("a\nb")}), QByteArray("1 a b"));
  // Text without a leading status number, or with one that names no status, reads back as Refused.
  EXPECT_EQ(ParseActionReply("garbage").status, ActionStatus::Refused);
  EXPECT_EQ(ParseActionReply("7 seven").status, ActionStatus::Refused);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
