// The start and exit screens as they are built in: the shape of the streams
// and what each screen shows where.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "documents/exit_screen.h"
#include "documents/mode_screen.h"
#include "tests/kordox/screens/screens_fixture.h"

namespace {

using namespace screens_test;

// What a walk over a stream's codes finds.
struct Shape {
  int new_rows = 0;            // 18h codes (not run operands)
  int widest_row = 0;          // most cells written after one row start
  int lowest_row = -1;         // the lowest row (from 0) that any cell is written on
  bool cut_short = false;      // a run whose operands lie past the end
  std::vector<uint8_t> codes;  // each code's first byte, in order
};

Shape walk(const uint8_t* s, uint16_t length) {
  Shape sh;
  int row = 0, in_row = 0;
  auto write = [&](int n) {
    if (n > 0) sh.lowest_row = std::max(sh.lowest_row, row + (in_row + n - 1) / 80);
    in_row += n;
    sh.widest_row = std::max(sh.widest_row, in_row);
  };
  for (uint16_t i = 0; i < length;) {
    const uint8_t b = s[i++];
    sh.codes.push_back(b);
    if (b >= 0x20) {
      write(1);
    } else if (b == crunch::kNewRow) {
      ++sh.new_rows;
      ++row;
      in_row = 0;
    } else if (b == crunch::kBlankRun || b == crunch::kCharRun) {
      const int operands = b == crunch::kBlankRun ? 1 : 2;
      if (length - i < operands) {
        sh.cut_short = true;
        break;
      }
      write(s[i] + 1);
      i = uint16_t(i + operands);
    }
  }
  return sh;
}

struct ScreenCase {
  const char* name;
  const uint8_t* stream;
  uint16_t length;
};

class BuiltInStream : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(BuiltInStream, TwentyFiveRowsEndedByANewRowAndThe00hByte) {
  const Shape sh = walk(GetParam().stream, GetParam().length);
  EXPECT_EQ(sh.new_rows, 25);
  EXPECT_FALSE(sh.cut_short);
  EXPECT_LE(sh.widest_row, 80);
  EXPECT_LE(sh.lowest_row, 24);
  ASSERT_GE(sh.codes.size(), 2u);
  EXPECT_EQ(sh.codes.back(), 0x00);
  EXPECT_EQ(sh.codes[sh.codes.size() - 2], crunch::kNewRow);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, BuiltInStream,
    ::testing::Values(ScreenCase{"mode_screen", kordox::mode_screen, kordox::mode_screen_length},
                      ScreenCase{"exit_screen", kordox::exit_screen, kordox::exit_screen_length}),
    [](const ::testing::TestParamInfo<ScreenCase>& i) { return std::string(i.param.name); });

// The screen decoded over cells that no code writes (character FEh,
// attribute A5h), to tell the rows a screen leaves alone.
constexpr uint8_t kUntouchedChar = 0xFE, kUntouchedAttr = 0xA5;

struct Decoded {
  Page p;
  uint8_t ch(int row, int col) const { return p[size_t(((row - 1) * 80 + col - 1) * 2)]; }
  uint8_t attr(int row, int col) const { return p[size_t(((row - 1) * 80 + col - 1) * 2 + 1)]; }
  bool untouched(int row, int col) const {
    return ch(row, col) == kUntouchedChar && attr(row, col) == kUntouchedAttr;
  }
  // Written and not a blank.
  bool shows(int row, int col) const { return !untouched(row, col) && ch(row, col) != ' '; }
  std::string text(int row, int from, int to) const {
    std::string t;
    for (int col = from; col <= to; ++col) t += untouched(row, col) ? ' ' : char(ch(row, col));
    return t;
  }
};

Decoded decode_over_untouched(const uint8_t* stream, uint16_t length) {
  return Decoded{decoded(stream, length, kUntouchedAttr, kUntouchedChar)};
}

void expect_rows_untouched(const Decoded& d, int from, int to) {
  for (int row = from; row <= to; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_TRUE(d.untouched(row, col)) << row << "," << col;
    }
}

// Every written character of the row that is not a blank has attribute attr;
// there is at least one.
void expect_row_in(const Decoded& d, int row, uint8_t attr) {
  int shown = 0;
  for (int col = 1; col <= 80; ++col)
    if (d.shows(row, col)) {
      ++shown;
      EXPECT_EQ(d.attr(row, col), attr) << row << "," << col;
    }
  EXPECT_GT(shown, 0) << "row " << row << " is empty";
}

// Nothing shows in the row outside columns from to to.
void expect_only_within(const Decoded& d, int row, int from, int to) {
  for (int col = 1; col <= 80; ++col)
    if (col < from || col > to) {
      EXPECT_FALSE(d.shows(row, col)) << row << "," << col;
    }
}

// The block characters the logos are drawn with: the shades, the full
// block and the half blocks.
const std::set<uint8_t> kBlocks{0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};

TEST(ModeScreen, Layout) {
  const Decoded d = decode_over_untouched(kordox::mode_screen, kordox::mode_screen_length);
  expect_rows_untouched(d, 1, 5);
  expect_rows_untouched(d, 21, 25);

  // The logo: block characters on black in red, white, blue and grey.
  static const std::set<int> kRed{4, 12}, kWhite{15}, kBlue{1, 9}, kGrey{7, 8};
  std::set<int> used;
  for (int row = 6; row <= 10; ++row)
    for (int col = 1; col <= 80; ++col) {
      if (!d.shows(row, col)) continue;
      EXPECT_TRUE(kBlocks.count(d.ch(row, col))) << row << "," << col;
      EXPECT_EQ(d.attr(row, col) & 0xF0, 0) << row << "," << col;
      used.insert(d.attr(row, col) & 0x0F);
    }
  for (const auto* colours : {&kRed, &kWhite, &kBlue, &kGrey}) {
    bool found = false;
    for (int c : *colours) found = found || used.count(c);
    EXPECT_TRUE(found);
  }
  for (int c : used)
    EXPECT_TRUE(kRed.count(c) || kWhite.count(c) || kBlue.count(c) || kGrey.count(c)) << c;

  expect_row_in(d, 12, 0x0C);  // the title, light red
  expect_row_in(d, 14, 0x0F);  // the question, white
  expect_row_in(d, 15, 0x0F);

  // The two choices: invisible shade markers around a label in light red.
  for (int row = 17; row <= 18; ++row) {
    SCOPED_TRACE(row);
    const uint8_t before[] = {0xB0, 0xB1, 0xB2}, after[] = {0xB2, 0xB1, 0xB0};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.ch(row, 27 + i), before[i]);
      EXPECT_EQ(d.attr(row, 27 + i), 0x00);
      EXPECT_EQ(d.ch(row, 52 + i), after[i]);
      EXPECT_EQ(d.attr(row, 52 + i), 0x00);
    }
    expect_only_within(d, row, 27, 54);
    for (int col = 30; col <= 51; ++col)
      if (d.shows(row, col)) {
        EXPECT_EQ(d.attr(row, col), 0x0C) << col;
      }
  }
  EXPECT_NE(d.text(17, 30, 51).find("Read"), std::string::npos) << d.text(17, 30, 51);
  EXPECT_NE(d.text(18, 30, 51).find("ASCII.DOX"), std::string::npos) << d.text(18, 30, 51);

  // The line that ESC leaves, within columns 25 to 55.
  expect_only_within(d, 20, 25, 55);
  EXPECT_NE(d.text(20, 25, 55).find("ESC"), std::string::npos) << d.text(20, 25, 55);
}

TEST(ExitScreen, Layout) {
  const Decoded d = decode_over_untouched(kordox::exit_screen, kordox::exit_screen_length);
  expect_rows_untouched(d, 23, 25);

  // The logo within columns 9 to 71, its tag in rows 4 and 5 up to 72.
  for (int row = 1; row <= 9; ++row) expect_only_within(d, row, 9, row == 4 || row == 5 ? 72 : 71);
  for (int row = 4; row <= 5; ++row) {
    bool tag = false;
    for (int col = 64; col <= 72; ++col) tag = tag || d.shows(row, col);
    EXPECT_TRUE(tag) << row;
  }
  // The logo itself, rows 1 to 9 but the tag, is block characters in every row.
  for (int row = 1; row <= 9; ++row) {
    int blocks = 0;
    for (int col = 9; col <= 71; ++col) {
      if (!d.shows(row, col) || ((row == 4 || row == 5) && col >= 64)) continue;
      EXPECT_TRUE(kBlocks.count(d.ch(row, col))) << row << "," << col;
      ++blocks;
    }
    EXPECT_GT(blocks, 0) << row;
  }

  // The frame: its sides down columns 9 and 71, its bottom edge in row 22.
  auto box = [](uint8_t c) { return c >= 0xB3 && c <= 0xDA; };
  for (int row = 10; row <= 21; ++row) {
    EXPECT_TRUE(box(d.ch(row, 9))) << row;
    EXPECT_TRUE(box(d.ch(row, 71))) << row;
    expect_only_within(d, row, 9, 71);
  }
  for (int col = 9; col <= 71; ++col) EXPECT_TRUE(box(d.ch(22, col))) << col;
  expect_only_within(d, 22, 9, 71);

  // The association in row 10, inside the frame.
  EXPECT_NE(d.text(10, 10, 70).find_first_not_of(' '), std::string::npos);

  // Eighteen boards, two to a row in rows 12 to 20: a name and, after
  // blanks, its role in square brackets.
  int boards = 0;
  for (int row = 12; row <= 20; ++row) {
    const std::string t = d.text(row, 10, 70);
    for (size_t open = t.find('['); open != std::string::npos; open = t.find('[', open + 1)) {
      const size_t close = t.find(']', open);
      ASSERT_NE(close, std::string::npos) << t;
      EXPECT_GT(close, open + 1) << t;  // a role
      // A name before it, since the previous board's role.
      const size_t prev = open == 0 ? std::string::npos : t.rfind(']', open - 1);
      const std::string name = t.substr(prev == std::string::npos ? 0 : prev + 1,
                                        open - (prev == std::string::npos ? 0 : prev + 1));
      EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << t;
      EXPECT_EQ(name.back(), ' ') << t;
      ++boards;
    }
  }
  EXPECT_EQ(boards, 18);
}

}  // namespace
