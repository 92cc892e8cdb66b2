// The timed one-line message box.
#include <gtest/gtest.h>

#include <string>

#include "tests/kordox/toolkit/toolkit_fixture.h"
#include "kordox/toolkit/message_box.h"

namespace {

using kordox_test::fill_pattern;
using kordox_test::pattern_attr;
using kordox_test::pattern_char;
using kordox_test::toolkit_harness;

// Twenty-two characters with the spaces, so centring on 80 columns starts the text at (80 - 22) /
// 2 = 29 and ends it at 29 + 22 - 1 = 50.
constexpr std::string_view kPrinterNotReady = "  Printer not ready!  ";

// Works out the expected character and attribute from the cell's position, so no copy of the page
// is kept. It holds only for a page that fill_pattern has filled first.
bool shows_pattern(const pc::headless::Harness& h, int row, int col) {
  return h.ch(row, col) == pattern_char(row, col) && h.attr(row, col) == pattern_attr(row, col);
}

TEST(MessageBox, TimedBoxSavesAndRestoresItsRectangle) {
  // Both are set by the program after the box has closed, so they mean nothing until
  // run_until_exit has returned.
  uint64_t shown_us = 0;
  size_t keys_left = 0;
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    fill_pattern(tk.machine);
    uint64_t t0 = tk.machine.now_us();
    kordox::show_message(tk, kPrinterNotReady, 0, 12, 0, 7, 1500);
    shown_us = tk.machine.now_us() - t0;
    keys_left = tk.machine.keys_waiting();
  });
  h->press("a");  // a key struck while the box shows stays for the next read
  h->run_for_ms(100);
  ASSERT_EQ(h->state(), pc::headless::State::Paused) << "the box waits without reading keys";
  EXPECT_EQ(h->beeps(), 1u);

  // The text in columns 29 to 50 of row 12, black on light grey; the bevels
  // above and below it; the frame columns 28 and 51 are not drawn.
  EXPECT_EQ(h->bytes(12, 29, 22), std::string(kPrinterNotReady));
  for (int col = 29; col <= 50; ++col) {
    // An attribute is background * 16 + foreground: 7 * 16 + 0 = 70h. The bevels keep background 7
    // and change the foreground to 15 (7Fh) above and 8 (78h) below.
    EXPECT_EQ(h->attr(12, col), 0x70) << col;
    EXPECT_EQ(h->ch(11, col), 0xDF) << col;
    EXPECT_EQ(h->attr(11, col), 0x7F) << col;
    EXPECT_EQ(h->ch(13, col), 0xDC) << col;
    EXPECT_EQ(h->attr(13, col), 0x78) << col;
  }
  for (int row = 11; row <= 13; ++row) {
    EXPECT_TRUE(shows_pattern(*h, row, 28)) << row;
    EXPECT_TRUE(shows_pattern(*h, row, 51)) << row;
  }

  // Mark the cells next to the rectangle and its frame columns while the box
  // shows: the closing puts back rows 11 to 13, columns 28 to 51, and nothing
  // else.
  pc::Machine& m = h->machine();
  auto mark = [&](int row, int col) {
    // A cell takes two bytes, character first, so this changes the character and leaves the
    // attribute: row 10, column 27 is at (9 * 80 + 26) * 2 = 1492. The pattern's characters start
    // at '0', above '#', so a mark can't pass for one.
    m.poke(pc::Machine::kColourText, uint16_t(((row - 1) * 80 + col - 1) * 2), '#');
  };
  for (int row = 10; row <= 14; ++row) {
    mark(row, 27);
    mark(row, 28);
    mark(row, 51);
    mark(row, 52);
  }
  for (int col = 27; col <= 52; ++col) {
    mark(10, col);
    mark(14, col);
  }

  h->run_for_ms(1300);
  ASSERT_EQ(h->state(), pc::headless::State::Paused) << "still showing after 1400 ms";
  EXPECT_EQ(h->bytes(12, 29, 22), std::string(kPrinterNotReady));

  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(shown_us, 1500u * 1000u);
  // The key struck at the start is still in the buffer: a timed box neither takes it nor closes
  // early for it.
  EXPECT_EQ(keys_left, 1u);
  EXPECT_EQ(h->beeps(), 1u);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool inside = row >= 11 && row <= 13 && col >= 28 && col <= 51;
      // Must name the same cells as the marking loops above. Row 12, column 28 is marked but
      // inside, so its pattern must be back; row 12, column 27 is marked and outside, so its '#'
      // must survive.
      bool marked =
          (row >= 10 && row <= 14 && (col == 27 || col == 28 || col == 51 || col == 52)) ||
          ((row == 10 || row == 14) && col >= 27 && col <= 52);
      if (inside || !marked) {
        EXPECT_TRUE(shows_pattern(*h, row, col)) << "row " << row << " col " << col;
      } else {
        EXPECT_EQ(h->ch(row, col), '#') << "row " << row << " col " << col;
      }
    }
  }
}

TEST(MessageBox, CentredAndPlacedBoxes) {
  struct placed {
    std::string_view text;
    // An x of 0 centres the text; another x is the text's own first column, as 10 is for "Hi".
    int16_t x, y;
    int first_col;
  };
  const placed cases[] = {
      {"  End of Search!  ", 0, 12, 31},
      {"  Printer not ready!  ", 0, 12, 29},
      {"Hi", 10, 5, 10},
      {"odd", 0, 20, 38},  // (80 - 3) / 2 truncates
  };
  for (const placed& c : cases) {
    auto h = toolkit_harness([&](kordox::toolkit& tk) {
      fill_pattern(tk.machine);
      kordox::show_message(tk, c.text, c.x, c.y, 15, 4, 10);
    });
    // Half of the box's 10 ms, so it is still on the screen for the checks that follow.
    h->run_for_ms(5);
    const int n = int(c.text.size());
    EXPECT_EQ(h->bytes(c.y, c.first_col, n), std::string(c.text)) << c.text;
    // Foreground 15 on background 4: 4 * 16 + 15 = 4Fh.
    EXPECT_EQ(h->attr(c.y, c.first_col), 0x4F) << c.text;
    EXPECT_TRUE(shows_pattern(*h, c.y, c.first_col - 1)) << c.text;
    EXPECT_TRUE(shows_pattern(*h, c.y, c.first_col + n)) << c.text;
    EXPECT_EQ(h->run_until_exit(), 0);
    for (int col = c.first_col - 1; col <= c.first_col + n; ++col)
      EXPECT_TRUE(shows_pattern(*h, c.y, col)) << c.text << " col " << col;
  }
}

TEST(MessageBox, ZeroMillisecondsWaitsForOneKeyboardByte) {
  // Starting values that the expected results can't equal, so a program that never gets past the
  // box fails the test.
  int after = -1;
  uint64_t waited_us = 1;
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    fill_pattern(tk.machine);
    uint64_t t0 = tk.machine.now_us();
    kordox::show_message(tk, "  End of Search!  ", 0, 12, 0, 7, 0);
    waited_us = tk.machine.now_us() - t0;
    // F1 arrives as two bytes, 0 and then its scan code 3Bh. The box takes the 0, and this read
    // gets the 3Bh left behind.
    after = tk.console.get_key();  // the scan code of the extended key
  });
  h->run_until_wait();
  ASSERT_EQ(h->state(), pc::headless::State::Waiting);
  EXPECT_EQ(h->bytes(12, 31, 18), "  End of Search!  ");
  EXPECT_EQ(h->beeps(), 1u);
  h->key("F1");
  EXPECT_EQ(h->run_until_exit(), 0) << h->error();
  EXPECT_EQ(after, 0x3B);
  EXPECT_EQ(waited_us, 0u) << "no time passes besides the wait for the key";
  // The text's columns 31 to 48 and one frame column on either side.
  for (int col = 30; col <= 49; ++col) EXPECT_TRUE(shows_pattern(*h, 12, col)) << col;
}

TEST(MessageBox, GivesItsSaveSlotBack) {
  // Seven boxes in a row would run out of the six save slots if one were
  // kept; with five windows open the box takes the sixth.
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    for (int i = 0; i < 7; ++i) kordox::show_message(tk, "x", 0, 12, 0, 7, 1);
    kordox::text_window w[5];
    for (auto& win : w) {
      kordox::window_create(tk, &win, 2, 2, 10, 2, 0, 7, 0, 0);
      // Each open window holds a save slot, and none is closed before the last box, which leaves
      // that box one of the six.
      kordox::window_open(tk, win, 1);
    }
    kordox::show_message(tk, "x", 0, 12, 0, 7, 1);
  });
  EXPECT_EQ(h->run_until_exit(), 0) << h->bytes(1, 1, 40);
}

TEST(MessageBox, NoFreeSaveSlotEndsTheProgram) {
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    kordox::text_window w[6];
    for (auto& win : w) {
      kordox::window_create(tk, &win, 2, 2, 10, 2, 0, 7, 0, 0);
      kordox::window_open(tk, win, 1);
    }
    // With six windows open there is no slot left, so the program ends inside this call and the
    // harness body's return of 0 is not reached.
    kordox::show_message(tk, "  End of Search!  ", 0, 12, 0, 7, 1500);
  });
  EXPECT_EQ(h->run_until_exit(), 255);
  EXPECT_EQ(h->bytes(1, 1, 21), "ERROR: Unknown error!");
  // The slot is asked for before the beep, so a box that can't open makes no sound.
  EXPECT_EQ(h->beeps(), 0u);
}

}  // namespace
