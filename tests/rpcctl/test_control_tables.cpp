// The control's own tables and texts, without a server: TKVList ids, staging names,
// error texts, the wire code page setting.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rpc/errors.h"
#include "rpcctl/control.h"

namespace {

// Concatenates n copies. "가" is three bytes in UTF-8 and two in CP949, so repeat("가", 128) is 384
// bytes here and 256 on the wire.
std::string repeat(const std::string& unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

}  // namespace

// Each create takes the lowest free slot, so freeing 5 makes the next create return 5 rather than
// 11. Filling the table up to RPCCTL_TKVLIST_MAX makes the next create report the table full, and
// freeing the last slot makes it available again.
TEST(ControlTkvTable, IdsAreTheFirstFreeSlotsUpTo128) {
  rpcctl::Control control;
  for (int expected = 1; expected <= 10; ++expected) EXPECT_EQ(control.TKVListCreate(), expected);
  EXPECT_EQ(control.TKVListFree(5), 1);
  EXPECT_EQ(control.TKVListCreate(), 5);
  for (int expected = 11; expected <= RPCCTL_TKVLIST_MAX; ++expected) {
    ASSERT_EQ(control.TKVListCreate(), expected);
  }
  EXPECT_EQ(control.TKVListCreate(), RPCCTL_ERR_TKVLIST_TABLE_FULL) << "the 129th";
  EXPECT_EQ(control.TKVListFree(128), 1);
  EXPECT_EQ(control.TKVListCreate(), 128);
}

// The ids cover zero, a negative id, values above the table, and kept, a once-valid id that
// TKVListFreeAll has released. TKVListGetString reports a bad id with an empty string because it
// returns text, not a code.
TEST(ControlTkvTable, BadIdsAreRefusedByEveryListMethod) {
  rpcctl::Control control;
  const int16_t freed = control.TKVListCreate();
  control.TKVListFree(freed);
  const int16_t kept = control.TKVListCreate();  // takes the freed slot again
  ASSERT_EQ(kept, freed);
  control.TKVListFreeAll();

  for (const int16_t id : {int16_t{0}, int16_t{-1}, int16_t{129}, int16_t{1000}, kept}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(control.TKVListFree(id), RPCCTL_ERR_TKVLIST_ID);
    EXPECT_EQ(control.TKVListAddInt(id, "k", 1), RPCCTL_ERR_TKVLIST_ID);
    EXPECT_EQ(control.TKVListAddString(id, "k", "v"), RPCCTL_ERR_TKVLIST_ID);
    EXPECT_EQ(control.TKVListGetInt(id, "k"), RPCCTL_ERR_TKVLIST_ID);
    EXPECT_EQ(control.TKVListGetString(id, "k"), "");
    EXPECT_EQ(control.SetInputParamTKVList("varList", id), RPCCTL_ERR_TKVLIST_ID);
  }
}

// The getters match both key and type. A wrong type and an absent key both give 0 or "", so 0
// cannot tell a missing int from a stored zero. Adding a string under an existing int key replaces
// that entry.
TEST(ControlTkvTable, GettersMatchKeyAndType) {
  rpcctl::Control control;
  const int16_t id = control.TKVListCreate();
  control.TKVListAddInt(id, "n", 42);
  control.TKVListAddString(id, "s", "text");
  control.TKVListAddString(id, "n2", "7");
  EXPECT_EQ(control.TKVListGetInt(id, "n"), 42);
  EXPECT_EQ(control.TKVListGetString(id, "s"), "text");
  EXPECT_EQ(control.TKVListGetInt(id, "s"), 0) << "a string is no int";
  EXPECT_EQ(control.TKVListGetString(id, "n"), "") << "an int is no string";
  EXPECT_EQ(control.TKVListGetInt(id, "absent"), 0);
  control.TKVListAddString(id, "n", "now text");  // replaces the int of the same key
  EXPECT_EQ(control.TKVListGetInt(id, "n"), 0);
  EXPECT_EQ(control.TKVListGetString(id, "n"), "now text");
}

// The key limit of 255 is counted in packed wire bytes, not in UTF-8 bytes. 128 syllables make 256
// wire bytes and are refused, while 127 make 254 and are accepted, even though that is 381 bytes
// of UTF-8.
TEST(ControlTkvTable, KeysMustFitThePackedForm) {
  rpcctl::Control control;
  const int16_t id = control.TKVListCreate();
  EXPECT_EQ(control.TKVListAddInt(id, std::string(255, 'k'), 1), 1);
  EXPECT_EQ(control.TKVListAddInt(id, std::string(256, 'k'), 1), RPCCTL_ERR_TKVLIST_ADD);
  // 128 Korean characters: 384 bytes of UTF-8, 256 on the wire.
  EXPECT_EQ(control.TKVListAddString(id, repeat("가", 128), "v"), RPCCTL_ERR_TKVLIST_ADD);
  EXPECT_EQ(control.TKVListAddString(id, repeat("가", 127), "v"), 1);
}

TEST(ControlStaging, ListParameterNamesOver128WireBytesAreRefused) {
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {std::string(128, 'n'), 1},
      {std::string(129, 'n'), RPCCTL_ERR_PARAM_SET},
      {repeat("가", 64), 1},  // 192 bytes of UTF-8, 128 of CP949: the wire length counts
      {repeat("가", 65), RPCCTL_ERR_PARAM_SET},
  };
  for (const Case& c : cases) {
    // Each case uses a new control, so names staged by earlier cases take no room in the map.
    rpcctl::Control control;
    const int16_t id = control.TKVListCreate();
    EXPECT_EQ(control.SetInputParamTKVList(c.name, id), c.result) << c.name.size() << " bytes";
  }
}

// The map is filled to RPCCTL_PARAM_MAP_MAX names, one more name is then refused, and remapping a
// name already recorded still succeeds because it needs no new entry. InputParamReset empties the
// map.
TEST(ControlStaging, MapHolds128NamesAndARecordedNameCanBeRemapped) {
  rpcctl::Control control;
  const int16_t first = control.TKVListCreate();
  const int16_t second = control.TKVListCreate();
  for (int i = 0; i < RPCCTL_PARAM_MAP_MAX; ++i) {
    ASSERT_EQ(control.SetInputParamTKVList("var" + std::to_string(i), first), 1);
  }
  EXPECT_EQ(control.SetInputParamTKVList("oneMore", first), RPCCTL_ERR_PARAM_MAP_FULL);
  EXPECT_EQ(control.SetInputParamTKVList("var7", second), 1) << "a recorded name takes no entry";
  EXPECT_EQ(control.InputParamReset(), 1);
  EXPECT_EQ(control.SetInputParamTKVList("oneMore", first), 1);
}

// A scalar name can be staged only once, whatever its type; a second SetInputParamInt or a
// SetInputParamString with that name returns RPC_ERR_SCRIPT_DUP_PARAM until InputParamReset.
TEST(ControlStaging, ScalarNamesAreStagedOnce) {
  rpcctl::Control control;
  EXPECT_EQ(control.SetInputParamInt("iMode", 1), 1);
  EXPECT_EQ(control.SetInputParamInt("iMode", 2), RPC_ERR_SCRIPT_DUP_PARAM);
  EXPECT_EQ(control.SetInputParamString("iMode", "x"), RPC_ERR_SCRIPT_DUP_PARAM);
  EXPECT_EQ(control.SetInputParamString("strID", "agent"), 1);
  EXPECT_EQ(control.InputParamReset(), 1);
  EXPECT_EQ(control.SetInputParamInt("iMode", 3), 1);
}

// Codes -1 to -7 get the control's own texts, while -8, library codes and 1 get the library's
// form. rfind(prefix, 0) == 0 tests whether the text starts with the prefix, and the set's size of
// 7 proves the seven texts differ.
TEST(ControlErrorText, ControlCodesHaveTheirOwnTextsAndOthersTheLibrarys) {
  rpcctl::Control control;
  EXPECT_EQ(control.ErrorCodeToText(-8), "libRPC 에러 메시지 : (Unknown)-ErrorCode=-8");
  EXPECT_EQ(control.ErrorCodeToText(-1),
            "rpcctl 에러 메시지 : RPC 세션이 할당되지 않았습니다. SetScript()를 사용하여 스크립트 "
            "정의를 해야 합니다.");
  EXPECT_EQ(control.ErrorCodeToText(RPC_ERR_NOT_OPEN), libRPC_ErrorText(RPC_ERR_NOT_OPEN));
  EXPECT_EQ(control.ErrorCodeToText(1), "libRPC 에러 메시지 : 성공");
  std::set<std::string> own;
  for (int code = -1; code >= -7; --code) {
    const std::string text = control.ErrorCodeToText(code);
    EXPECT_EQ(text.rfind("rpcctl 에러 메시지 : ", 0), 0u) << code;
    own.insert(text);
  }
  EXPECT_EQ(own.size(), 7u) << "each code its own text";
}

TEST(ControlCodePage, OnlyKnownAsciiCompatibleCodePagesAreTaken) {
  rpcctl::Control control;
  EXPECT_EQ(control.GetWireCodePage(), "CP949");
  struct Case {
    const char* codePage;
    int result;
  } cases[] = {
      {"NO-SUCH-CODE-PAGE", RPCCTL_ERR_PARAM_SET},
      {"UTF-16", RPCCTL_ERR_PARAM_SET},  // NUL bytes in every ASCII character
      {"UTF-8", 1},
      {"EUC-KR", 1},
  };
  // current follows the expected setting: a refused code page leaves it unchanged, and an accepted
  // one replaces it.
  std::string current = control.GetWireCodePage();
  for (const Case& c : cases) {
    EXPECT_EQ(control.SetWireCodePage(c.codePage), c.result) << c.codePage;
    if (c.result == 1) current = c.codePage;
    EXPECT_EQ(control.GetWireCodePage(), current) << c.codePage;
  }
}
