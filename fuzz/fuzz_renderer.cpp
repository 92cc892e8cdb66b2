// The terminal renderer on arbitrary frames, colour modes, terminal
// capabilities and window sizes: what it writes, replayed on a small model of
// the terminal, shows every composed glyph in its cell and the cursor where
// it belongs, after a full redraw and after an update to a second frame
// (rows moved, cells changed, the mode or the size switched).
//
// Input: 8 bytes of setup (modes, options, size, cursor, row shift), then
// bytes that fill the first frame's text, pixels and colour registers in
// turn; the last third of them changes cells of the second frame.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "pc/terminal/renderer.h"

namespace {

namespace t = pc::terminal;

// The glyphs and cursor of a terminal that understands what the renderer
// sends, and nothing else.
class Screen {
 public:
  Screen(int cols, int rows)
      : cols_(cols), rows_(rows), bottom_(rows - 1), cells_(size_t(cols * rows), U' ') {}

  FUZZ_CHECK void feed(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
      const uint8_t b = uint8_t(s[i]);
      if (b == 0x1B) {
        i = escape(s, i + 1);
      } else if (b == '\r') {
        col_ = 0;
        wrap_ = false;
        ++i;
      } else if (b == '\n') {
        down();
        wrap_ = false;
        ++i;
      } else if (b < 0x20 || b == 0x7F) {
        fuzz::fail("a control character written");
      } else {
        put(utf8(s, i));
      }
    }
  }
  char32_t at(int r, int c) const { return cells_[size_t(r * cols_ + c)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool visible() const { return visible_; }

 private:
  FUZZ_CHECK char32_t utf8(std::string_view s, size_t& i) {
    const uint8_t b = uint8_t(s[i]);
    const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) fuzz::fail("bad UTF-8 written");
    char32_t u = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) u = (u << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    i += size_t(extra) + 1;
    return u;
  }
  FUZZ_CHECK void put(char32_t u) {
    if (wrap_) {
      wrap_ = false;
      col_ = 0;
      down();
    }
    cells_[size_t(row_ * cols_ + col_)] = u;
    if (col_ == cols_ - 1) wrap_ = true;
    else ++col_;
  }
  FUZZ_CHECK void down() {
    if (row_ == bottom_) scroll(1);
    else if (row_ < rows_ - 1) ++row_;
  }
  // n > 0: the region's rows move up n; n < 0: down.
  FUZZ_CHECK void scroll(int n) {
    auto row = [&](int r) { return cells_.begin() + r * cols_; };
    const int h = bottom_ - top_ + 1, a = std::min(std::abs(n), h);
    if (n > 0) {
      std::copy(row(top_ + a), row(bottom_ + 1), row(top_));
      std::fill(row(bottom_ + 1 - a), row(bottom_ + 1), U' ');
    } else {
      std::copy_backward(row(top_), row(bottom_ + 1 - a), row(bottom_ + 1));
      std::fill(row(top_), row(top_ + a), U' ');
    }
  }
  FUZZ_CHECK size_t escape(std::string_view s, size_t i) {
    if (i >= s.size()) fuzz::fail("a sequence cut short");
    if (s[i] == 'D') {
      down();
      return i + 1;
    }
    if (s[i] == 'M') {
      if (row_ == top_) scroll(-1);
      else if (row_ > 0) --row_;
      return i + 1;
    }
    if (s[i] != '[') fuzz::fail("an escape sequence the terminal does not know");
    ++i;
    const bool priv = i < s.size() && s[i] == '?';
    if (priv) ++i;
    std::array<int, 16> p{};
    size_t count = 1;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'); ++i) {
      if (s[i] == ';') {
        if (++count > p.size()) fuzz::fail("a sequence with too many parameters");
      } else {
        p[count - 1] = std::min(p[count - 1] * 10 + (s[i] - '0'), 100000);
      }
    }
    const bool space = i < s.size() && s[i] == ' ';
    if (space) ++i;
    if (i >= s.size()) fuzz::fail("a sequence cut short");
    const char f = s[i];
    auto arg = [&](size_t k, int dflt) { return k < count && p[k] > 0 ? p[k] : dflt; };
    if (priv) {
      if (p[0] != 25 || (f != 'h' && f != 'l')) fuzz::fail("a private mode it does not know");
      visible_ = f == 'h';
    } else if (space) {
      if (f != 'q') fuzz::fail("a sequence the terminal does not know");
    } else if (f == 'm') {
    } else if (f == 'H') {
      row_ = std::min(arg(0, 1), rows_) - 1;
      col_ = std::min(arg(1, 1), cols_) - 1;
      wrap_ = false;
    } else if (f == 'C') {
      col_ = std::min(col_ + arg(0, 1), cols_ - 1);
      wrap_ = false;
    } else if (f == 'J') {
      if (p[0] != 2) fuzz::fail("a partial erase");
      std::fill(cells_.begin(), cells_.end(), U' ');
    } else if (f == 'r') {
      top_ = std::min(arg(0, 1), rows_) - 1;
      bottom_ = std::min(arg(1, rows_), rows_) - 1;
      if (top_ >= bottom_) top_ = 0, bottom_ = rows_ - 1;
      row_ = col_ = 0;
      wrap_ = false;
    } else if (f == 'K') {
      if (p[0] != 0) fuzz::fail("an erase of the line's start");
      std::fill_n(cells_.begin() + row_ * cols_ + col_, cols_ - col_, U' ');
      wrap_ = false;
    } else if (f == 'X') {
      std::fill_n(cells_.begin() + row_ * cols_ + col_, std::min(arg(0, 1), cols_ - col_), U' ');
      wrap_ = false;
    } else if (f == 'S' || f == 'T') {
      scroll(f == 'S' ? arg(0, 1) : -arg(0, 1));
    } else {
      fuzz::fail("a sequence the terminal does not know");
    }
    return i + 1;
  }

  int cols_, rows_;
  int top_ = 0, bottom_;
  std::vector<char32_t> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  bool visible_ = true;
};

FUZZ_CHECK void check(const t::Renderer& r, const Screen& s) {
  for (int row = 0; row < r.rows(); ++row)
    for (int col = 0; col < r.cols(); ++col)
      if (s.at(row, col) != r.wanted(row, col).glyph) fuzz::fail("a cell shows another glyph");
  const t::CursorLook& c = r.cursor();
  if (c.visible != s.visible()) fuzz::fail("the cursor shown or hidden wrongly");
  if (c.visible && (s.row() != c.row || s.col() != c.col)) fuzz::fail("the cursor elsewhere");
}

constexpr uint8_t kModes[] = {3, 7, 0x13, 3};
constexpr t::ColourMode kColours[] = {t::ColourMode::Direct, t::ColourMode::Ansi256,
                                      t::ColourMode::Ansi16, t::ColourMode::Direct};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static pc::Frame* frames = new pc::Frame[2];
  pc::Frame& a = frames[0];
  pc::Frame& b = frames[1];
  const uint8_t opts = data[0];
  t::Renderer::Options o;
  o.colour = kColours[opts & 3];
  o.scroll = (opts & 4) != 0;
  o.scroll_by_count = (opts & 8) != 0;
  const bool blink = (opts & 16) != 0;
  const int cols = 1 + data[1] % 200, rows = 1 + data[2] % 80;
  a = pc::Frame{};
  a.mode = kModes[data[3] & 3];
  a.cursor.row = data[4] % 26;
  a.cursor.col = data[5] % 81;
  a.cursor.start = data[6] & 0x3F;
  a.cursor.end = data[6] >> 4;
  const int shift = int(data[7] % 9) - 4;

  const uint8_t* body = data + 8;
  const size_t n = size - 8, first = n - n / 3;
  size_t used = std::min(first, a.text.size());
  std::copy_n(body, used, a.text.begin());
  size_t more = std::min(first - used, a.pixels.size());
  std::copy_n(body + used, more, a.pixels.begin());
  used += more;
  std::copy_n(body + used, std::min(first - used, a.dac.size()), a.dac.begin());

  // The second frame: the text rows moved, the rest of the input over cells.
  b = a;
  for (int r = 0; r < 25; ++r) {
    const int from = r + shift;
    if (from >= 0 && from < 25)
      std::copy_n(a.text.begin() + from * 160, 160, b.text.begin() + r * 160);
  }
  for (size_t i = first; i + 1 < n; i += 2) {
    const size_t at = (size_t(body[i]) * 37 + i) % b.text.size();
    b.text[at] = body[i + 1];
    b.pixels[(size_t(body[i]) << 8 | body[i + 1]) % b.pixels.size()] = body[i];
  }
  if ((opts & 0x20) != 0) b.mode = kModes[(data[3] >> 2) & 3];

  t::Renderer r(o);
  r.resize(cols, rows);
  Screen s(cols, rows);
  std::string out;
  r.render(a, blink, out);
  s.feed(out);
  check(r, s);
  if ((opts & 0x40) != 0) {
    // A new size: everything is drawn again on the new window.
    const int c2 = 1 + data[2] % 200, r2 = 1 + data[1] % 80;
    r.resize(c2, r2);
    s = Screen(c2, r2);
  }
  out.clear();
  r.render(b, !blink, out);
  s.feed(out);
  check(r, s);
  return 0;
}
