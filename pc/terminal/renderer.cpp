#include "pc/terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pc/cp437.h"

namespace pc::terminal {

namespace {

constexpr int kTextCols = 80, kTextRows = 25;
constexpr int kPixW = 320, kPixH = 200;
// A shift of more rows than this is a new page, not a scroll.
constexpr int kMaxScroll = 8;
// Bytes a scroll must save before it is worth its own.
constexpr int kMinScrollSaving = 16;
// What setting a scroll region costs, with the move after it.
constexpr int kRegionCost = 14;

void append(std::string& out, const char* b, const char* e) { out.append(b, size_t(e - b)); }

// The most a move writes.
constexpr size_t kMaxMove = std::max(size_t(24), TermStrings::kMaxAddress);

}  // namespace

TextLook text_look(uint8_t ch, uint8_t attr, bool mono, bool blink_phase_on) {
  TextLook l{cp437_to_unicode(ch), 0, 0, false, false};
  if (l.glyph == 0xA0) l.glyph = U' ';
  if (mono) {
    unsigned fg = attr & 7, bg = (attr >> 4) & 7;
    if (fg == 0 && bg == 7) {  // reverse video
      l.fg = pc_text_rgb(0);
      l.bg = pc_text_rgb(7);
    } else if (fg == 0) {  // invisible
      l.fg = l.bg = pc_text_rgb(0);
      l.glyph = U' ';
    } else {
      l.fg = pc_text_rgb(attr & 8 ? 15 : 7);
      l.bg = pc_text_rgb(0);
      l.underline = fg == 1;
    }
  } else {
    l.fg = pc_text_rgb(attr & 15);
    l.bg = pc_text_rgb((attr >> 4) & 7);
  }
  if (attr & 0x80) {
    l.blinks = l.glyph != U' ' || l.underline;
    if (!blink_phase_on) {
      l.glyph = U' ';
      l.underline = false;
    }
  }
  return l;
}

namespace {

// The colours of a cell as a terminal with 8 colours or none has them
// (fg, bg and screen_bg: ANSI indexes): with 8, a bright foreground is bold
// and a bright background its dark form; with none, a bright foreground is
// bold, and a background lighter than the foreground, or coloured and not
// the screen's own, is reverse video.
void fit_colours(Cell& c, ColourMode mode, TermColour screen_bg) {
  if (mode == ColourMode::Ansi8) {
    c.bold = (c.fg & 8) != 0;
    c.fg &= 7;
    c.bg &= 7;
  } else if (mode == ColourMode::NoColour) {
    c.bold = (c.fg & 8) != 0;
    c.reverse = ansi_lightness(c.bg) > ansi_lightness(c.fg) || (c.bg != 0 && c.bg != screen_bg);
    c.fg = c.bg = kDefaultColour;
  }
}

// A blank without underline shows no foreground: any will do (but for
// reverse video, where the foreground is the cell's background).
void any_foreground_for_blank(Cell& c) {
  if (c.glyph == U' ' && !c.underline && !c.reverse) {
    c.fg = kAnyColour;
    c.bold = false;
  }
}

template <class ToTerm>
Cell make_text_cell(const TextLook& look, ColourMode mode, unsigned screen_bg, ToTerm to_term) {
  Cell c;
  c.glyph = look.glyph;
  c.underline = look.underline;
  c.fg = to_term(look.fg);
  c.bg = to_term(look.bg);
  fit_colours(c, mode, pc_to_ansi(screen_bg & 7));
  any_foreground_for_blank(c);
  return c;
}

// A cell of the picture of mode 13h: its top half in the foreground, its
// bottom half in the background. Without colours a cell of one colour is
// dark or light against black.
Cell picture_cell(TermColour top, TermColour bottom, ColourMode mode) {
  Cell c;
  c.glyph = top == bottom ? U' ' : U'\u2580';  // upper half block
  c.fg = mode == ColourMode::NoColour && top == bottom ? 0 : top;
  c.bg = bottom;
  fit_colours(c, mode, 0);
  any_foreground_for_blank(c);
  return c;
}

}  // namespace

Cell text_cell(const TextLook& look, ColourMode mode, unsigned screen_bg) {
  return make_text_cell(look, mode, screen_bg, [mode](Rgb c) { return term_colour(mode, c); });
}

Cell text_cell(const TextLook& look, ColourMatcher& colours, unsigned screen_bg) {
  return make_text_cell(look, colours.mode(), screen_bg, [&colours](Rgb c) { return colours(c); });
}

unsigned screen_background(const uint8_t* text, bool mono) {
  if (mono) return 0;
  unsigned count[8] = {};
  for (int i = 0; i < kTextCols * kTextRows; ++i) ++count[(text[i * 2 + 1] >> 4) & 7];
  return unsigned(std::max_element(count, count + 8) - count);
}

namespace {

// The SGR sequence from st to c, or from a reset when `reset`; nothing when
// st already shows c.
bool shows(const SgrState& st, const Cell& c) {
  const bool fg_ok = c.fg == kAnyColour || (c.fg == st.fg && c.bold == st.bold);
  return fg_ok && c.bg == st.bg && c.underline == st.underline && c.reverse == st.reverse;
}

char* sgr_from(char* p, ColourMode mode, SgrState& st, const Cell& c, bool reset) {
  if (!reset && shows(st, c)) return p;
  // Bold and reverse go off through a reset only.
  reset |= (st.bold && !c.bold && c.fg != kAnyColour) || (st.reverse && !c.reverse);
  *p++ = '\x1b';
  *p++ = '[';
  bool first = true;
  auto sep = [&] {
    if (!first) *p++ = ';';
    first = false;
  };
  if (reset) {
    *p++ = '0';
    first = false;
    st = SgrState{};
  }
  if (c.underline != st.underline) {
    sep();
    if (!c.underline) *p++ = '2';
    *p++ = '4';
    st.underline = c.underline;
  }
  if (c.fg != kAnyColour && c.bold && !st.bold) {
    sep();
    *p++ = '1';
    st.bold = true;
  }
  if (c.reverse && !st.reverse) {
    sep();
    *p++ = '7';
    st.reverse = true;
  }
  if (c.fg != kAnyColour && c.fg != st.fg) {
    sep();
    p = put_colour_param(p, mode, c.fg, true);
    st.fg = c.fg;
  }
  if (c.bg != st.bg) {
    sep();
    p = put_colour_param(p, mode, c.bg, false);
    st.bg = c.bg;
  }
  *p++ = 'm';
  return p;
}

}  // namespace

char* put_sgr(char* p, ColourMode mode, SgrState& st, const Cell& c, bool reset) {
  if (reset) return sgr_from(p, mode, st, c, true);
  if (shows(st, c)) return p;
  // From the current state, or from a reset when that is shorter (a reset
  // drops a colour or the underline in two bytes).
  char alt[48];
  SgrState from_reset = st;
  char* alt_end = sgr_from(alt, mode, from_reset, c, true);
  SgrState from_here = st;
  char* end = sgr_from(p, mode, from_here, c, false);
  if (alt_end - alt < end - p) {
    std::memcpy(p, alt, size_t(alt_end - alt));
    st = from_reset;
    return p + (alt_end - alt);
  }
  st = from_here;
  return end;
}

namespace {

// What of c a terminal with these strings can show.
Cell as_entry_shows(const TermStrings& ts, Cell c) {
  c.bold &= ts.bold[0] != '\0';
  c.reverse &= ts.rev[0] != '\0';
  c.underline &= ts.smul[0] != '\0';
  if (ts.op[0] == '\0') {
    if (c.fg != kAnyColour) c.fg = kDefaultColour;
    c.bg = kDefaultColour;
  }
  return c;
}

}  // namespace

char* put_own_sgr(char* p, const TermStrings& ts, SgrState& st, const Cell& wanted, bool reset) {
  const Cell c = as_entry_shows(ts, wanted);
  if (!reset && shows(st, c)) return p;
  // An attribute goes off through a reset only.
  reset |= (st.bold && !c.bold && c.fg != kAnyColour) || (st.reverse && !c.reverse) ||
           (st.underline && !c.underline);
  if (reset) {
    p = put_string(p, ts.sgr0);
    p = put_string(p, ts.op);  // (sgr0 need not reset the colours)
    st = SgrState{};
  }
  if (c.fg != kAnyColour && c.bold && !st.bold) {
    p = put_string(p, ts.bold);
    st.bold = true;
  }
  if (c.reverse && !st.reverse) {
    p = put_string(p, ts.rev);
    st.reverse = true;
  }
  if (c.underline && !st.underline) {
    p = put_string(p, ts.smul);
    st.underline = true;
  }
  // The terminal's own colours come back as a pair.
  if ((c.fg == kDefaultColour && st.fg != kDefaultColour) ||
      (c.bg == kDefaultColour && st.bg != kDefaultColour)) {
    p = put_string(p, ts.op);
    st.fg = st.bg = kDefaultColour;
  }
  if (c.fg != kAnyColour && c.fg != kDefaultColour && c.fg != st.fg) {
    p = put_string(p, ts.setaf[c.fg & 15]);
    st.fg = c.fg;
  }
  if (c.bg != kDefaultColour && c.bg != st.bg) {
    p = put_string(p, ts.setab[c.bg & 15]);
    st.bg = c.bg;
  }
  return p;
}

char* put_own_look(char* p, const TermStrings& ts, const Charset& cs, SgrState& st, bool& acs_on,
                   const Cell& c, bool reset) {
  char buf[kMaxOwnSgr];
  const char* end = put_own_sgr(buf, ts, st, c, reset);
  if (end == buf) return p;
  // An entry's sgr0 may leave the line-drawing set too (or not): it goes
  // first.
  p = leave_line_drawing(p, cs, acs_on);
  std::memcpy(p, buf, size_t(end - buf));
  return p + (end - buf);
}

bool may_be_wide(char32_t u) {
  // Code page 437's symbols that have emoji forms.
  return u == 0x203C || (u >= 0x2194 && u <= 0x2199) || (u >= 0x2600 && u <= 0x27BF);
}

Renderer::Renderer(Options o) : opts_(o), colours_(o.colour) { resize(80, 25); }

void Renderer::resize(int cols, int rows) {
  cols_ = std::clamp(cols, 1, kMaxSide);
  rows_ = std::clamp(rows, 1, kMaxSide);
  invalidate();
}

void Renderer::invalidate() {
  full_ = true;
  picture_valid_ = text_valid_ = false;
  // A terminal that changed size, or was used by others meanwhile, may have
  // any scroll region.
  region_top_ = region_bottom_ = -1;
}

const Cell& Renderer::wanted(int row, int col) const {
  static const Cell blank{};
  int r = row - area_.top, c = col - area_.left;
  if (r < 0 || c < 0 || r >= area_.rows || c >= area_.cols) return blank;
  return want_at(r, c);
}

void Renderer::use_area(const Area& a) {
  if (a == area_ && !want_.empty()) return;
  area_ = a;
  const size_t n = size_t(a.cols) * size_t(a.rows);
  want_.assign(n, Cell{});
  have_.assign(n, Cell{});
  picture_valid_ = text_valid_ = false;
  // What was drawn elsewhere goes.
  full_ = true;
}

// ---- composing ---------------------------------------------------------------

void Renderer::compose(const Frame& f, bool blink_phase_on) {
  want_cursor_ = CursorLook{};
  blink_ = false;
  if (f.mode == 0x13) compose_graphics(f);
  else compose_text(f, blink_phase_on);
}

void Renderer::compose_text(const Frame& f, bool blink_phase_on) {
  bool mono = f.mode == 7;
  bool small = cols_ < kTextCols || rows_ < kTextRows;
  int rows = small ? std::min(kTextRows, rows_ - 1) : kTextRows;
  int cols = std::min(kTextCols, cols_);
  // A small terminal has a row for the notice below the text.
  use_area({0, 0, cols, small ? rows + 1 : rows});
  picture_valid_ = false;
  // Only the rows whose characters or attributes changed are composed again
  // (all of them when the mode or the blink's phase did).
  // The screen's own background counts only where colours become
  // attributes.
  const unsigned screen_bg =
      opts_.colour == ColourMode::NoColour ? screen_background(f.text.data(), mono) : 0;
  const bool all = !text_valid_ || f.mode != text_mode_ || blink_phase_on != text_phase_ ||
                   screen_bg != screen_bg_;
  screen_bg_ = screen_bg;
  for (int r = 0; r < rows; ++r) {
    const size_t row_at = size_t(r * kTextCols) * 2;
    if (!all && std::memcmp(&f.text[row_at], &last_text_[row_at], size_t(kTextCols) * 2) == 0) {
      blink_ |= row_blinks_[size_t(r)];
      continue;
    }
    bool blinks = false;
    for (int c = 0; c < cols; ++c) {
      size_t at = row_at + size_t(c) * 2;
      TextLook look = text_look(f.text[at], f.text[at + 1], mono, blink_phase_on);
      blinks |= look.blinks;
      want_at(r, c) = text_cell(look, colours_, screen_bg);
    }
    row_blinks_[size_t(r)] = blinks;
    blink_ |= blinks;
  }
  std::copy(f.text.begin(), f.text.end(), last_text_.begin());
  text_mode_ = f.mode;
  text_phase_ = blink_phase_on;
  text_valid_ = true;
  const CursorState& cs = f.cursor;
  if (cs.visible() && cs.row < rows && cs.col < cols) {
    want_cursor_.visible = true;
    want_cursor_.row = cs.row;
    want_cursor_.col = cs.col;
    // A cursor of three or more scan lines is a block, a thinner one an
    // underline; the PC's cursor always blinks.
    want_cursor_.shape = (cs.end & 0x1F) - (cs.start & 0x1F) + 1 >= 3 ? 1 : 3;
  }
  if (small) {
    std::fill_n(&want_at(rows, 0), cols, Cell{});
    compose_notice(rows);
  }
}

void Renderer::compose_notice(int row) {
  // The longest form that fits the width; none in a terminal too narrow
  // for the shortest.
  std::string size = std::to_string(cols_) + "x" + std::to_string(rows_);
  const std::string forms[] = {" The terminal is " + size + "; the screen needs 80x25 ",
                               " Terminal " + size + ", needs 80x25 ", " Needs 80x25 ",
                               "Need 80x25", "80x25"};
  for (const std::string& text : forms) {
    if (int(text.size()) > area_.cols) continue;
    TextLook look{U' ', pc_text_rgb(0), pc_text_rgb(7), false, false};
    for (size_t c = 0; c < text.size(); ++c) {
      look.glyph = char32_t(uint8_t(text[c]));
      want_at(row, int(c)) = text_cell(look, colours_);
    }
    return;
  }
}

void Renderer::compose_graphics(const Frame& f) {
  // Half-block cells: two pixels a cell, square enough, the picture kept at
  // the 4:3 of its display and centred.
  int h = std::min(rows_, kPixH / 2);
  int w = std::min({cols_, kPixW, (8 * h + 1) / 3});
  if (w < (8 * h + 1) / 3) h = std::max(1, std::min(h, (3 * w + 4) / 8));
  use_area({(cols_ - w) / 2, (rows_ - h) / 2, w, h});
  text_valid_ = false;

  // Only the cell rows whose pixel rows changed are composed again (all of
  // them when the colours did).
  bool all = !picture_valid_ || last_dac_ != f.dac;
  std::array<bool, kPixH> changed;
  bool any = all;
  for (int y = 0; y < kPixH; ++y) {
    const size_t at = size_t(y * kPixW);
    changed[size_t(y)] = all || std::memcmp(&last_pixels_[at], &f.pixels[at], size_t(kPixW)) != 0;
    any |= changed[size_t(y)];
  }
  if (!any) return;
  Rgb pal[256];
  for (int i = 0; i < 256; ++i)
    pal[i] = dac_rgb(f.dac[size_t(i * 3)], f.dac[size_t(i * 3 + 1)], f.dac[size_t(i * 3 + 2)]);
  std::array<int, kPixW + 1> x_from;
  for (int x = 0; x <= w; ++x) x_from[size_t(x)] = x * kPixW / w;
  for (int cy = 0; cy < h; ++cy) {
    int y_top = 2 * cy * kPixH / (2 * h), y_end = (2 * cy + 2) * kPixH / (2 * h);
    bool row_changed = false;
    for (int y = y_top; y < y_end && !row_changed; ++y) row_changed = changed[size_t(y)];
    if (!row_changed) continue;
    for (int cx = 0; cx < w; ++cx) {
      Rgb half[2];
      for (int part = 0; part < 2; ++part) {
        int ya = (2 * cy + part) * kPixH / (2 * h), yb = (2 * cy + part + 1) * kPixH / (2 * h);
        unsigned r = 0, g = 0, b = 0, n = 0;
        for (int y = ya; y < yb; ++y) {
          for (int x = x_from[size_t(cx)]; x < x_from[size_t(cx) + 1]; ++x) {
            Rgb p = pal[f.pixels[size_t(y * kPixW + x)]];
            r += p >> 16;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
            ++n;
          }
        }
        n = std::max(n, 1u);
        half[part] = (Rgb((r + n / 2) / n) << 16) | (Rgb((g + n / 2) / n) << 8) | ((b + n / 2) / n);
      }
      want_at(cy, cx) = picture_cell(colours_(half[0]), colours_(half[1]), opts_.colour);
    }
  }
  std::copy(f.pixels.begin(), f.pixels.end(), last_pixels_.begin());
  last_dac_ = f.dac;
  picture_valid_ = true;
}

// ---- emitting ------------------------------------------------------------------

namespace {

bool is_blank(const Cell& c) { return c.glyph == U' ' && !c.underline && !c.reverse; }

char* put_csi_count(char* p, int n, char final) {
  *p++ = '\x1b';
  *p++ = '[';
  if (n != 1) p = put_decimal(p, unsigned(n));
  *p++ = final;
  return p;
}

}  // namespace

bool Renderer::line_feed_moves_down() const {
  // A line feed moves down one row unless it is at the scroll region's
  // bottom, where it would scroll.
  return row_known_ && region_top_ >= 0 && cur_row_ != region_bottom_ && cur_row_ + 1 < rows_;
}

size_t Renderer::plan_move(char* best, int row, int col) const {
  if (row_known_ && col_known_ && cur_row_ == row && cur_col_ == col) return 0;
  // The entry's own cursor address, always.
  if (own()) return size_t(opts_.strings.address(best, row, col) - best);
  // The absolute move always works; a shorter relative one where the
  // cursor's row is known.
  char* p = best;
  *p++ = '\x1b';
  *p++ = '[';
  if (row > 0 || col > 0) {
    p = put_decimal(p, unsigned(row + 1));
    if (col > 0) {
      *p++ = ';';
      p = put_decimal(p, unsigned(col + 1));
    }
  }
  *p++ = 'H';
  size_t best_n = size_t(p - best);
  char alt[24];
  auto consider = [&](const char* end) {
    size_t n = size_t(end - alt);
    if (n < best_n) {
      std::memcpy(best, alt, n);
      best_n = n;
    }
  };
  auto forward = [](char* q, int n) { return n > 0 ? put_csi_count(q, n, 'C') : q; };
  if (row_known_ && cur_row_ == row) {
    if (col_known_ && col > cur_col_) consider(forward(alt, col - cur_col_));
    alt[0] = '\r';
    consider(forward(alt + 1, col));
  } else if (row == cur_row_ + 1 && line_feed_moves_down()) {
    alt[0] = '\r';
    alt[1] = '\n';
    consider(forward(alt + 2, col));
  }
  return best_n;
}

void Renderer::plain_for_move(std::string& out) {
  // Moving with attributes on is not safe everywhere.
  if (!own() || opts_.strings.moves_in_attributes || !sgr_known_) return;
  if (!(sgr_.bold || sgr_.reverse || sgr_.underline)) return;
  Cell plain;
  plain.fg = kDefaultColour;  // (a blank's would keep bold)
  set_sgr(out, plain);
}

void Renderer::move_to(std::string& out, int row, int col) {
  char buf[kMaxMove];
  const size_t n = plan_move(buf, row, col);
  if (n > 0) plain_for_move(out);
  out.append(buf, n);
  row_known_ = col_known_ = true;
  cur_row_ = row;
  cur_col_ = col;
}

bool Renderer::writes_plainly(int row, int from, int to) const {
  for (int c = from; c < to; ++c) {
    const Cell& w = want_at(row, c);
    if (w.glyph >= 0x80 || !shows(sgr_, w)) return false;
  }
  return true;
}

void Renderer::go_to_cell(std::string& out, int r, int c) {
  const int row = area_.top + r, col = area_.left + c;
  // Writing the cells before this one again can be cheaper than a move, if
  // they need no change of colours: from the cursor, or from the start of
  // its row or the next.
  char buf[kMaxMove];
  const size_t move = plan_move(buf, row, col);
  int from = -1;
  const char* prefix = "";
  if (row_known_ && col_known_ && cur_row_ == row && cur_col_ < col && cur_col_ >= area_.left) {
    from = cur_col_;
  } else if (own()) {
    // (No line feed, which could scroll, nor a carriage return: moves are
    // the entry's cursor address.)
  } else if (area_.left == 0 && row_known_ && cur_row_ == row) {
    from = 0;
    prefix = "\r";
  } else if (area_.left == 0 && row == cur_row_ + 1 && line_feed_moves_down()) {
    from = 0;
    prefix = "\r\n";
  }
  if (from >= 0 && std::strlen(prefix) + size_t(col - from) < move &&
      writes_plainly(r, from - area_.left, c)) {
    out += prefix;
    cur_row_ = row;
    cur_col_ = from;
    col_known_ = true;
    while (cur_col_ < col) put_cell(out, r, cur_col_ - area_.left);
    return;
  }
  if (move > 0) plain_for_move(out);
  out.append(buf, move);
  row_known_ = col_known_ = true;
  cur_row_ = row;
  cur_col_ = col;
}

void Renderer::set_sgr(std::string& out, const Cell& c) {
  char buf[kMaxOwnSgr + 64];
  append(out, buf,
         own()
             ? put_own_look(buf, opts_.strings, opts_.charset, sgr_, line_drawing_, c, !sgr_known_)
             : put_sgr(buf, opts_.colour, sgr_, c, !sgr_known_));
  sgr_known_ = true;
}

void Renderer::put_cell(std::string& out, int row, int col) {
  const size_t i = size_t(row) * size_t(area_.cols) + size_t(col);
  const Cell& c = want_[i];
  set_sgr(out, c);
  char buf[64];
  append(out, buf, put_glyph(buf, opts_.charset, c.glyph, line_drawing_));
  have_[i] = c;
  ++cur_col_;
  // Past the last column the column is the terminal's affair; after a glyph
  // of doubtful width neither is trusted.
  if (cur_col_ >= cols_) col_known_ = false;
  if (may_be_wide(c.glyph) && !own()) row_known_ = col_known_ = false;
  // ... and a terminal of its own strings may have gone to the next row.
  if (cur_col_ >= cols_ && own()) row_known_ = false;
}

bool Renderer::scrolls_if_written(int r, int c) const {
  // The bottom right cell of a terminal that wraps at once: writing it
  // scrolls the screen.
  const TermStrings& ts = opts_.strings;
  return own() && ts.wraps && !ts.late_wrap && area_.top + r == rows_ - 1 &&
         area_.left + c == cols_ - 1;
}

void Renderer::set_region(std::string& out, int top, int bottom) {
  if (region_top_ == top && region_bottom_ == bottom) return;
  char buf[24], *p = buf;
  *p++ = '\x1b';
  *p++ = '[';
  if (top != 0 || bottom != rows_ - 1) {
    p = put_decimal(p, unsigned(top + 1));
    *p++ = ';';
    p = put_decimal(p, unsigned(bottom + 1));
  }
  *p++ = 'r';
  append(out, buf, p);
  region_top_ = top;
  region_bottom_ = bottom;
  // Most terminals home the cursor; not all.
  row_known_ = col_known_ = false;
}

int Renderer::row_diff(int want_row, int have_row, const Cell& blank) const {
  // Roughly the bytes that writing the row's changed cells costs.
  const Cell* w = &want_at(want_row, 0);
  int n = 0;
  for (int c = 0; c < area_.cols; ++c) {
    const Cell& h = have_row < 0 ? blank : have_at(have_row, c);
    if (!(w[c] == h)) n += w[c].glyph < 0x80 ? 1 : 3;
  }
  return n;
}

bool Renderer::rows_equal(int want_row, int have_row) const {
  const Cell* w = &want_at(want_row, 0);
  return std::equal(w, w + area_.cols, &have_at(have_row, 0));
}

TermColour Renderer::common_blank_bg(int from_row, int to_row) const {
  // The majority vote: right when one background has most of the blanks.
  TermColour vote = kDefaultColour;
  int count = 0;
  for (int r = from_row; r < to_row; ++r) {
    for (int c = 0; c < area_.cols; ++c) {
      const Cell& w = want_at(r, c);
      if (!is_blank(w)) continue;
      if (count == 0) vote = w.bg;
      count += w.bg == vote ? 1 : -1;
    }
  }
  return vote;
}

void Renderer::scroll_moved_rows(std::string& out) {
  const int R = area_.rows;
  if (R < 2) return;
  // The rows a scroll brings in are blank in the terminal's own colours, or
  // where the terminal erases in the current background and the rows are
  // the whole width, in the background most blanks have.
  const bool any_bg = opts_.bce && area_.left == 0 && area_.cols == cols_;
  Cell blank;
  if (any_bg) blank.bg = common_blank_bg(0, R);
  std::array<int, kTextRows + kPixH> base{}, gain_blank{};
  int changed_rows = 0;
  for (int r = 0; r < R; ++r) {
    base[size_t(r)] = row_diff(r, r, blank);
    changed_rows += base[size_t(r)] > 0;
  }
  if (changed_rows < 2) return;
  // A shift is worth weighing only if some changed row is an old row moved.
  auto moved = [&](int k) {
    for (int r = std::max(0, -k); r < std::min(R, R - k); ++r)
      if (base[size_t(r)] > 0 && rows_equal(r, r + k)) return true;
    return false;
  };
  for (int r = 0; r < R; ++r) gain_blank[size_t(r)] = base[size_t(r)] - row_diff(r, -1, blank);
  // Prefix sums: what moving rows saves, what the blank rows a scroll brings
  // in save (in bytes, roughly).
  std::array<int, kTextRows + kPixH + 1> sb{}, sm{};
  for (int r = 0; r < R; ++r) sb[size_t(r) + 1] = sb[size_t(r)] + gain_blank[size_t(r)];
  int best = kMinScrollSaving, best_k = 0, best_top = 0, best_bottom = 0;
  for (int k = -std::min(kMaxScroll, R - 1); k <= std::min(kMaxScroll, R - 1); ++k) {
    if (k == 0 || !moved(k)) continue;
    // k > 0: the region's rows move up by k (new row r shows old row r + k).
    for (int r = 0; r < R; ++r) {
      int from = r + k;
      int gain = (from >= 0 && from < R) ? base[size_t(r)] - row_diff(r, from, blank) : 0;
      sm[size_t(r) + 1] = sm[size_t(r)] + gain;
    }
    int a = std::abs(k);
    for (int top = 0; top < R; ++top) {
      for (int bottom = top + a; bottom < R; ++bottom) {
        int s;
        if (k > 0)
          s = sm[size_t(bottom - a) + 1] - sm[size_t(top)] + sb[size_t(bottom) + 1] -
              sb[size_t(bottom - a) + 1];
        else
          s = sm[size_t(bottom) + 1] - sm[size_t(top + a)] + sb[size_t(top + a)] - sb[size_t(top)];
        // Setting another region costs its bytes and a move.
        if (area_.top + top != region_top_ || area_.top + bottom != region_bottom_)
          s -= kRegionCost;
        if (s > best) best = s, best_k = k, best_top = top, best_bottom = bottom;
      }
    }
  }
  if (best_k == 0) return;

  int a = std::abs(best_k);
  if (any_bg)
    blank.bg = best_k > 0 ? common_blank_bg(best_bottom + 1 - a, best_bottom + 1)
                          : common_blank_bg(best_top, best_top + a);
  set_sgr(out, blank);
  set_region(out, area_.top + best_top, area_.top + best_bottom);
  if (opts_.scroll_by_count) {
    char buf[16];
    append(out, buf, put_csi_count(buf, a, best_k > 0 ? 'S' : 'T'));
  } else {
    move_to(out, area_.top + (best_k > 0 ? best_bottom : best_top), area_.left);
    for (int i = 0; i < a; ++i)
      out += best_k > 0 ? "\x1b"
                          "D"
                        : "\x1b"
                          "M";
  }

  auto row = [&](int r) { return have_.begin() + ptrdiff_t(r) * area_.cols; };
  if (best_k > 0) {
    std::copy(row(best_top + a), row(best_bottom + 1), row(best_top));
    std::fill(row(best_bottom + 1 - a), row(best_bottom + 1), blank);
  } else {
    std::copy_backward(row(best_top), row(best_bottom + 1 - a), row(best_bottom + 1));
    std::fill(row(best_top), row(best_top + a), blank);
  }
}

bool Renderer::erase_blanks(std::string& out, int row, int& col) {
  const Cell w = want_at(row, col);
  if (!is_blank(w)) return false;
  // Without bce the terminal erases to its own background only.
  const bool own_bg = w.bg == kDefaultColour;
  if (!opts_.bce && !own_bg) return false;
  // The run of blanks in this background from here, and the last cell of it
  // that needs writing.
  int end = col, last = col;
  for (; end < area_.cols; ++end) {
    const Cell& c = want_at(row, end);
    if (!is_blank(c) || c.bg != w.bg) break;
    if (!(c == have_at(row, end))) last = end;
  }
  const int n = last - col + 1;  // the blanks that writing would cost
  bool more = false;             // cells after the run that change
  for (int c = end; c < area_.cols && !more; ++c) more = !(want_at(row, c) == have_at(row, c));
  // Erasing to the end of the line also clears what lies right of the
  // drawn area, which must stay in the terminal's own background.
  const bool to_line_end = end == area_.cols && (own_bg || area_.left + area_.cols == cols_);
  char buf[24], *p = buf;
  int erased;
  if (opts_.line_erase && to_line_end && n > 3) {
    if (own()) {
      p = put_string(p, opts_.strings.el);
    } else {
      *p++ = '\x1b';
      *p++ = '[';
      *p++ = 'K';
    }
    erased = end - col;
  } else if (opts_.char_erase && !own() && n > (n >= 100 ? 6 : n >= 10 ? 5 : 4) + (more ? 4 : 0)) {
    // ... and after erasing characters the cursor stays, so a later cell
    // costs a move.
    p = put_csi_count(p, n, 'X');
    erased = n;
  } else {
    return false;
  }
  go_to_cell(out, row, col);
  set_sgr(out, w);
  append(out, buf, p);
  std::fill_n(have_.begin() + ptrdiff_t(size_t(row) * size_t(area_.cols) + size_t(col)), erased, w);
  col += erased - 1;
  return true;
}

void Renderer::clear_own(std::string& out) {
  const TermStrings& ts = opts_.strings;
  sgr_known_ = false;
  set_sgr(out, Cell{});
  out += ts.clear;
  // Without a clear every cell is written, blanks too.
  std::fill(have_.begin(), have_.end(), ts.clear[0] ? Cell{} : Cell{char32_t(0xFFFFFFFF)});
  region_top_ = 0;
  region_bottom_ = rows_ - 1;
  row_known_ = col_known_ = false;
  cursor_visible_ = -1;
  full_ = false;
}

void Renderer::show_own_cursor(std::string& out) {
  // (Some entries' strings for the cursor move it too: it is shown before
  // it is put in place.)
  const CursorLook& cl = want_cursor_;
  if (cl.visible) {
    if (cursor_visible_ != 1) {
      out += opts_.strings.cnorm;
      row_known_ = col_known_ = false;
    }
    move_to(out, cl.row, cl.col);
    cursor_visible_ = 1;
  } else if (cursor_visible_ != 0) {
    out += opts_.strings.civis;
    row_known_ = col_known_ = false;
    cursor_visible_ = 0;
  }
}

void Renderer::emit(std::string& out) {
  if (full_ && own()) {
    clear_own(out);
  } else if (full_) {
    out += "\x1b[0m";
    if (!opts_.scroll) {
      // No scroll regions: the whole screen always.
      region_top_ = 0;
      region_bottom_ = rows_ - 1;
    } else if (region_top_ != 0 || region_bottom_ != rows_ - 1) {
      out += "\x1b[r";
      region_top_ = 0;
      region_bottom_ = rows_ - 1;
    }
    out += "\x1b[2J";
    std::fill(have_.begin(), have_.end(), Cell{});
    sgr_known_ = true;
    sgr_ = SgrState{};
    row_known_ = col_known_ = false;
    cursor_visible_ = -1;
    cursor_shape_ = -1;
    full_ = false;
  } else if (opts_.scroll) {
    scroll_moved_rows(out);
  }
  for (int r = 0; r < area_.rows; ++r) {
    for (int c = 0; c < area_.cols; ++c) {
      if (want_at(r, c) == have_at(r, c) || scrolls_if_written(r, c)) continue;
      if (erase_blanks(out, r, c)) continue;
      go_to_cell(out, r, c);
      put_cell(out, r, c);
    }
  }
  char buf[32];
  append(out, buf, leave_line_drawing(buf, opts_.charset, line_drawing_));
  const CursorLook& cl = want_cursor_;
  if (own()) {
    show_own_cursor(out);
  } else if (cl.visible) {
    move_to(out, cl.row, cl.col);
    if (cursor_shape_ != cl.shape) {
      char shape[8], *p = shape;
      *p++ = '\x1b';
      *p++ = '[';
      p = put_decimal(p, unsigned(cl.shape));
      *p++ = ' ';
      *p++ = 'q';
      append(out, shape, p);
      cursor_shape_ = cl.shape;
    }
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
  } else if (cursor_visible_ != 0) {
    out += "\x1b[?25l";
    cursor_visible_ = 0;
  }
}

}  // namespace pc::terminal
