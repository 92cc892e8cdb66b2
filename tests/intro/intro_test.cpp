// The intro end to end on the headless machine, counted in vertical retraces:
// a run of n retraces stops just before retrace n + 1 begins, when the
// program has done all it does for the first n.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "intro/intro.h"
#include "intro/intro_data.h"
#include "pc/headless/harness.h"

namespace {

using pc::headless::Harness;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kBandTop = 190;
constexpr uint8_t kLetter = 150;
constexpr int kReveal = 75;  // retraces the reveal takes
constexpr uint8_t kEndMark = 0xE7;

std::array<uint8_t, 4096> message_field(std::string_view text) {
  std::array<uint8_t, 4096> f;
  f.fill(kEndMark);
  std::copy(text.begin(), text.end(), f.begin());
  return f;
}

// A picture with no colour 0 in it (so a revealed row never looks unrevealed)
// whose every band row runs through all other colours.
std::array<uint8_t, 64000> test_picture() {
  std::array<uint8_t, 64000> p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p[size_t(y * kWidth + x)] = uint8_t(1 + (x + 7 * y) % 255);
  return p;
}

// The same with every colour, 0 included, in each band row.
std::array<uint8_t, 64000> all_colour_picture() {
  std::array<uint8_t, 64000> p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) p[size_t(y * kWidth + x)] = uint8_t(x + 7 * y);
  return p;
}

std::array<uint8_t, 768> test_palette() {
  std::array<uint8_t, 768> p;
  for (int i = 0; i < 256; ++i) {
    p[size_t(i * 3)] = uint8_t(i & 63);
    p[size_t(i * 3 + 1)] = uint8_t((i >> 2) & 63);
    p[size_t(i * 3 + 2)] = uint8_t(63 - (i & 63));
  }
  return p;
}

// Glyph row y of character c in the test font: the blank is empty; every
// other glyph has its outer columns set in every row and a pattern of its own
// between them, so a glyph's position and identity both show.
uint8_t test_glyph_row(int c, int y) {
  if (c == 0x20) return 0;
  return uint8_t(0x81 | ((c * 29 + y * 13) & 0x7E));
}

class IntroRun {
 public:
  IntroRun(std::string_view text, std::array<uint8_t, 64000> picture = test_picture())
      : IntroRun(message_field(text), picture) {}
  IntroRun(const std::array<uint8_t, 4096>& field, std::array<uint8_t, 64000> picture)
      : picture_(picture),
        palette_(test_palette()),
        field_(field),
        h_([this](pc::Machine& m) -> int {
          intro::intro_run(m, {picture_, palette_, field_});
        }) {
    // The test font goes where the video BIOS says the 8x8 font is.
    pc::Machine& m = h_.machine();
    const pc::FarPtr font = m.font_info(3);
    for (int c = 0; c < 128; ++c)
      for (int y = 0; y < 8; ++y)
        m.poke(font.seg, uint16_t(font.off + c * 8 + y), test_glyph_row(c, y));
  }

  Harness& h() { return h_; }

  // Runs until everything the program does for retrace n is on the screen.
  void after(int n) {
    const int more = n - int(h_.retraces());
    ASSERT_GE(more, 0);
    h_.run_retraces(more);
    ASSERT_FALSE(h_.ended()) << "the intro ended by itself";
  }
  // The scroller's frame f (from 1) is on the screen.
  void after_frame(int f) { after(kReveal + f); }

  uint8_t screen(int x, int y) { return h_.pixel(x, y); }
  uint8_t pic(int x, int y) const { return picture_[size_t(y * kWidth + x)]; }

 private:
  std::array<uint8_t, 64000> picture_;
  std::array<uint8_t, 768> palette_;
  std::array<uint8_t, 4096> field_;
  Harness h_;
};

// What the band should show after frame f: the message moves 2 pixels a
// frame from the right edge; its characters stand 8 pixels apart, the end
// mark shows as one blank, and then the message starts over.
class Model {
 public:
  explicit Model(std::string_view text) {
    for (unsigned char c : text) {
      if (c == kEndMark) break;
      loop_.push_back(c < 0x80 ? c : 0x20);
    }
    loop_.push_back(0x20);
  }
  explicit Model(std::vector<uint8_t> loop) : loop_(std::move(loop)) {}

  // The letter pixel at band column x, row r (0 to 7) after frame f, if any.
  bool letter(int f, int x, int r) const {
    const int p = x - kWidth + 2 * f;  // position in the looping message, in pixels
    if (p < 0) return false;
    const int c = loop_[size_t(p / 8) % loop_.size()];
    return test_glyph_row(c, r) & (0x80 >> (p % 8));
  }

 private:
  std::vector<uint8_t> loop_;
};

// The whole screen after frame f against the picture with the model's letters
// over the band; returns the number of letter pixels seen.
int expect_frame(IntroRun& run, const Model& model, int f) {
  int letters = 0, wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool in_band = y >= kBandTop && y < kBandTop + 8;
      const bool letter = in_band && model.letter(f, x, y - kBandTop);
      const uint8_t want = letter ? kLetter : run.pic(x, y);
      const uint8_t got = run.screen(x, y);
      letters += letter;
      if (got != want && wrong++ < 3)
        ADD_FAILURE() << "frame " << f << ", pixel (" << x << ", " << y << "): " << int(got)
                      << ", expected " << int(want);
    }
  return letters;
}

// ---- start-up and the band reveal ----------------------------------------------

TEST(IntroReveal, ScreenClearedAndPaletteLoadedBeforeTheFirstBand) {
  Harness h(intro_main);
  h.run_retraces(0);  // stopped before the first retrace: no band copied yet
  ASSERT_FALSE(h.ended());
  EXPECT_EQ(h.mode(), 0x13);
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) lit += h.pixel(x, y) != 0;
  EXPECT_EQ(lit, 0);
  for (int i = 0; i < 256; ++i) {
    const auto rgb = h.dac(i);
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(rgb[size_t(k)], intro::intro_palette[size_t(i * 3 + k)]) << "colour " << i;
  }
}

TEST(IntroReveal, BuiltInPictureCompleteAfterSeventyFiveRetraces) {
  Harness h(intro_main);
  h.run_retraces(kReveal);
  ASSERT_FALSE(h.ended());
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      wrong += h.pixel(x, y) != intro::intro_picture[size_t(y * kWidth + x)];
  EXPECT_EQ(wrong, 0);
}

// Which retrace shows a row: pass 1 copies rows 0 to 3 of each band, pass 2
// rows 4 to 6, pass 3 row 7; each pass takes the 25 bands from the top, one a
// retrace.
int retrace_showing(int row) {
  const int band = row / 8, in_band = row % 8;
  const int pass = in_band < 4 ? 0 : in_band < 7 ? 1 : 2;
  return pass * 25 + band + 1;
}

TEST(IntroReveal, BandsComeInThreeSweeps) {
  IntroRun run("");
  for (int n : {0, 1, 2, 13, 24, 25, 26, 49, 50, 51, 74, 75}) {
    SCOPED_TRACE("after retrace " + std::to_string(n));
    run.after(n);
    for (int y = 0; y < kHeight; ++y) {
      const bool shown = retrace_showing(y) <= n;
      int wrong = 0;
      for (int x = 0; x < kWidth; ++x) wrong += run.screen(x, y) != (shown ? run.pic(x, y) : 0);
      EXPECT_EQ(wrong, 0) << "row " << y
                          << (shown ? " should show the picture" : " should be colour 0");
    }
  }
}

TEST(IntroReveal, KeyDuringRevealWaitsAndEndsAfterTheFirstFrame) {
  IntroRun run("HELLO");
  run.after(10);
  run.h().press("a");
  run.after(kReveal);
  // The reveal went on to the end, the key untouched.
  EXPECT_EQ(run.h().machine().keys_waiting(), 1u);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ASSERT_EQ(run.screen(x, y), run.pic(x, y));
  EXPECT_EQ(run.h().run_until_exit(), 0);
  EXPECT_EQ(run.h().retraces(), uint64_t(kReveal + 1));  // one scroller frame
  EXPECT_EQ(run.h().mode(), 3);
  EXPECT_EQ(run.h().machine().keys_waiting(), 0u);
}

// ---- the scroller ----------------------------------------------------------------

// Band pixels of character c standing with its left column at x0.
void expect_glyph_at(IntroRun& run, int c, int x0) {
  for (int r = 0; r < 8; ++r)
    for (int gx = 0; gx < 8; ++gx) {
      const int x = x0 + gx, y = kBandTop + r;
      if (x > 319) continue;
      const bool set = test_glyph_row(c, r) & (0x80 >> gx);
      EXPECT_EQ(run.screen(x, y), set ? kLetter : run.pic(x, y))
          << "'" << char(c) << "' glyph column " << gx << ", row " << r;
    }
}

TEST(IntroScroller, FirstFrameShowsOnlyTheFirstCharactersLeftColumns) {
  IntroRun run("HELLO");
  run.after_frame(1);
  int letters = 0;
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < kWidth; ++x) {
      if (x < 318)
        ASSERT_EQ(run.screen(x, kBandTop + r), run.pic(x, kBandTop + r)) << "column " << x;
      else letters += run.screen(x, kBandTop + r) == kLetter;
    }
  EXPECT_GT(letters, 0);
  expect_glyph_at(run, 'H', 318);
}

TEST(IntroScroller, CharacterStagedEveryFourthFrameStandsWholeAfterItsFourth) {
  IntroRun run("HELLO");
  const struct {
    int frame;
    std::vector<std::pair<char, int>> glyphs;  // character and its left column
  } cases[] = {
      {1, {{'H', 318}}},
      {2, {{'H', 316}}},
      {4, {{'H', 312}}},
      {5, {{'H', 310}, {'E', 318}}},
      {8, {{'H', 304}, {'E', 312}}},
      {9, {{'H', 302}, {'E', 310}, {'L', 318}}},
      {20, {{'H', 280}, {'E', 288}, {'L', 296}, {'L', 304}, {'O', 312}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    run.after_frame(c.frame);
    for (const auto& [ch, x0] : c.glyphs) expect_glyph_at(run, ch, x0);
    // Nothing left of the first character.
    const int first = c.glyphs.front().second;
    for (int r = 0; r < 8; ++r)
      for (int x = 0; x < first; ++x)
        ASSERT_EQ(run.screen(x, kBandTop + r), run.pic(x, kBandTop + r));
  }
}

TEST(IntroScroller, EndMarkShowsAsOneBlankThenTheMessageStartsOver) {
  IntroRun run("AB");
  run.after_frame(12);  // A at 296, B at 304, the end mark at 312
  expect_glyph_at(run, 'A', 296);
  expect_glyph_at(run, 'B', 304);
  expect_glyph_at(run, ' ', 312);
  run.after_frame(16);
  expect_glyph_at(run, ' ', 304);
  expect_glyph_at(run, 'A', 312);
}

TEST(IntroScroller, LoopsOverThePictureLeavingTheRestOfTheScreenAlone) {
  const std::string text = "Lakes & hills 0123";
  IntroRun run(text);
  const Model model(text);
  // Past the width of the screen and round the message's loop more than once.
  for (int f = 1; f <= 200; ++f) {
    run.after_frame(f);
    const int letters = expect_frame(run, model, f);
    if (f >= 4) {
      EXPECT_GT(letters, 0) << "frame " << f;
    }
    if (HasFailure()) break;
  }
}

TEST(IntroScroller, ColourZeroIsTransparentOverEveryPictureColour) {
  IntroRun run("########################################", all_colour_picture());
  run.after_frame(160);  // the band full of letters
  const Model model("########################################");
  EXPECT_GT(expect_frame(run, model, 160), 0);
  std::set<int> seen;  // picture colours showing between the strokes
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < kWidth; ++x)
      if (!model.letter(160, x, r)) seen.insert(run.screen(x, kBandTop + r));
  EXPECT_TRUE(seen.count(0)) << "colour 0 of the picture shows between the letters";
  EXPECT_GE(seen.size(), 200u);
}

TEST(IntroScroller, MessageStartingWithTheEndMarkShowsOnlyThePicture) {
  IntroRun run(std::string("\xE7") + "HELLO");
  const Model blanks(std::vector<uint8_t>{0x20});
  for (int f = 1; f <= 60; ++f) {
    run.after_frame(f);
    EXPECT_EQ(expect_frame(run, blanks, f), 0);
    if (HasFailure()) break;
  }
}

TEST(IntroScroller, CodesWithoutAGlyphShowAsBlanks) {
  IntroRun run(
      "A\x80"
      "B\xFF"
      "C");
  // Whatever lies where the font table would go on past its 128 characters
  // is not taken for a glyph.
  pc::Machine& m = run.h().machine();
  const pc::FarPtr font = m.font_info(3);
  for (int c : {0x80, 0xFF})
    for (int y = 0; y < 8; ++y) m.poke(font.seg, uint16_t(font.off + c * 8 + y), 0xFF);
  run.after_frame(20);  // A, blank, B, blank, C whole
  expect_glyph_at(run, 'A', 280);
  expect_glyph_at(run, ' ', 288);
  expect_glyph_at(run, 'B', 296);
  expect_glyph_at(run, ' ', 304);
  expect_glyph_at(run, 'C', 312);
}

TEST(IntroScroller, FieldWithoutEndMarkStartsOverAfterItsLastCharacter) {
  std::array<uint8_t, 4096> field;
  for (size_t i = 0; i < field.size(); ++i) field[i] = uint8_t('A' + i % 3);
  IntroRun run(field, test_picture());
  run.h().set_guard(std::chrono::seconds(120));
  // Character 4095 (the field's last) stands whole after frame 4 x 4096.
  const int last_whole = 4 * 4096;
  run.after_frame(last_whole);
  expect_glyph_at(run, 'A' + 4095 % 3, 312);
  run.after_frame(last_whole + 4);
  expect_glyph_at(run, 'A' + 4095 % 3, 304);
  expect_glyph_at(run, ' ', 312);
  run.after_frame(last_whole + 8);
  expect_glyph_at(run, ' ', 304);
  expect_glyph_at(run, 'A', 312);
}

// ---- the way out -------------------------------------------------------------------

class IntroKeys : public testing::TestWithParam<const char*> {};

TEST_P(IntroKeys, KeyEndsTheProgramInTextModeAndIsTakenOut) {
  IntroRun run("HELLO");
  run.after_frame(5);
  run.h().press(GetParam());
  EXPECT_EQ(run.h().run_until_exit(), 0);
  EXPECT_EQ(run.h().retraces(), uint64_t(kReveal + 6)) << "ends after the frame under way";
  EXPECT_EQ(run.h().mode(), 3);
  EXPECT_EQ(run.h().machine().keys_waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PlainAndExtended, IntroKeys,
                         testing::Values("a", "Z", " ", "Esc", "Enter", "Tab", "Backspace", "F1",
                                         "F12", "Up", "PgDn", "Del", "Alt+X", "Ctrl+C", "Ctrl+Left",
                                         "Ctrl+Break"));  // key word 0000h

TEST(IntroKeys, NoKeyKeepsItRunning) {
  IntroRun run("HELLO");
  run.after_frame(300);
  EXPECT_FALSE(run.h().ended());
  EXPECT_EQ(run.h().mode(), 0x13);
}

// ---- the built-in content ----------------------------------------------------------

TEST(IntroContent, PaletteIsSixBit) {
  for (size_t i = 0; i < intro::intro_palette.size(); ++i)
    ASSERT_LE(intro::intro_palette[i], 63) << i;
}

TEST(IntroContent, MessageFieldHoldsItsTextThenTheEndMark) {
  const auto& f = intro::scroll_text;
  const auto end = std::find(f.begin(), f.end(), kEndMark);
  ASSERT_NE(end, f.end());
  EXPECT_EQ(end - f.begin(), 849);
  for (auto p = f.begin(); p != end; ++p) ASSERT_TRUE(*p >= 0x20 && *p <= 0x79) << int(*p);
  EXPECT_TRUE(std::all_of(end, f.end(), [](uint8_t b) { return b == kEndMark; }));
}

// The program as built: its own message over its own picture, drawn in the
// video BIOS's font.
TEST(IntroContent, BuiltInMessageScrollsInTheBiosFont) {
  Harness h(intro_main);
  const pc::FarPtr font = h.machine().font_info(3);
  const int n = 10;  // characters whole at the right edge after frame 4n
  h.run_retraces(kReveal + 4 * n);
  ASSERT_FALSE(h.ended());
  int letters = 0, wrong = 0;
  for (int r = 0; r < 8; ++r)
    for (int x = 0; x < kWidth; ++x) {
      const int p = x - (kWidth - 8 * n);  // pixels into the message
      bool set = false;
      if (p >= 0) {
        const uint8_t c = intro::scroll_text[size_t(p / 8)];
        set = h.machine().peek(font.seg, uint16_t(font.off + 8 * c + r)) & (0x80 >> (p % 8));
      }
      const int y = kBandTop + r;
      const uint8_t want = set ? kLetter : intro::intro_picture[size_t(y * kWidth + x)];
      letters += set;
      if (h.pixel(x, y) != want && wrong++ < 3)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(h.pixel(x, y)) << ", expected "
                      << int(want);
    }
  EXPECT_GT(letters, 0);
}

TEST(IntroContent, PictureIsAScenePaintedAroundTheLetterColour) {
  std::set<int> colours(intro::intro_picture.begin(), intro::intro_picture.end());
  EXPECT_GE(colours.size(), 200u);
  // The letters' colour is kept out of the picture so the message always shows.
  EXPECT_EQ(colours.count(kLetter), 0u);
}

}  // namespace
