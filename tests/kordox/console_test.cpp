// KOR-DoX's console library on the machine's text screen: windows and
// moving text.
#include <gtest/gtest.h>

#include "kordox/console/console.h"
#include "pc/machine.h"

namespace {

using pc::Machine;

uint16_t cell(const Machine& m, int row, int col) {
  return m.peekw(Machine::kColourText, uint16_t(((row - 1) * 80 + (col - 1)) * 2));
}

TEST(ConsoleLib, WindowOutputWrapsAndScrollsInsideIt) {
  Machine m;
  kordox::ConsoleLib con(m);
  con.window(11, 3, 13, 4);  // 3 columns, 2 rows
  con.text_colour(14);
  con.text_background(1);
  con.clear_screen();
  EXPECT_EQ(cell(m, 3, 11), 0x1E20);
  EXPECT_EQ(cell(m, 3, 14), 0x0720);
  con.put_text("abcdefg");
  EXPECT_EQ(cell(m, 3, 11) & 0xFF, 'd');  // "abc" scrolled away
  EXPECT_EQ(cell(m, 4, 11) & 0xFF, 'g');
  EXPECT_EQ(con.where_x(), 2);
  EXPECT_EQ(con.where_y(), 2);
  con.goto_xy(9, 1);  // outside: ignored
  EXPECT_EQ(con.where_x(), 2);
  con.set_cursor_type(kordox::CursorType::None);
  EXPECT_FALSE(m.get_cursor().visible());
  con.set_cursor_type(kordox::CursorType::Normal);
  EXPECT_TRUE(m.get_cursor().visible());
}

TEST(ConsoleLib, MoveTextHandlesOverlap) {
  Machine m;
  kordox::ConsoleLib con(m);
  for (int c = 1; c <= 10; ++c)
    m.poke(Machine::kColourText, uint16_t((c - 1) * 2), uint8_t('0' + c % 10));
  ASSERT_TRUE(con.move_text(1, 1, 10, 1, 3, 1));
  EXPECT_EQ(cell(m, 1, 3) & 0xFF, '1');
  EXPECT_EQ(cell(m, 1, 12) & 0xFF, '0');
  EXPECT_FALSE(con.move_text(1, 1, 10, 1, 75, 1));
}

}  // namespace
