// Text screens for the renderer's tests: a blank page, text put on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace pc::terminal::test {

// A page of blanks in light grey on black.
inline Frame blank_frame() {
  Frame f;
  for (size_t i = 0; i < 4000; i += 2) {
    f.text[i] = ' ';
    f.text[i + 1] = 0x07;
  }
  return f;
}

// s at row, col in attribute attr.
inline void put(Frame& f, int row, int col, std::string_view s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) {
    size_t at = size_t(row * 80 + col + int(i)) * 2;
    f.text[at] = uint8_t(s[i]);
    f.text[at + 1] = attr;
  }
}

}  // namespace pc::terminal::test
