// A small model of an xterm-like terminal, enough to replay what the
// renderer writes and read back what a real one would show: glyphs (the
// VT100 line-drawing set as the Unicode forms it shows), colours,
// underline, bold and reverse video, the cursor and its shape, the scroll
// region, and whether the alternate screen is on (one set of cells serves
// both screens).
//
// It keeps the cells of one rectangle of the screen, the whole screen
// unless told otherwise, so a window of any size costs only what is kept.
// Outside that rectangle every cell is blank in the terminal's own
// background: writing anything else there is a fault, as is a sequence the
// model does not know. Faults go to a handler: by default the current test
// fails. Header only, with no allocation while bytes are read, so that a
// fuzz target can replay long outputs too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/colour.h"

namespace pc::terminal::test {

struct VtCell {
  char32_t glyph = U' ';
  // Colours as SGR selected them: kDefaultColour, 0xRRGGBB (38;2), an index
  // (38;5 or the 16 ANSI codes) with kIndexed set.
  uint32_t fg = kDefaultColour, bg = kDefaultColour;
  bool underline = false;
  bool bold = false, reverse = false;
  // Shows nothing on the terminal's own background (the foreground of a
  // blank cannot be seen).
  bool blank() const { return glyph == U' ' && bg == kDefaultColour && !underline && !reverse; }
};
inline constexpr uint32_t kIndexed = 0x40000000u;

// Fails the current test with the text (vt_model.cpp).
void fail_test(const char* what);

// A rectangle of the screen, in cells; all of any screen by default.
struct VtRect {
  int left = 0, top = 0, cols = 1 << 30, rows = 1 << 30;
};

class VtModel {
 public:
  using Rect = VtRect;
  using Fault = void (*)(const char* what);
  // bce: erasing and scrolling fill in the current background (else in the
  // terminal's own). Automatic wrap starts off (?7 turns it on). `keep`:
  // the cells kept (clipped to the screen).
  explicit VtModel(int cols, int rows, bool bce = false, Fault on_fault = fail_test, Rect keep = {})
      : cols_(std::max(cols, 1)),
        rows_(std::max(rows, 1)),
        bce_(bce),
        fault_(on_fault),
        wanted_(keep),
        bottom_(rows_ - 1) {
    keep_ = clip(keep);
    cells_.assign(size_t(keep_.cols) * size_t(keep_.rows), VtCell{});
  }

  // Interprets bytes; a sequence cut short at the end waits for the rest.
  void feed(std::string_view bytes) {
    if (pending_.empty()) {
      const size_t used = interpret(bytes);
      if (used < bytes.size()) pending_.assign(bytes.substr(used));
      return;
    }
    pending_.append(bytes);
    const std::string all = std::move(pending_);
    const size_t used = interpret(all);
    pending_.assign(std::string_view(all).substr(used));
  }
  // The last bytes fed end in the middle of a sequence or character.
  bool partial() const { return !pending_.empty(); }

  // The window changed size: the cells that still fit stay, the scroll
  // region is the whole screen again, the cursor stays inside.
  void resize(int cols, int rows) {
    cols_ = std::max(cols, 1);
    rows_ = std::max(rows, 1);
    keep(wanted_, false);
    top_ = 0;
    bottom_ = rows_ - 1;
    row_ = std::min(row_, rows_ - 1);
    col_ = std::min(col_, cols_ - 1);
    wrap_pending_ = false;
  }
  // From now on keeps the cells of `rect` (clipped to the screen). What the
  // cells no longer kept showed must be cleared away before blank_outside()
  // holds again: only an erase of the whole screen does that.
  void track(Rect rect) {
    if (rect.left == wanted_.left && rect.top == wanted_.top && rect.cols == wanted_.cols &&
        rect.rows == wanted_.rows)
      return;
    wanted_ = rect;
    keep(rect, true);
  }
  // Everything outside the kept cells is blank.
  bool blank_outside() const { return !dirty_outside_; }

  const VtCell& at(int row, int col) const {
    static const VtCell blank{};
    const int r = row - keep_.top, c = col - keep_.left;
    if (r < 0 || c < 0 || r >= keep_.rows || c >= keep_.cols) return blank;
    return cells_.data()[size_t(r) * size_t(keep_.cols) + size_t(c)];
  }
  // A row's glyphs as UTF-8.
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) {
      char buf[4];
      s.append(buf, size_t(put_utf8(buf, at(row, c).glyph) - buf));
    }
    return s;
  }
  int cursor_row() const { return row_; }
  int region_top() const { return top_; }
  int region_bottom() const { return bottom_; }
  bool alternate_screen() const { return alternate_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  int cursor_shape() const { return shape_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  static constexpr size_t kMaxParams = 16;
  static constexpr int kMaxParam = 1000000;

  Rect clip(Rect r) const {
    const int left = std::clamp(r.left, 0, cols_), top = std::clamp(r.top, 0, rows_);
    const int right = int(std::clamp(int64_t(r.left) + r.cols, int64_t(left), int64_t(cols_)));
    const int bottom = int(std::clamp(int64_t(r.top) + r.rows, int64_t(top), int64_t(rows_)));
    return {left, top, right - left, bottom - top};
  }
  bool row_kept(int row) const { return row >= keep_.top && row < keep_.top + keep_.rows; }
  VtCell* kept(int row, int col) {
    const int r = row - keep_.top, c = col - keep_.left;
    if (r < 0 || c < 0 || r >= keep_.rows || c >= keep_.cols) return nullptr;
    return cells_.data() + size_t(r) * size_t(keep_.cols) + size_t(c);
  }
  // Keeps the cells of rect from now on; a cell that still shows something
  // but is no longer kept leaves the outside dirty (`leaving`) or has left
  // the screen.
  void keep(Rect rect, bool leaving) {
    const Rect old = keep_;
    std::vector<VtCell> cells = std::move(cells_);
    keep_ = clip(rect);
    cells_.assign(size_t(keep_.cols) * size_t(keep_.rows), VtCell{});
    for (int r = 0; r < old.rows; ++r) {
      for (int c = 0; c < old.cols; ++c) {
        const VtCell& v = cells[size_t(r) * size_t(old.cols) + size_t(c)];
        const int row = old.top + r, col = old.left + c;
        if (VtCell* to = kept(row, col)) *to = v;
        else if (leaving && !v.blank() && row < rows_ && col < cols_) dirty_outside_ = true;
      }
    }
  }

  void fault(const char* what) const { fault_(what); }
  void fault(const char* what, long v) const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %ld", what, v);
    fault_(buf);
  }

  VtCell erased() const {
    VtCell blank;
    if (bce_) blank.bg = bg_;
    return blank;
  }
  // Erases columns [from, to) of a row.
  void erase(int row, int from, int to) {
    from = std::clamp(from, 0, cols_);
    to = std::clamp(to, from, cols_);
    const VtCell e = erased();
    int inside = 0;
    if (row_kept(row)) {
      const int a = std::max(from, keep_.left), b = std::min(to, keep_.left + keep_.cols);
      for (int c = a; c < b; ++c) *kept(row, c) = e;
      inside = std::max(b - a, 0);
    }
    if (to - from > inside && !e.blank()) fault("an erase in a colour outside the drawn area");
  }
  void erase_screen() {
    const VtCell e = erased();
    for (VtCell& c : cells_) c = e;
    if (keep_.cols != cols_ || keep_.rows != rows_) {
      if (!e.blank()) fault("an erase in a colour outside the drawn area");
    }
    dirty_outside_ = false;
  }
  // Row `to` shows what row `from` showed.
  void copy_row(int to, int from) {
    const bool to_kept = row_kept(to), from_kept = row_kept(from);
    if (to_kept && from_kept) {
      const VtCell* src = kept(from, keep_.left);
      VtCell* dst = kept(to, keep_.left);
      for (int c = 0; c < keep_.cols; ++c) dst[c] = src[c];
    } else if (to_kept) {
      VtCell* dst = kept(to, keep_.left);
      for (int c = 0; c < keep_.cols; ++c) dst[c] = VtCell{};
    } else if (from_kept) {
      const VtCell* src = kept(from, keep_.left);
      for (int c = 0; c < keep_.cols; ++c)
        if (!src[c].blank()) return fault("a row scrolled out of the drawn area");
    }
  }
  // The region's rows move up n (the bottom n erased); n < 0: down.
  void scroll(int n) {
    const int h = bottom_ - top_ + 1, a = std::min(n < 0 ? -n : n, h);
    if (n > 0) {
      for (int r = top_; r <= bottom_; ++r)
        if (r + a <= bottom_) copy_row(r, r + a);
        else erase(r, 0, cols_);
    } else {
      for (int r = bottom_; r >= top_; --r)
        if (r - a >= top_) copy_row(r, r - a);
        else erase(r, 0, cols_);
    }
  }
  void line_feed() {
    wrap_pending_ = false;
    if (row_ == bottom_) scroll(1);
    else if (row_ < rows_ - 1) ++row_;
  }
  void reverse_line_feed() {
    wrap_pending_ = false;
    if (row_ == top_) scroll(-1);
    else if (row_ > 0) --row_;
  }

  // The VT100 line-drawing set, from '_' to '~'.
  static char32_t line_drawing(char32_t u) {
    static constexpr char32_t kSet[32] = {
        0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
        0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
        0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
    return u >= 0x5F && u <= 0x7E ? kSet[u - 0x5F] : u;
  }

  void put(char32_t u) {
    if (wrap_pending_) {
      col_ = 0;
      line_feed();
    }
    if (graphics_[shifted_]) u = line_drawing(u);
    const VtCell v{u, fg_, bg_, underline_, bold_, reverse_};
    if (VtCell* c = kept(row_, col_)) *c = v;
    else if (!v.blank()) fault("a cell written outside the drawn area");
    // Without automatic wrap the last column is written over.
    if (col_ < cols_ - 1) ++col_;
    else if (autowrap_) wrap_pending_ = true;
  }

  void sgr(const int* p, size_t n) {
    if (n == 0) n = 1;  // no parameter: 0
    for (size_t i = 0; i < n; ++i) {
      const int v = p[i];
      if (v == 0) {
        fg_ = bg_ = kDefaultColour;
        underline_ = bold_ = reverse_ = false;
      } else if (v == 1 || v == 22) {
        bold_ = v == 1;
      } else if (v == 7 || v == 27) {
        reverse_ = v == 7;
      } else if (v == 4) {
        underline_ = true;
      } else if (v == 24) {
        underline_ = false;
      } else if (v == 39) {
        fg_ = kDefaultColour;
      } else if (v == 49) {
        bg_ = kDefaultColour;
      } else if (v >= 30 && v <= 37) {
        fg_ = kIndexed | uint32_t(v - 30);
      } else if (v >= 90 && v <= 97) {
        fg_ = kIndexed | uint32_t(v - 90 + 8);
      } else if (v >= 40 && v <= 47) {
        bg_ = kIndexed | uint32_t(v - 40);
      } else if (v >= 100 && v <= 107) {
        bg_ = kIndexed | uint32_t(v - 100 + 8);
      } else if ((v == 38 || v == 48) && i + 1 < n) {
        uint32_t& target = v == 38 ? fg_ : bg_;
        if (p[i + 1] == 2 && i + 4 < n && p[i + 2] < 256 && p[i + 3] < 256 && p[i + 4] < 256) {
          target = uint32_t(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
          i += 4;
        } else if (p[i + 1] == 5 && i + 2 < n && p[i + 2] < 256) {
          target = kIndexed | uint32_t(p[i + 2]);
          i += 2;
        } else {
          return fault("a bad extended colour");
        }
      } else {
        return fault("an unknown SGR", v);
      }
    }
  }

  void csi(char priv, const int* p, size_t n, char inter, char final) {
    auto arg = [&](size_t i, int def) { return i < n && p[i] > 0 ? p[i] : def; };
    if (priv == '?') {
      if (n == 0 || (final != 'h' && final != 'l'))
        return fault("an unknown private mode sequence");
      for (size_t i = 0; i < n; ++i) {
        const bool on = final == 'h';
        if (p[i] == 25) visible_ = on;
        else if (p[i] == 7) autowrap_ = on;
        else if (p[i] == 47 || p[i] == 1047 || p[i] == 1049) alternate_ = on;
        else return fault("an unknown private mode", p[i]);
      }
      return;
    }
    if (priv != 0) return fault("an unknown CSI prefix");
    if (inter == ' ' && final == 'q') {
      shape_ = arg(0, 0);
      return;
    }
    if (inter != 0) return fault("an unknown CSI intermediate");
    switch (final) {
      case 'H':
        row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
        col_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
        wrap_pending_ = false;
        return;
      case 'C':
        col_ = std::min(cols_ - 1, col_ + arg(0, 1));
        wrap_pending_ = false;
        return;
      case 'm':
        return sgr(p, n);
      case 'J':
        if (arg(0, 0) == 2) return erase_screen();
        return fault("a partial erase of the screen");
      case 'K':
        if (arg(0, 0) == 0) {
          erase(row_, col_, cols_);
          wrap_pending_ = false;
          return;
        }
        return fault("an erase of the line's start");
      case 'X':
        erase(row_, col_, col_ + arg(0, 1));
        wrap_pending_ = false;
        return;
      case 'r': {
        const int top = arg(0, 1) - 1, bottom = arg(1, rows_) - 1;
        // (A screen of one row has a region of one row: the whole screen.)
        if (top < 0 || bottom >= rows_ || (top >= bottom && rows_ > 1))
          return fault("a bad scroll region", top + 1);
        top_ = top;
        bottom_ = bottom;
        row_ = col_ = 0;
        wrap_pending_ = false;
        return;
      }
      case 'S':
        return scroll(arg(0, 1));
      case 'T':
        return scroll(-arg(0, 1));
      default:
        break;
    }
    fault("an unknown CSI final", final);
  }

  // Interprets what it can of s; returns the bytes used (the rest is a
  // sequence or character cut short).
  size_t interpret(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      const uint8_t b = uint8_t(s[i]);
      if (b == 0x1B) {
        if (i + 1 >= s.size()) return i;
        const char k = s[i + 1];
        if (k == 'D' || k == 'M') {
          if (k == 'D') line_feed();
          else reverse_line_feed();
          i += 2;
          continue;
        }
        if (k == '7' || k == '8') {
          if (k == '7') saved_ = {row_, col_, fg_, bg_, underline_, bold_, reverse_};
          else restore_cursor();
          i += 2;
          continue;
        }
        if (k == '(' || k == ')') {
          if (i + 2 >= s.size()) return i;
          if (s[i + 2] != '0' && s[i + 2] != 'B') fault("an unknown character set", s[i + 2]);
          graphics_[k == ')'] = s[i + 2] == '0';
          i += 3;
          continue;
        }
        if (k != '[') {
          fault("an unknown escape", k);
          i += 2;
          continue;
        }
        size_t j = i + 2;
        char priv = 0, inter = 0;
        if (j < s.size() && (s[j] == '?' || s[j] == '>' || s[j] == '=')) priv = s[j++];
        int params[kMaxParams] = {};
        size_t n = 0;
        bool digits = false;
        for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
          if (s[j] == ';') {
            if (n + 1 < kMaxParams) ++n;
            else fault("a sequence with too many parameters");
            digits = false;
          } else {
            int& v = params[n];
            v = std::min(v * 10 + (s[j] - '0'), kMaxParam);
            digits = true;
          }
        }
        // Parameters counted: every one before a ';', and the last if any.
        if (digits || n > 0) ++n;
        while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) inter = s[j++];
        if (j >= s.size()) return i;
        csi(priv, params, n, inter, s[j]);
        i = j + 1;
        continue;
      }
      if (b == '\r') {
        col_ = 0;
        wrap_pending_ = false;
        ++i;
        continue;
      }
      if (b == '\n') {
        line_feed();
        ++i;
        continue;
      }
      if (b == '\a') {
        ++i;
        continue;
      }
      if (b == 0x0E || b == 0x0F) {  // shift out to G1, in to G0
        shifted_ = b == 0x0E;
        ++i;
        continue;
      }
      if (b < 0x20 || b == 0x7F) {
        fault("a control byte written", b);
        ++i;
        continue;
      }
      const size_t len = b < 0x80    ? 1
                         : b >= 0xF8 ? 0
                         : b >= 0xF0 ? 4
                         : b >= 0xE0 ? 3
                         : b >= 0xC0 ? 2
                                     : 0;
      if (len == 0) {
        fault("bad UTF-8 written", b);
        ++i;
        continue;
      }
      if (i + len > s.size()) return i;
      char32_t u = len == 1 ? b : b & (0x7F >> len);
      bool ok = true;
      for (size_t k = 1; k < len; ++k) {
        const uint8_t x = uint8_t(s[i + k]);
        ok &= (x & 0xC0) == 0x80;
        u = (u << 6) | (x & 0x3F);
      }
      if (!ok) fault("bad UTF-8 written", b);
      put(u);
      i += len;
    }
    return i;
  }

  void restore_cursor() {
    row_ = std::min(saved_.row, rows_ - 1);
    col_ = std::min(saved_.col, cols_ - 1);
    fg_ = saved_.fg;
    bg_ = saved_.bg;
    underline_ = saved_.underline;
    bold_ = saved_.bold;
    reverse_ = saved_.reverse;
    wrap_pending_ = false;
  }

  int cols_, rows_;
  bool bce_;
  Fault fault_;
  Rect wanted_, keep_;
  std::vector<VtCell> cells_;  // the kept rectangle's
  bool dirty_outside_ = false;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false, autowrap_ = false;
  int top_ = 0, bottom_;
  uint32_t fg_ = kDefaultColour, bg_ = kDefaultColour;
  bool underline_ = false;
  bool bold_ = false, reverse_ = false;
  bool graphics_[2] = {false, false};  // G0 and G1 hold the line-drawing set
  bool shifted_ = false;               // G1 is in use
  bool alternate_ = false;
  struct Saved {
    int row = 0, col = 0;
    uint32_t fg = kDefaultColour, bg = kDefaultColour;
    bool underline = false, bold = false, reverse = false;
  } saved_;
  bool visible_ = true;
  int shape_ = 0;
  std::string pending_;
};

// The parameters of the SGR sequences in bytes written, in order.
inline std::vector<int> sgr_parameters(std::string_view out) {
  std::vector<int> params;
  for (size_t i = out.find("\x1b["); i != std::string_view::npos; i = out.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j >= out.size() || out[j] != 'm') continue;
    int v = 0;
    for (size_t k = i + 2; k <= j; ++k) {
      if (k == j || out[k] == ';') {
        params.push_back(v);
        v = 0;
      } else {
        v = std::min(v * 10 + (out[k] - '0'), 1000000);
      }
    }
  }
  return params;
}

}  // namespace pc::terminal::test
