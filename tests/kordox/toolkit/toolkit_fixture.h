// Runs some toolkit code as a program on the headless machine, with
// the console and the toolkit built as the viewer builds them.
#pragma once

#include <functional>
#include <memory>

#include "kordox/console/console.h"
#include "pc/headless/harness.h"
#include "kordox/toolkit/text_window.h"

namespace kordox_test {

using Body = std::function<void(kordox::toolkit&)>;

inline std::unique_ptr<pc::headless::Harness> toolkit_harness(Body body) {
  return std::make_unique<pc::headless::Harness>([body](pc::Machine& m) {
    kordox::ConsoleLib console(m);
    kordox::toolkit tk(m, console);
    body(tk);
    return 0;
  });
}

// Fills every cell of the text page with its own character and attribute,
// so that a cell put back in the wrong place shows.
inline uint8_t pattern_char(int row, int col) { return uint8_t('0' + (row * 7 + col) % 64); }
inline uint8_t pattern_attr(int row, int col) { return uint8_t((row * 16 + col) & 0x7F); }
inline void fill_pattern(pc::Machine& m) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      uint16_t off = uint16_t(((row - 1) * 80 + col - 1) * 2);
      m.poke(pc::Machine::kColourText, off, pattern_char(row, col));
      m.poke(pc::Machine::kColourText, uint16_t(off + 1), pattern_attr(row, col));
    }
  }
}

}  // namespace kordox_test
