// WINDOWD2's menus: the list, the layout of both kinds, the keys, the
// start item, and the refusals of lists that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tv2edit/windowd2/windowd2_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::differences;
using testing::on_windows;
using testing::redirected_output;
using testing::screen_of;
using testing::trimmed;

// The high digit is the background and the low digit the foreground. Both values differ from the
// 0x4F that drawwind leaves inside the window, so an attribute tells whether the menu wrote a cell
// and whether it highlighted it.
constexpr uint8_t kNormal = 0x47;     // light grey on the red window
constexpr uint8_t kHighlight = 0x71;  // blue on light grey

enum class Kind { V, H };

// What the menu left behind. The program fills it in while the harness runs, so it has to outlive
// the Harness.
struct MenuRun {
  int16_t choice_after = 0;
  // |
  int16_t result = -1;
};

// One window and the menu inside it. The rectangle includes the frame, so the interior is one cell
// smaller on each side, and choice is the item the menu starts on, counted from 1.
struct MenuSetup {
  Kind kind;
  int16_t top, left, bottom, right;
  std::string items;
  int16_t choice = 1;
};

// Clears the screen to 0x17 and then draws window 3 with a double frame, white on red, with a
// shadow. Both programs below go through here, which lets the refusal test compare a menu's screen
// with the same window alone.
void draw_window(Console& con, WindowD2& win, const MenuSetup& s) {
  con.set_colours(7, 1);
  con.clear_screen();
  win.setwind(1, 15, 4, 1);
  win.drawwind(s.top, s.left, s.bottom, s.right, "", 3);
}

// Draws window 3 and runs the menu; the test drives it with keys.
pc::Program menu_program(const MenuSetup& s, MenuRun& out) {
  // The setup and the result are captured by reference, so both must live until the harness has
  // finished running the program.
  return on_windows([&s, &out](Console& con, WindowD2& win) {
    draw_window(con, win, s);
    // The menu takes its start item by reference and may change it. The copy leaves the setup
    // constant and lets the final value be reported.
    int16_t choice = s.choice;
    if (s.kind == Kind::V) win.MenuV(3, s.items, 7, 1, 7, choice, out.result);
    else win.MenuH(3, s.items, 7, 1, 7, choice, out.result);
    // Reached only when the menu returns; after a refusal choice_after and result keep their
    // initial values.
    out.choice_after = choice;
  });
}

// The same window without a menu.
pc::Program window_program(const MenuSetup& s) {
  // Holds a reference to the setup as menu_program does. It waits for no key, so its callers can
  // run it straight to the exit.
  return on_windows([&s](Console& con, WindowD2& win) { draw_window(con, win, s); });
}

// A list with n commas has n + 1 items, up to the limit of ten. Blanks around an item belong to
// it, and an empty list or a trailing comma still yields an empty item.
TEST(MenuList, ItemsBetweenTheCommas) {
  using List = std::vector<std::string_view>;
  EXPECT_EQ(split_menu_list("Male,Female"), (List{"Male", "Female"}));
  EXPECT_EQ(split_menu_list(""), (List{""}));
  EXPECT_EQ(split_menu_list("a,"), (List{"a", ""}));
  EXPECT_EQ(split_menu_list(" a , b"), (List{" a ", " b"}));
  EXPECT_EQ(split_menu_list("1,2,3,4,5,6,7,8,9,10,11,12").size(), 10u) << "at most ten are kept";
}

// In a horizontal menu the free columns are shared equally between the gaps before, between and
// after the items. The main menu has 49 interior columns and 37 letters, which leaves 12 for six
// gaps of 2. General therefore starts at 2 + 2 = 4 and Stats at 4 + 7 + 2 = 13.
TEST(MenuLayout, TheWorkedExamples) {
  struct Case {
    const char* what;
    MenuSetup setup;
    std::vector<std::pair<int, int>> places;  // (row, column) of each item
  };
  // The vertical places put the widest item in the middle and line the others up with its left
  // edge. The column is (left + right) / 2 less half the width, each rounded down: the gender
  // picker gives 14 - 3 = 11. Blank rows go between items when there are enough: three items in
  // nine rows take every second row, five rows in all, with two left above them, so they start on
  // row 5.
  const std::vector<Case> cases = {
      {"main menu",
       {Kind::H, 1, 1, 3, 51, "General,Stats,Counters,Accouterments,Misc"},
       {{2, 4}, {2, 13}, {2, 20}, {2, 30}, {2, 45}}},
      {"General sub-menu",
       {Kind::H, 2, 3, 4, 55, "Name,Gender,Alignment,Race,Class,Age,City"},
       {{3, 6}, {3, 12}, {3, 20}, {3, 31}, {3, 37}, {3, 44}, {3, 49}}},
      {"class picker",
       {Kind::V, 5, 34, 16, 48, "Knight,Paladin,Archer,Cleric,Sorceror,Robber,Ninja,Barbarian"},
       {{7, 37}, {8, 37}, {9, 37}, {10, 37}, {11, 37}, {12, 37}, {13, 37}, {14, 37}}},
      {"gender picker", {Kind::V, 5, 9, 10, 20, "Male,Female"}, {{7, 11}, {8, 11}}},
      {"three items in rows 2 to 12",
       {Kind::V, 2, 10, 12, 30, "One,Two,Six"},
       {{5, 19}, {7, 19}, {9, 19}}},
      {"as many items as interior rows", {Kind::V, 5, 9, 8, 20, "Male,Female"}, {{6, 11}, {7, 11}}},
      {"the widest item as wide as the interior",
       {Kind::V, 5, 9, 10, 17, "Female,Male"},
       {{7, 10}, {8, 10}}},
      {"a last item longer than the others sets the column",
       {Kind::V, 5, 9, 10, 30, "a,b,Longest"},
       {{6, 16}, {7, 16}, {8, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    Harness h(menu_program(c.setup, run));
    h.run_until_wait();
    ASSERT_FALSE(h.ended());
    auto items = split_menu_list(c.setup.items);
    // Checked with ASSERT because the loop indexes places by the item number.
    ASSERT_EQ(items.size(), c.places.size());
    for (size_t k = 0; k < items.size(); ++k) {
      auto [r, col] = c.places[k];
      EXPECT_EQ(h.bytes(r, col, int(items[k].size())), items[k]) << "item " << k + 1;
      EXPECT_EQ(h.attr(r, col), k == 0 ? kHighlight : kNormal) << "item " << k + 1;
      // The cell before an item still has the window's own colour, so the menu colours just the
      // item's letters and adds no padding in front.
      EXPECT_EQ(h.attr(r, col - 1), 0x4F) << "nothing before item " << k + 1;
    }
    // The harness counts the cursor from 0 and the places from 1. In the main menu the cursor ends
    // up at column 4 + 7 = 11, right behind General.
    EXPECT_EQ(h.cursor().row + 1, c.places[0].first) << "the cursor after the highlighted item";
    EXPECT_EQ(h.cursor().col + 1, c.places[0].second + int(items[0].size()));
    h.key("Enter");
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(run.result, 1);
  }
}

// A letter key is matched without regard to its case against the capitals of the items, from left
// to right and anywhere in an item, not only at its start. That is why a picks the A in PoleArm
// before it gets to Armor, and p the P in HitPoints before SpellPoints. A match ends the menu at
// once, without Enter; a letter that matches nothing leaves it waiting, so the x case needs Esc to
// end.
TEST(MenuKeys, TheResultOfEachKeySequence) {
  const std::string counters = "Gold,Gems,Food,HitPoints,SpellPoints,Experience";
  const std::string accouterments = "HandWeap,PoleArm,MissWeap,Key,Shield,Armor,Helm,Misc1,Misc2";
  struct Case {
    const char* what;
    Kind kind;
    std::string items;
    std::string keys;
    int16_t result;
    // Kept apart from result because Escape returns EscapeResult while the highlight stays where
    // the keys moved it.
    int highlighted;  // the item shown in the highlight at the end
  };
  const std::vector<Case> cases = {
      {"p chooses the first capital P", Kind::H, counters, "p", 4, 4},
      {"P the same", Kind::H, counters, "P", 4, 4},
      {"s skips the small s of Gems", Kind::H, counters, "s", 5, 5},
      {"e chooses Experience", Kind::H, counters, "e", 6, 6},
      {"x finds no capital X", Kind::H, counters, "x Esc", EscapeResult, 1},
      {"a chooses PoleArm, not Armor", Kind::H, accouterments, "a", 2, 2},
      {"w chooses HandWeap", Kind::H, accouterments, "w", 1, 1},
      {"m chooses MissWeap", Kind::H, accouterments, "m", 3, 3},
      {"digits are ignored", Kind::H, accouterments, "1 2 Enter", 1, 1},
      {"Enter gives the current item", Kind::H, counters, "Right Right Enter", 3, 3},
      {"Left on item 1 wraps to item n", Kind::H, counters, "Left Enter", 6, 6},
      {"Right on item n wraps to item 1", Kind::H, counters, "End Right Enter", 1, 1},
      {"Up and Down do not move a horizontal menu", Kind::H, counters, "Down Up Enter", 1, 1},
      {"Up on item 1 wraps to item n", Kind::V, "Male,Female", "Up Enter", 2, 2},
      {"Down on item n wraps to item 1", Kind::V, "Male,Female", "Down Down Enter", 1, 1},
      {"Left and Right do not move a vertical menu", Kind::V, "Male,Female", "Right Left Enter", 1,
       1},
      {"Home and End", Kind::V, "Good,Neutral,Evil", "End Home Down Enter", 2, 2},
      {"Escape leaves the current item highlighted", Kind::V, "Good,Neutral,Evil", "Down Esc",
       EscapeResult, 2},
      {"the characters between Z and a are letters too", Kind::H, "ab,c_d,e", "_", 2, 2},
      {"characters outside A to z do nothing", Kind::H, "ab,c{d,e", "{ @ Space F1 PgDn Tab Enter",
       1, 1},
      {"with one item every moving key keeps it", Kind::H, "Only", "Left Right Home End Enter", 1,
       1},
      {"an empty list is one empty item", Kind::V, "", "Down Enter", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The horizontal window has 71 interior columns, just enough for the longest list: the nine
    // accouterments names take 51 letters and ten gaps of 2 take the other 20. A narrower window
    // would make that case a refusal.
    MenuSetup setup = c.kind == Kind::H ? MenuSetup{Kind::H, 2, 3, 4, 75, c.items}
                                        : MenuSetup{Kind::V, 5, 9, 12, 22, c.items};
    MenuRun run;
    Harness h(menu_program(setup, run));
    h.run_until_wait();
    h.keys(c.keys);
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(run.result, c.result);
    // Neither moving nor choosing writes the start item back; the chosen item comes out through
    // result alone.
    EXPECT_EQ(run.choice_after, 1);
    // Exactly one item stands in the highlight: the expected one.
    std::string highlighted;
    auto items = split_menu_list(c.items);
    // Collects the highlighted letters of the whole screen in reading order. A second highlighted
    // item would add its letters and break the comparison, and the empty list expects no letters
    // at all.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col)
        if (h.attr(r, col) == kHighlight) highlighted += char(h.ch(r, col));
    EXPECT_EQ(highlighted, items[size_t(c.highlighted - 1)]);
  }
}

// Follows one step to the right: General must lose the highlight, Stats must gain it, and Counters
// must stay as it was.
TEST(MenuKeys, MovingRewritesOnlyTheTwoItemsConcerned) {
  MenuRun run;
  MenuSetup setup{Kind::H, 1, 1, 3, 51, "General,Stats,Counters,Accouterments,Misc"};
  Harness h(menu_program(setup, run));
  h.run_until_wait();
  h.key("Right");
  h.run_until_wait();
  EXPECT_EQ(h.attr(2, 4), kNormal);
  EXPECT_EQ(h.attr(2, 13), kHighlight);
  // Column 17 is the last letter of Stats, 13 + 5 - 1, so the highlight covers the whole word.
  EXPECT_EQ(h.attr(2, 17), kHighlight);
  EXPECT_EQ(h.attr(2, 20), kNormal);
  EXPECT_EQ(h.bytes(2, 13, 5), "Stats");
  h.key("Esc");
  h.run_until_exit();
  EXPECT_EQ(run.result, EscapeResult);
}

// With two items, starts of 3 and 7 fall back to item 1, and so does 0. A valid start is left
// alone even when the keys move on: starting at 2, Up and Enter return 1 while the choice stays 2.
TEST(MenuStart, AStartItemBeyondTheListBecomesOneAndIsWrittenBack) {
  struct Case {
    int16_t start;
    const char* keys;
    int16_t choice_after, result;
    int highlighted_row;  // at the start
  };
  // Item 1 stands on row 7 and item 2 on row 8, as in the gender picker above.
  for (Case c : {Case{7, "Enter", 1, 1, 7},
                 {3, "Enter", 1, 1, 7},
                 {2, "Up Enter", 2, 1, 8},
                 {2, "Esc", 2, EscapeResult, 8},
                 {0, "Enter", 1, 1, 7}}) {
    SCOPED_TRACE(c.start);
    MenuRun run;
    MenuSetup setup{Kind::V, 5, 9, 10, 20, "Male,Female", c.start};
    Harness h(menu_program(setup, run));
    h.run_until_wait();
    EXPECT_EQ(h.attr(c.highlighted_row, 11), kHighlight);
    h.keys(c.keys);
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(run.choice_after, c.choice_after);
    EXPECT_EQ(run.result, c.result);
  }
}

// Two menus run one after the other on the same open window, without a drawwind between them. The
// second has to remove the highlight the first one left on HitPoints.
TEST(MenuStart, RunningAgainRewritesEveryItemAndHighlightsTheStartItem) {
  int16_t first = 0, second = 0;
  Harness h(on_windows([&](Console&, WindowD2& win) {
    win.setwind(1, 15, 4, 1);
    win.drawwind(2, 3, 4, 60, " Counters ", 2);
    int16_t choice = 1;
    win.MenuH(2, "Gold,Gems,Food,HitPoints,SpellPoints,Experience", 7, 1, 7, choice, first);
    choice = 1;
    win.MenuH(2, "Gold,Gems,Food,HitPoints,SpellPoints,Experience", 7, 1, 7, choice, second);
  }));
  h.run_until_wait();
  // The letter ends the first menu with result 4, and the program goes straight on to wait in the
  // second.
  h.key("h");  // HitPoints
  h.run_until_wait();
  ASSERT_FALSE(h.ended());
  int highlighted = 0;
  // Columns 4 to 59 are the interior of the window. Each comparison adds 0 or 1, so the sum counts
  // highlighted cells, and 4 is the length of Gold.
  for (int col = 4; col <= 59; ++col) highlighted += h.attr(3, col) == kHighlight;
  EXPECT_EQ(highlighted, 4) << "only Gold, the previous highlight is gone";
  // The title has ten characters in 56 interior columns, so it starts at 4 + 28 - 5 = 27.
  EXPECT_EQ(h.bytes(2, 27, 10), " Counters ") << "the frame and title are not drawn again";
  h.key("Esc");
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, EscapeResult);
}

// Each list is just over a limit. Miscs brings the letters to 38 and leaves 11 columns for six
// gaps, less than the two each that fitted before. The vertical cases put three items into two
// rows, or an item of seven letters into six columns; the last one shows that the final item is
// measured too.
TEST(MenuRefusals, ListsThatDoNotFitStopTheProgram) {
  struct Case {
    const char* what;
    MenuSetup setup;
    std::string message;
  };
  const std::string vertical = "Not Enough space in Menu in 'MenuV'. Program aborted.";
  const std::string horizontal = "Menu to wide in 'MenuH'. Program aborted";
  const std::vector<Case> cases = {
      {"one letter too many for the main menu",
       {Kind::H, 1, 1, 3, 51, "General,Stats,Counters,Accouterments,Miscs"},
       horizontal},
      {"more items than interior rows", {Kind::V, 5, 9, 8, 20, "a,b,c"}, vertical},
      {"an item wider than the interior", {Kind::V, 5, 9, 10, 16, "Male,Female!"}, vertical},
      {"a last item wider than the interior", {Kind::V, 5, 9, 10, 16, "a,b,Females"}, vertical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuRun run;
    // With the output redirected, the stop report goes to stdout and the program ends without
    // waiting for a key. The screen then holds only the window and the message.
    Harness h(menu_program(c.setup, run), redirected_output());
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(run.result, -1) << "the menu never returns";
    EXPECT_EQ(h.stdout_bytes(), "\r\n\r\nSTOP in module WINDOWD2 at address 14E1:03A2\r\n");
    // The message stands at the cursor where drawwind left it, and no item
    // was drawn: the screen is the window alone with the message over it.
    int row = 0;
    size_t col = std::string::npos;
    // Looks for the first row that ends with the message and notes its column, counted from 1. The
    // loop condition stops the search once row is set.
    for (int r = 1; r <= 25 && !row; ++r)
      if (trimmed(h.row(r)).ends_with(c.message)) row = r, col = h.row(r).find(c.message) + 1;
    // Without a match col would still be npos, so the test must stop before the cell comparison
    // uses it.
    ASSERT_NE(row, 0);
    // The reference screen comes from a second machine that draws the same window and runs no
    // menu. Any cell that differs outside the message would be an item drawn before the refusal.
    Harness window_alone(window_program(c.setup), redirected_output());
    ASSERT_EQ(window_alone.run_until_exit(), 0);
    for (auto [r, cl] : differences(screen_of(window_alone.machine()), screen_of(h.machine())))
      EXPECT_TRUE(r == row && cl >= int(col) && cl < int(col + c.message.size()))
          << "row " << r << " column " << cl << " changed";
  }
}

}  // namespace
}  // namespace tv2edit
