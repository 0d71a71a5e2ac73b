// The control's one text boundary: host text (UTF-8) to and from the wire code page.
//
// A character the target cannot hold, or an invalid byte sequence, becomes one '?', so a
// conversion always yields text. Text made only of ASCII bytes passes unchanged, which is
// why only ASCII-compatible code pages are accepted. Not thread-safe (the descriptors keep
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
