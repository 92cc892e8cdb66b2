// The terminal renderer on arbitrary frames, colour modes, terminal
// capabilities (scroll regions, erasing, erasing in the current colour,
// automatic wrap) and window sizes up to the largest a terminal reports,
// with resizes between frames. What it writes, replayed on the tests' model
// terminal, shows every cell of the drawn area with the glyph, colours and
// underline the frame gives it (through the renderer's colour mapping for
// the mode), blanks in the background they should have, nothing anywhere
// else, and the cursor where the frame puts it; a frame drawn again writes
// nothing. The model keeps only the drawn area's cells, so a huge window
// costs no more than a small one. A terminal that is not ANSI gets the
// same frames, drawn with its own strings, replayed on the strings model.
//
// Input: 15 bytes of setup (options, sizes, modes, cursor, row shift), then
// bytes that fill the first frame's text, colour registers and pixels in
// turn; the last third of them changes cells (and a few colours) of the
// second frame. The first
// frame is drawn, then the second, then the first again, each after a
// resize or not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "pc/terminal/colour.h"
#include "pc/terminal/renderer.h"

// The model is the harness's own: out of the coverage, like its checks.
#pragma clang attribute push(__attribute__((no_sanitize("coverage"))), apply_to = function)
#include "tests/pc/terminal/vt_model.h"
#include "tests/pc/terminal/own_types.h"
#pragma clang attribute pop

namespace {

namespace t = pc::terminal;
using t::test::VtCell;
using t::test::VtModel;

// A colour as the model records what SGR selected.
uint32_t shown_as(t::TermColour c, t::ColourMode mode) {
  if (c == t::kDefaultColour || mode == t::ColourMode::Direct) return c;
  return t::test::kIndexed | c;
}

// term_colour, remembered across runs: the checks would otherwise cost
// more than what they check, and call the renderer's own code as often.
FUZZ_CHECK t::TermColour colour_of(t::ColourMode mode, t::Rgb c) {
  static constexpr size_t kSlots = 1 << 14;
  static t::Rgb key[3][kSlots];
  static t::TermColour value[3][kSlots];
  static bool ready = false;
  if (!ready) {
    for (auto& k : key) std::fill_n(k, kSlots, 0xFFFFFFFFu);
    ready = true;
  }
  const size_t m = size_t(mode), slot = (c * 0x9E3779B1u >> 18) & (kSlots - 1);
  if (key[m][slot] != c) {
    key[m][slot] = c;
    value[m][slot] = t::term_colour(mode, c);
  }
  return value[m][slot];
}

// How the renderer shows a text cell (its glyph, blink and underline), in
// the colours of the mode.
FUZZ_CHECK t::Cell cell_of(const t::TextLook& look, t::ColourMode mode) {
  t::Cell c;
  c.glyph = look.glyph;
  c.underline = look.underline;
  c.bg = colour_of(mode, look.bg);
  if (c.glyph != U' ' || c.underline) c.fg = colour_of(mode, look.fg);
  return c;
}

FUZZ_CHECK void same(const VtCell& shown, const t::Cell& want, t::ColourMode mode) {
  if (shown.glyph != want.glyph) fuzz::fail("a cell shows another glyph");
  if (shown.underline != want.underline) fuzz::fail("a cell underlined wrongly");
  if (shown.bg != shown_as(want.bg, mode)) fuzz::fail("a cell in another background");
  if (want.fg != t::kAnyColour && shown.fg != shown_as(want.fg, mode))
    fuzz::fail("a cell in another foreground");
}

// The picture of mode 13h as the drawn area shows it: each cell two
// pixel blocks, the upper as the foreground of a half block, the lower as
// the background, each the mean of its pixels; one colour is a blank.
FUZZ_CHECK void check_picture(const t::Renderer& r, const VtModel& vt, const pc::Frame& f) {
  const t::Renderer::Area& a = r.area();
  if (a.cols < 1 || a.rows < 1 || a.cols > 320 || a.rows > 100 || a.cols > r.cols() ||
      a.rows > r.rows())
    fuzz::fail("the picture's area does not fit");
  if (std::abs(2 * a.left + a.cols - r.cols()) > 1 || std::abs(2 * a.top + a.rows - r.rows()) > 1)
    fuzz::fail("the picture off centre");
  const t::ColourMode mode = r.options().colour;
  const uint8_t *dac = f.dac.data(), *pixels = f.pixels.data();
  t::Rgb pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = t::dac_rgb(dac[i * 3], dac[i * 3 + 1], dac[i * 3 + 2]);
  for (int cy = 0; cy < a.rows; ++cy) {
    for (int cx = 0; cx < a.cols; ++cx) {
      t::TermColour half[2];
      for (int part = 0; part < 2; ++part) {
        const int y0 = (2 * cy + part) * 200 / (2 * a.rows),
                  y1 = (2 * cy + part + 1) * 200 / (2 * a.rows);
        const int x0 = cx * 320 / a.cols, x1 = (cx + 1) * 320 / a.cols;
        unsigned sum[3] = {0, 0, 0}, n = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x, ++n)
            for (int k = 0; k < 3; ++k) sum[k] += (pal[pixels[y * 320 + x]] >> (16 - 8 * k)) & 0xFF;
        if (n == 0) fuzz::fail("a cell with no pixels");
        t::Rgb mean = 0;
        for (int k = 0; k < 3; ++k) mean = mean << 8 | (sum[k] + n / 2) / n;
        half[part] = colour_of(mode, mean);
      }
      t::Cell want;
      want.bg = half[1];
      if (half[0] != half[1]) {
        want.glyph = 0x2580;
        want.fg = half[0];
      }
      same(vt.at(a.top + cy, a.left + cx), want, mode);
    }
  }
  if (vt.cursor_visible() || r.cursor().visible) fuzz::fail("a cursor over the picture");
}

// The text screen from its top left corner, as much of it as fits; a
// terminal smaller than 80x25 has a row below it for a notice of the size.
FUZZ_CHECK void check_text(const t::Renderer& r, const VtModel& vt, const pc::Frame& f,
                           bool phase) {
  const bool small = r.cols() < 80 || r.rows() < 25;
  const int rows = small ? std::min(25, r.rows() - 1) : 25, cols = std::min(80, r.cols());
  const t::Renderer::Area want_area{0, 0, cols, small ? rows + 1 : rows};
  if (!(r.area() == want_area)) fuzz::fail("the text's area");
  const t::ColourMode mode = r.options().colour;
  const uint8_t* text = f.text.data();
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int at = (row * 80 + col) * 2;
      const t::TextLook look = t::text_look(text[at], text[at + 1], f.mode == 7, phase);
      same(vt.at(row, col), cell_of(look, mode), mode);
    }
  }
  if (small) {
    // The notice: dark on grey from the row's start (a form that holds the
    // size the screen needs, when the row is wide enough for one), then
    // blanks in the terminal's own colours.
    const t::Cell on_grey =
        cell_of({U'x', t::pc_text_rgb(0), t::pc_text_rgb(7), false, false}, mode);
    char notice[80];
    int length = 0;
    for (int col = 0; col < cols; ++col) {
      const VtCell& c = vt.at(rows, col);
      same(c, r.wanted(rows, col), mode);
      if (c.bg == shown_as(on_grey.bg, mode)) {
        if (length != col || c.glyph >= 0x80) fuzz::fail("a broken size notice");
        if (c.glyph != U' ' && c.fg != shown_as(on_grey.fg, mode))
          fuzz::fail("the notice's colours");
        notice[length++] = char(c.glyph);
      } else if (!c.blank()) {
        fuzz::fail("something after the size notice");
      }
    }
    bool needs = false;
    for (int i = 0; i + 5 <= length; ++i) needs |= std::string_view(notice + i, 5) == "80x25";
    if ((cols >= 5) != needs) fuzz::fail("the size notice");
  }
  // The cursor where the frame has it, if that is on the screen; three scan
  // lines or more are a block, fewer an underline.
  const pc::CursorState& cs = f.cursor;
  const bool visible = cs.visible() && cs.row < rows && cs.col < cols;
  if (vt.cursor_visible() != visible || r.cursor().visible != visible)
    fuzz::fail("the cursor shown or hidden wrongly");
  if (!visible) return;
  if (vt.cursor_row() != cs.row || vt.cursor_col() != cs.col) fuzz::fail("the cursor elsewhere");
  const int shape = (cs.end & 0x1F) - (cs.start & 0x1F) + 1 >= 3 ? 1 : 3;
  if (vt.cursor_shape() != shape) fuzz::fail("the cursor's shape");
}

FUZZ_CHECK void check(const t::Renderer& r, const VtModel& vt, const pc::Frame& f, bool phase) {
  if (vt.partial()) fuzz::fail("a sequence cut short");
  if (!vt.blank_outside()) fuzz::fail("something left outside the drawn area");
  if (f.mode == 0x13) check_picture(r, vt, f);
  else check_text(r, vt, f, phase);
}

// Draws f and checks the terminal shows it.
void draw(t::Renderer& r, VtModel& vt, const pc::Frame& f, bool phase) {
  static std::string out;
  out.clear();
  r.compose(f, phase);
  const t::Renderer::Area& a = r.area();
  vt.track({a.left, a.top, a.cols, a.rows});
  r.emit(out);
  vt.feed(out);
  check(r, vt, f, phase);
}

// A terminal of its own strings: what the renderer wrote since the last
// full redraw, replayed on its model, shows what the renderer composed.
FUZZ_CHECK void check_own(const t::Renderer& r, const std::string& since_clear,
                          const t::test::OwnType& type) {
  t::test::StringsModel m = type.model(r.cols(), r.rows());
  m.replay(since_clear);
  const std::string why = t::test::own_mismatch(m, r, type);
  if (!why.empty()) fuzz::fail(why.c_str());
}

// The frames on a terminal that is not ANSI (a VT52, an ADM-3A, one with
// attributes), of at most the 95x95 cells its cursor address reaches.
int fuzz_own(unsigned which, uint8_t more, const int (&sizes)[3][2], const pc::Frame& a,
             const pc::Frame& b, bool blink) {
  const t::test::OwnType types[] = {t::test::vt52_type(), t::test::adm3a_type(),
                                    t::test::adm3a_with_attributes_type()};
  const t::test::OwnType& type = types[which % 3];
  t::Renderer r(t::test::options_of(type));
  auto resize = [&r](const int(&size)[2]) {
    r.resize(std::min(size[0], 95), std::min(size[1], 95));
  };
  resize(sizes[0]);
  std::string since_clear;
  r.render(a, blink, since_clear);
  check_own(r, since_clear, type);
  for (int k = 0; k < 2; ++k) {
    if (const unsigned how = (more >> (3 + 2 * k)) & 3; how != 0) {
      resize(sizes[how - 1]);
      since_clear.clear();  // (all is drawn again, from a clear)
    }
    r.render(k == 0 ? b : a, k == 0 ? !blink : blink, since_clear);
    check_own(r, since_clear, type);
  }
  std::string again;
  r.render(a, blink, again);
  if (!again.empty()) fuzz::fail("a frame drawn again writes something");
  return 0;
}

// A side of the window: mostly up to a few hundred cells, or anything up to
// the largest a terminal reports.
int side(const uint8_t* p, int small) {
  const unsigned v = unsigned(p[0]) << 8 | p[1];
  return v & 0x8000 ? 1 + int(v & 0x7FFF) * 2 : 1 + int(v % unsigned(small));
}

constexpr uint8_t kModes[] = {3, 7, 0x13, 3};
constexpr t::ColourMode kColours[] = {t::ColourMode::Direct, t::ColourMode::Ansi256,
                                      t::ColourMode::Ansi16, t::ColourMode::Direct};
constexpr size_t kSetup = 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSetup) return 0;
  static pc::Frame* frames = new pc::Frame[2];
  pc::Frame& a = frames[0];
  pc::Frame& b = frames[1];
  const uint8_t opts = data[0], more = data[1];
  t::Renderer::Options o;
  o.colour = kColours[opts & 3];
  o.scroll = (opts & 4) != 0;
  o.scroll_by_count = (opts & 8) != 0;
  o.line_erase = (opts & 16) != 0;
  o.char_erase = (opts & 32) != 0;
  o.bce = (opts & 64) != 0;
  // A terminal may erase in the current colour without saying so.
  const bool bce = o.bce || (opts & 128) != 0;
  const bool autowrap = (more & 1) != 0;
  const bool blink = (more & 2) != 0;
  // The sizes: the first, the second, the second turned on its side.
  const int sizes[3][2] = {{side(data + 2, 400), side(data + 4, 130)},
                           {side(data + 6, 400), side(data + 8, 130)},
                           {side(data + 8, 400), side(data + 6, 130)}};
  a = pc::Frame{};
  a.mode = kModes[data[10] & 3];
  a.cursor.row = data[11] % 26;
  a.cursor.col = data[12] % 81;
  a.cursor.start = data[13] & 0x3F;
  a.cursor.end = data[13] >> 4;
  const int shift = int(data[14] % 9) - 4;

  // The colour registers come before the pixels: a picture has colours long
  // before an input is as long as a whole frame.
  const uint8_t* body = data + kSetup;
  const size_t n = size - kSetup, first = n - n / 3;
  size_t used = 0;
  auto fill = [&](uint8_t* to, size_t len) {
    const size_t k = std::min(first - used, len);
    std::copy_n(body + used, k, to);
    used += k;
  };
  fill(a.text.data(), a.text.size());
  fill(a.dac.data(), a.dac.size());
  fill(a.pixels.data(), a.pixels.size());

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
    // Now and then a colour register too.
    if (body[i] >= 0xF0) b.dac[(size_t(body[i + 1]) * 3 + i) % b.dac.size()] = body[i + 1] & 0x3F;
  }
  if ((more & 4) != 0) b.mode = kModes[(data[10] >> 2) & 3];

  // The top bit of `more`: a terminal of its own strings.
  if ((more & 0x80) != 0) return fuzz_own(opts, more, sizes, a, b, blink);
  t::Renderer r(o);
  r.resize(sizes[0][0], sizes[0][1]);
  VtModel vt(r.cols(), r.rows(), bce, fuzz::fail, {0, 0, 0, 0});
  if (autowrap) vt.feed("\x1b[?7h");
  // Before the second and the third frame: the same size, the window
  // resized to one of the three (its own among them), or a resize.
  draw(r, vt, a, blink);
  for (int k = 0; k < 2; ++k) {
    if (const unsigned how = (more >> (3 + 2 * k)) & 3; how != 0) {
      r.resize(sizes[how - 1][0], sizes[how - 1][1]);
      vt.resize(r.cols(), r.rows());
    }
    draw(r, vt, k == 0 ? b : a, k == 0 ? !blink : blink);
  }
  // Nothing changed: nothing to write.
  std::string again;
  r.render(a, blink, again);
  if (!again.empty()) fuzz::fail("a frame drawn again writes something");
  return 0;
}
