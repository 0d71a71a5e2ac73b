#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// Converts with iconv, replacing every unconvertible or invalid input sequence by one '?'.
std::string convert(const char* to, const char* from, std::string_view in, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 4);
  char buffer[512];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (no mapping or bad sequence) or EINVAL (truncated sequence at the end).
    out.push_back('?');
    size_t skip = 1;
    if (errno == EINVAL) {
      skip = srcLeft;  // an incomplete sequence ends the input
    } else if (fromUtf8 && static_cast<unsigned char>(*src) >= 0xC0) {
      // Skip a whole UTF-8 character so that one character gives one '?'.
      unsigned char lead = static_cast<unsigned char>(*src);
      size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      for (skip = 1;
           skip < len && skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80;
           ++skip) {
      }
    }
    if (skip > srcLeft) skip = srcLeft;
    src += skip;
    srcLeft -= skip;
  }
  // Flush any shift state (none for these encodings, but the call is cheap).
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, static_cast<size_t>(dst - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string cp949_from_utf8(std::string_view utf8) { return convert("CP949", "UTF-8", utf8, true); }

std::string utf8_from_cp949(std::string_view cp949) {
  return convert("UTF-8", "CP949", cp949, false);
}

std::size_t cp949_width(std::string_view utf8) {
  std::size_t width = 0;
  for (unsigned char c : utf8) {
    if (c < 0x80)
      width += 1;
    else if ((c & 0xC0) != 0x80)
      width += 2;  // a lead byte: one non-ASCII character, two bytes in CP949
  }
  return width;
}

}  // namespace platform
