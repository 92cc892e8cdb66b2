// Terminals that are not ANSI, as the renderer is told of them (their own
// strings, their line-drawing set) and as the strings model replays what it
// writes: a VT52, an ADM-3A, and an ADM-3A with attributes it may not move
// in; and the check that a model shows what the renderer composed.
#pragma once

#include <string>
#include <string_view>

#include "pc/terminal/renderer.h"
#include "strings_model.h"

namespace pc::terminal::test {

inline char* put_type_address(char* p, char lead, int row, int col) {
  *p++ = '\x1b';
  *p++ = lead;
  *p++ = char(row + 32);
  *p++ = char(col + 32);
  return p;
}
inline char* vt52_address(char* p, int row, int col) { return put_type_address(p, 'Y', row, col); }
inline char* adm3a_address(char* p, int row, int col) { return put_type_address(p, '=', row, col); }

template <size_t N>
void set_type_string(char (&to)[N], std::string_view s) {
  set_term_string(to, s.data(), s.size());
}

struct OwnType {
  const char* name;
  TermStrings strings;
  Charset charset;
  StringsModel (*model)(int cols, int rows);
};

inline OwnType vt52_type() {
  TermStrings ts;
  ts.active = true;
  ts.address = vt52_address;
  set_type_string(ts.clear, "\x1bH\x1bJ");
  set_type_string(ts.el, "\x1bK");
  return {"vt52", ts,
          narrow_charset("+h.k0affggolpnqprrss",
                         "\x1b"
                         "F",
                         "\x1bG"),
          [](int cols, int rows) { return vt52_model(cols, rows); }};
}

inline OwnType adm3a_type() {
  TermStrings ts;
  ts.active = true;
  ts.address = adm3a_address;
  set_type_string(ts.clear, "\x1a");
  ts.wraps = ts.wraps_after_end = true;
  return {"adm3a", ts, narrow_charset("", "", ""),
          [](int cols, int rows) { return adm3a_model(cols, rows); }};
}

// An ADM-3A with attributes, which must be off for a move.
inline OwnType adm3a_with_attributes_type() {
  OwnType t = adm3a_type();
  t.name = "adm3a with attributes";
  set_type_string(t.strings.sgr0, "\x1bG0");
  set_type_string(t.strings.bold, "\x1bG8");
  set_type_string(t.strings.rev, "\x1bG4");
  set_type_string(t.strings.smul, "\x1bG2");
  t.model = [](int cols, int rows) {
    StringsModel m = adm3a_model(cols, rows, false);
    m.add("\x1bG0", Act::Plain);
    m.add("\x1bG8", Act::Bold);
    m.add("\x1bG4", Act::Reverse);
    m.add("\x1bG2", Act::Underline);
    return m;
  };
  return t;
}

inline Renderer::Options options_of(const OwnType& t) {
  Renderer::Options o{ColourMode::NoColour, false, false, t.strings.el[0] != '\0', false, false};
  o.charset = t.charset;
  o.strings = t.strings;
  return o;
}

// Where the model does not show what the renderer composed, cell for cell,
// as the terminal has it (the bottom right cell of one that scrolls when it
// is written stays blank), or it met a fault or scrolled: what differs
// (empty when nothing does).
inline std::string own_mismatch(const StringsModel& m, const Renderer& r, const OwnType& t) {
  const TermStrings& ts = t.strings;
  if (!m.faults().empty()) return m.faults()[0];
  if (m.scrolls() != 0) return "the screen scrolled";
  for (int row = 0; row < r.rows(); ++row) {
    for (int col = 0; col < r.cols(); ++col) {
      Cell w = r.wanted(row, col);
      if (ts.wraps && !ts.late_wrap && row == r.rows() - 1 && col == r.cols() - 1) w = Cell{};
      const NarrowGlyph g = narrow_glyph(t.charset, w.glyph);
      const StringsCell& h = m.at(row, col);
      const bool shown_fg = w.fg != kAnyColour;
      if (h.byte != g.byte || (g.byte != ' ' && h.acs != g.acs) ||
          h.reverse != (w.reverse && ts.rev[0]) || (shown_fg && h.bold != (w.bold && ts.bold[0])) ||
          h.underline != (w.underline && ts.smul[0]))
        return "cell " + std::to_string(row) + "," + std::to_string(col) + ": wanted '" + g.byte +
               "' acs " + std::to_string(g.acs) + " reverse " + std::to_string(w.reverse) +
               " bold " + std::to_string(w.bold) + ", shown '" + h.byte + "' acs " +
               std::to_string(h.acs) + " reverse " + std::to_string(h.reverse) + " bold " +
               std::to_string(h.bold);
    }
  }
  const CursorLook& c = r.cursor();
  if (c.visible && (m.cursor_row() != c.row || m.cursor_col() != c.col))
    return "cursor at " + std::to_string(m.cursor_row()) + "," + std::to_string(m.cursor_col());
  return {};
}

}  // namespace pc::terminal::test
