// The window layer of the toolkit: creating, opening and closing windows
// with their save slots, the heap, the fatal paths and the output operations.
#include <gtest/gtest.h>

#include "tests/kordox/kordox_fixture.h"
#include "kordox/toolkit/text_window.h"

namespace {

using kordox::text_window;
using kordox::toolkit;
using kordox_test::run_toolkit;
using kordox_test::text_page;

// ---- window_create --------------------------------------------------------

struct CreateCase {
  int16_t left, top, width, height;
  int16_t want_left, want_right, want_bottom;
};

class WindowCreate : public ::testing::TestWithParam<CreateCase> {};

TEST_P(WindowCreate, CentresWhenLeftIsZeroAndTopIsNot) {
  const CreateCase c = GetParam();
  text_window w;
  run_toolkit([&](toolkit& tk) {
    ASSERT_EQ(kordox::window_create(tk, &w, c.left, c.top, c.width, c.height, 3, 5, 9, 0), &w);
  });
  EXPECT_EQ(w.left, c.want_left);
  EXPECT_EQ(w.top, c.top);
  EXPECT_EQ(w.width, c.width);
  EXPECT_EQ(w.height, c.height);
  EXPECT_EQ(w.right, c.want_right);
  EXPECT_EQ(w.bottom, c.want_bottom);
  EXPECT_EQ(w.write_cell, (c.top - 1) * 80 + c.want_left - 1);
  EXPECT_EQ(w.attribute, 0x53);
  EXPECT_EQ(w.reserved, 9);
  EXPECT_EQ(w.slot, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowCreate,
    ::testing::Values(CreateCase{0, 10, 38, 5, 21, 60, 16},  // the search dialog
                      CreateCase{0, 11, 39, 1, 20, 60, 13},  // the print box
                      CreateCase{0, 10, 46, 6, 17, 64, 17},  // the export box
                      CreateCase{0, 3, 80, 22, 0, 81, 26},   // the document window
                      CreateCase{0, 0, 80, 25, 0, 81, 26},   // the screen: not centred
                      CreateCase{0, 0, 10, 2, 0, 11, 3},     // top 0: not centred
                      CreateCase{7, 4, 10, 2, 7, 18, 7},     // an explicit left stays
                      // 78 - width, right and bottom are 16-bit sums: they wrap.
                      CreateCase{0, 5, -32768, 1, -16344, 16425, 7}));

TEST(WindowCreate, SearchDialogRecord) {
  text_window w;
  run_toolkit([&](toolkit& tk) { kordox::window_create(tk, &w, 0, 10, 38, 5, 0, 7, 0, 0); });
  EXPECT_EQ(w.left, 21);
  EXPECT_EQ(w.right, 60);
  EXPECT_EQ(w.bottom, 16);
  EXPECT_EQ(w.write_cell, 740);
  EXPECT_EQ(w.attribute, 0x70);
}

TEST(WindowCreate, ScreenWindowCoversTheScreen) {
  text_window s;
  run_toolkit([&](toolkit& tk) { s = tk.screen_window; });
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.top, 0);
  EXPECT_EQ(s.width, 80);
  EXPECT_EQ(s.height, 25);
  EXPECT_EQ(s.foreground, 0);
  EXPECT_EQ(s.background, 1);
  EXPECT_EQ(s.attribute, 0x10);
  EXPECT_EQ(s.slot, 0);
}

TEST(WindowCreate, HeapRecordsComeFromDosMemoryAndGoBack) {
  pc::Config cfg;
  cfg.dos_memory_paragraphs = 4;  // two records of two paragraphs each
  bool third_refused = false, fourth_after_free = false;
  run_toolkit(
      [&](toolkit& tk) {
        text_window* a = kordox::window_create(tk, nullptr, 0, 5, 10, 2, 0, 7, 0, 0);
        text_window* b = kordox::window_create(tk, nullptr, 0, 5, 10, 2, 0, 7, 0, 0);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->left, 35);
        third_refused = kordox::window_create(tk, nullptr, 0, 5, 10, 2, 0, 7, 0, 0) == nullptr;
        kordox::window_free(tk, a);
        fourth_after_free = kordox::window_create(tk, nullptr, 1, 1, 4, 1, 0, 7, 0, 0) != nullptr;
      },
      cfg);
  EXPECT_TRUE(third_refused);
  EXPECT_TRUE(fourth_after_free);
}

// ---- opening and closing ---------------------------------------------------

TEST(WindowOpen, DrawsBevelsAndClearsTheInterior) {
  text_window w;
  auto h = run_toolkit([&](toolkit& tk) {
    kordox::window_create(tk, &w, 0, 10, 38, 5, 0, 7, 0, 0);
    kordox::window_open(tk, w, 1);
  });
  // Upper bevel row 10, lower row 16, columns 22..59; frame columns untouched.
  for (int col = 22; col <= 59; ++col) {
    EXPECT_EQ(h->ch(10, col), 0xDF);
    EXPECT_EQ(h->attr(10, col), 0x7F);
    EXPECT_EQ(h->ch(16, col), 0xDC);
    EXPECT_EQ(h->attr(16, col), 0x78);
  }
  for (int row = 10; row <= 16; ++row) {
    EXPECT_EQ(h->attr(row, 21), 0x07) << row;
    EXPECT_EQ(h->attr(row, 60), 0x07) << row;
  }
  for (int row = 11; row <= 15; ++row)
    for (int col = 22; col <= 59; ++col) {
      EXPECT_EQ(h->ch(row, col), ' ');
      EXPECT_EQ(h->attr(row, col), 0x70);
    }
  EXPECT_EQ(w.slot, 1);
  EXPECT_EQ(w.write_cell, kordox::cell_index(60, 15));  // after the last interior cell
}

TEST(WindowOpen, BackgroundFrom8UpSetsTheBlinkBit) {
  text_window w;
  auto h = run_toolkit([&](toolkit& tk) {
    kordox::window_create(tk, &w, 5, 5, 3, 1, 0, 9, 0, 0);
    kordox::window_open(tk, w, 0);
  });
  EXPECT_EQ(h->attr(5, 6), 0x9F);
  EXPECT_EQ(h->attr(7, 6), 0x98);
  EXPECT_EQ(h->attr(6, 6), 0x90);
}

TEST(WindowOpen, FullWidthWindowWritesOnlyItsOwnRows) {
  text_window w;
  auto h = run_toolkit([&](toolkit& tk) {
    kordox_test::fill_pattern(tk.machine);
    kordox::window_create(tk, &w, 0, 1, 80, 1, 0, 7, 0, 0);
    kordox::window_open(tk, w, 0);
  });
  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(h->ch(1, col), 0xDF);
    EXPECT_EQ(h->ch(3, col), 0xDC);
  }
  // Row 4 keeps the pattern.
  EXPECT_EQ(h->ch(4, 1), uint8_t('A' + 240 % 26));
  EXPECT_EQ(h->attr(4, 1), uint8_t(1 + 240 % 127));
}

TEST(WindowOpen, SixSlotsThenTheSeventhIsFatal) {
  std::vector<int16_t> slots;
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w[7];
    for (int i = 0; i < 6; ++i) {
      kordox::window_create(tk, &w[i], int16_t(2 + 3 * i), 2, 2, 1, 0, 7, 0, 0);
      kordox::window_open(tk, w[i], 1);
      slots.push_back(w[i].slot);
    }
    kordox::window_close(tk, w[2]);
    kordox::window_create(tk, &w[6], 60, 10, 2, 1, 0, 7, 0, 0);
    kordox::window_open(tk, w[6], 1);
    slots.push_back(w[6].slot);        // the freed slot 3
    kordox::window_open(tk, w[2], 1);  // a seventh open window
    slots.push_back(99);
  });
  EXPECT_EQ(slots, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 3}));
  EXPECT_EQ(h->exit_code(), 255);
  EXPECT_EQ(h->text(1, 1, 22), "ERROR: Unknown error! ");
  EXPECT_TRUE(h->cursor().visible());
}

TEST(WindowOpen, NoHeapForTheSavedScreenIsFatal) {
  pc::Config cfg;
  cfg.dos_memory_paragraphs = 3;  // room for one saved screen of 4 x 3 cells (2 paragraphs)
  bool returned = false;
  auto h = run_toolkit(
      [&](toolkit& tk) {
        text_window a, b;
        kordox::window_create(tk, &a, 10, 10, 2, 1, 0, 7, 0, 0);
        kordox::window_open(tk, a, 1);
        kordox::window_create(tk, &b, 20, 10, 2, 1, 0, 7, 0, 0);
        kordox::window_open(tk, b, 1);
        returned = true;
      },
      cfg);
  EXPECT_FALSE(returned);
  EXPECT_EQ(h->exit_code(), 255);
  EXPECT_EQ(h->text(1, 1, 25), "ERROR: Not enuff memory! ");
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h->ch(11, col), ' ') << col;  // cleared
  EXPECT_TRUE(h->cursor().visible());
  EXPECT_EQ(h->cursor().row, 0);
  EXPECT_EQ(h->cursor().col, 24);
}

TEST(WindowClose, OverlappingWindowsClosedInReverseRestoreTheScreen) {
  std::vector<uint8_t> before, after;
  int16_t slot_after = -1;
  run_toolkit([&](toolkit& tk) {
    kordox_test::fill_pattern(tk.machine);
    before = text_page(tk.machine);
    text_window a, b;
    kordox::window_create(tk, &a, 0, 5, 40, 10, 14, 1, 0, 0);
    kordox::window_create(tk, &b, 30, 8, 45, 16, 0, 7, 0, 0);  // right 76, bottom 25
    kordox::window_open(tk, a, 1);
    kordox::window_print(tk, a, "over the pattern", 2, 2);
    kordox::window_open(tk, b, 1);
    kordox::window_print(tk, b, "the second one", 0, 16);
    kordox::window_close(tk, b);
    kordox::window_close(tk, a);
    slot_after = a.slot;
    after = text_page(tk.machine);
  });
  EXPECT_EQ(after, before);
  EXPECT_EQ(slot_after, 0);
}

TEST(WindowClose, WithoutASavedScreenPutsNothingBack) {
  std::vector<uint8_t> drawn, after;
  run_toolkit([&](toolkit& tk) {
    kordox_test::fill_pattern(tk.machine);
    text_window w;
    kordox::window_create(tk, &w, 0, 5, 20, 3, 0, 7, 0, 0);
    kordox::window_open(tk, w, 0);
    drawn = text_page(tk.machine);
    kordox::window_close(tk, w);
    kordox::window_close(tk, w);
    after = text_page(tk.machine);
    EXPECT_EQ(w.slot, 0);
    EXPECT_EQ(tk.slots[0].in_use, 0);
  });
  EXPECT_EQ(after, drawn);
}

TEST(WindowClose, ClosedWindowOpensAgainAndClosingTwiceIsHarmless) {
  std::vector<uint8_t> before, after;
  pc::Config cfg;
  cfg.dos_memory_paragraphs = 2;  // one saved screen of 2 x 3 cells at a time
  run_toolkit(
      [&](toolkit& tk) {
        before = text_page(tk.machine);
        text_window w;
        kordox::window_create(tk, &w, 10, 10, 1, 1, 0, 7, 0, 0);
        for (int i = 0; i < 5; ++i) {  // the buffer goes back to the heap each time
          kordox::window_open(tk, w, 1);
          kordox::window_close(tk, w);
          kordox::window_close(tk, w);
        }
        after = text_page(tk.machine);
      },
      cfg);
  EXPECT_EQ(after, before);
}

// ---- the output operations ------------------------------------------------

TEST(WindowOutput, PutCharAtZeroContinuesAtTheWriteCell) {
  pc::CursorState cursor;
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 10, 6, 20, 5, 14, 1, 0, 0);
    kordox::window_goto(tk, w, 5, 2);
    cursor = tk.machine.get_cursor();
    kordox::window_put_char(tk, w, 'a', 0, 0);
    kordox::window_put_char(tk, w, 0x162, 0, 7);  // low byte 'b'; y is ignored
    kordox::window_put_char(tk, w, 'c', 1, 1);
    kordox::window_put_char(tk, w, 'd', 0, 0);
  });
  EXPECT_EQ(cursor.col, 14);  // column 15, row 8
  EXPECT_EQ(cursor.row, 7);
  EXPECT_EQ(h->text(8, 15, 2), "ab");
  EXPECT_EQ(h->attr(8, 15), 0x1E);
  EXPECT_EQ(h->text(7, 11, 2), "cd");
}

TEST(WindowOutput, GotoOffTheScreenLeavesTheCursor) {
  pc::CursorState cursor;
  int16_t cell = 0;
  run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 70, 20, 5, 2, 0, 7, 0, 0);
    kordox::window_goto(tk, w, 3, 1);
    kordox::window_goto(tk, w, 20, 1);  // column 90
    cursor = tk.machine.get_cursor();
    cell = w.write_cell;
  });
  EXPECT_EQ(cursor.col, 72);
  EXPECT_EQ(cursor.row, 20);
  EXPECT_EQ(cell, kordox::cell_index(90, 21));
}

TEST(WindowOutput, CodedStringSwitchesColours) {
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 0, 1, 80, 1, 0, 7, 0, 0);
    kordox::window_print_coded(tk, w, " |00Quit |04ESC", 1, 1);
    text_window b;
    kordox::window_create(tk, &b, 0, 5, 80, 1, 2, 1, 0, 0);
    kordox::window_print_coded(tk, b, "|16X|15Y| 3Z|-1W|ab.", 1, 1);
  });
  EXPECT_EQ(h->text(2, 1, 10), " Quit ESC ");
  const uint8_t want[9] = {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x74, 0x74, 0x74};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(h->attr(2, 1 + i), want[i]) << i;
  EXPECT_EQ(h->text(6, 1, 5), "XYZW.");
  EXPECT_EQ(h->attr(6, 1), 0x90);  // 16: the blink bit on black
  EXPECT_EQ(h->attr(6, 2), 0x1F);
  EXPECT_EQ(h->attr(6, 3), 0x13);  // " 3": a leading blank is allowed
  EXPECT_EQ(h->attr(6, 4), 0xFF);  // -1 is not masked
  EXPECT_EQ(h->attr(6, 5), 0x10);  // no digits: 0
}

TEST(WindowOutput, CodedStringCentresOnItsVisibleLength) {
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 0, 10, 38, 5, 0, 7, 0, 0);  // left 21
    kordox::window_print_coded(tk, w, "|04ab|00cd", 0, 1);    // 4 visible: x = 18
    text_window s = tk.screen_window;
    kordox::window_print_coded(tk, s, "|12ab|", 1, 3);  // a bar at the very end
  });
  EXPECT_EQ(h->text(11, 39, 4), "abcd");
  EXPECT_EQ(h->attr(11, 39), 0x74);
  EXPECT_EQ(h->attr(11, 41), 0x70);
  EXPECT_EQ(h->text(3, 1, 3), "ab ");
  EXPECT_EQ(h->attr(3, 1), 0x1C);
  EXPECT_EQ(h->attr(3, 3), 0x07);
}

struct CentreCase {
  int16_t width;
  size_t length;
  int16_t column;
};

TEST(WindowOutput, PrintCentresInTheWindow) {
  const CentreCase cases[] = {{38, 32, 4}, {38, 22, 9}, {39, 39, 1}, {39, 38, 1}, {80, 1, 40}};
  for (const CentreCase& c : cases) {
    text_window w;
    w.width = c.width;
    EXPECT_EQ(kordox::window_centre_column(w, std::string(c.length, 'x')), c.column)
        << c.width << " " << c.length;
  }
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 0, 10, 38, 5, 0, 7, 0, 0);
    kordox::window_print(tk, w, "Enter text string to search for:", 0, 1);
    kordox::window_print_colour(tk, w, "Case-sensitive search?", 0, 4, 14, 1);
  });
  EXPECT_EQ(h->text(11, 25, 32), "Enter text string to search for:");
  EXPECT_EQ(h->attr(11, 25), 0x70);
  EXPECT_EQ(h->text(14, 30, 22), "Case-sensitive search?");
  EXPECT_EQ(h->attr(14, 30), 0x1E);
  EXPECT_EQ(h->attr(14, 51), 0x1E);
  EXPECT_EQ(h->attr(14, 52), 0x07);
}

TEST(WindowOutput, PrintColourLeavesTheAttribute) {
  int16_t attribute = 0, cell = 0;
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 10, 10, 20, 2, 0, 7, 0, 0);
    kordox::window_print_colour(tk, w, "YES", 16, 5, 14, 1);
    kordox::window_put_char_colour(tk, w, 'F', 0, 1, 12, 0);  // the frame column
    attribute = w.attribute;
    cell = w.write_cell;
  });
  EXPECT_EQ(h->text(15, 26, 3), "YES");
  EXPECT_EQ(h->attr(15, 28), 0x1E);
  EXPECT_EQ(h->ch(11, 10), 'F');
  EXPECT_EQ(h->attr(11, 10), 0x0C);
  EXPECT_EQ(attribute, 0x70);
  EXPECT_EQ(cell, kordox::cell_index(11, 11));
}

TEST(WindowOutput, PrintFieldFillsUpToTheFieldWidth) {
  int16_t cell = 0;
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 0, 0, 80, 25, 14, 1, 0, 0);  // screen positions
    kordox::window_print_field(tk, w, "abc", 1, 1, 5, 0);      // fill: field_fill_char
    cell = w.write_cell;
    kordox::window_print_field(tk, w, "abc", 1, 2, 3, 0);
    kordox::window_print_field(tk, w, "abc", 1, 3, 2, '*');
    kordox::window_print_field(tk, w, "ab", 1, 4, 4, '-');
    tk.field_fill_char = int16_t(0xFF2A);  // only the low byte counts
    kordox::window_print_field(tk, w, "", 1, 5, 2, 0);
  });
  EXPECT_EQ(h->bytes(1, 1, 6), std::string("abc\xB0\xB0 ", 6));
  EXPECT_EQ(h->attr(1, 5), 0x1E);
  EXPECT_EQ(cell, kordox::cell_index(6, 1));
  EXPECT_EQ(h->bytes(2, 1, 4), "abc ");
  EXPECT_EQ(h->bytes(3, 1, 4), "abc ");
  EXPECT_EQ(h->bytes(4, 1, 5), "ab-- ");
  EXPECT_EQ(h->bytes(5, 1, 3), "** ");
}

TEST(WindowOutput, BackgroundRunKeepsTheForegroundAndTheCharacters) {
  int16_t cell_before = 0, cell_after = 0;
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 0, 3, 80, 22, 14, 1, 0, 0);
    kordox::window_print(tk, w, "abcd", 1, 1);
    tk.machine.poke(0xB800, uint16_t(kordox::cell_index(2, 4) * 2 + 1), 0x9E);
    cell_before = w.write_cell;
    kordox::window_set_background_run(tk, w, 1, 1, 4, 3);
    kordox::window_set_background_run(tk, w, 1, 2, 2, 0);  // count 0: the width
    cell_after = w.write_cell;
  });
  EXPECT_EQ(h->text(4, 1, 4), "abcd");
  EXPECT_EQ(h->attr(4, 1), 0x4E);
  EXPECT_EQ(h->attr(4, 2), 0x4E);  // 9Eh loses its blink bit too
  EXPECT_EQ(h->attr(4, 3), 0x4E);
  EXPECT_EQ(h->attr(4, 4), 0x1E);
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h->attr(5, col), 0x27) << col;
  EXPECT_EQ(h->attr(6, 1), 0x07);
  EXPECT_EQ(cell_after, cell_before);
}

TEST(WindowOutput, SetBackgroundKeepsTheForegroundBits) {
  text_window s, w;
  run_toolkit([&](toolkit& tk) {
    s = tk.screen_window;
    kordox::window_set_background(s, 0);
    kordox::window_create(tk, &w, 1, 1, 5, 5, 14, 1, 0, 0);
    kordox::window_set_background(w, 4);
  });
  EXPECT_EQ(s.attribute, 0x00);
  EXPECT_EQ(kordox::window_get_background(s), 0);
  EXPECT_EQ(w.attribute, 0x4E);
  EXPECT_EQ(kordox::window_get_foreground(w), 14);
  EXPECT_EQ(kordox::window_get_background(w), 4);
}

TEST(WindowOutput, ClearUsesTheCurrentAttribute) {
  auto h = run_toolkit([&](toolkit& tk) {
    text_window w;
    kordox::window_create(tk, &w, 4, 4, 3, 2, 0, 7, 0, 0);
    w.attribute = 0x1E;  // as the input field sets it while it edits
    kordox::window_print(tk, w, "xyz", 1, 1);
    kordox::window_clear(tk, w);
  });
  for (int row = 5; row <= 6; ++row)
    for (int col = 5; col <= 7; ++col) {
      EXPECT_EQ(h->ch(row, col), ' ');
      EXPECT_EQ(h->attr(row, col), 0x1E);
    }
  EXPECT_EQ(h->attr(5, 8), 0x07);
}

TEST(WindowOutput, CellIndexAndTextAttribute) {
  EXPECT_EQ(kordox::cell_index(1, 1), 0);
  EXPECT_EQ(kordox::cell_index(80, 25), 1999);
  EXPECT_EQ(kordox::cell_index(21, 10), 740);
  EXPECT_EQ(kordox::cell_index(0, 1), -1);
  EXPECT_EQ(kordox::text_attribute(14, 1), 0x1E);
  EXPECT_EQ(kordox::text_attribute(15, 9), 0x9F);
}

}  // namespace
