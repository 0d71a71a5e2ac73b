// The Base64 form with 'M' padding, as the desktop reads it.
#include <gtest/gtest.h>

#include "sim/side_texts.h"

namespace {

TEST(SideTexts, EncodingPadsWithMAndDecodingDropsAPaddedByteForEachTrailingM) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "ZgMM"},
      {"fo", "Zm8M"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYgMM"},
      {"fooba", "Zm9vYmEM"},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(ctisim::EncodeBase64M(plain), encoded);
    EXPECT_EQ(ctisim::DecodeBase64M(encoded), plain);
  }
}

TEST(SideTexts, DecodingReadsAGenuineTrailingMAsPadding) {
  // "AAAM" is the three bytes 00 00 0C; the trailing M is taken for padding.
  EXPECT_EQ(ctisim::DecodeBase64M("AAAM"), std::string(2, '\0'));
  EXPECT_EQ(ctisim::DecodeBase64M("Zm9"), std::nullopt);
  EXPECT_EQ(ctisim::DecodeBase64M("Zm9*"), std::nullopt);
}

}  // namespace
