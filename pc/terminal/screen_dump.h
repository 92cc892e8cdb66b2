// The program's last text screen as it stays on the normal screen after the
// end: the rows down to the last one that is not blank, each down to its
// last cell that is not blank, in their colours (the plain light grey on
// black in the terminal's own). Free of allocation, so the signal path can
// use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/terminal/charset.h"
#include "pc/terminal/colour.h"

namespace pc::terminal {

// Enough for any 80x25 screen (a cell's attributes and a glyph that turns
// the line-drawing set on or off).
inline constexpr size_t kScreenDumpMax = 25 * (80 * 100 + 32) + 32;

// text: 4000 bytes of a text page; mode: the video mode (nothing for 13h);
// the characters as charset has them. Returns the bytes written to out (at
// most cap).
size_t format_screen_dump(const uint8_t* text, uint8_t mode, ColourMode colour, char* out,
                          size_t cap, const Charset& charset = Charset{});

}  // namespace pc::terminal
