// The intro's built-in content, generated at build time by tools/intro_art.
#pragma once

#include <array>
#include <cstdint>

namespace intro {

// 200 rows of 320 palette indices, top row first: the screen's own layout.
extern const std::array<uint8_t, 64000> intro_picture;
// 256 entries of red, green, blue, each 0 to 63.
extern const std::array<uint8_t, 768> intro_palette;
// The message, its end mark E7h, and E7h to the end of the field.
extern const std::array<uint8_t, 4096> scroll_text;

}  // namespace intro
