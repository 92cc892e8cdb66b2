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
// Cells a scroll must save before it is worth its own bytes.
constexpr int kMinScrollSaving = 16;
// Unchanged cells written over rather than jumped, when they need no SGR.
constexpr int kMaxGapFill = 4;

void append(std::string& out, const char* b, const char* e) { out.append(b, size_t(e - b)); }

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

Cell text_cell(const TextLook& look, ColourMode mode) {
  Cell c;
  c.glyph = look.glyph;
  c.bg = term_colour(mode, look.bg);
  c.underline = look.underline;
  c.fg = (c.glyph == U' ' && !c.underline) ? kAnyColour : term_colour(mode, look.fg);
  return c;
}

char* put_sgr(char* p, ColourMode mode, SgrState& st, const Cell& c, bool reset) {
  bool fg_ok = c.fg == kAnyColour || c.fg == st.fg;
  if (!reset && fg_ok && c.bg == st.bg && c.underline == st.underline) return p;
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

bool may_be_wide(char32_t u) {
  // Code page 437's symbols that have emoji forms.
  return u == 0x203C || (u >= 0x2194 && u <= 0x2199) || (u >= 0x2600 && u <= 0x27BF);
}

Renderer::Renderer(Options o) : opts_(o) { resize(80, 25); }

void Renderer::resize(int cols, int rows) {
  cols_ = std::max(1, cols);
  rows_ = std::max(1, rows);
  want_.assign(size_t(cols_ * rows_), Cell{});
  have_ = want_;
  graphics_cells_.clear();
  full_ = true;
}

// ---- composing ---------------------------------------------------------------

void Renderer::compose(const Frame& f, bool blink_phase_on) {
  std::fill(want_.begin(), want_.end(), Cell{});
  want_cursor_ = CursorLook{};
  blink_ = false;
  small_ = false;
  if (f.mode == 0x13)
    compose_graphics(f);
  else
    compose_text(f, blink_phase_on);
}

void Renderer::compose_text(const Frame& f, bool blink_phase_on) {
  bool mono = f.mode == 7;
  small_ = cols_ < kTextCols || rows_ < kTextRows;
  int rows = small_ ? std::min(kTextRows, rows_ - 1) : kTextRows;
  int cols = std::min(kTextCols, cols_);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      size_t at = size_t(r * kTextCols + c) * 2;
      TextLook look = text_look(f.text[at], f.text[at + 1], mono, blink_phase_on);
      blink_ |= look.blinks;
      want_[size_t(r * cols_ + c)] = text_cell(look, opts_.colour);
    }
  }
  const CursorState& cs = f.cursor;
  if (cs.visible() && cs.row < rows && cs.col < cols) {
    want_cursor_.visible = true;
    want_cursor_.row = cs.row;
    want_cursor_.col = cs.col;
    // A cursor of three or more scan lines is a block, a thinner one an
    // underline; the PC's cursor always blinks.
    want_cursor_.shape = (cs.end & 0x1F) - (cs.start & 0x1F) + 1 >= 3 ? 1 : 3;
  }
  if (small_) compose_notice();
}

void Renderer::compose_notice() {
  std::string text = " The terminal is " + std::to_string(cols_) + "x" + std::to_string(rows_) +
                     "; the screen needs 80x25 ";
  int row = std::min(kTextRows, rows_ - 1);
  TextLook look{U' ', pc_text_rgb(0), pc_text_rgb(7), false, false};
  for (int c = 0; c < cols_ && c < int(text.size()); ++c) {
    look.glyph = char32_t(uint8_t(text[size_t(c)]));
    want_[size_t(row * cols_ + c)] = text_cell(look, opts_.colour);
  }
}

void Renderer::compose_graphics(const Frame& f) {
  // Half-block cells: two pixels a cell, square enough, the picture kept at
  // the 4:3 of its display and centred.
  int h = std::min(rows_, kPixH / 2);
  int w = std::min({cols_, kPixW, (8 * h + 1) / 3});
  if (w < (8 * h + 1) / 3) h = std::max(1, std::min(h, (3 * w + 4) / 8));
  int x0 = (cols_ - w) / 2, y0 = (rows_ - h) / 2;

  bool same = graphics_cells_.size() == size_t(w * h) && last_dac_ == f.dac &&
              last_pixels_.size() == f.pixels.size() &&
              std::memcmp(last_pixels_.data(), f.pixels.data(), f.pixels.size()) == 0;
  if (!same) {
    last_pixels_.assign(f.pixels.begin(), f.pixels.end());
    last_dac_ = f.dac;
    graphics_cells_.assign(size_t(w * h), Cell{});
    Rgb pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = dac_rgb(f.dac[size_t(i * 3)], f.dac[size_t(i * 3 + 1)],
                                                   f.dac[size_t(i * 3 + 2)]);
    std::vector<int> x_from(static_cast<size_t>(w) + 1);
    for (int x = 0; x <= w; ++x) x_from[size_t(x)] = x * kPixW / w;
    for (int cy = 0; cy < h; ++cy) {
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
        Cell& c = graphics_cells_[size_t(cy * w + cx)];
        TermColour top = term_colour(opts_.colour, half[0]);
        TermColour bottom = term_colour(opts_.colour, half[1]);
        if (top == bottom) {
          c.glyph = U' ';
          c.fg = kAnyColour;
        } else {
          c.glyph = 0x2580;  // upper half block
          c.fg = top;
        }
        c.bg = bottom;
      }
    }
  }
  for (int cy = 0; cy < h; ++cy)
    std::copy_n(graphics_cells_.begin() + cy * w, w, want_.begin() + (y0 + cy) * cols_ + x0);
}

// ---- emitting ------------------------------------------------------------------

void Renderer::move_to(std::string& out, int row, int col) {
  if (pos_known_ && cur_row_ == row && cur_col_ == col) return;
  char buf[24], *p = buf;
  *p++ = '\x1b';
  *p++ = '[';
  if (pos_known_ && cur_row_ == row && col > cur_col_) {
    if (col - cur_col_ > 1) p = put_decimal(p, unsigned(col - cur_col_));
    *p++ = 'C';
  } else {
    if (row > 0 || col > 0) {
      p = put_decimal(p, unsigned(row + 1));
      if (col > 0) {
        *p++ = ';';
        p = put_decimal(p, unsigned(col + 1));
      }
    }
    *p++ = 'H';
  }
  append(out, buf, p);
  pos_known_ = true;
  cur_row_ = row;
  cur_col_ = col;
}

void Renderer::set_sgr(std::string& out, const Cell& c) {
  char buf[64];
  append(out, buf, put_sgr(buf, opts_.colour, sgr_, c, !sgr_known_));
  sgr_known_ = true;
}

void Renderer::put_cell(std::string& out, int row, int col) {
  size_t i = size_t(row * cols_ + col);
  const Cell& c = want_[i];
  set_sgr(out, c);
  char buf[4];
  append(out, buf, put_utf8(buf, c.glyph));
  have_[i] = c;
  ++cur_col_;
  // Past the last column the position is the terminal's affair; after a
  // glyph of doubtful width it is not trusted.
  if (cur_col_ >= cols_ || may_be_wide(c.glyph)) pos_known_ = false;
}

int Renderer::row_diff(int want_row, int have_row) const {
  const Cell* w = &want_[size_t(want_row * cols_)];
  static const Cell blank{};
  int n = 0;
  for (int c = 0; c < cols_; ++c) {
    const Cell& h = have_row < 0 ? blank : have_[size_t(have_row * cols_ + c)];
    n += !(w[c] == h);
  }
  return n;
}

bool Renderer::rows_equal(int want_row, int have_row) const {
  return std::equal(want_.begin() + want_row * cols_, want_.begin() + (want_row + 1) * cols_,
                    have_.begin() + have_row * cols_);
}

void Renderer::scroll_moved_rows(std::string& out) {
  const int R = rows_;
  std::vector<int> base(static_cast<size_t>(R)), blank(static_cast<size_t>(R));
  int changed_rows = 0;
  for (int r = 0; r < R; ++r) {
    base[size_t(r)] = row_diff(r, r);
    changed_rows += base[size_t(r)] > 0;
  }
  if (changed_rows < 2) return;
  // A shift is worth weighing only if some changed row is an old row moved.
  auto moved = [&](int k) {
    for (int r = std::max(0, -k); r < std::min(R, R - k); ++r)
      if (base[size_t(r)] > 0 && rows_equal(r, r + k)) return true;
    return false;
  };
  for (int r = 0; r < R; ++r) blank[size_t(r)] = base[size_t(r)] - row_diff(r, -1);
  // Prefix sums: what moving rows saves, what the blank rows a scroll brings
  // in save.
  std::vector<int> sb(static_cast<size_t>(R) + 1, 0), sm(static_cast<size_t>(R) + 1, 0);
  for (int r = 0; r < R; ++r) sb[size_t(r) + 1] = sb[size_t(r)] + blank[size_t(r)];
  int best = kMinScrollSaving, best_k = 0, best_top = 0, best_bottom = 0;
  for (int k = -std::min(kMaxScroll, R - 1); k <= std::min(kMaxScroll, R - 1); ++k) {
    if (k == 0 || !moved(k)) continue;
    // k > 0: the region's rows move up by k (new row r shows old row r + k).
    for (int r = 0; r < R; ++r) {
      int from = r + k;
      int gain = (from >= 0 && from < R) ? base[size_t(r)] - row_diff(r, from) : 0;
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
        if (s > best) best = s, best_k = k, best_top = top, best_bottom = bottom;
      }
    }
  }
  if (best_k == 0) return;

  // New rows come in blank in the terminal's own colours.
  if (!sgr_known_ || sgr_.fg != kDefaultColour || sgr_.bg != kDefaultColour || sgr_.underline) {
    out += "\x1b[0m";
    sgr_known_ = true;
    sgr_ = SgrState{};
  }
  char buf[48], *p = buf;
  *p++ = '\x1b';
  *p++ = '[';
  p = put_decimal(p, unsigned(best_top + 1));
  *p++ = ';';
  p = put_decimal(p, unsigned(best_bottom + 1));
  *p++ = 'r';
  int a = std::abs(best_k);
  if (opts_.scroll_by_count) {
    *p++ = '\x1b';
    *p++ = '[';
    if (a > 1) p = put_decimal(p, unsigned(a));
    *p++ = best_k > 0 ? 'S' : 'T';
    append(out, buf, p);
  } else {
    append(out, buf, p);
    pos_known_ = false;
    move_to(out, best_k > 0 ? best_bottom : best_top, 0);
    for (int i = 0; i < a; ++i) out += best_k > 0 ? "\x1b" "D" : "\x1b" "M";
  }
  out += "\x1b[r";
  pos_known_ = false;

  auto row = [&](int r) { return have_.begin() + r * cols_; };
  if (best_k > 0) {
    std::copy(row(best_top + a), row(best_bottom + 1), row(best_top));
    std::fill(row(best_bottom + 1 - a), row(best_bottom + 1), Cell{});
  } else {
    std::copy_backward(row(best_top), row(best_bottom + 1 - a), row(best_bottom + 1));
    std::fill(row(best_top), row(best_top + a), Cell{});
  }
}

void Renderer::emit(std::string& out) {
  if (full_) {
    out += "\x1b[0m\x1b[2J";
    std::fill(have_.begin(), have_.end(), Cell{});
    sgr_known_ = true;
    sgr_ = SgrState{};
    pos_known_ = false;
    cursor_visible_ = -1;
    cursor_shape_ = -1;
    full_ = false;
  } else if (opts_.scroll) {
    scroll_moved_rows(out);
  }
  for (int r = 0; r < rows_; ++r) {
    const size_t at = size_t(r * cols_);
    for (int c = 0; c < cols_; ++c) {
      if (want_[at + size_t(c)] == have_[at + size_t(c)]) continue;
      if (pos_known_ && cur_row_ == r && c > cur_col_ && c - cur_col_ <= kMaxGapFill) {
        // Write the few unchanged cells between rather than jump them, if
        // they need no change of colours.
        bool cheap = true;
        for (int g = cur_col_; g < c && cheap; ++g) {
          const Cell& h = have_[at + size_t(g)];
          cheap = h.glyph < 0x80 && h.bg == sgr_.bg && h.underline == sgr_.underline &&
                  (h.fg == kAnyColour || h.fg == sgr_.fg);
        }
        if (cheap)
          while (cur_col_ < c) put_cell(out, r, cur_col_);
      }
      move_to(out, r, c);
      put_cell(out, r, c);
    }
  }
  const CursorLook& cl = want_cursor_;
  if (cl.visible) {
    move_to(out, cl.row, cl.col);
    if (cursor_shape_ != cl.shape) {
      char buf[8], *p = buf;
      *p++ = '\x1b';
      *p++ = '[';
      p = put_decimal(p, unsigned(cl.shape));
      *p++ = ' ';
      *p++ = 'q';
      append(out, buf, p);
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
