#include "text_codec.h"

#include <algorithm>
#include <cerrno>

namespace rpcctl {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes of the UTF-8 character starting at `p` (1 for a stray byte), at most `left`.
size_t utf8CharLength(const char* p, size_t left) {
  const auto lead = static_cast<unsigned char>(*p);
  const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < wanted && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Longest character, in bytes, of the code pages iconv offers.
constexpr size_t kCharMax = 8;

// Whether iconv converts the character at `p` on its own.
bool convertsAlone(iconv_t cd, const char* p, size_t left) {
  char buffer[4 * kCharMax];
  for (size_t n = 1; n <= left && n <= kCharMax; ++n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(p);
    size_t srcLeft = n;
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) return true;
    if (errno != EINVAL) return false;  // EINVAL: the character takes more bytes
  }
  return false;
}

// Converts all of `in`; every sequence iconv refuses becomes one '?' and conversion goes
// on after it. Each round consumes at least one byte and adds at most one '?' besides
// what iconv writes, so the output stays within a few bytes per input byte.
std::string convert(iconv_t cd, std::string_view in, bool fromUtf8) {
  if (isAscii(in)) return std::string(in);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
  std::string out;
  out.reserve(in.size() + in.size() / 2 + 4);
  char buffer[512];
  char* src = const_cast<char*>(in.data());  // iconv's signature; the input is not written
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    const char* start = src;
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ: no mapping or a bad sequence; EINVAL: a character cut off by the end.
    const bool cutOff = errno == EINVAL && srcLeft < kCharMax;
    out.push_back('?');
    if (cutOff) break;
    // iconv stops at the start of the sequence it refuses, which is then skipped. glibc's
    // CP949 steps over a few refused pairs (A2 E8) before it reports them: then the bytes
    // at `src` are the next character already, and skipping them would lose it.
    if (src == start || !convertsAlone(cd, src, srcLeft)) {
      const size_t skip = fromUtf8 ? utf8CharLength(src, srcLeft) : 1;
      src += skip;
      srcLeft -= skip;
    }
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // shift sequences, if the code page has any
  out.append(buffer, static_cast<size_t>(dst - buffer));
  return out;
}

}  // namespace

TextCodec::TextCodec()
    : codePage_(kDefaultCodePage),
      toWire_(iconv_open(kDefaultCodePage, "UTF-8")),
      toHost_(iconv_open("UTF-8", kDefaultCodePage)) {}

TextCodec::~TextCodec() {
  if (toWire_ != kNoDescriptor) iconv_close(toWire_);
  if (toHost_ != kNoDescriptor) iconv_close(toHost_);
}

bool TextCodec::SetCodePage(std::string_view codePage) {
  const std::string name(codePage);
  iconv_t toWire = iconv_open(name.c_str(), "UTF-8");
  iconv_t toHost = iconv_open("UTF-8", name.c_str());
  bool usable = toWire != kNoDescriptor && toHost != kNoDescriptor;
  if (usable) {
    // The fast path hands ASCII over untouched: the code page must agree (UTF-16 does not).
    char probe[] = "Az09 .";
    char converted[32];
    char* src = probe;
    size_t srcLeft = sizeof probe - 1;
    char* dst = converted;
    size_t dstLeft = sizeof converted;
    usable = iconv(toWire, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) &&
             std::string_view(converted, static_cast<size_t>(dst - converted)) ==
                 std::string_view(probe, sizeof probe - 1);
  }
  if (!usable) {
    if (toWire != kNoDescriptor) iconv_close(toWire);
    if (toHost != kNoDescriptor) iconv_close(toHost);
    return false;
  }
  if (toWire_ != kNoDescriptor) iconv_close(toWire_);
  if (toHost_ != kNoDescriptor) iconv_close(toHost_);
  toWire_ = toWire;
  toHost_ = toHost;
  codePage_ = name;
  return true;
}

std::string TextCodec::ToWire(std::string_view hostText) {
  if (toWire_ == kNoDescriptor) return std::string(hostText);
  return convert(toWire_, hostText, true);
}

std::string TextCodec::ToHost(std::string_view wireText) {
  if (toHost_ == kNoDescriptor) return std::string(wireText);
  return convert(toHost_, wireText, false);
}

}  // namespace rpcctl
