// The characters a terminal shows when its character set (the locale's
// LC_CTYPE) is not UTF-8: the box and block characters from the terminfo
// entry's line-drawing set (acsc), plain ASCII stand-ins for the rest, so
// frames, menus and shadows stay legible. Free of allocation, so the signal
// path that prints the last screen can use it.
#pragma once

#include <string_view>

namespace pc::terminal {

struct Charset {
  bool utf8 = true;
  // acs[c]: the byte that shows the VT100 line-drawing letter c while the
  // line-drawing set is on; 0: the terminal has none for it.
  char acs[128] = {};
  // The strings that turn the line-drawing set on and off (smacs, rmacs).
  char enter[24] = {}, leave[24] = {};
};

// A charset that is not UTF-8, from the entry's acsc, smacs and rmacs
// (without padding); without smacs or rmacs it has no line drawing.
Charset narrow_charset(std::string_view acsc, std::string_view smacs, std::string_view rmacs);

// How a glyph is written where the charset is not UTF-8: a byte, in the
// line-drawing set or not.
struct NarrowGlyph {
  char byte;
  bool acs;
};
NarrowGlyph narrow_glyph(const Charset& cs, char32_t u);

// Writes u as the terminal shows it, turning the line-drawing set on or off
// as it needs (acs_on: whether it is on); returns the end. At most 50 bytes.
char* put_glyph(char* p, const Charset& cs, char32_t u, bool& acs_on);
// Turns the line-drawing set off if it is on; returns the end.
char* leave_line_drawing(char* p, const Charset& cs, bool& acs_on);

}  // namespace pc::terminal
