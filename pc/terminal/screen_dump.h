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
#include "pc/terminal/term_strings.h"

namespace pc::terminal {

// The most one cell costs (its attributes, and a glyph that turns the
// line-drawing set on or off), in ANSI sequences and in a terminal's own
// strings.
inline constexpr size_t kDumpCellMax = 100, kOwnDumpCellMax = kMaxOwnSgr + 80;
// Enough for any 80x25 screen.
inline constexpr size_t kScreenDumpMax = 25 * (80 * kOwnDumpCellMax + kMaxOwnSgr) + 32;

// text: 4000 bytes of a text page; mode: the video mode (nothing for 13h);
// the characters as charset has them, the attributes in ANSI sequences or,
// where strings is active, in the terminal's own (cols: the terminal's
// width, where a row as wide goes on at the next by itself; 0: unknown).
// Returns the bytes written to out (at most cap).
size_t format_screen_dump(const uint8_t* text, uint8_t mode, ColourMode colour, char* out,
                          size_t cap, const Charset& charset = Charset{},
                          const TermStrings& strings = TermStrings{}, int cols = 0);

}  // namespace pc::terminal
