// The control's one text boundary: host text (UTF-8) to and from the wire code page.
//
// A conversion always yields text, and all of it: a character the target cannot hold, or
// an invalid byte sequence, becomes one '?' and conversion goes on with the bytes after it.
// - From the host (UTF-8): a stray byte (a continuation byte 80-BF, or C0, C1, F5-FF with
//   nothing after it that could continue it) is one sequence; so is a lead byte with the
//   continuation bytes that follow it (at most 4 bytes in all) when they do not make a
//   character: too few before another byte or the end, an overlong form, an encoded
//   surrogate (ED A0-BF ..), a value above U+10FFFF. A valid character the code page
//   lacks (most emoji for CP949) is one '?' too.
// - From the wire (CP949 and the like): each byte iconv refuses becomes '?' and
//   conversion resumes at the very next byte, read afresh: 80 and FF (and C9, FE, which
//   glibc's CP949 refuses too); a lead byte whose next byte cannot follow it (B0 20: that
//   next byte is kept, so ASCII after a broken lead byte survives); the lead byte of a pair
//   iconv does not map (AD A1; glibc steps over A2 E8 as a whole, one '?'); a lead byte at
//   the end. A non-ASCII byte read afresh may start a pair with the byte after it.
// So the output never holds more than one '?' per input byte besides what iconv writes (at
// most 3 bytes of UTF-8 for a 2-byte CP949 character), and nothing after a refused sequence
// is dropped.
// Text made only of ASCII bytes passes unchanged, which is why only ASCII-compatible code
// pages are accepted. NUL bytes are converted like any other; the control cuts received
// texts at the first one before they get here. Not thread-safe (the descriptors keep
// conversion state); each control has its own codec.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace rpcctl {

class TextCodec {
 public:
  static constexpr const char* kDefaultCodePage = "CP949";

  TextCodec();  // converts to and from kDefaultCodePage
  ~TextCodec();
  TextCodec(const TextCodec&) = delete;
  TextCodec& operator=(const TextCodec&) = delete;

  // Switches to `codePage` (an iconv name): true, or false (nothing changes) when iconv
  // does not know it or it does not keep ASCII as it is.
  bool SetCodePage(std::string_view codePage);
  const std::string& CodePage() const { return codePage_; }

  std::string ToWire(std::string_view hostText);
  std::string ToHost(std::string_view wireText);

 private:
  std::string codePage_;
  iconv_t toWire_;
  iconv_t toHost_;
};

}  // namespace rpcctl
