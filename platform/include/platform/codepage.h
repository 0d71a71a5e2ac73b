// Code-page conversion between the programs' own text (UTF-8) and the peers built for
// the Korean Windows code page CP949 (the database connection, the CTI host's sockets).
// Every such boundary converts through these two functions, once, with iconv.
//
// Thread-safe: each call uses its own conversion descriptor.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A character the target cannot hold, or a byte sequence the source does not allow,
// becomes '?' so that a conversion always yields text (the Windows ANSI conversions
// the peers expect behave the same way).
std::string cp949_from_utf8(std::string_view utf8);
std::string utf8_from_cp949(std::string_view cp949);

// Number of bytes `utf8` takes in CP949: one per ASCII character, two per other
// character. Fixed-width records of the system count their widths this way.
std::size_t cp949_width(std::string_view utf8);

}  // namespace platform
