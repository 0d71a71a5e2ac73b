// The texts the CTI host sends to the desktops over its two side sockets.
//
//   dial request (port 41530)  := B64M( B64M( item { 0x18 item } ) )
//                                 item 0 is the agent's extension; with three items the
//                                 caller ID and the number to dial follow, with two only
//                                 the number (the desktop also takes a four-item form)
//   hang-up notice (port 41509) := "HU" extension
//                                 (the desktop looks for its extension from the third
//                                 character on; the first two characters carry nothing)
//
// B64M is Base64 of RFC 4648 (standard alphabet) whose padding character is 'M' instead
// of '='. Its decoder reads the groups with the normal alphabet, an 'M' counting as the
// value 12, and then drops one byte when the text ends in one 'M' and two when it ends in
// "MM". A text whose encoding ends in a genuine 'M' therefore loses bytes on the way;
// DialRequestText refuses such requests rather than send something the desktop would
// misread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ctisim {

inline constexpr char kDialItemSeparator = 0x18;
inline constexpr const char* kHangupNoticePrefix = "HU";

// B64M of the bytes of `bytes`.
std::string EncodeBase64M(const std::string& bytes);
// The bytes of a B64M text, read as the desktop reads it; nullopt when the text is not a
// whole number of four-character groups of the alphabet.
std::optional<std::string> DecodeBase64M(const std::string& text);

// The dial-request text for the items, or nullopt when the desktop would not decode it
// back to the same items (see above).
std::optional<std::string> DialRequestText(const std::vector<std::string>& items);
// The hang-up notice for an extension.
std::string HangupNoticeText(const std::string& extension);

}  // namespace ctisim
