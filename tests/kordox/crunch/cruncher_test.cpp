// The screen cruncher: its source format, its streams, its errors.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "pc/machine.h"
#include "tools/cruncher/screen_source.h"
#include "kordox/crunch/crunch.h"

namespace {

using cruncher::Screen;

// The screen that a stream gives over a screen cleared to `clear`.
Screen decode(const std::vector<uint8_t>& stream, const Screen& like) {
  pc::Machine m;
  for (uint16_t i = 0; i < 2000; ++i) {
    m.poke(0xB800, uint16_t(i * 2), 0x20);
    m.poke(0xB800, uint16_t(i * 2 + 1), like.clear_attr);
  }
  crunch::uncrunch_screen(m, stream.data(), {0xB800, 0}, uint16_t(stream.size()));
  Screen out = like;
  for (int i = 0; i < 2000; ++i)
    out.cells[size_t(i)] = {m.peek(0xB800, uint16_t(i * 2)), m.peek(0xB800, uint16_t(i * 2 + 1))};
  return out;
}

// Walks a stream code by code: the number of new-row codes, and whether a
// run is cut short at the end.
struct Walk {
  int new_rows = 0;
  bool cut_run = false;
  uint32_t cells_after_last_row = 0;
};
Walk walk(const std::vector<uint8_t>& s) {
  Walk w;
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t b = s[i];
    uint32_t cells = 0;
    if (b == 0x18) {
      ++w.new_rows;
      w.cells_after_last_row = 0;
    } else if (b == 0x19) {
      if (i + 1 >= s.size()) w.cut_run = true;
      else cells = s[++i] + 1u;
    } else if (b == 0x1A) {
      if (i + 2 >= s.size()) w.cut_run = true;
      else cells = s[i + 1] + 1u, i += 2;
    } else if (b >= 0x20) {
      cells = 1;
    }
    w.cells_after_last_row += cells;
  }
  return w;
}

std::string read(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void expect_same(const Screen& a, const Screen& b) {
  int faults = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      if (!(a.at(r, c) == b.at(r, c)) && faults++ < 8)
        ADD_FAILURE() << "row " << r + 1 << " column " << c + 1 << ": " << int(a.at(r, c).ch) << "/"
                      << int(a.at(r, c).attr) << " against " << int(b.at(r, c).ch) << "/"
                      << int(b.at(r, c).attr);
}

TEST(Cruncher, FrameScreenSourceRoundTripsThroughItsStream) {
  const Screen src = cruncher::parse_source(read(FRAME_SCREEN_SOURCE), "frame_screen.scr");
  const auto stream = cruncher::crunch(src);
  expect_same(decode(stream, src), src);
  const Walk w = walk(stream);
  EXPECT_EQ(w.new_rows, 25);
  EXPECT_FALSE(w.cut_run);
  EXPECT_EQ(w.cells_after_last_row, 0u) << "nothing below row 25";
  EXPECT_EQ(stream.back(), 0x18);
  // Every row of the frame is written across all 80 columns: decoding over
  // a screen of another colour leaves no trace of it.
  Screen other = src;
  other.clear_attr = 0x5A;
  expect_same(decode(stream, other), src);
}

TEST(Cruncher, SourceWrittenBackGivesTheSameStream) {
  const Screen src = cruncher::parse_source(read(FRAME_SCREEN_SOURCE), "frame_screen.scr");
  const std::string text = cruncher::format_source(src);
  const Screen again = cruncher::parse_source(text, "written.scr");
  expect_same(again, src);
  EXPECT_EQ(cruncher::crunch(again), cruncher::crunch(src));
}

// Random screens with every character, many attributes, runs of all lengths
// and cleared stretches: decoding the stream gives the screen back, and so
// does the written-back source (which has keys for up to 94 attributes).
TEST(Cruncher, RandomScreensRoundTrip) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> pool(64);
    for (auto& a : pool) a = uint8_t(rng());
    Screen s;
    s.clear_attr = uint8_t(rng());
    s.full_rows = round % 2;
    if (round % 5 == 0) s.trailer = {0x00};
    for (int r = 0; r < 25; ++r) {
      int c = 0;
      while (c < 80) {
        const int len = int(rng() % (round % 3 == 0 ? 90 : 6)) + 1;
        cruncher::Cell cell{uint8_t(rng()), rng() % 4 ? pool[rng() % 64] : s.clear_attr};
        if (rng() % 4 == 0) cell = s.cleared();
        for (int k = 0; k < len && c < 80; ++k) s.at(r, c++) = cell;
      }
    }
    const auto stream = cruncher::crunch(s);
    ASSERT_LE(stream.size(), 0xFFFFu);
    expect_same(decode(stream, s), s);
    const Walk w = walk(stream);
    EXPECT_EQ(w.new_rows, 25);
    EXPECT_FALSE(w.cut_run);
    expect_same(cruncher::parse_source(cruncher::format_source(s), "random.scr"), s);
    if (HasFailure()) FAIL() << "round " << round;
  }
}

// Runs are used where they are shorter than the cells they stand for.
struct StreamCase {
  const char* name;
  std::string source;
  std::vector<uint8_t> stream;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
class Streams : public ::testing::TestWithParam<StreamCase> {};

std::string grid(const std::string& text_row1, const std::string& colour_row1) {
  std::string s = "text\n" + text_row1 + "\n" + std::string(24, '\n');
  s += "colours\n" + colour_row1 + "\n" + std::string(24, '\n');
  return s;
}
std::vector<uint8_t> rows_after(std::vector<uint8_t> row1, int more = 24,
                                std::vector<uint8_t> tail = {}) {
  row1.push_back(0x18);
  row1.insert(row1.end(), size_t(more), 0x18);
  row1.insert(row1.end(), tail.begin(), tail.end());
  return row1;
}

TEST_P(Streams, CrunchesTo) {
  const Screen s = cruncher::parse_source(GetParam().source, "case.scr");
  EXPECT_EQ(cruncher::crunch(s), GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Streams,
    ::testing::Values(
        StreamCase{"cleared_screen_is_25_new_rows", "clear 07\n" + grid("", ""),
                   rows_after({}, 24)},
        StreamCase{"full_rows_write_blanks", "rows full\nclear 07\n" + grid("", ""),
                   [] {
                     std::vector<uint8_t> v;
                     v.push_back(0x07);
                     for (int r = 0; r < 25; ++r) v.insert(v.end(), {0x19, 0x4F, 0x18});
                     return v;
                   }()},
        StreamCase{"two_letters_stay_literal", "colour a 1E\n" + grid("xx", "aa"),
                   rows_after({0x0E, 0x11, 'x', 'x'})},
        StreamCase{"two_blanks_stay_literal", "colour a 1E\n" + grid("x  x", "aaaa"),
                   rows_after({0x0E, 0x11, 'x', ' ', ' ', 'x'})},
        StreamCase{"three_blanks_make_a_run", "colour a 1E\n" + grid("x   x", "aaaaa"),
                   rows_after({0x0E, 0x11, 'x', 0x19, 0x02, 'x'})},
        StreamCase{"three_letters_stay_literal", "colour a 1E\n" + grid("yyy", "aaa"),
                   rows_after({0x0E, 0x11, 'y', 'y', 'y'})},
        StreamCase{"four_letters_make_a_run", "colour a 1E\n" + grid("yyyy", "aaaa"),
                   rows_after({0x0E, 0x11, 0x1A, 0x03, 'y'})},
        StreamCase{"control_characters_only_in_runs", "colour a 0E\n" + grid("\\x18\\x00", "aa"),
                   rows_after({0x0E, 0x1A, 0x00, 0x18, 0x1A, 0x00, 0x00})},
        StreamCase{"blink_attribute_toggles", "colour a 8E\ncolour b 0E\n" + grid("xy", "ab"),
                   rows_after({0x0E, 0x1B, 'x', 0x1B, 'y'})},
        StreamCase{"trailing_cleared_cells_left_out_others_kept",
                   "clear 07\ncolour a 07\ncolour b 70\n" + grid("x", "ab"),
                   rows_after({0x07, 'x', 0x00, 0x17, ' '})},
        StreamCase{"trailer_follows_the_last_row", "trailer 00\n" + grid("", ""),
                   rows_after({}, 24, {0x00})},
        StreamCase{"graphics_from_utf8", "colour a 07\n" + grid("▀╔é\\\\", "aaaa"),
                   rows_after({0x07, 0xDF, 0xC9, 0x82, '\\'})}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct ErrorCase {
  const char* name;
  std::string source;
  int line;
  const char* reason;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
class Errors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, NameFileLineAndReason) {
  const ErrorCase& c = GetParam();
  try {
    cruncher::parse_source(c.source, "bad.scr");
    FAIL() << "accepted";
  } catch (const cruncher::SourceError& e) {
    EXPECT_EQ(e.file(), "bad.scr");
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("bad.scr:" + std::to_string(c.line) + ": ", 0), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BadSources, Errors,
    ::testing::Values(
        ErrorCase{"unknown_directive", "# x\nclear 07\nborder 1\n", 3,
                  "unknown directive 'border'"},
        ErrorCase{"bad_clear_attribute", "clear 7\n", 1, "two hex digits"},
        ErrorCase{"clear_without_value", "clear\n", 1, "takes 1 value"},
        ErrorCase{"bad_rows", "rows some\n", 1, "'full' or 'trimmed'"},
        ErrorCase{"colour_key_too_long", "colour ab 07\n", 1, "one printable character"},
        ErrorCase{"colour_bad_attribute", "colour a 7G\n", 1, "two hex digits"},
        ErrorCase{"colour_twice", "colour a 07\ncolour a 08\n", 2, "defined twice"},
        ErrorCase{"bad_trailer", "trailer 0\n", 1, "not two hex digits"},
        ErrorCase{"short_text_grid", "text\nrow one\nrow two\n", 3, "ends after 2 rows"},
        ErrorCase{"second_text_grid", grid("", "") + "text\n", 53, "a second 'text' grid"},
        ErrorCase{"no_text_grid", "clear 07\n", 1, "no 'text' grid"},
        ErrorCase{"no_colours_grid", "text\n" + std::string(25, '\n'), 26, "no 'colours' grid"},
        ErrorCase{"row_too_long", grid(std::string(81, 'x'), ""), 2, "longer than 80"},
        ErrorCase{"colour_row_too_long", "colour a 07\n" + grid("", std::string(81, 'a')), 29,
                  "longer than 80"},
        ErrorCase{"undefined_colour_key", "colour a 07\n" + grid("ab", "ab"), 29,
                  "column 2: colour key 'b' is not defined"},
        ErrorCase{"no_code_page_form", grid("ok€", ""), 2, "column 3: U+20AC"},
        ErrorCase{"tab_in_text", grid("a\tb", ""), 2, "column 2: U+0009"},
        ErrorCase{"bad_escape", grid("a\\q", ""), 2, "column 2: a backslash"},
        ErrorCase{"short_hex_escape", grid("a\\x4", ""), 2, "column 2: a backslash"},
        ErrorCase{"malformed_utf8", grid("a\xC3", ""), 2, "column 2: malformed UTF-8"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
