// The renderer: what it composes from a frame, and that its bytes, replayed
// on a model terminal, show exactly that while writing only what changed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pc/cp437.h"
#include "pc/terminal/colour.h"
#include "pc/terminal/renderer.h"
#include "pc/terminal/screen_dump.h"
#include "text_frame.h"
#include "vt_model.h"

namespace pc::terminal {
namespace {

using test::blank_frame;
using test::kIndexed;
using test::put;
using test::VtModel;

uint32_t model_colour(TermColour c, ColourMode mode) {
  if (c == kDefaultColour || mode == ColourMode::Direct) return c;
  return kIndexed | c;
}

// The model shows what the renderer composed, cell for cell.
::testing::AssertionResult shows_composed(const VtModel& vt, const Renderer& r) {
  for (int row = 0; row < r.rows(); ++row) {
    for (int col = 0; col < r.cols(); ++col) {
      const Cell& w = r.wanted(row, col);
      const test::VtCell& h = vt.at(row, col);
      ColourMode m = r.options().colour;
      bool fg_ok = w.fg == kAnyColour || model_colour(w.fg, m) == h.fg;
      fg_ok &= w.fg == kAnyColour || w.bold == h.bold;
      if (w.glyph != h.glyph || !fg_ok || model_colour(w.bg, m) != h.bg ||
          w.underline != h.underline || w.reverse != h.reverse)
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << ": wanted U+" << std::hex << uint32_t(w.glyph)
               << " fg " << w.fg << " bg " << w.bg << ", shown U+" << uint32_t(h.glyph) << " fg "
               << h.fg << " bg " << h.bg;
    }
  }
  const CursorLook& c = r.cursor();
  if (vt.cursor_visible() != c.visible)
    return ::testing::AssertionFailure() << "cursor visibility " << vt.cursor_visible();
  if (c.visible &&
      (vt.cursor_row() != c.row || vt.cursor_col() != c.col || vt.cursor_shape() != c.shape))
    return ::testing::AssertionFailure() << "cursor at " << vt.cursor_row() << ","
                                         << vt.cursor_col() << " shape " << vt.cursor_shape();
  return ::testing::AssertionSuccess();
}

struct Screen {
  explicit Screen(Renderer::Options o = {}, int cols = 80, int rows = 25)
      : r(o), vt(cols, rows, o.bce) {
    r.resize(cols, rows);
  }
  // Renders f; returns the bytes written.
  size_t show(const Frame& f, bool blink_on = true) {
    std::string out;
    r.render(f, blink_on, out);
    vt.feed(out);
    last = out;
    return out.size();
  }
  Renderer r;
  VtModel vt;
  std::string last;
};

TEST(Renderer, EveryCharacterAndColourOfTheTextScreen) {
  for (ColourMode mode : {ColourMode::Direct, ColourMode::Ansi256, ColourMode::Ansi16}) {
    Screen s({mode, true, true});
    Frame f = blank_frame();
    for (int i = 0; i < 256; ++i) {
      size_t at = size_t(i) * 2;
      f.text[at] = uint8_t(i);
      f.text[at + 1] = uint8_t(i ^ 0x5A) & 0x7F;  // every fg and bg, no blink
    }
    for (int i = 0; i < 128; ++i) put(f, 10 + i / 16, (i % 16) * 2, "\xdb", uint8_t(i));
    s.show(f);
    EXPECT_TRUE(shows_composed(s.vt, s.r)) << int(mode);
    // Every code page 437 character as its Unicode form, never a control byte.
    for (int i = 0; i < 256; ++i) {
      char32_t want = cp437_to_unicode(uint8_t(i));
      if (want == 0xA0) want = U' ';
      EXPECT_EQ(uint32_t(s.vt.at(i / 80, i % 80).glyph), uint32_t(want)) << i;
    }
  }
}

TEST(Renderer, ExactPcColoursOrTheirNearest) {
  Frame f = blank_frame();
  put(f, 0, 0, "A", 0x1E);  // yellow on blue
  put(f, 0, 1, "B", 0x46);  // brown on red
  {
    Screen s({ColourMode::Direct, true, true});
    s.show(f);
    EXPECT_EQ(s.vt.at(0, 0).fg, 0xFFFF55u);
    EXPECT_EQ(s.vt.at(0, 0).bg, 0x0000AAu);
    EXPECT_EQ(s.vt.at(0, 1).fg, 0xAA5500u);
    EXPECT_EQ(s.vt.at(0, 1).bg, 0xAA0000u);
  }
  {
    Screen s({ColourMode::Ansi16, true, true});
    s.show(f);
    // Blue and red swap places in ANSI order; bright is 8 and up.
    EXPECT_EQ(s.vt.at(0, 0).fg, kIndexed | 11u);
    EXPECT_EQ(s.vt.at(0, 0).bg, kIndexed | 4u);
    EXPECT_EQ(s.vt.at(0, 1).fg, kIndexed | 3u);
    EXPECT_EQ(s.vt.at(0, 1).bg, kIndexed | 1u);
  }
  {
    Screen s({ColourMode::Ansi256, true, true});
    s.show(f);
    EXPECT_EQ(s.vt.at(0, 0).bg, kIndexed | 19u);   // 0000AA -> 0000AF
    EXPECT_EQ(s.vt.at(0, 0).fg, kIndexed | 227u);  // FFFF55 -> FFFF5F
  }
}

TEST(Renderer, NothingChangedWritesNothingAndOneCellFewBytes) {
  Screen s;
  Frame f = blank_frame();
  put(f, 3, 10, "Hello", 0x1F);
  size_t first = s.show(f);
  EXPECT_GT(first, 0u);
  EXPECT_EQ(s.show(f), 0u);
  put(f, 20, 40, "x", 0x1F);
  size_t one = s.show(f);
  EXPECT_GT(one, 0u);
  EXPECT_LT(one, 40u) << s.last;
  EXPECT_TRUE(shows_composed(s.vt, s.r));
}

// Ways a terminal can be: colours, scrolling, erasing, and whether it erases
// in the current background.
struct Kind {
  Renderer::Options o;
  int cols, rows;
};
const Kind kKinds[] = {
    {{ColourMode::Direct, true, true, true, true, false}, 80, 25},
    {{ColourMode::Direct, true, true, true, true, true}, 80, 25},
    {{ColourMode::Ansi16, false, false, true, true, true}, 80, 25},
    {{ColourMode::Ansi256, true, false, false, true, true}, 80, 25},
    {{ColourMode::Ansi16, true, true, true, false, false}, 80, 25},
    // Wider than the text: erasing must leave the columns right of it blank.
    {{ColourMode::Direct, true, true, true, true, true}, 100, 30},
    {{ColourMode::Ansi256, true, true, true, true, false}, 100, 30},
};

TEST(Renderer, RandomEditsStayExact) {
  std::mt19937 rng(7);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(testing::Message() << int(kind.o.colour) << " scroll " << kind.o.scroll << " bce "
                                    << kind.o.bce << " " << kind.cols);
    Screen s(kind.o, kind.cols, kind.rows);
    Frame f = blank_frame();
    for (int step = 0; step < 200; ++step) {
      int what = int(rng() % 5);
      if (what == 0) {  // a few random cells
        for (int i = 0; i < 5; ++i) {
          size_t at = (rng() % 2000) * 2;
          f.text[at] = uint8_t(rng());
          f.text[at + 1] = uint8_t(rng() & 0x7F);
        }
      } else if (what == 1) {  // a block of rows moves
        int top = int(rng() % 20), bottom = top + 1 + int(rng() % (24 - top));
        int k = 1 + int(rng() % 3);
        bool up = rng() & 1;
        std::array<uint8_t, 4000> old = f.text;
        uint8_t fill = uint8_t(rng() % 3 == 0 ? 0x17 : 0x07);
        for (int r = top; r <= bottom; ++r) {
          int from = up ? r + k : r - k;
          for (int b = 0; b < 160; ++b)
            f.text[size_t(r * 160 + b)] = from >= top && from <= bottom
                                              ? old[size_t(from * 160 + b)]
                                              : uint8_t(b & 1 ? fill : ' ');
        }
      } else if (what == 2) {  // the cursor
        f.cursor.row = uint8_t(rng() % 25);
        f.cursor.col = uint8_t(rng() % 80);
        f.cursor.start = uint8_t(rng() % 3 == 0 ? 0x20 : rng() % 8);
        f.cursor.end = 7;
      } else if (what == 3) {  // a line of text
        int row = int(rng() % 25);
        put(f, row, int(rng() % 40), "the quick brown fox", uint8_t(rng() & 0x7F));
      } else {  // a run of blanks, to the end of the row or not
        int row = int(rng() % 25), col = int(rng() % 80);
        int n = rng() & 1 ? 80 - col : 1 + int(rng() % size_t(80 - col));
        put(f, row, col, std::string(size_t(n), ' '), uint8_t(rng() & 0x70));
      }
      s.show(f);
      ASSERT_TRUE(shows_composed(s.vt, s.r)) << "step " << step;
    }
  }
}

// Line n of a made-up document: words that differ from line to line.
std::string document_line(int n) {
  static const char* words[] = {"the", "roster", "keeps", "every",  "party", "member", "with",
                                "its", "gear",   "and",   "spells", "while", "maps",   "show"};
  std::string s;
  uint32_t h = uint32_t(n) * 2654435761u;
  while (s.size() < 70) {
    s += words[h % 14];
    s += ' ';
    h = h * 1103515245u + 12345u;
  }
  return s.substr(0, 70);
}

Frame page_of_lines(int first) {
  Frame f = blank_frame();
  put(f, 0, 0, " status line                                                                    ",
      0x70);
  for (int r = 1; r < 24; ++r) {
    put(f, r, 1, document_line(first + r), 0x1F);
    put(f, r, 0, "\xb3", 0x1B);
    put(f, r, 79, "\xb3", 0x1B);
  }
  return f;
}

TEST(Renderer, AOneLineScrollScrollsTheTerminal) {
  for (int dir : {1, -1}) {
    Screen s;
    s.show(page_of_lines(100));
    size_t full = s.last.size();
    size_t scrolled = s.show(page_of_lines(100 + dir));
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    EXPECT_LT(scrolled * 5, full) << "scroll " << dir << " took " << scrolled << " of " << full;
    EXPECT_NE(s.last.find(dir > 0 ? "S" : "T"), std::string::npos) << s.last;

    Screen plain({ColourMode::Direct, false, false});
    plain.show(page_of_lines(100));
    size_t rewritten = plain.show(page_of_lines(100 + dir));
    EXPECT_TRUE(shows_composed(plain.vt, plain.r));
    EXPECT_GT(rewritten, scrolled * 5);

    // Without a scroll count: index / reverse index at the region's edge.
    Screen vt100({ColourMode::Direct, true, false});
    vt100.show(page_of_lines(100));
    vt100.show(page_of_lines(100 + dir));
    EXPECT_TRUE(shows_composed(vt100.vt, vt100.r));
    EXPECT_LT(vt100.last.size() * 5, full);
  }
}

// The final bytes of the control sequences in b.
std::string csi_finals(std::string_view b) {
  std::string out;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != '\x1b' || b[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < b.size() && !(b[j] >= 0x40 && b[j] <= 0x7E)) ++j;
    if (j < b.size()) out += b[j];
    i = j;
  }
  return out;
}

TEST(Renderer, AReadersLineStepCostsLittleMoreThanItsLine) {
  // A reader's page: a status line, then lines of a document in one colour
  // to the end of their rows; no cursor.
  auto page = [](int first) {
    Frame f = blank_frame();
    f.cursor.start = 0x20;
    put(f, 0, 0, std::string(80, ' '), 0x70);
    put(f, 0, 1, "a status line", 0x70);
    for (int r = 1; r < 25; ++r) {
      std::string line = document_line(first + r).substr(0, size_t(40 + (first + r) % 30));
      put(f, r, 0, line + std::string(80 - line.size(), ' '), 0x1E);
    }
    return f;
  };
  // The scroll region stays set from one step to the next. A terminal that
  // scrolls in the current background brings the new row in already in its
  // colour, and the colours are never set again.
  for (bool bce : {true, false}) {
    Screen s({ColourMode::Ansi256, true, true, true, true, bce});
    s.show(page(100));
    s.show(page(101));
    ASSERT_TRUE(shows_composed(s.vt, s.r));
    for (int top = 102; top < 106; ++top) {
      size_t n = s.show(page(top));
      ASSERT_TRUE(shows_composed(s.vt, s.r)) << top;
      EXPECT_EQ(csi_finals(s.last).find('r'), std::string::npos) << s.last;
      if (!bce) continue;
      EXPECT_EQ(csi_finals(s.last).find('m'), std::string::npos) << s.last;
      // The new line, a scroll and a move.
      EXPECT_LE(n, size_t(40 + (top + 24) % 30) + 3 + 8) << s.last;
    }
  }
}

TEST(Renderer, CursorShapeAndVisibility) {
  Screen s;
  Frame f = blank_frame();
  f.cursor = {5, 7, 6, 7};  // underline
  s.show(f);
  EXPECT_TRUE(s.vt.cursor_visible());
  EXPECT_EQ(s.vt.cursor_shape(), 3);
  EXPECT_EQ(s.vt.cursor_row(), 5);
  EXPECT_EQ(s.vt.cursor_col(), 7);
  f.cursor = {5, 7, 0, 7};  // block
  s.show(f);
  EXPECT_EQ(s.vt.cursor_shape(), 1);
  f.cursor = {5, 7, 0x20, 7};  // hidden
  s.show(f);
  EXPECT_FALSE(s.vt.cursor_visible());
  f.cursor = {24, 79, 13, 14};
  s.show(f);
  EXPECT_TRUE(s.vt.cursor_visible());
  EXPECT_EQ(s.vt.cursor_shape(), 3);
  EXPECT_EQ(s.vt.cursor_row(), 24);
  EXPECT_EQ(s.vt.cursor_col(), 79);
  // Unchanged: nothing more is sent.
  EXPECT_EQ(s.show(f), 0u);
  // In mode 13h there is none.
  f.mode = 0x13;
  s.show(f);
  EXPECT_FALSE(s.vt.cursor_visible());
}

TEST(Renderer, BlinkingCellsHideInTheOffPhase) {
  Screen s;
  Frame f = blank_frame();
  put(f, 2, 2, "Blink", 0x8E);
  put(f, 3, 2, "Still", 0x0E);
  s.show(f, true);
  EXPECT_TRUE(s.r.shows_blink());
  EXPECT_EQ(s.vt.row_text(2).substr(0, 7), "  Blink");
  s.show(f, false);
  EXPECT_EQ(s.vt.row_text(2).substr(0, 7), "       ");
  EXPECT_EQ(s.vt.row_text(3).substr(0, 7), "  Still");
  put(f, 2, 2, "Blink", 0x0E);
  s.show(f, false);
  EXPECT_FALSE(s.r.shows_blink());
  EXPECT_EQ(s.vt.row_text(2).substr(0, 7), "  Blink");
}

TEST(Renderer, MonochromeAttributes) {
  Screen s;
  Frame f = blank_frame();
  f.mode = 7;
  put(f, 0, 0, "u", 0x01);
  put(f, 0, 1, "r", 0x70);
  put(f, 0, 2, "b", 0x0F);
  put(f, 0, 3, "x", 0x00);
  s.show(f);
  EXPECT_TRUE(s.vt.at(0, 0).underline);
  EXPECT_EQ(s.vt.at(0, 1).bg, 0xAAAAAAu);
  EXPECT_EQ(s.vt.at(0, 1).fg, 0x000000u);
  EXPECT_EQ(s.vt.at(0, 2).fg, 0xFFFFFFu);
  EXPECT_EQ(uint32_t(s.vt.at(0, 3).glyph), uint32_t(' '));
}

TEST(Renderer, SmallTerminalShowsWhatFitsAndANotice) {
  Screen s({}, 60, 20);
  Frame f = blank_frame();
  for (int r = 0; r < 25; ++r)
    put(f, r, 0, "row " + std::to_string(r) + std::string(70, '.'), 0x07);
  s.show(f);
  EXPECT_TRUE(shows_composed(s.vt, s.r));
  EXPECT_EQ(s.vt.row_text(18).substr(0, 6), "row 18");
  EXPECT_NE(s.vt.row_text(19).find("60x20"), std::string::npos) << s.vt.row_text(19);
  EXPECT_NE(s.vt.row_text(19).find("80x25"), std::string::npos);
  // Grown again: everything, and no notice.
  s.r.resize(100, 30);
  s.vt = VtModel(100, 30);
  s.show(f);
  EXPECT_TRUE(shows_composed(s.vt, s.r));
  EXPECT_EQ(s.vt.row_text(24).substr(0, 6), "row 24");
  EXPECT_EQ(s.vt.row_text(25).find("80x25"), std::string::npos);
}

TEST(Renderer, TheSizeNoticeFitsAnyWidth) {
  // The longest form that fits, on the row below the text; none where even
  // the shortest does not fit.
  const struct {
    int cols;
    std::string notice;
  } cases[] = {
      {79, " The terminal is 79x24; the screen needs 80x25 "},
      {47, " The terminal is 47x24; the screen needs 80x25 "},
      {46, " Terminal 46x24, needs 80x25 "},
      {20, " Needs 80x25 "},
      {12, "Need 80x25"},
      {10, "Need 80x25"},
      {9, "80x25"},
      {5, "80x25"},
      {4, ""},
      {1, ""},
  };
  Frame f = blank_frame();
  for (int r = 0; r < 25; ++r) put(f, r, 0, std::string(80, char('a' + r)), 0x07);
  for (const auto& c : cases) {
    Screen s({}, c.cols, 24);
    s.show(f);
    EXPECT_TRUE(shows_composed(s.vt, s.r)) << c.cols;
    std::string want = c.notice + std::string(size_t(c.cols) - c.notice.size(), ' ');
    EXPECT_EQ(s.vt.row_text(23), want) << c.cols;
    EXPECT_EQ(s.vt.row_text(22), std::string(size_t(c.cols), 'w')) << c.cols;
  }
  // Wide enough but short: a shorter notice leaves nothing of the longer.
  Screen s({}, 100, 24);
  s.show(f);
  s.r.resize(99, 24);
  s.vt = VtModel(99, 24);
  s.show(f);
  std::string want = " The terminal is 99x24; the screen needs 80x25 ";
  EXPECT_EQ(s.vt.row_text(23), want + std::string(99 - want.size(), ' '));
  EXPECT_EQ(s.vt.at(23, int(want.size()) - 1).bg, 0xAAAAAAu);
  EXPECT_EQ(s.vt.at(23, int(want.size())).bg, kDefaultColour);
}

TEST(Renderer, AHugeTerminalDrawsOnlyWhatCanShowSomething) {
  Frame text = page_of_lines(1);
  Frame pic = blank_frame();
  pic.mode = 0x13;
  for (int i = 0; i < 768; ++i) pic.dac[size_t(i)] = uint8_t(i % 64);
  for (int i = 0; i < 64000; ++i) pic.pixels[size_t(i)] = uint8_t(i * 7 / 3);
  // Every size is taken into the 16 bits a terminal reports.
  const std::pair<int, int> sizes[] = {{50000, 50000}, {65535, 65535}, {1 << 30, 1 << 30},
                                       {-5, 0},        {65535, 1},     {1, 65535}};
  Renderer r({ColourMode::Ansi256, true, true, true, true, true});
  for (auto [cols, rows] : sizes) {
    r.resize(cols, rows);
    EXPECT_GE(r.cols(), 1);
    EXPECT_LE(r.cols(), Renderer::kMaxSide);
    EXPECT_GE(r.rows(), 1);
    EXPECT_LE(r.rows(), Renderer::kMaxSide);
    for (const Frame* f : {&text, &pic, &text}) {
      std::string out;
      r.render(*f, true, out);
      EXPECT_LE(size_t(r.area().cols) * size_t(r.area().rows), size_t(320 * 100));
      // A first picture in the 256 colours: a few bytes a cell at most.
      EXPECT_LT(out.size(), size_t(32000 * 24)) << cols << "x" << rows;
      if (r.rows() > 100 || r.cols() > 320) {
        EXPECT_EQ(r.wanted(r.rows() - 1, r.cols() - 1), Cell{}) << cols << "x" << rows;
      }
    }
  }
  // What is drawn is exact, the rest blank, in a terminal much bigger than
  // what shows something, with erasing in the current background.
  for (bool bce : {true, false}) {
    Screen s({ColourMode::Direct, true, true, true, true, bce}, 700, 300);
    s.show(text);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    s.show(pic);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    // A band of one colour through the picture, then another: runs of
    // blanks in a colour that must not reach past the picture.
    for (int y = 60; y < 120; ++y) std::fill_n(pic.pixels.begin() + y * 320, 320, uint8_t(5));
    s.show(pic);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    for (int y = 60; y < 120; ++y) std::fill_n(pic.pixels.begin() + y * 320, 320, uint8_t(9));
    s.show(pic);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    s.show(text);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
  }
}

TEST(Renderer, Mode13hAsHalfBlocksScaledToFit) {
  Frame f = blank_frame();
  f.mode = 0x13;
  // Colour 1 red, 2 green; the top half of the picture red, the bottom green,
  // and one white column block at the left.
  f.dac[3] = 63;
  f.dac[7] = 63;
  f.dac[9] = 63, f.dac[10] = 63, f.dac[11] = 63;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) f.pixels[size_t(y * 320 + x)] = x < 40 ? 3 : y < 100 ? 1 : 2;
  Screen s({}, 80, 25);
  s.show(f);
  EXPECT_TRUE(shows_composed(s.vt, s.r));
  // 4:3 in 25 rows of two pixels: 67 columns, centred.
  int left = (80 - 67) / 2;
  EXPECT_EQ(s.r.wanted(0, left - 1).bg, kDefaultColour);
  EXPECT_EQ(s.r.wanted(0, left).bg, 0xFFFFFFu);
  EXPECT_EQ(s.r.wanted(2, left + 30).bg, 0xFF0000u);
  EXPECT_EQ(s.r.wanted(20, left + 30).bg, 0x00FF00u);
  EXPECT_EQ(s.r.wanted(0, left + 67).bg, kDefaultColour);
  // The row where red meets green: a half block, red above, green below.
  bool found = false;
  for (int r = 0; r < 25; ++r) {
    const Cell& c = s.r.wanted(r, left + 30);
    if (c.glyph == 0x2580) {
      found = true;
      EXPECT_EQ(c.fg, 0xFF0000u);
      EXPECT_EQ(c.bg, 0x00FF00u);
    }
  }
  EXPECT_TRUE(found);
  // Unchanged picture: nothing; a changed colour register: the cells it shows.
  EXPECT_EQ(s.show(f), 0u);
  f.dac[3] = 0;
  f.dac[5] = 63;  // colour 1 becomes blue
  s.show(f);
  EXPECT_TRUE(shows_composed(s.vt, s.r));
  EXPECT_EQ(s.r.wanted(2, left + 30).bg, 0x0000FFu);
  // A big terminal shows the picture at most at full size.
  Screen big({}, 400, 120);
  big.show(f);
  EXPECT_TRUE(shows_composed(big.vt, big.r));
  // 100 rows of 267 columns, centred.
  int big_left = (400 - 267) / 2;
  EXPECT_EQ(big.r.wanted(10, big_left - 1).bg, kDefaultColour);
  EXPECT_EQ(big.r.wanted(9, big_left).bg, kDefaultColour);
  EXPECT_EQ(big.r.wanted(10, big_left).bg, 0xFFFFFFu);
  EXPECT_EQ(big.r.wanted(109, big_left).bg, 0xFFFFFFu);
  EXPECT_EQ(big.r.wanted(110, big_left).bg, kDefaultColour);
}

TEST(Renderer, ResizeRedrawsEverything) {
  Screen s;
  Frame f = page_of_lines(1);
  s.show(f);
  s.r.resize(80, 25);
  s.vt = VtModel(80, 25);  // a terminal that lost its contents
  s.show(f);
  EXPECT_TRUE(shows_composed(s.vt, s.r));
}

TEST(Renderer, ARegionSetByAnotherProgramIsForgottenOnARedraw) {
  // Every row scrolls: the step's scroll region is the whole screen, the one
  // the renderer left set.
  auto page = [](int first) {
    Frame f = blank_frame();
    for (int r = 0; r < 25; ++r) put(f, r, 0, document_line(first + r), 0x1E);
    return f;
  };
  for (bool by_count : {true, false}) {
    SCOPED_TRACE(by_count ? "scrolls by a count" : "scrolls by line feeds");
    Screen s({ColourMode::Direct, true, by_count});
    s.show(page(100));
    // While the program was stopped, another one set a region of its own;
    // the continue has everything redrawn.
    s.vt.feed("\x1b[6;12r");
    s.r.invalidate();
    s.show(page(100));
    ASSERT_TRUE(shows_composed(s.vt, s.r));
    // A step shows what a full redraw would.
    s.show(page(101));
    EXPECT_TRUE(shows_composed(s.vt, s.r)) << s.last;
  }
}

TEST(Renderer, FewerColoursBecomeBoldAndReverseVideo) {
  struct Case {
    uint8_t attr;
    bool bold8;          // with 8 colours
    bool bold, reverse;  // with none, on a screen of white on blue
  };
  const Case cases[] = {
      {0x1F, true, true, false},    // the screen's own: white on blue
      {0x1E, true, true, false},    // yellow on blue
      {0x17, false, false, false},  // grey on blue
      {0x70, false, false, true},   // black on grey: lighter behind
      {0x4F, true, true, true},     // white on red: a background not the screen's
      {0x08, true, true, false},    // dark grey on black
      {0x30, false, false, true},   // black on cyan
  };
  for (ColourMode mode : {ColourMode::Ansi8, ColourMode::NoColour}) {
    SCOPED_TRACE(int(mode));
    Screen s({mode, true, true});
    Frame f = blank_frame();
    for (size_t i = 1; i < 4000; i += 2) f.text[i] = 0x1F;
    for (size_t i = 0; i < std::size(cases); ++i) put(f, 1, int(i) * 2, "X", cases[i].attr);
    s.show(f);
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const test::VtCell& c = s.vt.at(1, int(i) * 2);
      const Case& k = cases[i];
      SCOPED_TRACE(int(k.attr));
      if (mode == ColourMode::Ansi8) {
        EXPECT_EQ(c.bold, k.bold8);
        EXPECT_EQ(c.fg, kIndexed | (pc_to_ansi(k.attr & 15) & 7));
        EXPECT_EQ(c.bg, kIndexed | pc_to_ansi(k.attr >> 4));
      } else {
        EXPECT_EQ(c.bold, k.bold);
        EXPECT_EQ(c.reverse, k.reverse);
        EXPECT_EQ(c.fg, kDefaultColour);
        EXPECT_EQ(c.bg, kDefaultColour);
      }
    }
    // Back to the screen's colours: bold and reverse go through a reset.
    for (size_t i = 0; i < std::size(cases); ++i) put(f, 1, int(i) * 2, "X", 0x17);
    std::string out = s.last;
    s.show(f);
    out += s.last;
    EXPECT_TRUE(shows_composed(s.vt, s.r));
    for (int v : test::sgr_parameters(out)) {
      EXPECT_FALSE(v == 22 || v == 27 || v == 38 || v == 48 || (v >= 90 && v <= 107)) << v;
      if (mode == ColourMode::NoColour) {
        EXPECT_FALSE(v >= 30 && v <= 49) << v;
      }
    }
  }
}

TEST(Renderer, ACharsetOtherThanUtf8ShowsLineDrawingAndAscii) {
  // xterm's line-drawing set (no solid block: its checkerboard stands in),
  // and a terminal without one.
  const std::string acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  struct Drawing {
    Charset charset;
    const char32_t* shows;
  };
  const Drawing kinds[] = {
      {narrow_charset(acsc, "\x1b(0", "\x1b(B"),
       U"\u250c\u2500\u2510\u250c\u2500\u2510\u2592eo|\u2502"},
      {narrow_charset(acsc, "", ""), U"+-++=+#eo||"},
  };
  for (const Drawing& k : kinds) {
    Renderer::Options o{ColourMode::Ansi256, true, true};
    o.charset = k.charset;
    Screen s(o);
    Frame f = blank_frame();
    put(f, 0, 0, "\xda\xc4\xbf\xc9\xcd\xbb\xdb\x82\x01|\xb3", 0x1F);  // and a plain |
    s.show(f);
    for (unsigned char ch : s.last) EXPECT_LT(ch, 0x80u);
    for (int c = 0; k.shows[c]; ++c)
      EXPECT_EQ(uint32_t(s.vt.at(0, c).glyph), uint32_t(k.shows[c])) << c;
    // The last screen the same way, and the set left off.
    char buf[kScreenDumpMax];
    size_t n =
        format_screen_dump(f.text.data(), 3, ColourMode::Ansi256, buf, sizeof buf, k.charset);
    VtModel vt(80, 26);
    vt.feed(std::string_view(buf, n));
    for (int c = 0; k.shows[c]; ++c)
      EXPECT_EQ(uint32_t(vt.at(0, c).glyph), uint32_t(k.shows[c])) << c;
    vt.feed("x");
    EXPECT_EQ(uint32_t(vt.at(1, 0).glyph), uint32_t('x'));
  }
}

// ---- the last screen on the normal screen --------------------------------------------

TEST(ScreenDump, RowsDownToTheLastNonBlankInTheirColours) {
  Frame f = blank_frame();
  put(f, 0, 0, "Thank you for reading", 0x0E);
  put(f, 2, 0, "C:\\>", 0x07);
  put(f, 3, 5, "   ", 0x10);  // blank characters on blue are not blank
  char buf[kScreenDumpMax];
  size_t n = format_screen_dump(f.text.data(), 3, ColourMode::Direct, buf, sizeof buf);
  VtModel vt(80, 10);
  vt.feed(std::string_view(buf, n));
  EXPECT_EQ(vt.row_text(0).substr(0, 22), "Thank you for reading ");
  EXPECT_EQ(vt.at(0, 0).fg, 0xFFFF55u);
  EXPECT_EQ(vt.at(0, 0).bg, 0x000000u);
  EXPECT_EQ(vt.at(0, 5).bg, 0x000000u);        // the blank between the words too
  EXPECT_EQ(vt.at(0, 21).bg, kDefaultColour);  // trimmed
  // Plain light grey on black is the terminal's own colours.
  EXPECT_EQ(vt.at(2, 0).fg, kDefaultColour);
  EXPECT_EQ(vt.at(2, 0).bg, kDefaultColour);
  EXPECT_EQ(vt.at(3, 5).bg, 0x0000AAu);
  EXPECT_EQ(vt.at(3, 8).bg, kDefaultColour);
  EXPECT_EQ(vt.cursor_row(), 4);                                        // four lines, each ended
  EXPECT_NE(std::string(buf, n).find("C:\\>\r\n"), std::string::npos);  // trimmed rows
  // Nothing at all for an empty screen or the graphics mode.
  EXPECT_EQ(format_screen_dump(blank_frame().text.data(), 3, ColourMode::Direct, buf, sizeof buf),
            0u);
  EXPECT_EQ(format_screen_dump(f.text.data(), 0x13, ColourMode::Direct, buf, sizeof buf), 0u);
}

TEST(ScreenDump, AFullScreenOfTheWidestCellsFits) {
  Frame f;
  for (size_t i = 0; i < 4000; i += 2) {
    f.text[i] = 0xDB;
    f.text[i + 1] = uint8_t((i / 2) % 2 ? 0x1F : 0x4E) | 0x80;
  }
  static char buf[kScreenDumpMax];
  size_t n = format_screen_dump(f.text.data(), 3, ColourMode::Direct, buf, sizeof buf);
  VtModel vt(80, 26);
  vt.feed(std::string_view(buf, n));
  EXPECT_EQ(vt.cursor_row(), 25);
  EXPECT_EQ(uint32_t(vt.at(24, 79).glyph), 0x2588u);
  EXPECT_EQ(vt.at(24, 79).bg, 0x0000AAu);
}

}  // namespace
}  // namespace pc::terminal
