/*
 * Tests the RPC message codec against exact bytes and by round trip. Single values go through
 * libRPC_Message_PackData and libRPC_Message_UnpackData. Whole messages are built with the Pack*
 * functions and read back with the matching Unpack* call. Malformed buffers are checked for their
 * return codes and logged text. Small owner structs release library structures at scope exit. The
 * expected bytes put a 24-byte header first and the body from offset 24.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "rpc/message.h"
#include "rpc/tkvlist.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The reference parameter matters because the order in which arguments are evaluated is
// unspecified. A by-value parameter could capture the old length before the pack call in the same
// argument list stores the new one.
Bytes take(unsigned char* buffer, const int& length) {  // length is read after the call
  Bytes out(buffer, buffer + length);
  libRPC_Message_FreeBuffer(buffer);
  return out;
}

// The vector is sized from DataSize, and PackData must report writing exactly that many bytes, so
// any disagreement between the size and pack routines fails here.
Bytes encode(const S_RPC_DATA& data) {
  Bytes out(static_cast<size_t>(libRPC_Message_DataSize(&data)));
  EXPECT_EQ(libRPC_Message_PackData(out.data(), &data), static_cast<int>(out.size()));
  return out;
}

// Owns one parameter list for a test scope. The add helpers build a temporary value and hand it
// over with AppendMove, and the temporary is never released here.
struct Params {
  S_RPC_PARAMS p{};
  ~Params() { libRPC_Params_Release(&p); }
  void addInt(const char* name, int v) {
    S_RPC_DATA d{};
    libRPC_Data_SetInt(&d, v);
    libRPC_Params_AppendMove(&p, name, &d);
  }
  void addString(const char* name, const char* v) {
    S_RPC_DATA d{};
    libRPC_Data_SetString(&d, v);
    libRPC_Params_AppendMove(&p, name, &d);
  }
  void add(const char* name, S_RPC_DATA* d) { libRPC_Params_AppendMove(&p, name, d); }
};

// Same scope-bound release for a single value, mostly used as the output of unpack calls.
struct Data {
  S_RPC_DATA d{};
  ~Data() { libRPC_Data_Release(&d); }
};

}  // namespace

TEST(MessageBytes, HeartbeatAnswerAndParameters) {
  int length = 0;
  const Bytes heartbeat = take(
      libRPC_Message_PackHeaderOnly(RPC_OBJ_HEARTBEAT, RPC_MSG_HEARTBEAT, 0, 0, &length), length);
  // Twelve explicit header bytes, then zero padding up to the 24-byte header length, with no body.
  Bytes expected = {0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x46, 0x28, 0x48, 0x48};
  expected.resize(24, 0x00);
  EXPECT_EQ(heartbeat, expected);

  const Bytes answer = take(
      libRPC_Message_PackMethod(RPC_MSG_CALL, "Answer", nullptr, nullptr, nullptr, 1, 0, &length),
      length);
  // 34 = 24 header + 10 body: a two-byte name length of 6, the six name bytes, and a two-byte
  // field that is 0 here and 1 in the next case, where one parameter follows.
  ASSERT_EQ(answer.size(), 34u);
  EXPECT_EQ(answer[23], 10);  // bodyLength
  EXPECT_EQ(answer[10], 'M');
  EXPECT_EQ(answer[11], 'C');
  EXPECT_EQ(answer[15], 1);  // transactionId
  EXPECT_EQ(Bytes(answer.begin() + 24, answer.end()),
            (Bytes{0x00, 0x06, 'A', 'n', 's', 'w', 'e', 'r', 0x00, 0x00}));

  Params in;
  in.addInt("iMode", 1);
  const Bytes call = take(
      libRPC_Message_PackMethod(RPC_MSG_CALL, "X", nullptr, &in.p, nullptr, 7, 0, &length), length);
  // Skips 24 header bytes plus 2 length bytes and "X". What is left is a count of 1 and one entry:
  // a two-byte name length of 5, the name, type byte 0x03 (the int tag in ValueEncodings) and 1 as
  // four big-endian bytes.
  EXPECT_EQ(Bytes(call.begin() + 24 + 3, call.end()),
            (Bytes{0x00, 0x01, 0x00, 0x05, 'i', 'M', 'o', 'd', 'e', 0x03, 0x00, 0x00, 0x00, 0x01}));
}

// Each case pairs a setter with its wire form: a one-byte type tag, then the value big-endian,
// with a four-byte length before string and buffer content. For example, short -2 becomes 02 FF
// FE.
TEST(MessageBytes, ValueEncodings) {
  struct Case {
    const char* what;
    S_RPC_DATA data;
    Bytes bytes;
  };
  std::vector<Case> cases;
  // Builds the case in place so the setter writes straight into the stored value.
  auto add = [&](const char* what, auto set, Bytes bytes) {
    Case c{what, {}, std::move(bytes)};
    set(&c.data);
    cases.push_back(std::move(c));
  };
  add("string", [](S_RPC_DATA* d) { libRPC_Data_SetString(d, "abc"); },
      {0x08, 0, 0, 0, 3, 'a', 'b', 'c'});
  add("empty string", [](S_RPC_DATA* d) { libRPC_Data_SetString(d, ""); }, {0x08, 0, 0, 0, 0});
  add("char", [](S_RPC_DATA* d) { libRPC_Data_SetChar(d, 'q'); }, {0x01, 'q'});
  add("short", [](S_RPC_DATA* d) { libRPC_Data_SetShort(d, -2); }, {0x02, 0xFF, 0xFE});
  add("int", [](S_RPC_DATA* d) { libRPC_Data_SetInt(d, 0x01020304); }, {0x03, 1, 2, 3, 4});
  add("long", [](S_RPC_DATA* d) { libRPC_Data_SetLong(d, 0x0102030405060708LL); },
      {0x04, 1, 2, 3, 4, 5, 6, 7, 8});
  add("double", [](S_RPC_DATA* d) { libRPC_Data_SetDouble(d, -2.0); },
      {0x05, 0xC0, 0, 0, 0, 0, 0, 0, 0});
  add("numtext", [](S_RPC_DATA* d) { libRPC_Data_SetBuffer(d, RPC_TYPE_NUMTEXT, "007", 3, 3); },
      {0x06, 0, 0, 0, 3, '0', '0', '7'});
  add("short array",
      [](S_RPC_DATA* d) {
        const int16_t v[] = {1, -1};
        // Arguments are the byte size 4 and the element count 2. The length prefix carries the
        // byte size, and each int16 is written big-endian: 1 gives 00 01 and -1 gives FF FF.
        libRPC_Data_SetBuffer(d, RPC_TYPE_SHORT_ARRAY, v, 4, 2);
      },
      {0x12, 0, 0, 0, 4, 0x00, 0x01, 0xFF, 0xFF});
  add("int array",
      [](S_RPC_DATA* d) {
        const int32_t v[] = {0x0A0B0C0D};
        libRPC_Data_SetBuffer(d, RPC_TYPE_INT_ARRAY, v, 4, 1);
      },
      {0x13, 0, 0, 0, 4, 0x0A, 0x0B, 0x0C, 0x0D});
  add("double array",
      [](S_RPC_DATA* d) {
        const double v[] = {1.0};
        libRPC_Data_SetBuffer(d, RPC_TYPE_DOUBLE_ARRAY, v, 8, 1);
      },
      {0x15, 0, 0, 0, 8, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
  // A zero-initialised value that was never set encodes as the single tag 0x00.
  add("unset", [](S_RPC_DATA*) {}, {0x00});
  add("void", [](S_RPC_DATA* d) { d->type = RPC_TYPE_VOID; }, {0x10});

  for (Case& c : cases) {
    EXPECT_EQ(encode(c.data), c.bytes) << c.what;
    Data back;
    // Decoding must consume the whole buffer. The decoded value must then re-encode to the same
    // bytes and match type, count and size.
    ASSERT_EQ(libRPC_Message_UnpackData(c.bytes.data(), static_cast<int>(c.bytes.size()), &back.d),
              static_cast<int>(c.bytes.size()))
        << c.what;
    EXPECT_EQ(encode(back.d), c.bytes) << c.what << " survives a round trip";
    EXPECT_EQ(back.d.type, c.data.type) << c.what;
    EXPECT_EQ(back.d.count, c.data.count) << c.what;
    EXPECT_EQ(back.d.size, c.data.size) << c.what;
    // Truncated input never decodes.
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      // Every strict prefix, down to zero bytes, must return -1.
      Data cut;
      EXPECT_EQ(libRPC_Message_UnpackData(c.bytes.data(), static_cast<int>(n), &cut.d), -1)
          << c.what;
    }
    // Case has no destructor, so each stored value is released by hand once its checks are done.
    libRPC_Data_Release(&c.data);
  }
}

TEST(MessageBytes, DecodedStringIsTerminatedAndVariantIsUnchanged) {
  const Bytes text = {0x08, 0, 0, 0, 3, 'a', 'b', 'c'};
  Data d;
  // count and size are both 3, yet value.p is compared as a C string, so a terminator must follow
  // the three decoded bytes.
  ASSERT_EQ(libRPC_Message_UnpackData(text.data(), 8, &d.d), 8);
  EXPECT_EQ(d.d.count, 3);
  EXPECT_EQ(d.d.size, 3);
  EXPECT_STREQ(d.d.value.p, "abc");

  TKVList* list = libTKVList_Create();
  libTKVList_AddString(list, "k", "v");
  int packedLength = 0;
  unsigned char* packed = libTKVList_Pack(list, 0, &packedLength);
  Data variant;
  // The variant holds a packed TKVList blob with element count 0.
  libRPC_Data_SetBuffer(&variant.d, RPC_TYPE_VARIANT, packed, packedLength, 0);
  const Bytes bytes = encode(variant.d);
  // The encoding is a five-byte prefix (tag plus four-byte length) followed by the blob bytes
  // unchanged.
  EXPECT_EQ(Bytes(bytes.begin() + 5, bytes.end()), Bytes(packed, packed + packedLength));
  Data back;
  libRPC_Message_UnpackData(bytes.data(), static_cast<int>(bytes.size()), &back.d);
  EXPECT_EQ(back.d.count, 0);
  EXPECT_EQ(back.d.size, packedLength);
  // The blob and the list came from the TKVList library, so they are freed through it.
  libTKVList_FreeBuffer(packed);
  libTKVList_Free(list);
}

TEST(MessageRoundTrip, EveryMessageKind) {
  int length = 0;
  S_RPC_MESSAGE_HEADER h{};
  // One extra byte holds the terminator after a name of up to RPC_NAME_MAX bytes.
  char name[RPC_NAME_MAX + 1];

  Params in;
  in.addString("strID", "AG01");
  in.addInt("iMode", 2);
  Bytes call =
      take(libRPC_Message_PackMethod(RPC_MSG_CALL, "Login", nullptr, &in.p, nullptr, 5, 0, &length),
           length);
  {
    Params got, unused;
    Data ret;
    // UnpackMethod puts input parameters in the sixth argument and output parameters in the
    // seventh, so a CALL's parameters land in got.
    ASSERT_EQ(libRPC_Message_UnpackMethod(call.data(), length, &h, name, &ret.d, &got.p, &unused.p),
              1);
    EXPECT_EQ(h.stx, RPC_STX);
    EXPECT_EQ(h.version, RPC_MESSAGE_VERSION);
    EXPECT_EQ(h.transactionId, 5u);
    EXPECT_STREQ(name, "Login");
    ASSERT_EQ(got.p.count, 2);
    EXPECT_STREQ(got.p.items[0].data.value.p, "AG01");
    EXPECT_EQ(got.p.items[1].data.value.i, 2);
  }

  Params out;
  out.addInt("iNumOfList", 3);
  Data ret;
  libRPC_Data_SetInt(&ret.d, 1);
  // A response carries the return value and the output list. The result -10029 travels in the
  // header.
  Bytes reply = take(libRPC_Message_PackMethod(RPC_MSG_RESPONSE, "GetAgentListV2", &ret.d, nullptr,
                                               &out.p, 5, -10029, &length),
                     length);
  {
    Params unused, got;
    Data r;
    ASSERT_EQ(libRPC_Message_UnpackMethod(reply.data(), length, &h, name, &r.d, &unused.p, &got.p),
              1);
    EXPECT_EQ(h.messageType, RPC_MSG_RESPONSE);
    EXPECT_EQ(h.result, -10029);
    EXPECT_EQ(r.d.value.i, 1);
    ASSERT_EQ(got.p.count, 1);
    EXPECT_EQ(got.p.items[0].data.value.i, 3);
  }

  Data value;
  libRPC_Data_SetString(&value.d, "홍길동");
  // The value is a string with non-ASCII bytes, sent through each property message kind.
  for (char type : {RPC_MSG_GET, RPC_MSG_SET, RPC_MSG_RESPONSE, RPC_MSG_ACK}) {
    Bytes prop = take(
        libRPC_Message_PackProperty(type, "SATTR_AGENT_NAME", &value.d, 9, 1, &length), length);
    Data got;
    ASSERT_EQ(libRPC_Message_UnpackProperty(prop.data(), length, &h, name, &got.d), 1) << type;
    EXPECT_EQ(h.objectType, RPC_OBJ_PROPERTY);
    EXPECT_EQ(h.messageType, type);
    // An ACK is header only, so the length equals RPC_HEADER_SIZE and the name decodes as empty.
    if (type == RPC_MSG_ACK) {
      EXPECT_EQ(length, RPC_HEADER_SIZE);
      EXPECT_STREQ(name, "");
    } else {
      EXPECT_STREQ(name, "SATTR_AGENT_NAME");
    }
    // Only SET and RESPONSE bring the value back. GET and ACK are not checked for one.
    if (type == RPC_MSG_SET || type == RPC_MSG_RESPONSE) {
      EXPECT_STREQ(got.d.value.p, "홍길동");
    }
  }

  Params event;
  event.addString("strStateCode", "3");
  Bytes fire = take(
      libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnChangeState", &event.p, 11, 1, &length), length);
  {
    Params got;
    ASSERT_EQ(libRPC_Message_UnpackEvent(fire.data(), length, &h, name, &got.p), 1);
    EXPECT_STREQ(name, "OnChangeState");
    // The last numeric argument of PackEvent comes back as the header's result field.
    EXPECT_EQ(h.result, 1);
    ASSERT_EQ(got.p.count, 1);
    EXPECT_STREQ(got.p.items[0].data.value.p, "3");
  }
  Bytes ack =
      take(libRPC_Message_PackEvent(RPC_MSG_ACK, "OnChangeState", &event.p, 11, -10029, &length),
           length);
  // The event ACK is header only even though parameters were passed.
  EXPECT_EQ(ack.size(), 24u);
}

TEST(MessageUnpack, FailuresKeepWhatWasDecoded) {
  // Captures log output so the expected failure messages can be checked with contains.
  LogCapture log;
  char name[RPC_NAME_MAX + 1];
  S_RPC_MESSAGE_HEADER h{};

  // An M/R with no body at all.
  unsigned char empty[24];
  // The last argument is a body length of 0. A method response without a body returns -10999 and
  // logs an empty method name.
  libRPC_Message_PackHeader(empty, RPC_OBJ_METHOD, RPC_MSG_RESPONSE, 1, 1, 0);
  {
    Params a, b;
    Data r;
    EXPECT_EQ(libRPC_Message_UnpackMethod(empty, 24, &h, name, &r.d, &a.p, &b.p), -10999);
    EXPECT_TRUE(log.contains("libRPC_Message_UnpackMethod::Buffer size not matched ! METHOD=[]"));
  }

  // Trailing bytes after a complete event.
  Params params;
  params.addInt("a", 1);
  int length = 0;
  Bytes fire =
      take(libRPC_Message_PackEvent(RPC_MSG_FIRE, "OnX", &params.p, 1, 1, &length), length);
  // One extra byte after a complete event gives -10999, yet the parameter decoded before the
  // length check stays in got.
  fire.push_back(0);
  {
    Params got;
    EXPECT_EQ(
        libRPC_Message_UnpackEvent(fire.data(), static_cast<int>(fire.size()), &h, name, &got.p),
        -10999);
    EXPECT_TRUE(log.contains("libRPC_Message_UnpackEvent::Buffer size not matched ! EVENT=[OnX]"));
    EXPECT_EQ(got.p.count, 1) << "decoded parameters stay";
  }

  // A property name longer than 128 bytes is a protocol error, not copied.
  Bytes longName(24 + 2 + 129, 'n');
  // The header declares a body of 131 bytes, and bytes 24 and 25 hold the big-endian name length
  // 129.
  libRPC_Message_PackHeader(longName.data(), RPC_OBJ_PROPERTY, RPC_MSG_GET, 1, 0, 2 + 129);
  longName[24] = 0;
  longName[25] = 129;
  Data unused;
  EXPECT_EQ(libRPC_Message_UnpackProperty(longName.data(), static_cast<int>(longName.size()), &h,
                                          name, &unused.d),
            -10019);

  // A repeated parameter name is logged and skipped.
  Params dup;
  // Two parameters share a name: the first, with value 1, is kept and the second is dropped, while
  // the call still returns 1.
  dup.addInt("x", 1);
  dup.addInt("x", 2);
  Bytes call =
      take(libRPC_Message_PackMethod(RPC_MSG_CALL, "M", nullptr, &dup.p, nullptr, 1, 0, &length),
           length);
  {
    Params got, none;
    Data r;
    EXPECT_EQ(libRPC_Message_UnpackMethod(call.data(), length, &h, name, &r.d, &got.p, &none.p), 1);
    ASSERT_EQ(got.p.count, 1);
    EXPECT_EQ(got.p.items[0].data.value.i, 1);
    EXPECT_TRUE(
        log.contains("libRPC_Message_UnpackMethod::libRPC 에러 메시지 : IF 정의 스크립트에서 "
                     "함수 및 이벤트 선언 시 동일한 파라미터가 존재합니다. PARAM=[x]"));
  }

  // Twenty-three bytes is one short of a header, and that gives -10019.
  EXPECT_EQ(libRPC_Message_UnpackHeader(&h, empty, 23), -10019);
}
