/*
 * Exercises the TKVList key/value container through its C functions: building lists, packing them
 * into byte blocks in three formats, unpacking those blocks, and the list operations and print
 * output around them. Small helpers turn library-allocated blocks into byte vectors and tie list
 * lifetimes to scope. Each test builds a list, packs or queries it, and compares the result with
 * exact bytes, values or captured log lines. Failure paths are checked both by a null or empty
 * result and by the message the library logs, which LogCapture collects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"
#include "rpc/tkvlist.h"

namespace {

using Bytes = std::vector<unsigned char>;

// An empty vector is the failure signal the tests check. On success the block is copied out and
// handed back through libTKVList_FreeBuffer, so no test holds a raw library block.
Bytes pack(const TKVList* list, int format) {
  int length = -1;
  unsigned char* block = libTKVList_Pack(list, format, &length);
  if (block == nullptr) return {};
  Bytes out(block, block + length);
  libTKVList_FreeBuffer(block);
  return out;
}

// Returns the library's pointer, null on failure. Callers wrap it in ListPtr so it is freed at
// scope end, or compare it with nullptr directly when failure is expected.
TKVList* unpack(const Bytes& bytes, int format = TKV_FORMAT_DEFAULT) {
  return libTKVList_Unpack(bytes.data(), static_cast<int>(bytes.size()), format);
}

// Frees its list when the scope ends. The default argument creates a fresh empty list, and a
// pointer passed in, such as an unpack result, is adopted as it is.
struct ListPtr {
  TKVList* p;
  explicit ListPtr(TKVList* list = libTKVList_Create()) : p(list) {}
  ~ListPtr() { libTKVList_Free(p); }
  TKVList* operator->() const { return p; }
};

// One element of every type, a nested list with its own nesting, and a long string.
TKVList* sampleList() {
  // Makes eight top-level elements, the count expectSample checks. s_long has 300 characters, more
  // than a one-byte length can hold. The nested lists go to AddList and are not freed separately
  // here.
  TKVList* list = libTKVList_Create();
  libTKVList_AddString(list, "s_name", "상담원 홍길동");
  libTKVList_AddInt(list, "i_state", -3);
  const unsigned char bin[] = {0, 1, 2, 0xFF};
  libTKVList_AddBinary(list, "b_blob", bin, 4);
  libTKVList_AddEmpty(list, "e_none");
  libTKVList_AddInt64(list, "l_big", -1234567890123LL);
  libTKVList_AddDouble(list, "d_ratio", 0.125);
  libTKVList_AddString(list, "s_long", std::string(300, 'L').c_str());
  TKVList* inner = libTKVList_Create();
  libTKVList_AddString(inner, "k", "v");
  TKVList* innermost = libTKVList_Create();
  libTKVList_AddInt(innermost, "deep", 42);
  libTKVList_AddList(inner, "nested", innermost);
  libTKVList_AddList(list, "l_inner", inner);
  return list;
}

// The ASSERTs on the binary length and on the inner list stop the function before bin[3] or inner
// is read from a short or missing value.
void expectSample(const TKVList* list) {
  int found = 0;
  EXPECT_EQ(libTKVList_Count(list), 8);
  EXPECT_STREQ(libTKVList_GetString(list, "s_name", &found), "상담원 홍길동");
  EXPECT_EQ(found, 1);
  EXPECT_EQ(libTKVList_GetInt(list, "i_state"), -3);
  int length = 0;
  const unsigned char* bin = libTKVList_GetBinary(list, "b_blob", &length);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(bin[3], 0xFF);
  EXPECT_EQ(libTKVList_Find(list, "e_none")->type, TKVTypeEmpty);
  EXPECT_EQ(libTKVList_GetInt64(list, "l_big"), -1234567890123LL);
  EXPECT_DOUBLE_EQ(libTKVList_GetDouble(list, "d_ratio"), 0.125);
  EXPECT_EQ(std::string(libTKVList_GetString(list, "s_long")), std::string(300, 'L'));
  const TKVList* inner = libTKVList_GetList(list, "l_inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(libTKVList_GetString(inner, "k"), "v");
  EXPECT_EQ(libTKVList_GetInt(libTKVList_GetList(inner, "nested"), "deep"), 42);
}

}  // namespace

// An empty list packs to the same twelve bytes in the default and versioned formats, and the short
// format gives a four-byte header alone. Unpacking the twelve bytes with format detection yields
// zero elements.
TEST(TKVListPack, EmptyListBytes) {
  ListPtr empty;
  const Bytes expected = {0x00, 0x00, 0x00, 0x0F, 0x4A, 0x10, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00};
  EXPECT_EQ(pack(empty.p, TKV_FORMAT_DEFAULT), expected);
  EXPECT_EQ(pack(empty.p, TKV_FORMAT_VERSIONED), expected);
  EXPECT_EQ(pack(empty.p, TKV_FORMAT_SHORT), (Bytes{0x00, 0x04, 0x00, 0x00}));
  ListPtr back(unpack(expected));
  ASSERT_NE(back.p, nullptr);
  EXPECT_EQ(libTKVList_Count(back.p), 0);
}

// Each short-format element is a type byte, a two-byte key length, the key, a two-byte value
// length and the value, with no terminator. The total is 4 header + 10 string + 10 int + 6 empty +
// 14 double = 44. 258 is 0x0102, so it packs as 00 00 01 02, and 1.0 as an IEEE 754 double is 3F
// F0 followed by six zeros.
TEST(TKVListPack, ElementBytes) {
  ListPtr list;
  libTKVList_AddString(list.p, "ab", "xyz");
  libTKVList_AddInt(list.p, "n", 258);
  libTKVList_AddEmpty(list.p, "e");
  libTKVList_AddDouble(list.p, "d", 1.0);
  const Bytes expected = {0x00, 0x2C, 0x00, 0x04,  // total 44, 4 elements
                          0x00, 0x00, 0x02, 'a',  'b',  0x00, 0x03, 'x',  'y',  'z',   // string
                          0x01, 0x00, 0x01, 'n',  0x00, 0x04, 0x00, 0x00, 0x01, 0x02,  // int
                          0x04, 0x00, 0x01, 'e',  0x00, 0x00,                          // empty
                          0x07, 0x00, 0x01, 'd',  0x00, 0x08, 0x3F, 0xF0, 0,    0,
                          0,    0,    0,    0};  // double
  EXPECT_EQ(pack(list.p, TKV_FORMAT_SHORT), expected);
}

// 255 is the longest string packed as TKVTypeString with a one-byte length, and 256 switches to
// TKVTypeLongString with a four-byte length. With element at 17, the blocks are 17 + 1 + 255 = 273
// and 17 + 4 + 256 = 277 bytes long.
TEST(TKVListPack, StringOf255And256Bytes) {
  for (int n : {255, 256}) {
    ListPtr list;
    libTKVList_AddString(list.p, "k", std::string(static_cast<size_t>(n), 'a').c_str());
    const Bytes bytes = pack(list.p, TKV_FORMAT_DEFAULT);
    ASSERT_FALSE(bytes.empty());
    const size_t element = 12 + 3 + 1 + 1;  // header, type/0/key length, key, terminator
    if (n == 255) {
      EXPECT_EQ(bytes[12], TKVTypeString);
      EXPECT_EQ(bytes[element], 255);
      EXPECT_EQ(bytes.size(), element + 1 + 255);
    } else {
      EXPECT_EQ(bytes[12], TKVTypeLongString);
      // 256 is 0x00000100 in four big-endian bytes, so the third length byte is 0x01 and the
      // fourth is 0x00.
      EXPECT_EQ(bytes[element + 2], 0x01);  // 4-byte length 256
      EXPECT_EQ(bytes[element + 3], 0x00);
      EXPECT_EQ(bytes.size(), element + 4 + 256);
    }
    // Bytes 6 to 9 of the default header hold the total block size, big-endian, and it must equal
    // the vector's length.
    EXPECT_EQ((bytes[6] << 24 | bytes[7] << 16 | bytes[8] << 8 | bytes[9]),
              static_cast<int>(bytes.size()));
    ListPtr back(unpack(bytes));
    ASSERT_NE(back.p, nullptr);
    EXPECT_EQ(std::strlen(libTKVList_GetString(back.p, "k")), static_cast<size_t>(n));
    // Both wire types unpack to TKVTypeString.
    EXPECT_EQ(libTKVList_Find(back.p, "k")->type, TKVTypeString);
  }
}

// Each block is unpacked twice, once with format detection and once with its own format. Repacking
// must reproduce it byte for byte, which also covers the long string and two levels of nesting.
TEST(TKVListPack, RoundTripEveryTypeInEveryFormat) {
  ListPtr list(sampleList());
  for (int format : {TKV_FORMAT_DEFAULT, TKV_FORMAT_SHORT, TKV_FORMAT_VERSIONED}) {
    const Bytes bytes = pack(list.p, format);
    ASSERT_FALSE(bytes.empty()) << format;
    // The packed form is self-describing: format 0 detects both headers.
    for (int unpackFormat : {TKV_FORMAT_DEFAULT, format}) {
      ListPtr back(unpack(bytes, unpackFormat));
      ASSERT_NE(back.p, nullptr) << format << "/" << unpackFormat;
      expectSample(back.p);
      EXPECT_EQ(pack(back.p, format), bytes) << "repacking changes nothing";
    }
  }
}

TEST(TKVListUnpack, FailuresAreLoggedAndReturnNothing) {
  LogCapture log;
  ListPtr list(sampleList());
  const Bytes good = pack(list.p, TKV_FORMAT_DEFAULT);

  // Writes raw into header bytes 2 to 5, big-endian. The log shows raw 1003000 read as 1.3.0, so
  // 1002007 differs only in the last part and is accepted, while a different middle part is
  // refused.
  auto withVersion = [&](uint32_t raw) {
    Bytes b = good;
    b[2] = static_cast<unsigned char>(raw >> 24);
    b[3] = static_cast<unsigned char>(raw >> 16);
    b[4] = static_cast<unsigned char>(raw >> 8);
    b[5] = static_cast<unsigned char>(raw);
    return b;
  };
  {
    ListPtr patch(unpack(withVersion(1002007)));
    EXPECT_NE(patch.p, nullptr) << "any patch of 1.2 is accepted";
  }
  EXPECT_EQ(unpack(withVersion(1003000)), nullptr);
  EXPECT_TRUE(log.contains(
      "libTKVList::libTKVList_Unpack-not supported version [versoin 1.3.0, raw=1003000] !"));

  Bytes longer = good;
  // The appended zero makes the buffer one byte longer than the total recorded in its header.
  longer.push_back(0);  // header total is one byte less than the given length
  EXPECT_EQ(unpack(longer), nullptr);
  EXPECT_TRUE(log.contains(
      "libTKVList::libTKVList_Unpack-packing size, does not match between user input and buffer read !"));

  // Count says 3, but only two elements follow.
  ListPtr two;
  libTKVList_AddInt(two.p, "a", 1);
  libTKVList_AddInt(two.p, "b", 2);
  Bytes three = pack(two.p, TKV_FORMAT_DEFAULT);
  // Byte 11 is the low byte of the element count. With 3 declared but only two present, the
  // elements read do not match the count.
  three[11] = 3;
  EXPECT_EQ(unpack(three), nullptr);
  EXPECT_TRUE(log.contains(
      "libTKVList::libTKVList_Unpack-the number of pairs read does not match with buffer !"));

  // Count says 1, but two elements fill the block.
  Bytes one = pack(two.p, TKV_FORMAT_DEFAULT);
  // With 1 declared, reading stops after one element and bytes are left over, which the size check
  // reports.
  one[11] = 1;
  EXPECT_EQ(unpack(one), nullptr);
  EXPECT_TRUE(log.contains(
      "libTKVList::libTKVList_Unpack-the size read does not match with size of buffer !"));

  // A nested list whose own header is wrong fails the whole unpack.
  ListPtr outer;
  TKVList* inner = libTKVList_Create();
  libTKVList_AddInt(inner, "x", 1);
  libTKVList_AddList(outer.p, "in", inner);
  Bytes nested = pack(outer.p, TKV_FORMAT_DEFAULT);
  // 12+3+2+1+4 = 22 is where the inner header starts, and its byte 9 is the low byte of its total
  // size. Changing it makes the nested unpack fail, and that failure makes the outer unpack fail
  // too.
  nested[12 + 3 + 2 + 1 + 4 + 9] = 0x7F;  // inner header's total size
  EXPECT_EQ(unpack(nested), nullptr);

  EXPECT_EQ(libTKVList_Unpack(good.data(), static_cast<int>(good.size()), 3), nullptr);
  EXPECT_TRUE(log.contains("libTKVList::libTKVList_Unpack-not supplied TKV packing format = 3 !"));

  // Every truncation of a valid block fails cleanly.
  for (size_t n = 1; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(unpack(cut), nullptr) << n;
  }
}

TEST(TKVListPack, UnrepresentableListsAreRejected) {
  LogCapture log;
  ListPtr bigShort;
  // 65536 bytes in all: header 4 + element 3 + 1 key + 1 + 4 + n.
  libTKVList_AddBinary(bigShort.p, "b", std::string(65536 - 13, 'x').data(), 65536 - 13);
  EXPECT_TRUE(pack(bigShort.p, TKV_FORMAT_SHORT).empty());
  EXPECT_TRUE(
      log.contains("libTKVList::libTKVList_Pack-packing size, can not exceed 64KB, the reason "
                   "is packing size of element of packet layer defined as short byte !"));
  EXPECT_FALSE(pack(bigShort.p, TKV_FORMAT_DEFAULT).empty());

  ListPtr longKey;
  // A 256-byte key is refused, while the 255-byte key below packs.
  libTKVList_AddInt(longKey.p, std::string(256, 'k').c_str(), 1);
  EXPECT_TRUE(pack(longKey.p, TKV_FORMAT_DEFAULT).empty());
  ListPtr okKey;
  libTKVList_AddInt(okKey.p, std::string(255, 'k').c_str(), 1);
  EXPECT_FALSE(pack(okKey.p, TKV_FORMAT_DEFAULT).empty());

  ListPtr many;
  // 65536 elements fail to pack. Delete removes one matching element, and the remaining 65535
  // pack.
  for (int i = 0; i < 65536; ++i) libTKVList_AddEmpty(many.p, "e");
  EXPECT_TRUE(pack(many.p, TKV_FORMAT_DEFAULT).empty());
  libTKVList_Delete(many.p, "e");
  EXPECT_FALSE(pack(many.p, TKV_FORMAT_DEFAULT).empty());

  ListPtr badType;
  libTKVList_AddInt(badType.p, "t", 1);
  // Forcing the head element's type to 5 makes pack refuse the list and log the type.
  badType->head->type = 5;
  EXPECT_TRUE(pack(badType.p, TKV_FORMAT_DEFAULT).empty());
  EXPECT_TRUE(log.contains("libTKVList::libTKVList_Pack-not supplied TKV data type = 5 !"));

  EXPECT_TRUE(pack(okKey.p, 7).empty());
  EXPECT_TRUE(log.contains("libTKVList::libTKVList_Pack-not supplied TKV packing format = 7 !"));
}

// Duplicate keys stay in insertion order. Typed getters return the first element of the wanted
// type, and Find returns the first of any type. An absent key or type yields zero or null with
// found set to 0, and keys are case-sensitive.
TEST(TKVListOps, FindUnlinkDeleteAndTypedGets) {
  ListPtr list;
  libTKVList_AddString(list.p, "k", "text");
  libTKVList_AddInt(list.p, "k", 7);
  // AddStringN keeps only the first n bytes, so "abcdef" with 3 reads back as "abc". "ab\0cd"
  // keeps five bytes, but GetString reads it as a C string and stops at "ab".
  libTKVList_AddStringN(list.p, "n", "abcdef", 3);
  libTKVList_AddStringN(list.p, "z", "ab\0cd", 5);

  int found = -1;
  EXPECT_EQ(libTKVList_GetInt(list.p, "k", &found), 7);  // first of the wanted type
  EXPECT_EQ(found, 1);
  EXPECT_EQ(libTKVList_Find(list.p, "k")->type, TKVTypeString);  // first of any type
  EXPECT_STREQ(libTKVList_GetString(list.p, "n"), "abc");
  EXPECT_STREQ(libTKVList_GetString(list.p, "z"), "ab");
  EXPECT_EQ(libTKVList_GetDouble(list.p, "k", &found), 0.0);
  EXPECT_EQ(found, 0);
  int length = 9;
  EXPECT_EQ(libTKVList_GetBinary(list.p, "k", &length, &found), nullptr);
  // A failed GetBinary also resets the length from 9 to 0.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(libTKVList_GetString(list.p, "K", &found), nullptr);
  EXPECT_EQ(found, 0);

  // Unlink removes the first "k", the string, and gives the element to the caller, who frees it
  // with libTKVList_FreeElement. The count drops from 4 to 3.
  TKVElement* e = libTKVList_Unlink(list.p, "k", &found);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->value.s, "text");
  libTKVList_FreeElement(e);
  EXPECT_EQ(libTKVList_Count(list.p), 3);
  // Delete returns 1 when it removed an element and 0 when none matched.
  EXPECT_EQ(libTKVList_Delete(list.p, "k"), 1);
  EXPECT_EQ(libTKVList_Delete(list.p, "k"), 0);
  EXPECT_EQ(libTKVList_Count(list.p), 2);
  EXPECT_STREQ(list->head->key, "n");
  EXPECT_STREQ(list->tail->key, "z");
  EXPECT_EQ(libTKVList_Clear(list.p), 1);
  EXPECT_EQ(libTKVList_Count(list.p), 0);
  EXPECT_EQ(list->head, nullptr);
}

TEST(TKVListOps, IterationAndCopies) {
  ListPtr list;
  // First returns 0 on an empty list and 1 otherwise, and sets the position that each Next
  // advances.
  EXPECT_EQ(libTKVList_First(list.p), 0);
  EXPECT_EQ(libTKVList_Next(list.p), nullptr);
  for (const char* key : {"a", "b", "c"}) libTKVList_AddInt(list.p, key, 1);
  EXPECT_EQ(libTKVList_First(list.p), 1);
  std::string keys;
  for (TKVElement* e = libTKVList_Next(list.p); e != nullptr; e = libTKVList_Next(list.p)) {
    keys += e->key;
    // Deleting "b" while the cursor is at "a" makes Next continue at "c", so the keys seen are
    // "ac".
    if (keys == "a") libTKVList_Delete(list.p, "b");  // removing the next element is safe
  }
  EXPECT_EQ(keys, "ac");

  ListPtr outer;
  ListPtr source(sampleList());
  // The copy must stay complete after its source is cleared.
  libTKVList_AddListCopy(outer.p, "copy", source.p);
  libTKVList_Clear(source.p);
  expectSample(libTKVList_GetList(outer.p, "copy"));
}

TEST(TKVListPrint, WritesTitleAndOneLinePerElement) {
  LogCapture log;
  ListPtr list;
  libTKVList_AddString(list.p, "s", "v");
  libTKVList_AddInt(list.p, "i", 5);
  libTKVList_AddInt64(list.p, "l", 2);
  libTKVList_AddDouble(list.p, "d", 0.5);
  libTKVList_AddBinary(list.p, "b", "x", 1);
  libTKVList_AddList(list.p, "n", libTKVList_Create());
  libTKVList_AddEmpty(list.p, "e");
  libTKVList_Print(list.p, "TITLE-LINE", LIBLOG_INFO);
  const std::string text = log.text();
  EXPECT_NE(text.find("TITLE-LINE"), std::string::npos);
  // Each element goes on its own line after a newline and three tabs. Int64 and double values
  // print with five decimals, and binary, list and empty values print as fixed placeholders.
  EXPECT_NE(text.find("\n\t\t\t 's'='v'\n\t\t\t 'i'=5\n\t\t\t 'l'=2.00000\n\t\t\t 'd'=0.50000\n"
                      "\t\t\t 'b'=*TKVTypeBinary Data*\n\t\t\t 'n'=*TKVTypeList Data*\n"
                      "\t\t\t 'e'=*Empty Data*\n"),
            std::string::npos);

  log.clear();
  ListPtr big;
  // 500 elements overflow the print text, so it ends with the truncation marker and stays under
  // 4300 bytes.
  for (int i = 0; i < 500; ++i) libTKVList_AddString(big.p, "key", "value");
  libTKVList_Print(big.p, "BIG", LIBLOG_INFO);
  const std::string cut = log.text();
  EXPECT_NE(cut.find("\r\n\t\t\t ...(버퍼초과 생략)..."), std::string::npos);
  EXPECT_LT(cut.size(), 4300u);
}
