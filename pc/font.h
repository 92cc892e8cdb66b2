// The built-in 8x8 font of characters 00h to 7Fh: 8 bytes a character, top
// row first, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

namespace pc {

const uint8_t* font8x8();

}  // namespace pc
