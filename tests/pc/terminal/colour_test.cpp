// The PC's colours on terminals of each kind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "pc/terminal/colour.h"

namespace pc::terminal {
namespace {

unsigned weighted(Rgb a, Rgb b) {
  auto c = [](Rgb v, int s) { return int((v >> s) & 0xFF); };
  int dr = c(a, 16) - c(b, 16), dg = c(a, 8) - c(b, 8), db = c(a, 0) - c(b, 0);
  return unsigned(3 * dr * dr + 4 * dg * dg + 2 * db * db);
}

TEST(Colours, PcIndexToAnsiSwapsBlueAndRed) {
  const unsigned want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(pc_to_ansi(i), want[i]) << i;
}

TEST(Colours, DacComponentsScaleToFullRange) {
  EXPECT_EQ(dac_rgb(0, 0, 0), 0x000000u);
  EXPECT_EQ(dac_rgb(63, 63, 63), 0xFFFFFFu);
  EXPECT_EQ(dac_rgb(42, 21, 0), 0xAA5500u);  // the PC's brown
}

TEST(Colours, Nearest256IsTheNearestOfCubeAndGreys) {
  std::mt19937 rng(3);
  std::vector<Rgb> samples;
  for (unsigned i = 0; i < 16; ++i) samples.push_back(pc_text_rgb(i));
  for (int i = 0; i < 2000; ++i) samples.push_back(rng() & 0xFFFFFF);
  for (Rgb c : samples) {
    unsigned best = ~0u;
    for (unsigned i = 16; i < 256; ++i) best = std::min(best, weighted(c, palette_256_rgb(i)));
    unsigned got = weighted(c, palette_256_rgb(nearest_256(c)));
    EXPECT_EQ(got, best) << std::hex << c;
  }
  EXPECT_EQ(nearest_256(0x000000), 16u);
  EXPECT_EQ(nearest_256(0xFFFFFF), 231u);
  EXPECT_EQ(nearest_256(0x808080), 244u);
}

TEST(Colours, TheMatcherGivesWhatTheSearchGives) {
  // Many more colours than it has room for, each asked for twice, so that
  // both remembered and displaced entries are looked up.
  std::mt19937 rng(5);
  std::vector<Rgb> colours;
  for (int i = 0; i < 20000; ++i) colours.push_back(rng() & 0xFFFFFF);
  for (ColourMode mode : {ColourMode::Direct, ColourMode::Ansi256, ColourMode::Ansi16}) {
    ColourMatcher match(mode);
    EXPECT_EQ(match(0x000000), term_colour(mode, 0x000000));  // an empty slot is no black
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = 0; i < colours.size(); ++i) {
        Rgb c = colours[(i * 7919) % colours.size()];
        ASSERT_EQ(match(c), term_colour(mode, c)) << int(mode) << " " << std::hex << c;
        ASSERT_EQ(match(c | 0xFF000000u), term_colour(mode, c)) << "high bits ignored";
      }
  }
}

TEST(Colours, TheMatcherTellsApartColoursThatDifferInOneComponent) {
  // Each component swept over its 256 values, the others held: every
  // colour shares all but one component with the others of its sweep, so a
  // remembered entry that ignored a component would be given for another.
  for (ColourMode mode : {ColourMode::Ansi256, ColourMode::Ansi16}) {
    ColourMatcher match(mode);
    for (Rgb base : {Rgb(0x000000), Rgb(0x55AAFF), Rgb(0xFFFFFF)})
      for (int shift : {16, 8, 0})
        for (int pass = 0; pass < 2; ++pass)
          for (Rgb v = 0; v < 256; ++v) {
            Rgb c = (base & ~(Rgb(0xFF) << shift)) | v << shift;
            ASSERT_EQ(match(c), term_colour(mode, c)) << int(mode) << " " << std::hex << c;
          }
  }
}

TEST(Colours, SgrParameters) {
  char buf[32];
  auto param = [&](ColourMode m, TermColour c, bool fg) {
    return std::string(buf, put_colour_param(buf, m, c, fg));
  };
  EXPECT_EQ(param(ColourMode::Direct, 0xAA5500, true), "38;2;170;85;0");
  EXPECT_EQ(param(ColourMode::Direct, 0x0000AA, false), "48;2;0;0;170");
  EXPECT_EQ(param(ColourMode::Ansi256, 19, true), "38;5;19");
  EXPECT_EQ(param(ColourMode::Ansi16, 3, true), "33");
  EXPECT_EQ(param(ColourMode::Ansi16, 11, true), "93");
  EXPECT_EQ(param(ColourMode::Ansi16, 12, false), "104");
  EXPECT_EQ(param(ColourMode::Direct, kDefaultColour, true), "39");
  EXPECT_EQ(param(ColourMode::Ansi16, kDefaultColour, false), "49");
  EXPECT_EQ(term_pc_colour(ColourMode::Ansi16, 1), 4u);
  EXPECT_EQ(term_pc_colour(ColourMode::Direct, 1), 0x0000AAu);
}

}  // namespace
}  // namespace pc::terminal
