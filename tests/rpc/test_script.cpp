/*
 * Tests the interface-definition script parser. libRPC_SetScript turns script text into an
 * S_RPC_IF_FORMAT of properties, methods and events and returns 1 or a negative code. A table pins
 * the exact code for many malformed scripts. Other tests check the logged diagnostics, the model
 * built from kIvxctiScript, typed initial values, deep copies, and that a later SetScript replaces
 * earlier content. Parameter list helpers are tested at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cti/ivxcti_script.h"
#include "log_capture.h"
#include "rpc/errors.h"
#include "rpc/script.h"

namespace {

// Creates a format on construction and releases it on destruction. set may be called repeatedly on
// the same object.
struct Format {
  S_RPC_IF_FORMAT* f = libRPC_IFFormat_Create();
  ~Format() { libRPC_IFFormat_Release(f); }
  int set(const std::string& text) { return libRPC_SetScript(f, text.c_str()); }
};

// Builds a method F with n int parameters named a0 onward. For n = 3 this gives "int F(int a0, int
// a1, int a2)".
std::string manyParams(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += (i ? ", int a" : "int a") + std::to_string(i);
  return "interface A { methods: int F(" + list + "); }";
}

}  // namespace

TEST(ScriptParser, ResultCodes) {
  LogCapture log;
  // Boundaries the table fixes: a 128-character name passes and 129 gives -10056. 200 parameters
  // pass and 216 give -10064. A script of 10239 characters passes and 10240 gives -10004. Keywords
  // and type names are case-sensitive. A name may appear as IN and as OUT, but INOUT combined with
  // IN under the same name gives -10080.
  struct Case {
    std::string script;
    int code;
  } cases[] = {
      {"", 1},
      {"// only a comment\n/* and\nanother */", 1},
      {"interface A { properties: int X; } interface B {", -10052},
      {"interface A { { properties: int X; } }", -10052},
      {"interface A { int X; }", -10055},
      {"int X;", -10054},
      {"interface A { Properties: int X; }", -10058},
      {"interface A { properties: string S = \"a b\"; }", -10063},
      {"interface A { properties: 9 NUM; }", -10072},
      {"interface A { properties: 9(0) NUM; }", -10072},
      {"interface A { properties: int(x) N; }", -10072},
      {"interface A { properties: short S = 70000; }", -10063},
      {"interface A { methods: int F(IN short s = 70000); }", -10073},
      {"interface A { methods: int F(IN int a, OUT int a); }", 1},
      {"interface A { methods: int F(INOUT int a, IN int a); }", -10080},
      {"interface A { methods: int F(IN int a, INOUT int a); }", -10080},
      {"interface A { events: void OnX(OUT int a); }", -10071},
      {"interface A { events: int OnX(void); }", -10068},
      {"interface A { methods: int Answer(void); int Hold(); }", 1},
      {"interface A { properties: int X;", -10051},
      {"interface A { properties: int X; } }", -10051},
      {"interface A { properties: ; }", -10003},
      {"interface A { properties: int; }", -10062},
      {"interface A { properties: int " + std::string(129, 'a') + "; }", -10056},
      {"interface A { properties: int " + std::string(128, 'a') + "; }", 1},
      {"interface A { properties: Int X; }", -10059},
      {"class A {", -10057},
      {"interface A B {", -10053},
      {"interface {", -10053},
      {"interface A { properties: int X = 1 2; }", -10063},
      {"interface A { properties: int X = ; }", -10063},
      {"interface A { properties: int 1X; }", -10076},
      {"interface A { properties: int X; int X; }", -10077},
      {"interface A { methods: int F(); int F(void); }", -10078},
      {"interface A { events: void E(); void E(); }", -10079},
      {"interface A { methods: int; }", -10066},
      {"interface A { methods: int F; }", -10067},
      {"interface A { methods: int F(; }", -10067},
      {"interface A { methods: int F(int a; }", -10074},
      {"interface A { methods: int F(int); }", -10074},
      {"interface A { methods: int F(int a int b); }", -10074},
      {"interface A { methods: int F(void, int a); }", -10075},
      {"interface A { methods: int F(IN); }", -10074},
      {"interface A { methods: int F(int a = ); }", -10060},
      {"interface A { methods: int F(int a = x); }", -10060},
      {"interface A { methods: int F(int 2a); }", -10076},
      {"interface A { methods: int F(Int a); }", -10059},
      {"interface A { events: void; }", -10069},
      {"interface A { events: void E; }", -10070},
      {"interface A { properties: int X }", -10053},
      {"interface A { properties: char C = 'ab'; }", -10063},
      {"interface A { methods: int F(char c = 'ab'); }", -10060},
      {"interface A { methods: int F(X(3) c = \"ABCD\"); }", -10073},
      {"interface A { methods: int F(9(2) n = 123); }", -10073},
      {"interface A { methods: int F(char(2) c = \"abc\"); }", -10073},
      {"interface A { properties: variant V = \"x\"; }", -10063},
      {"interface A { methods: int F(int[3] a = 1); }", -10060},
      {"interface A { properties: string S = \"//\";\n}", -10053},  // no quoting: a comment
      {"interface A { properties: " + std::string(5000, ' ') + "int X; }", -10053},
      {manyParams(200), 1},
      {manyParams(216), -10064},
      {"/*" + std::string(10235, 'x') + "*/", 1},  // 10239 characters
      {"/*" + std::string(10236, 'x') + "*/", -10004},
      {"a b : ", -10053},
      {"interface A { properties: int X = 5; string S = \"x\"; char C = 'c'; }", 1},
  };
  for (const Case& c : cases) {
    // A fresh format per case keeps each code independent of earlier cases.
    Format format;
    // Output is cut to 120 characters because some scripts run to thousands.
    EXPECT_EQ(format.set(c.script), c.code) << c.script.substr(0, 120);
  }
}

TEST(ScriptParser, FailureIsLoggedWithLineStatementAndText) {
  LogCapture log;
  Format format;
  // The logged line is 4, the line of "Int Y", and the quoted statement begins with the newline
  // before it.
  ASSERT_EQ(format.set("interface A {\nproperties:\nint X;\nInt Y;\n}"), -10059);
  EXPECT_TRUE(
      log.contains("libRPC_IFDefineScript_Parser::오브젝트[A]의 구문 분석 에러 입니다. "
                   "Line=[4], 구문=[\nInt Y]"));
  EXPECT_TRUE(
      log.contains("내용=[libRPC 에러 메시지 : IF 정의 스크립트에서 알수 없는 데이타 타입이 "
                   "선언 되었습니다.]"));
  EXPECT_TRUE(log.contains("libRPC_SetScript::스크립트 분석중 에러가 발생하였습니다."));

  // The missing closing brace is reported as one opening and zero closing characters.
  ASSERT_EQ(format.set("interface B { properties: int X;"), -10051);
  EXPECT_TRUE(
      log.contains("libRPC_IFDefineScript_Parser::오브젝트[B]의 블락 시작 문자의 개수[1]와 "
                   "종료 문자의 개수[0]가 맞지 않습니다."));

  // Ten thousand two hundred forty spaces are logged as size 10241, so the reported size includes
  // the terminator.
  ASSERT_EQ(format.set(std::string(10240, ' ')), -10004);
  EXPECT_TRUE(log.contains(
      "libRPC_SetScript::libRPC 에러 메시지 : 버퍼의 크기가 너무 큽니다. 버퍼크기=10241"));
}

TEST(ScriptParser, EmptyScriptYieldsEmptyInterface) {
  Format format;
  ASSERT_EQ(format.set(""), 1);
  EXPECT_STREQ(format.f->name, "");
  EXPECT_EQ(format.f->propertyCount + format.f->methodCount + format.f->eventCount, 0);
  // The empty script still counts its terminator, so the length is 1.
  EXPECT_EQ(format.f->scriptLength, 1);
}

TEST(ScriptParser, DesktopInterfaceModel) {
  Format format;
  ASSERT_EQ(format.set(kIvxctiScript), 1);
  const S_RPC_IF_FORMAT* f = format.f;
  EXPECT_STREQ(f->name, "IVXCTI");
  EXPECT_EQ(f->propertyCount, 8);
  EXPECT_EQ(f->methodCount, 28);
  EXPECT_EQ(f->eventCount, 6);

  const S_RPC_METHOD_INFO* login = libRPC_IFFormat_FindMethod(f, "Login");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->returnData.type, RPC_TYPE_INT);
  // Login has three inputs, and the second, strPassword, is a string.
  ASSERT_EQ(login->in.count, 3);
  EXPECT_STREQ(login->in.items[1].name, "strPassword");
  EXPECT_EQ(login->in.items[1].data.type, RPC_TYPE_STRING);
  EXPECT_EQ(login->out.count, 0);

  const S_RPC_METHOD_INFO* list = libRPC_IFFormat_FindMethod(f, "GetAgentListV2");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->in.count, 3);
  ASSERT_EQ(list->out.count, 2);
  EXPECT_STREQ(list->out.items[1].name, "varTKVList_AgentList");
  EXPECT_EQ(list->out.items[1].data.type, RPC_TYPE_VARIANT);

  const S_RPC_EVENT_INFO* ring = libRPC_IFFormat_FindEvent(f, "OnRing");
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->in.count, 6);
  EXPECT_EQ(libRPC_IFFormat_FindEvent(f, "onring"), nullptr);  // names are case-sensitive
  // Declaring a method with void yields zero inputs.
  EXPECT_EQ(libRPC_IFFormat_FindMethod(f, "Answer")->in.count, 0);
  EXPECT_EQ(libRPC_IFFormat_FindProperty(f, "VATTR_CALL_INFO")->data.type, RPC_TYPE_VARIANT);
}

TEST(ScriptParser, TypesSizesAndInitialValues) {
  Format format;
  // Fixed-size declarations take a count in parentheses or brackets. The lower-case "in" on the
  // last parameter and the upper-case type STRING are both accepted.
  ASSERT_EQ(format.set(R"(interface T {
    properties:
      X(10) CODE = "ABC";
      9(5) NUM = 42;
      char(5) BUF = "ab";
      int[3] ARR;
      double(2) DA;
      char(0) EMPTY;
      short S = 65535;
      long L = 7;
      double D = 2.5;
      char C = 'z';
      string STR = "hello";
      STRING NONE;
    methods:
      void M(INOUT int io, OUT string o, in int i = 9);
  })"),
            1);
  // For buffer types, size is in bytes. int[3] gives count 3 and size 12, and double(2) gives size
  // 16. X(10) pads "ABC" with spaces, 9(5) pads 42 with leading zeros, and char(5) fills with
  // zeros.
  struct Case {
    const char* name;
    int type, count, size;
    std::string bytes;  // the buffer's content, for buffer types
  } cases[] = {
      {"CODE", RPC_TYPE_TEXT, 10, 10, "ABC       "},
      {"NUM", RPC_TYPE_NUMTEXT, 5, 5, "00042"},
      {"BUF", RPC_TYPE_CHAR_ARRAY, 5, 5, std::string("ab\0\0\0", 5)},
      {"ARR", RPC_TYPE_INT_ARRAY, 3, 12, std::string(12, '\0')},
      {"DA", RPC_TYPE_DOUBLE_ARRAY, 2, 16, std::string(16, '\0')},
      {"EMPTY", RPC_TYPE_CHAR_ARRAY, 0, 0, ""},
      {"STR", RPC_TYPE_STRING, 5, 5, "hello"},
      {"NONE", RPC_TYPE_STRING, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const S_RPC_PROPERTY_INFO* p = libRPC_IFFormat_FindProperty(format.f, c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->data.type, c.type) << c.name;
    EXPECT_EQ(p->data.count, c.count) << c.name;
    EXPECT_EQ(p->data.size, c.size) << c.name;
    // Even zero-size buffers have storage, and a terminating zero sits one byte past size.
    ASSERT_NE(p->data.value.p, nullptr) << c.name;
    EXPECT_EQ(std::string(p->data.value.p, static_cast<size_t>(p->data.size)), c.bytes) << c.name;
    EXPECT_EQ(p->data.value.p[p->data.size], '\0') << c.name;
  }
  EXPECT_EQ(libRPC_IFFormat_FindProperty(format.f, "S")->data.value.s, -1);  // 65535 in 16 bits
  EXPECT_EQ(libRPC_IFFormat_FindProperty(format.f, "L")->data.value.l, 7);
  EXPECT_DOUBLE_EQ(libRPC_IFFormat_FindProperty(format.f, "D")->data.value.d, 2.5);
  EXPECT_EQ(libRPC_IFFormat_FindProperty(format.f, "C")->data.value.c, 'z');

  const S_RPC_METHOD_INFO* m = libRPC_IFFormat_FindMethod(format.f, "M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->returnData.type, RPC_TYPE_VOID);
  // INOUT io appears in both lists, OUT o only in out, and i with its default 9 only in in.
  ASSERT_EQ(m->in.count, 2);
  ASSERT_EQ(m->out.count, 2);
  EXPECT_STREQ(m->in.items[0].name, "io");
  EXPECT_STREQ(m->out.items[0].name, "io");
  EXPECT_STREQ(m->out.items[1].name, "o");
  EXPECT_STREQ(m->in.items[1].name, "i");
  EXPECT_EQ(m->in.items[1].data.value.i, 9);
}

TEST(ScriptParser, CopyIsDeepAndIndependent) {
  S_RPC_IF_FORMAT* copy = nullptr;
  {
    Format format;
    ASSERT_EQ(format.set(kIvxctiScript), 1);
    // The copy must outlive the original, which is released when this block ends.
    copy = libRPC_IFFormat_Copy(format.f);
  }  // the original is released here
  EXPECT_STREQ(copy->name, "IVXCTI");
  // The copy has no token buffer, but it keeps the script text, and its length includes the
  // terminator.
  EXPECT_EQ(copy->tokenBuffer, nullptr);
  EXPECT_EQ(std::strcmp(copy->scriptText, kIvxctiScript), 0);
  EXPECT_EQ(copy->scriptLength, static_cast<int>(std::strlen(kIvxctiScript) + 1));
  EXPECT_EQ(copy->methodCount, 28);
  EXPECT_EQ(libRPC_IFFormat_FindMethod(copy, "MakeCallEx")->in.count, 4);
  libRPC_IFFormat_Release(copy);
}

TEST(ScriptParser, SetScriptReplacesPreviousContent) {
  LogCapture log;
  Format format;
  ASSERT_EQ(format.set(kIvxctiScript), 1);
  // A failed parse leaves what was read up to the error: name B and method F, parsed before G
  // failed.
  ASSERT_EQ(format.set("interface B { methods: int F(); Int G(); }"), -10059);
  EXPECT_STREQ(format.f->name, "B");
  EXPECT_EQ(format.f->methodCount, 1);  // what was parsed up to the failure
  // A successful parse starts from an empty model, so the methods from B are gone.
  ASSERT_EQ(format.set("interface C { events: void E(IN int a); }"), 1);
  EXPECT_EQ(format.f->methodCount, 0);
  EXPECT_EQ(format.f->eventCount, 1);
}

TEST(ParamList, AppendFindAndRelease) {
  S_RPC_PARAMS params;
  libRPC_Params_Init(&params);
  S_RPC_PARAM_INFO found;
  // Find returns -10009 for a missing name, both on an empty list and, below, for a name that
  // differs only in case.
  EXPECT_EQ(libRPC_Params_Find(&params, "a", &found), -10009);
  for (int i = 0; i < 100; ++i) {
    S_RPC_DATA d{};
    libRPC_Data_SetString(&d, ("v" + std::to_string(i)).c_str());
    libRPC_Params_AppendMove(&params, ("p" + std::to_string(i)).c_str(), &d);
  }
  ASSERT_EQ(params.count, 100);
  ASSERT_EQ(libRPC_Params_Find(&params, "p77", &found), 1);
  EXPECT_STREQ(found.data.value.p, "v77");
  EXPECT_EQ(libRPC_Params_Find(&params, "P77", &found), -10009);
  S_RPC_PARAMS copy;
  libRPC_Params_Init(&copy);
  libRPC_Params_Copy(&copy, &params);
  // The copy stays usable after the source is released, and Release leaves the source count at 0.
  libRPC_Params_Release(&params);
  EXPECT_EQ(params.count, 0);
  ASSERT_EQ(libRPC_Params_Find(&copy, "p99", &found), 1);
  EXPECT_STREQ(found.data.value.p, "v99");
  libRPC_Params_Release(&copy);
}
