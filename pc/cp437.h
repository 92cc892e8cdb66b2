// Code page 437 and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode form of every code page 437 byte, 00h-1Fh and 7Fh as their
// graphic forms (00h as a blank).
char32_t cp437_to_unicode(uint8_t c);
// UTF-8 of one byte's form.
std::string cp437_to_utf8(uint8_t c);
std::string cp437_to_utf8(std::string_view bytes);
// The byte whose form is u, if any (graphic forms of 01h-1Fh included only
// when allow_controls).
std::optional<uint8_t> unicode_to_cp437(char32_t u, bool allow_controls = false);

}  // namespace pc
