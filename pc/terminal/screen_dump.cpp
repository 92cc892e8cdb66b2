#include "pc/terminal/screen_dump.h"

#include "pc/terminal/renderer.h"

namespace pc::terminal {

namespace {

struct DumpCell {
  Cell cell;
  bool blank;
};

DumpCell dump_cell(const uint8_t* text, int row, int col, bool mono, ColourMode colour,
                   unsigned screen_bg) {
  uint8_t ch = text[(row * 80 + col) * 2], attr = text[(row * 80 + col) * 2 + 1];
  TextLook look = text_look(ch, attr, mono, true);
  DumpCell d{text_cell(look, colour, screen_bg), false};
  d.blank = look.glyph == U' ' && !look.underline && look.bg == pc_text_rgb(0);
  // The plain light grey on black of the DOS prompt is the terminal's own.
  if (look.fg == pc_text_rgb(7) && look.bg == pc_text_rgb(0) && !look.underline) {
    if (d.cell.fg != kAnyColour) d.cell.fg = kDefaultColour;
    d.cell.bg = kDefaultColour;
  }
  return d;
}

}  // namespace

size_t format_screen_dump(const uint8_t* text, uint8_t mode, ColourMode colour, char* out,
                          size_t cap, const Charset& charset, const TermStrings& strings,
                          int cols) {
  const bool own = strings.active;
  if (mode == 0x13 || cap < (own ? 2 * kMaxOwnSgr : 40)) return 0;
  bool mono = mode == 7;
  const unsigned screen_bg = screen_background(text, mono);
  int last_row = -1;
  int last_col[25];
  for (int r = 0; r < 25; ++r) {
    last_col[r] = -1;
    for (int c = 0; c < 80; ++c)
      if (!dump_cell(text, r, c, mono, colour, screen_bg).blank) last_col[r] = c;
    if (last_col[r] >= 0) last_row = r;
  }
  char* p = out;
  // Room for the last resets and line end.
  char* end = out + cap - (own ? kMaxOwnSgr : 32);
  const ptrdiff_t cell_max = ptrdiff_t(own ? kOwnDumpCellMax : kDumpCellMax);
  for (int r = 0; r <= last_row && p < end; ++r) {
    SgrState st;
    bool line_drawing = false;
    for (int c = 0; c <= last_col[r]; ++c) {
      if (end - p < cell_max) break;
      Cell cell = dump_cell(text, r, c, mono, colour, screen_bg).cell;
      p = own ? put_own_look(p, strings, charset, st, line_drawing, cell, false)
              : put_sgr(p, colour, st, cell, false);
      p = put_glyph(p, charset, cell.glyph, line_drawing);
    }
    p = leave_line_drawing(p, charset, line_drawing);
    if (st.fg != kDefaultColour || st.bg != kDefaultColour || st.underline || st.bold ||
        st.reverse) {
      if (own) p = put_own_look(p, strings, charset, st, line_drawing, Cell{}, true);
      else
        for (char ch : {'\x1b', '[', '0', 'm'}) *p++ = ch;
    }
    // A row as wide as a terminal that wraps at once has moved on already.
    if (own && strings.wraps_after_end && !strings.late_wrap && last_col[r] + 1 == cols) continue;
    *p++ = '\r';
    *p++ = '\n';
  }
  return size_t(p - out);
}

}  // namespace pc::terminal
