// KOR-DoX's text window toolkit: the timed one-line message box.
#pragma once

#include <cstdint>
#include <string_view>

#include "kordox/toolkit/text_window.h"

namespace kordox {

// Shows `text` in a framed box exactly as wide as the text, its one row on
// screen row y from column x (x = 0 centres it), in the given colours;
// beeps; waits `milliseconds` without reading the keyboard (0: until a key,
// one keyboard byte is read); then puts the screen under the box back.
void show_message(toolkit& tk, std::string_view text, int16_t x, int16_t y, int16_t foreground,
                  int16_t background, uint16_t milliseconds);

}  // namespace kordox
