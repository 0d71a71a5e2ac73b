// The text codec on its own (compiled into this test: the library exports none of its
// internals): what each direction makes of bytes that are not text in its source
// encoding, row by row, and over every byte pair.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "text_codec.h"

using rpcctl::TextCodec;

namespace {

// Bytes as hex, for failure messages.
std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// Whether iconv takes all of a text as its encoding without a refusal: an oracle for "the
// output is text of its target encoding" that does not go through the codec.
class Validator {
 public:
  explicit Validator(const char* encoding) : cd_(iconv_open("UTF-32LE", encoding)) {}
  ~Validator() { iconv_close(cd_); }
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;

  bool operator()(const std::string& bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string copy = bytes;
    char* src = copy.data();
    size_t srcLeft = copy.size();
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
        return false;
      }
    }
    return true;
  }

 private:
  iconv_t cd_;
};

struct Row {
  const char* what;
  std::string in;
  std::string out;
};

// Host to wire: UTF-8 that is not UTF-8, and characters CP949 lacks.
const Row kFromHost[] = {
    {"a lone continuation byte", "A\x80Z", "A?Z"},
    {"two lone continuation bytes", "A\x80\xBFZ", "A??Z"},
    {"a 2-byte lead before ASCII", "A\xC3Z", "A?Z"},
    {"a 3-byte lead and one continuation before ASCII", "A\xE4\xB8Z", "A?Z"},
    {"a 3-byte lead and one continuation before Hangul", "A\xE4\xB8\xEC\x83\x81", "A?\xBB\xF3"},
    {"a 3-byte lead twice, the second complete", "A\xE4\xE4\xB8\x80Z", "A?\xEC\xE9Z"},
    {"a 3-byte character cut off by the end", "A\xE4\xB8", "A?"},
    {"a 4-byte character cut off by the end", "A\xF0\x9F\x98", "A?"},
    {"a lead byte alone at the end", "A\xEC", "A?"},
    {"overlong '/' in 2 bytes", "A\xC0\xAFZ", "A?Z"},
    {"overlong DEL in 2 bytes (C1)", "A\xC1\xBFZ", "A?Z"},
    {"overlong '/' in 3 bytes", "A\xE0\x80\xAFZ", "A?Z"},
    {"overlong '/' in 4 bytes", "A\xF0\x80\x80\xAFZ", "A?Z"},
    {"an encoded high surrogate", "A\xED\xA0\x80Z", "A?Z"},
    {"an encoded low surrogate", "A\xED\xBF\xBFZ", "A?Z"},
    {"a surrogate pair encoded one by one", "A\xED\xA0\xBD\xED\xB8\x80Z", "A??Z"},
    {"above U+10FFFF", "A\xF4\x90\x80\x80Z", "A?Z"},
    {"an F5 lead with continuations", "A\xF5\x80\x80\x80Z", "A?Z"},
    {"an old 5-byte form", "A\xF8\x88\x80\x80\x80Z", "A??Z"},
    {"FE", "A\xFEZ", "A?Z"},
    {"FF", "A\xFFZ", "A?Z"},
    {"an emoji, which CP949 lacks", "A\xF0\x9F\x98\x80Z", "A?Z"},
    {"a stray byte between Hangul", "\xEC\x83\x81\x80\xEB\x8B\xB4", "\xBB\xF3?\xB4\xE3"},
};

// Wire to host: CP949 that is not CP949.
const Row kFromWire[] = {
    {"80", "A\x80Z", "A?Z"},
    {"FF", "A\xFFZ", "A?Z"},
    {"a lead byte at the end", "A\xB0", "A?"},
    {"a lead byte before a space", "A\xB0 Z", "A? Z"},
    {"a lead byte before '@' (below the trail range)", "A\x81@Z", "A?@Z"},
    {"a lead byte before '[' (between the trail ranges)", "A\x81[Z", "A?[Z"},
    {"a lead byte before DEL", "A\x81\x7FZ", "A?\x7FZ"},
    {"a lead byte before 80", "A\x81\x80Z", "A??Z"},
    {"a lead byte before FF", "A\xB0\xFFZ", "A??Z"},
    {"an extended lead byte before a trail it does not take", "A\xC6SZ", "A?SZ"},
    {"an unmapped pair: its trail byte starts the next pair", "A\xAD\xA1Z", "A?\xEC\xA3\x81"},
    {"C9, refused: the byte after it starts the next pair", "A\xC9\xA1Z", "A?\xEC\xA3\x81"},
    {"A2 E8, which glibc steps over before it refuses it", "A\xA2\xE8Z", "A?Z"},
    {"a stray byte between Hangul", "\xBB\xF3\x80\xB4\xE3", "\xEC\x83\x81?\xEB\x8B\xB4"},
};

}  // namespace

TEST(TextCodec, BadBytesFromTheHostBecomeOneQuestionMarkEachAndTheRestIsKept) {
  TextCodec codec;
  Validator isCp949("CP949");
  for (const Row& row : kFromHost) {
    const std::string wire = codec.ToWire(row.in);
    EXPECT_EQ(hex(wire), hex(row.out)) << row.what;
    EXPECT_TRUE(isCp949(wire)) << row.what;
  }
}

TEST(TextCodec, BadBytesFromTheWireBecomeQuestionMarksAndTheRestIsKept) {
  TextCodec codec;
  Validator isUtf8("UTF-8");
  for (const Row& row : kFromWire) {
    const std::string host = codec.ToHost(row.in);
    EXPECT_EQ(hex(host), hex(row.out)) << row.what;
    EXPECT_TRUE(isUtf8(host)) << row.what;
  }
}

// Every pair of bytes with a non-ASCII first byte, followed by "0;": '0' can neither
// continue a UTF-8 sequence nor be a CP949 trail byte, so whatever the pair is, the text
// must end in "0;", be valid in the target, and stay within a bound.
TEST(TextCodec, EveryBytePairLeavesWhatFollowsItIntactAndTheOutputBounded) {
  TextCodec codec;
  Validator isCp949("CP949");
  Validator isUtf8("UTF-8");
  int failures = 0;
  for (int first = 0x80; first <= 0xFF && failures < 10; ++first) {
    for (int second = 0x00; second <= 0xFF && failures < 10; ++second) {
      std::string in;
      in += static_cast<char>(first);
      in += static_cast<char>(second);
      in += "0;";
      const std::string wire = codec.ToWire(in);
      const std::string host = codec.ToHost(in);
      const bool wireOk = wire.size() >= 2 && wire.size() <= in.size() &&
                          wire.compare(wire.size() - 2, 2, "0;") == 0 && isCp949(wire);
      const bool hostOk = host.size() >= 2 && host.size() <= 3 * in.size() &&
                          host.compare(host.size() - 2, 2, "0;") == 0 && isUtf8(host);
      EXPECT_TRUE(wireOk) << hex(in) << " to the wire gave " << hex(wire);
      EXPECT_TRUE(hostOk) << hex(in) << " to the host gave " << hex(host);
      failures += wireOk && hostOk ? 0 : 1;
    }
  }
}

TEST(TextCodec, LongRunsOfBadBytesStayBoundedAndKeepTheirNeighbours) {
  TextCodec codec;
  const std::string bad(10000, '\xFF');
  const std::string host = codec.ToHost("A" + bad + "Z");
  EXPECT_EQ(host, "A" + std::string(10000, '?') + "Z");
  const std::string wire = codec.ToWire("A" + bad + "Z");
  EXPECT_EQ(wire, "A" + std::string(10000, '?') + "Z");
  // Valid text after the bad run crosses iconv's buffer boundaries unharmed.
  std::string hangul;
  std::string hangulCp949;
  for (int i = 0; i < 1000; ++i) {
    hangul += "\xEC\x83\x81";  // 상
    hangulCp949 += "\xBB\xF3";
  }
  EXPECT_EQ(codec.ToHost(std::string(700, '\x80') + hangulCp949), std::string(700, '?') + hangul);
  EXPECT_EQ(codec.ToWire(std::string(700, '\x80') + hangul), std::string(700, '?') + hangulCp949);
}
