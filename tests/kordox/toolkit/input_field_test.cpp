// The one-line input field, driven key by key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kordox/toolkit/toolkit_fixture.h"
#include "kordox/toolkit/input_field.h"

namespace {

using kordox_test::toolkit_harness;

// The field's window: interior from column 11, row 6, black on light grey.
// The field stands at window position (4, 2): screen row 7 from column 14.
constexpr int kFieldRow = 7;
constexpr int kFieldCol = 14;
constexpr uint8_t kFill = 0xB0;
constexpr uint8_t kInputAttr = 0x4E;  // yellow on red

struct field_run {
  std::unique_ptr<pc::headless::Harness> h;
  int16_t result = -1;
  char text[82] = {};
  int16_t attribute_after = -1;

  // Starts the field on `start`; the program ends when the field returns.
  field_run(std::string_view start, int16_t max, int16_t pad, kordox::text_window* seen = nullptr) {
    std::memcpy(text, start.data(), start.size());
    h = toolkit_harness([this, max, pad, seen](kordox::toolkit& tk) {
      kordox_test::fill_pattern(tk.machine);
      kordox::text_window w;
      kordox::window_create(tk, &w, 10, 5, 40, 3, 0, 7, 0, 0);
      result = kordox::window_edit_field(tk, w, text, 4, 2, max, pad);
      attribute_after = w.attribute;
      if (seen) *seen = w;
    });
  }
  // Feeds key names and lets the field take them; it then waits or ends.
  void keys(std::string_view names) {
    h->keys(names);
    h->run_until_wait();
    EXPECT_EQ(h->error(), "");
  }
  bool ended() const { return h->ended(); }
  std::string field_bytes(int len) const { return h->bytes(kFieldRow, kFieldCol, len); }
  int cursor_cell() const { return h->cursor().col + 1 - kFieldCol; }
};

bool untouched(const field_run& f, int row, int col) {
  return f.h->ch(row, col) == kordox_test::pattern_char(row, col) &&
         f.h->attr(row, col) == kordox_test::pattern_attr(row, col);
}

std::string fill(int n) { return std::string(size_t(n), char(kFill)); }

TEST(InputField, TypingIntoAnEmptyField) {
  field_run f("", 10, 0);
  f.keys("a b");
  ASSERT_FALSE(f.ended());
  EXPECT_EQ(f.field_bytes(10), "ab" + fill(8));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.h->attr(kFieldRow, kFieldCol + i), kInputAttr) << i;
  EXPECT_EQ(f.cursor_cell(), 2);
  EXPECT_EQ(f.h->cursor().row + 1, kFieldRow);
  EXPECT_TRUE(f.h->cursor().visible());
  f.keys("Enter");
  ASSERT_TRUE(f.ended());
  EXPECT_EQ(f.result, 1);
  EXPECT_STREQ(f.text, "ab");
  // The field stays in the input colours; the window's own colours come back
  // for its later output; the cursor is hidden.
  EXPECT_EQ(f.h->attr(kFieldRow, kFieldCol), kInputAttr);
  EXPECT_EQ(f.attribute_after, 0x70);
  EXPECT_FALSE(f.h->cursor().visible());
  // Nothing outside the field was written.
  EXPECT_TRUE(untouched(f, kFieldRow, kFieldCol - 1));
  EXPECT_TRUE(untouched(f, kFieldRow, kFieldCol + 10));
}

TEST(InputField, FirstKeyEndsTheEditingOrIsText) {
  struct first_key {
    const char* keys;
    int16_t result;
    const char* text;
  };
  const first_key cases[] = {
      {"Esc", 0, "old"},          {"Enter", 1, "old"}, {"F1", 1, "old"},   {"F6", 1, "old"},
      {"Up", 1, "old"},           {"PgUp", 1, "old"},  {"Down", 1, "old"}, {"PgDn", 1, "old"},
      {"End H Enter", 1, "oldH"},  // a letter such as H is text, not the scan code of Up
  };
  for (const first_key& c : cases) {
    field_run f("old", 10, 0);
    f.keys(c.keys);
    ASSERT_TRUE(f.ended()) << c.keys;
    EXPECT_EQ(f.result, c.result) << c.keys;
    EXPECT_STREQ(f.text, c.text) << c.keys;
  }
  field_run f("", 10, 0);
  f.keys("H Enter");
  ASSERT_TRUE(f.ended());
  EXPECT_STREQ(f.text, "H");
}

TEST(InputField, LaterKeysOnlyEnterAndEscEnd) {
  // After the first key, F1 and the arrows Up and Down are dropped.
  field_run f("", 10, 0);
  f.keys("a F1 Up PgDn b");
  ASSERT_FALSE(f.ended());
  EXPECT_EQ(f.field_bytes(3), "ab" + fill(1));
  f.keys("Enter");
  EXPECT_STREQ(f.text, "ab");
  EXPECT_EQ(f.result, 1);
}

TEST(InputField, EscAfterTypingKeepsTheCallersText) {
  field_run f("old", 10, 0);
  f.keys("End x y Esc");
  ASSERT_TRUE(f.ended());
  EXPECT_EQ(f.result, 0);
  EXPECT_STREQ(f.text, "old");
  // The field stays as last drawn.
  EXPECT_EQ(f.field_bytes(6), "oldxy" + fill(1));
}

// One editing script: keys, then what the field shows and where the cursor
// stands, then Enter and the text the caller gets.
struct edit_case {
  const char* name;
  const char* start;
  int16_t max;
  const char* keys;
  std::string shown;  // the field's max cells, fill characters as '#'
  int cursor;         // cell of the field, from 0
  const char* text;   // after Enter
};

TEST(InputField, EditingKeys) {
  const edit_case cases[] = {
      // Backspace and Del draw the field again, the freed cell with the fill.
      {"BackspaceAtTheEnd", "", 6, "a b c Backspace", "ab####", 2, "ab"},
      {"BackspaceOnTheFirstCell", "ab", 6, "Home Backspace", "ab####", 0, "ab"},
      {"BackspaceInside", "", 6, "a b c Left Left Backspace", "bc####", 0, "bc"},
      {"DelInside", "abcd", 6, "Right Del", "acd###", 1, "acd"},
      {"DelAtTheEnd", "abcd", 6, "End Del", "abcd##", 4, "abcd"},
      // With max 3 the fourth character replaces the third.
      {"MaxThreeFourCharacters", "", 3, "a b c d", "abd", 2, "abd"},
      {"EndOnAFullText", "abc", 3, "End", "abc", 2, "abc"},
      {"RightStopsOnTheLastCell", "abc", 3, "Right Right Right Right", "abc", 2, "abc"},
      {"EndOnAShortText", "ab", 5, "End", "ab###", 2, "ab"},
      {"RightStopsAtTheEndOfTheText", "ab", 5, "Right Right Right", "ab###", 2, "ab"},
      {"HomeAndLeft", "ab", 5, "End Home Left", "ab###", 0, "ab"},
      // A character typed inside the text replaces the one under the cursor
      // and keeps the rest, as the field shows it.
      {"TypingInside", "abcd", 10, "Right X", "aXcd######", 2, "aXcd"},
      {"FirstKeyOnAnEarlierText", "word", 6, "W", "Word##", 1, "Word"},
      {"TypingOverTheLastCell", "abc", 3, "End x", "abx", 2, "abx"},
  };
  for (const edit_case& c : cases) {
    field_run f(c.start, c.max, 0);
    f.keys(c.keys);
    ASSERT_FALSE(f.ended()) << c.name;
    std::string shown = c.shown;
    for (char& ch : shown) {
      if (ch == '#') ch = char(kFill);
    }
    EXPECT_EQ(f.field_bytes(c.max), shown) << c.name;
    EXPECT_EQ(f.cursor_cell(), c.cursor) << c.name;
    EXPECT_TRUE(untouched(f, kFieldRow, kFieldCol + c.max)) << c.name << ": written past the field";
    f.keys("Enter");
    ASSERT_TRUE(f.ended()) << c.name;
    EXPECT_EQ(f.result, 1) << c.name;
    EXPECT_STREQ(f.text, c.text) << c.name;
  }
}

TEST(InputField, PadOnAndOff) {
  field_run padded("", 32, 1);
  padded.keys("h e l l o Enter");
  EXPECT_STREQ(padded.text, ("hello" + std::string(27, ' ')).c_str());

  field_run plain("", 32, 0);
  plain.keys("h e l l o Enter");
  EXPECT_STREQ(plain.text, "hello");

  // Padding follows ESC as well.
  field_run esc("ab", 5, 1);
  esc.keys("x Esc");
  EXPECT_EQ(esc.result, 0);
  EXPECT_STREQ(esc.text, "ab   ");
}

TEST(InputField, UnprintableStartTextIsEmptied) {
  for (std::string_view start : {"ab\x7f", "\x80x", "tab\there"}) {
    field_run f(start, 10, 0);
    f.keys("");
    EXPECT_EQ(f.field_bytes(10), fill(10)) << "the field starts empty";
    f.keys("Esc");
    EXPECT_EQ(f.result, 0);
    EXPECT_STREQ(f.text, "") << "emptied even after ESC";
  }
  field_run f("\xE4", 10, 0);
  f.keys("z Enter");
  EXPECT_STREQ(f.text, "z");
}

TEST(InputField, InputColoursAreTheToolkitSettings) {
  int16_t result = -1;
  char text[8] = "";
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    tk.input_background = 1;
    tk.field_fill_char = '.';
    kordox::text_window w;
    kordox::window_create(tk, &w, 10, 5, 40, 3, 0, 7, 0, 0);
    result = kordox::window_edit_field(tk, w, text, 4, 2, 4, 0);
  });
  h->keys("q");
  h->run_until_wait();
  EXPECT_EQ(h->bytes(kFieldRow, kFieldCol, 4), "q...");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h->attr(kFieldRow, kFieldCol + i), 0x1E) << i;
  h->key("Enter");
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(text, "q");
}

TEST(InputField, MaxIsKeptInsideTheBuffer) {
  // A field longer than the caller's buffer edits only what the buffer holds.
  char text[4] = "";
  auto h = toolkit_harness([&](kordox::toolkit& tk) {
    kordox::text_window w;
    kordox::window_create(tk, &w, 10, 5, 40, 3, 0, 7, 0, 0);
    kordox::window_edit_field(tk, w, text, 4, 2, 32, 1);
  });
  h->keys("a b c d e Enter");
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_STREQ(text, "abe");
}

}  // namespace
