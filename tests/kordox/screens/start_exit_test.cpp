// The viewer end to end from its start screen to its farewell line: the
// highlighted choice and the keys that move it, the reader and back, the exit
// screen, the last screen, the cursor, the mouse and the exit code.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "documents/exit_screen.h"
#include "documents/mode_screen.h"
#include "tests/kordox/screens/screens_fixture.h"

namespace {

using namespace screens_test;

// The start screen with choice `chosen` (0: row 17, 1: row 18) highlighted:
// markers blue on black and the label white on blue on its row; on the other
// row the markers black on black and the label light red on black.
Page start_screen_with(int chosen) {
  Page p = decoded(kordox::mode_screen, kordox::mode_screen_length, 0x07);
  for (int c = 0; c < 2; ++c) {
    const int row = 17 + c;
    const bool on = c == chosen;
    for (int col = 27; col <= 29; ++col) attr_at(p, row, col) = on ? 0x01 : 0x00;
    for (int col = 30; col <= 51; ++col) attr_at(p, row, col) = on ? 0x1F : 0x0C;
    for (int col = 52; col <= 54; ++col) attr_at(p, row, col) = on ? 0x01 : 0x00;
  }
  return p;
}

Page exit_screen_page() { return decoded(kordox::exit_screen, kordox::exit_screen_length, 0x07); }

bool in_reader(const Harness& h) { return h.text(2, 2, 8) == "Quit ESC"; }

void expect_start_screen(const Harness& h, int chosen) {
  ASSERT_FALSE(h.ended()) << h.dump();
  EXPECT_EQ(first_difference(page_of(h), start_screen_with(chosen)), "") << h.dump();
}

TEST(StartScreen, OnEntryTheReaderIsChosen) {
  auto h = start_viewer();
  expect_start_screen(*h, 0);
  // The mouse message of the start-up is gone with the rest of rows 1 to 5.
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(h->text(row, 1, 80), std::string(80, ' ')) << row;
  EXPECT_FALSE(h->cursor().visible());
}

struct MoveCase {
  const char* keys;
  int chosen;
};

class StartScreenMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(StartScreenMoves, UpAndDownEachGoToTheOtherChoice) {
  auto h = start_viewer();
  feed(*h, GetParam().keys);
  expect_start_screen(*h, GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Keys, StartScreenMoves,
                         ::testing::Values(MoveCase{"Down", 1}, MoveCase{"Up", 1},
                                           MoveCase{"Down Down", 0}, MoveCase{"Up Up", 0},
                                           MoveCase{"Down Up", 0}, MoveCase{"Up Down", 0},
                                           MoveCase{"Down Down Down", 1},
                                           MoveCase{"Up Up Up Down", 0}));

TEST(StartScreen, OtherKeysDoNothing) {
  // The extended set is Up and Down by scan code: the letters H and P and
  // the other extended keys are no choice keys.
  static constexpr const char* kKeys[] = {
      "a",         "h",         "H",   "p",   "P",      "x",         "5",     "Space", "Tab",
      "Backspace", "Shift+Tab", "F1",  "F2",  "F10",    "Left",      "Right", "Home",  "End",
      "PgUp",      "PgDn",      "Ins", "Del", "Ctrl+X", "Ctrl+Home", "Alt+H", "Alt+P"};
  auto h = start_viewer();
  for (int chosen = 0; chosen < 2; ++chosen) {
    for (const char* key : kKeys) {
      SCOPED_TRACE(key);
      feed(*h, key);
      expect_start_screen(*h, chosen);
      EXPECT_EQ(h->queued(), 0u);
    }
    feed(*h, "Down");
  }
  EXPECT_EQ(h->beeps(), 0u);
}

class StartScreenReader : public ::testing::TestWithParam<const char*> {};

TEST_P(StartScreenReader, EnterReadsAndEscComesBackCellForCell) {
  auto h = start_viewer();
  feed(*h, GetParam());
  expect_start_screen(*h, 0);
  const Page before = page_of(*h);
  feed(*h, "Enter");
  ASSERT_TRUE(in_reader(*h)) << h->dump();
  EXPECT_EQ(h->text(4, 1, 10), "Line 00000");
  feed(*h, "PgDn Down");
  EXPECT_EQ(h->text(4, 1, 10), "Line 00023");
  feed(*h, "Esc");
  EXPECT_EQ(first_difference(page_of(*h), before), "") << h->dump();
  // The start screen goes on: the keys still work, and the reader starts
  // at its top again.
  feed(*h, "Down");
  expect_start_screen(*h, 1);
  feed(*h, "Up Enter");
  ASSERT_TRUE(in_reader(*h)) << h->dump();
  EXPECT_EQ(h->text(4, 1, 10), "Line 00000");
  feed(*h, "Esc");
  expect_start_screen(*h, 0);
}

INSTANTIATE_TEST_SUITE_P(From, StartScreenReader, ::testing::Values("", "Down Up", "Up Up"));

TEST(StartScreen, SecondChoiceWritesTheFileAndComesBackChosen) {
  auto h = start_viewer();
  feed(*h, "Down");
  const Page before = page_of(*h);
  feed(*h, "Enter");
  // The export's box waits for a key when the file is written.
  feed(*h, "x");
  EXPECT_EQ(first_difference(page_of(*h), before), "") << h->dump();
  expect_start_screen(*h, 1);
  ASSERT_TRUE(h->file_exists("ASCII.DOX"));
  const std::string file = h->read_file("ASCII.DOX");
  EXPECT_EQ(file.substr(0, 24), "Line 00000\r\nLine 00001\r\n");
  feed(*h, "Up");
  expect_start_screen(*h, 0);
}

class ExitScreenFrom : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitScreenFrom, EscGoesStraightToTheExitScreen) {
  auto h = start_viewer();
  feed(*h, GetParam());
  feed(*h, "Esc");
  ASSERT_FALSE(h->ended()) << h->dump();
  EXPECT_EQ(first_difference(page_of(*h), exit_screen_page()), "") << h->dump();
  EXPECT_FALSE(h->cursor().visible());
}

INSTANTIATE_TEST_SUITE_P(Choices, ExitScreenFrom, ::testing::Values("", "Down", "Enter Esc"));

// The last screen: the farewell line in row 1 from column 1, on black, and
// blanks in light grey on black everywhere else.
Page farewell_page() {
  Page p{};
  for (size_t i = 0; i < p.size(); i += 2) {
    p[i] = ' ';
    p[i + 1] = 0x07;
  }
  const std::string text = "Thanks for choosing KOR/Tessaveil!";
  for (size_t i = 0; i < text.size(); ++i) {
    const int col = int(i) + 1;
    p[i * 2] = uint8_t(text[i]);
    attr_at(p, 1, col) = col <= 20   ? 0x0E   // "Thanks for choosing " yellow
                         : col == 21 ? 0x0C   // K light red
                         : col == 22 ? 0x0F   // O white
                         : col == 23 ? 0x09   // R light blue
                         : col == 24 ? 0x07   // / light grey
                                     : 0x0B;  // Tessaveil! light cyan
  }
  return p;
}

class ExitScreenKey : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitScreenKey, AnyKeyLeavesTheFarewellLine) {
  auto h = start_viewer();
  feed(*h, "Esc");
  ASSERT_FALSE(h->ended());
  h->key(GetParam());
  EXPECT_EQ(h->run_until_exit(), 0);
  EXPECT_EQ(h->error(), "");
  EXPECT_EQ(h->text(1, 1, 34), "Thanks for choosing KOR/Tessaveil!");
  EXPECT_EQ(first_difference(page_of(*h), farewell_page()), "") << h->dump();
  const pc::CursorState c = h->cursor();
  EXPECT_TRUE(c.visible());
  EXPECT_EQ(c.start, 6);
  EXPECT_EQ(c.end, 7);
  EXPECT_EQ(c.row, 0);
  EXPECT_EQ(c.col, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitScreenKey,
                         ::testing::Values("x", "Enter", "Esc", "Space", "Up", "Down", "F1", "F12",
                                           "Alt+Q", "Ctrl+C"));

struct MouseCase {
  const char* name;
  pc::MouseSetup setup;
  bool present;
};

void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }

class ExitScreenMouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P(ExitScreenMouse, SensitivityGoesBackOnlyWithAMouse) {
  pc::Config cfg;
  cfg.mouse = GetParam().setup;
  auto h = start_viewer(cfg);
  feed(*h, "Esc");
  ASSERT_FALSE(h->ended());
  using Speeds = std::array<int16_t, 3>;
  const Speeds at_start = h->machine().mouse_sensitivity();
  if (GetParam().present) {
    EXPECT_EQ(at_start, (Speeds{17, 17, 17}));
  }
  // Something else in the driver now: only a call at the exit changes it.
  h->machine().mouse_set_sensitivity(33, 33, 33);
  h->key("x");
  EXPECT_EQ(h->run_until_exit(), 0);
  const Speeds want = GetParam().present ? Speeds{50, 50, 50} : Speeds{33, 33, 33};
  EXPECT_EQ(h->machine().mouse_sensitivity(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, ExitScreenMouse,
    ::testing::Values(MouseCase{"Present", pc::MouseSetup::Present, true},
                      MouseCase{"NullVector", pc::MouseSetup::NullVector, false},
                      MouseCase{"IretVector", pc::MouseSetup::IretVector, false},
                      MouseCase{"ResetFails", pc::MouseSetup::ResetFails, false}),
    [](const ::testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

}  // namespace
