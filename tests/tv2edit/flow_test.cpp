// The editor's flow end to end: title screen, character prompt, main menu,
// sub-menus, and the way out through the two questions.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/cp437.h"
#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

using Flow = EditorRun;

constexpr uint8_t kHighlight = 0x71;  // blue on light grey
constexpr uint8_t kItem = 0x47;       // light grey on red
constexpr uint8_t kWindow = 0x4F;     // white on red

void expect_title_screen(Flow& t) {
  struct Line {
    int row, col;
    std::string_view text;
  };
  const Line lines[] = {
      {10, 21, "Thornvale Book II Character Editor"},
      {11, 35, "Version 1.00"},
      {13, 35, "by Ned Forsk"},
      {15, 32, "October 16th, 1989"},
      {23, 70, "...C/R"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(t.text(l.row, l.col, int(l.text.size())), l.text) << "row " << l.row;
    EXPECT_EQ(t.text(l.row, 1, l.col - 1), std::string(size_t(l.col - 1), ' ')) << "row " << l.row;
  }
  for (int r : {1, 9, 12, 14, 16, 22, 24, 25}) EXPECT_TRUE(t.row_blank(r)) << "row " << r;
  EXPECT_EQ(t.attr(10, 21), 0x17);
  EXPECT_EQ(t.attr(25, 80), 0x17);
}

uint8_t border(Flow& t) {
  pc::Frame f;
  t.h().machine().snapshot(f);
  return f.border;
}

TEST_F(Flow, TitleScreenThenPrompt) {
  start();
  expect_title_screen(*this);
  EXPECT_EQ(border(*this), 1);
  // Any key goes on, an extended one too.
  keys("F5");
  EXPECT_EQ(row(1), "Select a character to edit:  (A-X)" + std::string(46, ' '));
  EXPECT_EQ(h().cursor().row, 0);
  EXPECT_EQ(h().cursor().col, 34);
  for (int r = 2; r <= 25; ++r) ASSERT_TRUE(row_blank_on_blue(r)) << "row " << r;
}

TEST_F(Flow, LowerCaseLetterSelectsItsRecord) {
  std::string roster = empty_roster();
  set_name(roster, 3, "Corwin");
  set_name(roster, 24, "Last One");
  start(roster);
  select('c');
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Corwin     ");
  leave("n", "y");
  type("x");
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Last One   ");
}

TEST_F(Flow, RefusedKeysBringBackTheTitleScreen) {
  for (std::string_view key : {"Y", "z", "9", "Enter", "Esc", "Up"}) {
    SCOPED_TRACE(key);
    std::string roster = empty_roster();
    set_name(roster, 1, "Kept Open");
    start(roster);
    keys("Enter");
    ASSERT_EQ(text(1, 1, 34), "Select a character to edit:  (A-X)");
    keys(key);
    expect_title_screen(*this);
    // The roster file stays open: a new file under its name is not read.
    std::filesystem::remove(h().dir() / "ROSTER.DAT");
    std::string other = empty_roster();
    set_name(other, 1, "Reopened");
    h().write_file("ROSTER.DAT", other);
    keys("Enter");
    ASSERT_EQ(text(1, 1, 34), "Select a character to edit:  (A-X)");
    type("a");
    EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Kept Open  ");
  }
}

TEST_F(Flow, MainMenuWindow) {
  std::string roster = empty_roster();
  roster.replace(0, 10, std::string("Ab\0de", 5) + "     ");
  start(roster);
  select('a');
  // Window 1 from row 1, column 1 to row 3, column 51, with its shadow.
  EXPECT_EQ(h().ch(1, 1), 201);
  EXPECT_EQ(h().ch(1, 51), 187);
  EXPECT_EQ(h().ch(3, 1), 200);
  EXPECT_EQ(h().ch(3, 51), 188);
  EXPECT_EQ(attr(1, 1), kWindow);
  EXPECT_EQ(attr(2, 52), 0x00);
  EXPECT_EQ(attr(4, 52), 0x00);
  EXPECT_EQ(attr(1, 52), 0x17);
  // The title holds the ten stored bytes as they stand.
  EXPECT_EQ(h().bytes(1, 9, 34), std::string(" Thornvale II Editor:  Ab\0de      ", 34));
  const std::pair<int, std::string_view> items[] = {
      {4, "General"}, {13, "Stats"}, {20, "Counters"}, {30, "Accouterments"}, {45, "Misc"}};
  for (const auto& [col, item] : items) EXPECT_EQ(text(2, col, int(item.size())), item);
  EXPECT_EQ(attr(2, 4), kHighlight);
  EXPECT_EQ(attr(2, 13), kItem);
}

struct SubMenuCase {
  int main_item;
  std::string_view title;
  std::string_view items;
  int right;
};
const SubMenuCase kSubMenus[] = {
    {1, " General Options ", "Name Gender Alignment Race Class Age City", 55},
    {2, " Statistics ", "Might Intelligence Personality Endurance Speed Accuracy Luck", 74},
    {3, " Counters ", "Gold Gems Food HitPoints SpellPoints Experience", 60},
    {4, " Accouterments ", "HandWeap PoleArm MissWeap Key Shield Armor Helm Misc1 Misc2", 75},
    {5, " Miscellaneous ", "Level Magic Thievery Condition Special Other", 57},
};

// Row 3 of window 2 between its borders, with each run of blanks as one.
std::string sub_menu_items(Flow& t, int right) {
  std::string s = t.text(3, 4, right - 4), out;
  for (char c : s)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST_F(Flow, SubMenusAndBackToTheMainMenu) {
  start();
  select('a');
  for (const SubMenuCase& c : kSubMenus) {
    SCOPED_TRACE(c.title);
    const std::string main_menu = h().dump();
    open_sub_menu(c.main_item);
    EXPECT_EQ(h().ch(2, 3), 201);
    EXPECT_EQ(h().ch(2, c.right), 187);
    EXPECT_EQ(h().ch(4, c.right), 188);
    EXPECT_EQ(attr(3, c.right + 1), 0x00);  // shadow
    const int w = c.right - 3 - 1;
    const int title_col = 3 + 1 + w / 2 - int(c.title.size()) / 2;
    EXPECT_EQ(text(2, title_col, int(c.title.size())), c.title);
    EXPECT_EQ(sub_menu_items(*this, c.right), c.items);
    const int first = int(text(3, 4, c.right - 4).find_first_not_of(' ')) + 4;
    EXPECT_EQ(attr(3, first), kHighlight);
    // Escape closes window 2 and draws the main menu again on General.
    keys("Esc");
    EXPECT_EQ(h().dump(), main_menu);
    EXPECT_EQ(attr(2, 4), kHighlight);
  }
}

TEST_F(Flow, SubMenuRunsAgainOnItemOneAfterAnEditor) {
  struct Case {
    int main_item;
    const char* to_editor;  // from the sub-menu
    const char* to_return;  // in the editor
  };
  const Case cases[] = {
      {1, "Right Right Enter", "Esc"},        // the alignment picker
      {2, "End Enter", "n"},                  // Luck
      {3, "Left Enter", "n"},                 // Experience
      {4, "k", "1 Enter 1 Enter"},            // the key list
      {5, "Right Right Right Enter", "Esc"},  // Condition
  };
  start();
  select('a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_item);
    open_sub_menu(c.main_item);
    const std::string sub_menu = h().dump();
    keys(c.to_editor);
    ASSERT_NE(h().dump(), sub_menu);
    keys(c.to_return);
    // The editor cleaned up after itself and the menu highlights item 1 again.
    EXPECT_EQ(h().dump(), sub_menu);
    keys("Esc");
  }
}

TEST_F(Flow, OtherDoesNothing) {
  std::string roster = empty_roster();
  set_name(roster, 2, "Otto");
  record_byte(roster, 2, 113) = 9;
  start(roster);
  select('b');
  open_sub_menu(5);
  const std::string before = h().dump();
  keys("End Enter");
  EXPECT_EQ(h().dump(), before);
  EXPECT_EQ(attr(3, 7), kHighlight);  // "Level", item 1
  EXPECT_TRUE(same_roster(save_and_end(), roster));
}

TEST_F(Flow, LeaveWithoutSavingThenSameCharacterAgain) {
  std::string roster = empty_roster();
  set_name(roster, 4, "Dora");
  start(roster);
  select('d');
  keys("Esc");
  EXPECT_EQ(text(7, 3, 11), "Save file? ");
  type("n");
  EXPECT_EQ(text(7, 3, 13), "Save file? No");
  EXPECT_EQ(text(8, 3, 24), "Edit another character? ");
  type("y");
  EXPECT_TRUE(same_roster(h().read_file("ROSTER.DAT"), roster));
  EXPECT_EQ(text(1, 1, 34), "Select a character to edit:  (A-X)");
  type("D");
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Dora       ");
}

TEST_F(Flow, SaveAndEnd) {
  for (std::string_view save : {"Y", "y"}) {
    SCOPED_TRACE(save);
    start("");  // no roster file: it is created empty
    EXPECT_FALSE(h().file_exists("ROSTER.DAT"));
    select('e');
    EXPECT_EQ(h().read_file("ROSTER.DAT"), "");
    keys("Esc");
    type(save);
    EXPECT_EQ(text(7, 3, 15), "Save file?  Yes");
    keys("Esc");  // anything but Y or y ends the editor
    EXPECT_TRUE(h().ended());
    EXPECT_EQ(h().exit_code(), 0);
    EXPECT_EQ(text(3, 3, 11), "...All Done");
    for (int r : {1, 2, 4, 7, 8, 25}) EXPECT_TRUE(row_blank_on_blue(r)) << "row " << r;
    // Record E written at its place into the empty file.
    EXPECT_EQ(h().read_file("ROSTER.DAT"), std::string(650, '\0'));
  }
}

TEST_F(Flow, AThousandTripsIntoASubMenu) {
  start();
  select('a');
  auto largest_free = [&] { return h().machine().dos_alloc(0xFFFF).largest; };
  open_sub_menu(3);
  const std::string first_sub = h().dump();
  keys("Esc");
  const std::string first_main = h().dump();
  const uint16_t free_before = largest_free();
  for (int i = 0; i < 1000; ++i) {
    h().keys("Right Right Enter");
    h().run_until_wait();
    if (i == 999) {
      EXPECT_EQ(h().dump(), first_sub);
    }
    h().key("Esc");
    h().run_until_wait();
  }
  EXPECT_EQ(h().dump(), first_main);
  EXPECT_EQ(largest_free(), free_before);
  EXPECT_FALSE(h().ended());
}

TEST_F(Flow, DemoRoster) {
  std::ifstream in(TV2EDIT_DEMO_ROSTER, std::ios::binary);
  std::ostringstream demo;
  demo << in.rdbuf();
  ASSERT_EQ(demo.str().size(), 3120u);
  start(demo.str());
  select('a');
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Brannoc    ");
  open_sub_menu(2);
  choose_item(1);
  EXPECT_EQ(text(7, 3, 25), "Current:  18 , change it?");
  keys("n Esc Esc");
  type("n");
  type("y");
  type("f");
  open_sub_menu(5);
  choose_item(4);
  EXPECT_EQ(text(11, 3, 29), "Current: Poisoned, change it?");
  keys("n");
  EXPECT_TRUE(same_roster(save_and_end(), demo.str()));
}

}  // namespace
}  // namespace tv2edit::testing
