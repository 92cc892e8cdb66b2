// The renderer and the last screen's dump on terminals that are not ANSI,
// drawn with their own strings: replayed on models of those terminals, what
// they write shows what the renderer composed, never scrolls the screen,
// and holds no byte the terminal does not know.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "pc/terminal/renderer.h"
#include "pc/terminal/screen_dump.h"
#include "strings_model.h"
#include "text_frame.h"

namespace pc::terminal {
namespace {

using test::Act;
using test::StringsModel;
using test::blank_frame;
using test::put;

char* put_address(char* p, char lead, int row, int col) {
  *p++ = '\x1b';
  *p++ = lead;
  *p++ = char(row + 32);
  *p++ = char(col + 32);
  return p;
}
char* vt52_address(char* p, int row, int col) { return put_address(p, 'Y', row, col); }
char* adm3a_address(char* p, int row, int col) { return put_address(p, '=', row, col); }

template <size_t N>
void set(char (&to)[N], std::string_view s) {
  set_term_string(to, s.data(), s.size());
}

struct OwnType {
  const char* name;
  TermStrings strings;
  Charset charset;
  StringsModel (*model)(int cols, int rows);
};

OwnType vt52() {
  TermStrings ts;
  ts.active = true;
  ts.address = vt52_address;
  set(ts.clear, "\x1bH\x1bJ");
  set(ts.el, "\x1bK");
  return {"vt52", ts, narrow_charset("+h.k0affggolpnqprrss", "\x1b" "F", "\x1bG"),
          [](int cols, int rows) { return test::vt52_model(cols, rows); }};
}

OwnType adm3a() {
  TermStrings ts;
  ts.active = true;
  ts.address = adm3a_address;
  set(ts.clear, "\x1a");
  ts.wraps = true;
  return {"adm3a", ts, narrow_charset("", "", ""),
          [](int cols, int rows) { return test::adm3a_model(cols, rows); }};
}

// An ADM-3A with attributes, which must be off for a move.
OwnType adm3a_with_attributes() {
  OwnType t = adm3a();
  t.name = "adm3a with attributes";
  set(t.strings.sgr0, "\x1bG0");
  set(t.strings.bold, "\x1bG8");
  set(t.strings.rev, "\x1bG4");
  set(t.strings.smul, "\x1bG2");
  t.model = [](int cols, int rows) {
    StringsModel m = test::adm3a_model(cols, rows, false);
    m.add("\x1bG0", Act::Plain);
    m.add("\x1bG8", Act::Bold);
    m.add("\x1bG4", Act::Reverse);
    m.add("\x1bG2", Act::Underline);
    return m;
  };
  return t;
}

Renderer::Options options_of(const OwnType& t) {
  Renderer::Options o{ColourMode::NoColour, false, false, t.strings.el[0] != '\0', false, false};
  o.charset = t.charset;
  o.strings = t.strings;
  return o;
}

// The model shows what the renderer composed, cell for cell, as the
// terminal has it (the bottom right cell of one that scrolls when it is
// written stays blank).
::testing::AssertionResult shows_composed(const StringsModel& m, const Renderer& r,
                                          const OwnType& t) {
  const TermStrings& ts = t.strings;
  if (!m.faults().empty()) return ::testing::AssertionFailure() << m.faults()[0];
  if (m.scrolls() != 0) return ::testing::AssertionFailure() << "the screen scrolled";
  for (int row = 0; row < r.rows(); ++row) {
    for (int col = 0; col < r.cols(); ++col) {
      Cell w = r.wanted(row, col);
      if (ts.wraps && row == r.rows() - 1 && col == r.cols() - 1) w = Cell{};
      const NarrowGlyph g = narrow_glyph(t.charset, w.glyph);
      const test::StringsCell& h = m.at(row, col);
      const bool shown_fg = w.fg != kAnyColour;
      if (h.byte != g.byte || (g.byte != ' ' && h.acs != g.acs) ||
          h.reverse != (w.reverse && ts.rev[0]) ||
          (shown_fg && h.bold != (w.bold && ts.bold[0])) ||
          h.underline != (w.underline && ts.smul[0]))
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << ": wanted '" << g.byte << "' acs " << g.acs
               << " reverse " << w.reverse << " bold " << w.bold << ", shown '" << h.byte
               << "' acs " << h.acs << " reverse " << h.reverse << " bold " << h.bold;
    }
  }
  const CursorLook& c = r.cursor();
  if (c.visible && (m.cursor_row() != c.row || m.cursor_col() != c.col))
    return ::testing::AssertionFailure() << "cursor at " << m.cursor_row() << ","
                                         << m.cursor_col();
  return ::testing::AssertionSuccess();
}

TEST(OwnStrings, TheScreenAndEveryEditShowOnTerminalsOfTheirOwnStrings) {
  const OwnType types[] = {vt52(), adm3a(), adm3a_with_attributes()};
  const struct {
    int cols, rows;
  } sizes[] = {{80, 25}, {100, 30}, {60, 20}};
  for (const OwnType& t : types) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << t.name << " " << size.cols << "x" << size.rows);
      Renderer r(options_of(t));
      r.resize(size.cols, size.rows);
      StringsModel m = t.model(size.cols, size.rows);
      std::string all;
      Frame f = blank_frame();
      for (int i = 0; i < 256; ++i) {
        f.text[size_t(i) * 2] = uint8_t(i);
        f.text[size_t(i) * 2 + 1] = uint8_t(i ^ 0x5A) & 0x7F;  // every fg and bg, no blink
      }
      put(f, 10, 0, "\xc9\xcd\xbb\xba\xc8\xbc\xdb\xb1", 0x1F);  // a frame, a block, a shade
      put(f, 24, 0, std::string(80, 'x'), 0x07);  // the bottom row to its last cell
      f.cursor.row = 12;
      f.cursor.col = 3;
      r.render(f, true, all);
      m.replay(all);
      ASSERT_TRUE(shows_composed(m, r, t));
      EXPECT_EQ(all.find("\x1b["), std::string::npos);
      if (size.cols == 80 && size.rows == 25) {  // (the last cell only where it cannot scroll)
        EXPECT_EQ(m.at(24, 79).byte, t.strings.wraps ? ' ' : 'x');
      }
      std::mt19937 rng(11);
      for (int step = 0; step < 150; ++step) {
        switch (rng() % 4) {
          case 0:
            for (int i = 0; i < 5; ++i) {
              size_t at = (rng() % 2000) * 2;
              f.text[at] = uint8_t(rng());
              f.text[at + 1] = uint8_t(rng() & 0x7F);
            }
            break;
          case 1:
            put(f, int(rng() % 25), int(rng() % 40), "the quick brown fox", uint8_t(rng() & 0x7F));
            break;
          case 2: {
            int row = int(rng() % 25), col = int(rng() % 80);
            put(f, row, col, std::string(size_t(80 - col), ' '), uint8_t(rng() & 0x70));
            break;
          }
          default:
            f.cursor.row = uint8_t(rng() % 25);
            f.cursor.col = uint8_t(rng() % 80);
            f.cursor.start = uint8_t(rng() % 3 == 0 ? 0x20 : 6);  // hidden now and then
            f.cursor.end = 7;
        }
        r.render(f, true, all);
        m.replay(all);
        ASSERT_TRUE(shows_composed(m, r, t)) << "step " << step;
      }
      EXPECT_EQ(all.find("\x1b["), std::string::npos);
    }
  }
}

TEST(OwnStrings, TheLastScreenInTheTerminalsOwnStrings) {
  for (const OwnType& t : {vt52(), adm3a_with_attributes()}) {
    SCOPED_TRACE(t.name);
    Frame f = blank_frame();
    put(f, 0, 0, "Thank you", 0x0F);
    put(f, 1, 0, " menu ", 0x70);
    put(f, 2, 0, "\xda\xc4\xbf", 0x07);
    put(f, 3, 0, "C:\\>", 0x07);
    char buf[kScreenDumpMax];
    const size_t n = format_screen_dump(f.text.data(), 3, ColourMode::NoColour, buf, sizeof buf,
                                        t.charset, t.strings);
    const std::string dump(buf, n);
    EXPECT_EQ(dump.find("\x1b["), std::string::npos);
    StringsModel m = t.model(80, 10);
    m.replay(dump + "x");
    EXPECT_TRUE(m.faults().empty()) << m.faults()[0];
    EXPECT_EQ(m.row_text(0).substr(0, 10), "Thank you ");
    EXPECT_EQ(m.at(0, 0).bold, t.strings.bold[0] != '\0');
    EXPECT_EQ(m.row_text(1).substr(0, 6), " menu ");
    EXPECT_EQ(m.at(1, 1).reverse, t.strings.rev[0] != '\0');
    EXPECT_EQ(m.at(2, 1).byte, narrow_glyph(t.charset, U'\u2500').byte);
    EXPECT_EQ(m.row_text(3).substr(0, 5), "C:\\> ");
    // After it, the terminal is plain again and in its own character set.
    EXPECT_EQ(m.cursor_row(), 4);
    EXPECT_EQ(m.at(4, 0), (test::StringsCell{'x'}));
  }
}

}  // namespace
}  // namespace pc::terminal
