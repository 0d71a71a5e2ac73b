// Received texts as the host sees them, against our serving session over loopback: a
// fixed-width text ends at its first NUL wherever the host reads it, and bad bytes on
// either side of the conversion become '?' without taking the rest of the text along.
#include <gtest/gtest.h>

#include <string>

#include "control_support.h"
#include "rpc/data.h"

using namespace ctltest;

namespace {

struct ReceivedText {
  const char* what;
  int type;
  std::string wire;  // the value's bytes, its declared width
  std::string host;  // what every getter gives the host
};

const ReceivedText kReceivedTexts[] = {
    {"a NUL, then filler", RPC_TYPE_TEXT, std::string("AB\0CD\xFF      ", 12), "AB"},
    {"Hangul, a NUL, then a stray lead byte", RPC_TYPE_TEXT,
     std::string(kAgentCp949) + std::string("\0\xB0zzzz", 6), kAgent},
    {"nothing but NULs (a value never set)", RPC_TYPE_TEXT, std::string(12, '\0'), ""},
    {"a NUL first", RPC_TYPE_TEXT, std::string("\0ABCDEFGHIJK", 12), ""},
    {"blank-filled without a NUL: the blanks are part of it", RPC_TYPE_TEXT, "ABC         ",
     "ABC         "},
    {"digits, then NULs", RPC_TYPE_NUMTEXT, std::string("0042\0\0", 6), "0042"},
    {"digits over the whole width", RPC_TYPE_NUMTEXT, "000042", "000042"},
    {"a string value with a NUL inside", RPC_TYPE_STRING, std::string("ab\0cd", 5), "ab"},
};

}  // namespace

TEST_F(ServedControl, FixedWidthTextsEndAtTheirFirstNul) {
  std::string fromEvent;
  events.onRpc = [&](const std::string&) { fromEvent = control.GetEventParamString("strCode"); };
  for (const ReceivedText& row : kReceivedTexts) {
    SCOPED_TRACE(row.what);
    gOutbox.set(row.type, row.wire);
    ASSERT_EQ(control.CallMethod("Code"), 1);
    EXPECT_EQ(control.GetReturnDataString(), row.host);
    EXPECT_EQ(control.GetOutputParamString("strCode"), row.host);

    fromEvent = "(no event)";
    S_RPC_PARAMS params{};
    S_RPC_DATA code = wireValue(row.type, row.wire);
    libRPC_Params_AppendMove(&params, "strCode", &code);
    EXPECT_EQ(fireWhilePumping(*server, control, "OnCode", &params), 1);
    libRPC_Params_Release(&params);
    EXPECT_EQ(fromEvent, row.host);
  }
}

TEST_F(ServedControl, BadBytesBecomeQuestionMarksAndTheRestOfTheTextTravels) {
  // Host to server: a stray continuation byte between two Hangul syllables.
  ASSERT_EQ(control.SetInputParamString("text", "상\x80담 ok"), 1);
  ASSERT_EQ(control.CallMethod("Echo"), 1);
  {
    std::lock_guard<std::mutex> lock(gInbox.mutex);
    EXPECT_EQ(gInbox.echoText, "\xBB\xF3?\xB4\xE3 ok");
  }
  // Server to host: a stray byte, then a lead byte without its trail byte.
  gOutbox.set(RPC_TYPE_STRING, "\xBB\xF3\x80\xB4\xE3 \xB0 ok");
  ASSERT_EQ(control.CallMethod("Code"), 1);
  EXPECT_EQ(control.GetReturnDataString(), "상?담 ? ok");
  EXPECT_EQ(control.GetOutputParamString("strCode"), "상?담 ? ok");
}
