// KOR-DoX's start screen and exit screen.
//
// The start screen shows the built-in screen mode_screen and offers two
// choices on rows 17 and 18: reading the document in the reader, and writing
// it as the plain-text file "ASCII.DOX". Up and Down switch between them,
// Enter runs the chosen one and comes back to the same choice, ESC leaves.
// The exit screen shows exit_screen until a key, then leaves only the
// farewell line in row 1 and the normal cursor at its start.
#pragma once

#include <cstdint>
#include <string_view>

#include "kordox/reader.h"

namespace kordox {

// The row of the first choice (the reader); the second is the row below.
inline constexpr int16_t kFirstChoiceRow = 17;

// The farewell line on screen_window after the exit screen.
inline constexpr std::string_view kFarewellLine =
    "|14Thanks for choosing |12K|15O|09R|07/|11Tessaveil!";

// Writes the attribute foreground + 16 x background into the n cells from
// screen column x, row y (both from 1) on; the characters stay. The run goes
// on into the next row past column 80 and is not clipped.
void paint_attribute_run(toolkit& tk, int16_t x, int16_t y, int16_t foreground, int16_t background,
                         int16_t n);

// The start screen, until ESC.
void run_mode_menu(reader_state& rs);

// The exit screen and the farewell line; with a mouse, its sensitivity goes
// back to 50, 50, threshold 50.
void show_exit_screen(reader_state& rs);

}  // namespace kordox
