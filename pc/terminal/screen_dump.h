// The program's last text screen as it stays on the normal screen after the
// end: the rows down to the last one that is not blank, each down to its
// last cell that is not blank, in their colours (the plain light grey on
// black in the terminal's own). Free of allocation, so the signal path can
// use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/terminal/colour.h"

namespace pc::terminal {

// Enough for any 80x25 screen.
inline constexpr size_t kScreenDumpMax = 25 * (80 * 48 + 8) + 8;

// text: 4000 bytes of a text page; mode: the video mode (nothing for 13h).
// Returns the bytes written to out (at most cap).
size_t format_screen_dump(const uint8_t* text, uint8_t mode, ColourMode colour, char* out,
                          size_t cap);

}  // namespace pc::terminal
