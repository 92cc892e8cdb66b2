// The console's screen output: the fit rule, the pending column, line ends
// and the scrolling of rows 1 to 24, clearing, colours, number text and the
// formatted lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tv2edit/console/console_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::on_console;
using testing::trimmed;

// `row` and `first` count from 1, like the console's own positions. `shown` stops at the end of
// the first row, so for an 85-character text it holds 80 characters and the test looks for the
// other five itself.
struct FitCase {
  const char* what;
  int column;         // where the cursor stands on row 7
  bool number;        // write the item as a number (its value in `item`)
  std::string item;   // the text, or the number's digits
  std::string shown;  // what the item puts on the screen
  int row, first;     // where its first character lands
};

// The width of the whole item is compared with the room left up to column 80, and a number's sign
// position and trailing blank count as part of it. " 5 " is three wide: from column 78 the room is
// 80 - 78 + 1 = 3 and it stays, from column 79 the room is 2 and it moves to row 8. An item wider
// than a row can't fit anywhere, so from column 1 it stays and wraps, while from column 10 it
// still takes a fresh row first.
TEST(ConsoleFitRule, AnItemMovesToTheNextRowOnlyWhenItDoesNotFit) {
  const std::vector<FitCase> cases = {
      {"number 5 with exactly its room left", 78, true, "5", " 5 ", 7, 78},
      {"number 5 one column later", 79, true, "5", " 5 ", 8, 1},
      {"text that fits to column 80", 78, false, "abc", "abc", 7, 78},
      {"text one character too long", 78, false, "abcd", "abcd", 8, 1},
      {"text longer than a row from column 1 stays", 1, false, std::string(85, 'x'),
       std::string(80, 'x'), 7, 1},
      {"text longer than a row elsewhere starts a row", 10, false, std::string(85, 'y'),
       std::string(80, 'y'), 8, 1},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(on_console([&](Console& con) {
      con.set_colours(7, 1);
      con.clear_screen();
      // Starting on row 7 leaves space below for a moved item and its overflow, so no case scrolls
      // the screen and shifts the expected rows.
      con.place_cursor(7, c.column);
      if (c.number) con.write_number(std::stoi(c.item));
      else con.write_text(c.item);
    }));
    EXPECT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(h.text(c.row, c.first, int(c.shown.size())), c.shown);
    if (c.row == 8) {
      EXPECT_EQ(trimmed(h.row(7)), "") << "nothing written before the line end";
    }
    // The 85-character texts overflow by 85 - 80 = 5 characters onto the next row. Comparing with
    // the first character repeated works because each long text is made of one letter.
    if (c.item.size() > 80) {
      EXPECT_EQ(trimmed(h.row(c.row + 1)), std::string(5, c.item[0]));
    }
  }
}

// After column 80 is written the cursor doesn't wrap at once. It reports column 81 on the same
// row, and the next line end or character performs the move to the following row.
TEST(ConsoleOutput, ColumnEightyLeavesThePendingColumn) {
  int col_after_row = 0, row_after_row = 0;
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    con.place_cursor(3, 1);
    con.write_text(std::string(80, 'a'));
    // Position is read before the line end below, which resolves the pending state and would give
    // row 4 instead.
    col_after_row = con.cursor_column();
    row_after_row = con.cursor_row();
    con.line_end();  // a full row and a line end: no empty row between
    con.write_text("b");
    // The "c" fills column 80 of row 10 and leaves the row pending, so the "d" starts row 11
    // without a line end in between.
    con.place_cursor(10, 80);
    con.write_text("c");
    con.write_text("d");  // a character after a full row starts the next one
  }));
  h.run_until_exit();
  EXPECT_EQ(col_after_row, 81);
  EXPECT_EQ(row_after_row, 3);
  EXPECT_EQ(trimmed(h.row(4)), "b");
  EXPECT_EQ(h.text(10, 80, 1), "c");
  EXPECT_EQ(trimmed(h.row(11)), "d");
}

// The console counts positions from 1 and the harness cursor from 0, so screen row 5, column 80 is
// read here as 4 and 79.
TEST(ConsoleOutput, TheVisibleCursorStaysInColumnEightyWhilePending) {
  Harness h([](pc::Machine& m) -> int {
    Console con(m);
    con.place_cursor(5, 79);
    // From column 79 the two characters take columns 79 and 80, which leaves the row pending with
    // the logical column one past the screen.
    con.write_text("ab");
    // Polling keeps the program running at a key wait, so the cursor can be read while the column
    // is still pending.
    for (;;)
      if (!con.poll_key().empty()) con.end();
  });
  h.run_until_wait();
  EXPECT_EQ(h.cursor().row, 4);
  EXPECT_EQ(h.cursor().col, 79);
}

// Rows labelled "row 1" to "row 25", then f runs; returns the screen.
std::unique_ptr<Harness> labelled(std::function<void(Console&)> f) {
  // The lambda holds its own copy of `f`, but variables that `f` captures by reference belong to
  // the calling test. They are filled in by the time this function returns, because the program
  // runs to its end here.
  auto h = std::make_unique<Harness>(on_console([f](Console& con) {
    con.set_colours(7, 1);
    con.clear_screen();
    for (int r = 1; r <= 25; ++r) {
      // Each label is placed by position, since a line end on row 24 would scroll the labels
      // already written.
      con.place_cursor(r, 1);
      con.write_text("row " + std::to_string(r));
    }
    // These colours give attribute 2 * 16 + 14 = 0x2E, unlike the labels' 0x17, so a row blanked
    // during `f` can be told from one cleared before it.
    con.set_colours(14, 2);
    f(con);
  }));
  h->run_until_exit();
  return h;
}

// Row 25 lies outside the scrolling area, so the line end can't move down to it. Rows 2 to 24
// shift up by one instead, "row 1" is lost, and the cursor ends in column 1 of row 24.
TEST(ConsoleScroll, ALineEndOnRow24ScrollsRowsOneTo24) {
  int row = 0, col = 0;
  auto h = labelled([&](Console& con) {
    con.place_cursor(24, 5);
    con.line_end();
    row = con.cursor_row();
    col = con.cursor_column();
  });
  EXPECT_EQ(trimmed(h->row(1)), "row 2");
  EXPECT_EQ(trimmed(h->row(23)), "row 24");
  EXPECT_EQ(trimmed(h->row(24)), "");
  EXPECT_EQ(h->attr(24, 1), 0x2E) << "the new row is blank in the current attribute";
  EXPECT_EQ(trimmed(h->row(25)), "row 25") << "row 25 never scrolls";
  EXPECT_EQ(row, 24);
  EXPECT_EQ(col, 1);
}

// Just above the limit: row 24 can be reached by moving, so "row 1" must still be at the top.
TEST(ConsoleScroll, ALineEndOnRow23MovesDownWithoutScrolling) {
  int row = 0;
  auto h = labelled([&](Console& con) {
    con.place_cursor(23, 1);
    con.line_end();
    row = con.cursor_row();
  });
  EXPECT_EQ(trimmed(h->row(1)), "row 1");
  EXPECT_EQ(row, 24);
}

// The "a" in column 80 leaves row 25 pending, and the "b" forces the line end. From the last row
// that leads up to row 24 and scrolls rows 1 to 24, so "b" lands on the freshly blanked row 24
// while the text of row 25, with its "a", stays where it was.
TEST(ConsoleScroll, ALineEndOnRow25GoesToRow24AndScrolls) {
  int row = 0;
  auto h = labelled([&](Console& con) {
    con.place_cursor(25, 80);
    con.write_text("a");
    con.write_text("b");  // pending after column 80 of row 25
    row = con.cursor_row();
  });
  EXPECT_EQ(trimmed(h->row(1)), "row 2");
  EXPECT_EQ(trimmed(h->row(24)), "b");
  EXPECT_EQ(h->text(25, 1, 6), "row 25");
  EXPECT_EQ(h->text(25, 80, 1), "a");
  EXPECT_EQ(row, 24);
}

// Text is put on row 25 first because scrolling never reaches that row, yet clearing must. The "x"
// is written without placing the cursor, so finding it at the start of row 1 also shows that
// clearing homes the cursor.
TEST(ConsoleOutput, ClearingBlanksAllRowsInTheCurrentAttribute) {
  Harness h(on_console([](Console& con) {
    con.place_cursor(25, 1);
    con.write_text("status");
    con.set_colours(7, 1);
    con.clear_screen();
    con.write_text("x");
  }));
  h.run_until_exit();
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(trimmed(h.row(r)), r == 1 ? "x" : "") << "row " << r;
    // Column 80 is blank on every row, so the attribute found there comes from the clearing and
    // not from written text.
    EXPECT_EQ(h.attr(r, 80), 0x17) << "row " << r;
  }
}

// The attribute takes the low four bits of the foreground, the low three bits of the background
// shifted up by four, and bit 7 when the foreground is 16 or more. For 17 on 9 that is 0x01 + 0x10
// + 0x80 = 0x91. Bit 3 of the background doesn't fit there and goes to the border value as 0x10,
// so border 2 becomes 0x12.
TEST(ConsoleColours, TheAttributeAndTheBorder) {
  struct Case {
    int fg, bg, border;  // -1: left out
    uint8_t attr, border_after;
  };
  const std::vector<Case> cases = {
      {7, 1, 1, 0x17, 1},       {15, 4, -1, 0x4F, 1},  // the border keeps its value
      {17, 9, 2, 0x91, 0x12},                          // blink; background bit 3 with the border
      {31, 15, -1, 0xFF, 0x12}, {0, 0, 0, 0x00, 0x00},
  };
  std::vector<uint8_t> borders;
  Harness h(on_console([&](Console& con) {
    int row = 1;
    // The cases run in order on one console and depend on each other: where the border is left
    // out, the expected value is the one set by the case before it.
    for (const Case& c : cases) {
      if (c.border < 0) con.set_colours(c.fg, c.bg);
      else con.set_colours(c.fg, c.bg, c.border);
      con.place_cursor(row++, 1);
      con.write_text("#");
      // Each "#" keeps its attribute on its own row until the end, but the screen has a single
      // border, so that has to be sampled after every case.
      auto frame = std::make_unique<pc::Frame>();
      con.machine().snapshot(*frame);
      borders.push_back(frame->border);
    }
  }));
  h.run_until_exit();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(h.attr(int(i) + 1, 1), cases[i].attr);
    EXPECT_EQ(borders[i], cases[i].border_after);
  }
}

TEST(ConsoleNumbers, SignPositionDigitsAndOneTrailingBlank) {
  struct Case {
    // Stored as a call, not as a value, because the argument's type decides the digits: 16777216.0
    // is written in full as a double, but as a float it becomes 1.677722E+07.
    std::function<void(Console&)> write;
    std::string text;
  };
  // The first position holds a minus sign or a blank, and a zero before the decimal point is
  // dropped, so 0.5 gives " .5 " and -0.5 gives "-.5 ". Negative zero is written without its sign.
  const std::vector<Case> cases = {
      {[](Console& c) { c.write_number(7); }, " 7 "},
      {[](Console& c) { c.write_number(-12); }, "-12 "},
      {[](Console& c) { c.write_number(0); }, " 0 "},
      {[](Console& c) { c.write_number(int16_t(-32768)); }, "-32768 "},
      {[](Console& c) { c.write_number(65535.0); }, " 65535 "},
      {[](Console& c) { c.write_number(4294967295.0); }, " 4294967295 "},
      {[](Console& c) { c.write_number(16777216.0); }, " 16777216 "},
      {[](Console& c) { c.write_number(16777216.0f); }, " 1.677722E+07 "},  // 7 digits
      {[](Console& c) { c.write_number(2.5); }, " 2.5 "},
      {[](Console& c) { c.write_number(0.5); }, " .5 "},
      {[](Console& c) { c.write_number(-0.5); }, "-.5 "},
      {[](Console& c) { c.write_number(0.1f); }, " .1 "},
      {[](Console& c) { c.write_number(-0.0); }, " 0 "},
  };
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    for (size_t i = 0; i < cases.size(); ++i) {
      con.place_cursor(int(i) + 1, 1);
      cases[i].write(con);
      // The bar makes the number's trailing blank visible: `trimmed` cuts blanks at the end of a
      // row, but keeps those at its start, so the sign position is compared too.
      con.write_text("|");
    }
  }));
  h.run_until_exit();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(trimmed(h.row(int(i) + 1)), cases[i].text + "|") << "case " << i;
}

// The line end belongs to the same call as the number, so the following text starts row 2 without
// any line end of its own.
TEST(ConsoleNumbers, ANumberWithALineEnd) {
  Harness h(on_console([](Console& con) {
    con.clear_screen();
    con.write_number(25, Ending::LineEnd);
    con.write_text("next");
  }));
  h.run_until_exit();
  EXPECT_EQ(h.row(1).substr(0, 4), " 25 ");
  EXPECT_EQ(trimmed(h.row(2)), "next");
}

// A pair of backslashes encloses a text field, and the backslashes count towards its width. An
// entry is 3 digits, 3 characters for " = ", a field of 12 and 2 blanks, 20 columns in all, so
// four entries make exactly 80.
constexpr std::string_view kItemFormat = "### = \\          \\  ";
constexpr std::string_view kNameFormat = "## = \\           \\";

// The fourth entry ends in column 80 and leaves the row pending. The line end after it then moves
// down just one row, and entry 5 is on row 9 with no empty row between.
TEST(ConsoleFormatted, FourItemEntriesFillARowExactly) {
  int col_after = 0;
  Harness h(on_console([&](Console& con) {
    con.set_colours(7, 1);
    con.clear_screen();
    con.place_cursor(8, 1);
    const char* names[] = {"None", "Small Club", "Small Knife", "Large Club", "Dagger"};
    for (int i = 1; i <= 5; ++i) {
      con.write_formatted(kItemFormat, {i, names[i - 1]});
      // Has to come before the line end below, which would set the column back to 1.
      if (i == 4) col_after = con.cursor_column();
      if (i % 4 == 0) con.line_end();
    }
  }));
  h.run_until_exit();
  EXPECT_EQ(h.row(8),
            "  1 = None            2 = Small Club      3 = Small Knife     4 = Large Club    ");
  EXPECT_EQ(col_after, 81);
  EXPECT_EQ(h.text(9, 1, 20), "  5 = Dagger        ");
  EXPECT_EQ(trimmed(h.row(10)), "");
}

TEST(ConsoleFormatted, FieldsTextsAndNumbers) {
  struct Case {
    std::function<void(Console&)> write;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[](Console& c) {
         c.write_formatted(kNameFormat, {16, "Pickpocket"});
       },
       "16 = Pickpocket   "},
      {[](Console& c) {
         c.write_formatted(kNameFormat, {1, "Good"});
       },
       " 1 = Good        "},
      // too wide for the field: in full with "%" in front
      {[](Console& c) { c.write_formatted("##|", {256}); }, "%256|"},
      // a text cut to the field's width
      {[](Console& c) { c.write_formatted("\\  \\|", {"Eradicated"}); }, "Erad|"},
      // the number rounded to a whole number, a half to the even neighbour
      {[](Console& c) { c.write_formatted("###|", {2.5}); }, "  2|"},
      {[](Console& c) { c.write_formatted("###|", {-7}); }, " -7|"},
      // the format is used again from its start for further items
      {[](Console& c) {
         c.write_formatted("[##]", {1, 2});
       },
       "[ 1][ 2]"},
      // without items: the characters up to the first field
      {[](Console& c) { c.write_formatted("ab##cd", {}); }, "ab"},
      {[](Console& c) { c.write_formatted("plain", {}); }, "plain"},
      // a backslash that opens no field is written as it stands
      {[](Console& c) { c.write_formatted("a\\b ##", {3}); }, "a\\b  3"},
  };
  Harness h(on_console([&](Console& con) {
    con.clear_screen();
    for (size_t i = 0; i < cases.size(); ++i) {
      con.place_cursor(int(i) + 1, 1);
      cases[i].write(con);
    }
  }));
  h.run_until_exit();
  // Trailing blanks are cut on both sides and so aren't compared. Where the width of a field
  // matters, the bar in the format marks its end.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(trimmed(h.row(int(i) + 1)), trimmed(cases[i].text)) << "case " << i;
}

// Only 10 columns are left from column 71 and the entry is 20 wide, so under the fit rule it would
// move to row 4 as a whole. Formatted output splits it instead: " 12 = Long" fills columns 71 to
// 80 and " Sword    " goes on at the start of row 4.
TEST(ConsoleFormatted, WrapsCharacterByCharacterWithoutTheFitRule) {
  Harness h(on_console([](Console& con) {
    con.clear_screen();
    con.place_cursor(3, 71);
    con.write_formatted(kItemFormat, {12, "Long Sword"});
  }));
  h.run_until_exit();
  EXPECT_EQ(h.text(3, 71, 10), " 12 = Long");
  EXPECT_EQ(h.text(4, 1, 10), " Sword    ");
}

}  // namespace
}  // namespace tv2edit
