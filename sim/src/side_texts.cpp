// The Base64 groups themselves come from OpenSSL; only the 'M' padding is ours.
#include "sim/side_texts.h"

#include <openssl/evp.h>

namespace ctisim {

std::string EncodeBase64M(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes: 4 bytes make 2 groups, so 9 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  // Each trailing '=' pad becomes 'M', so the single byte "a" encodes as "YQMM" instead of "YQ==".
  for (size_t i = out.size(); i > 0 && out[i - 1] == '='; --i) out[i - 1] = 'M';
  return out;
}

std::optional<std::string> DecodeBase64M(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  // EVP_DecodeBlock yields three bytes per group; 'M' is an ordinary letter to it.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t drop = 0;
  // n counts three bytes for every group, pads included. A final "MM" means the group held one
  // byte, and a single final 'M' means it held two. So "YQMM" gives n = 3, drops 2 and keeps 1.
  if (text.back() == 'M') drop = text[text.size() - 2] == 'M' ? 2 : 1;
  out.resize(static_cast<size_t>(n) - drop);
  return out;
}

std::optional<std::string> DialRequestText(const std::vector<std::string>& items) {
  std::string plain;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) plain += kDialItemSeparator;
    plain += items[i];
  }
  const std::string inner = EncodeBase64M(plain);
  std::string outer = EncodeBase64M(inner);
  // Both layers are decoded back and compared. A layer whose unpadded encoding ends in an 'M' of
  // its own comes back shorter, so such a text is refused with nullopt.
  const std::optional<std::string> back = DecodeBase64M(outer);
  if (!back || *back != inner) return std::nullopt;
  const std::optional<std::string> again = DecodeBase64M(*back);
  if (!again || *again != plain) return std::nullopt;
  return outer;
}

std::string HangupNoticeText(const std::string& extension) {
  return kHangupNoticePrefix + extension;
}

}  // namespace ctisim
