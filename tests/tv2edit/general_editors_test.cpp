// The general editors: the name through the value question, and the five
// pickers in window 3.
#include <vector>

#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

struct PickerCase {
  const char* name;
  int sub_item;
  int offset;
  int top, left, bottom, right;
  int column;  // the items' column
  std::vector<std::string_view> items;
};

// Item k stands on row 6 + k in every picker.
const PickerCase kPickers[] = {
    {"Gender", 2, 12, 5, 9, 10, 20, 11, {"Male", "Female"}},
    {"Alignment", 3, 13, 5, 17, 11, 29, 20, {"Good", "Neutral", "Evil"}},
    {"Race", 4, 14, 5, 28, 13, 38, 31, {"Human", "Elf", "Dwarf", "Gnome", "H-Orc"}},
    {"Class",
     5,
     15,
     5,
     34,
     16,
     48,
     37,
     {"Knight", "Paladin", "Archer", "Cleric", "Sorceror", "Robber", "Ninja", "Barbarian"}},
    {"City",
     7,
     11,
     5,
     46,
     13,
     60,
     49,
     {"MiddleGte", "Atlantium", "Tundara", "Vulcania", "Sansobar"}},
};

const PickerCase& picker(std::string_view name) {
  for (const PickerCase& p : kPickers)
    if (name == p.name) return p;
  throw std::logic_error("no such picker");
}

class PickerRun : public EditorRun {
 public:
  // Starts with the picker's byte holding `stored` and opens the picker.
  void open_with(const PickerCase& p, int stored) {
    roster_ = empty_roster();
    record_byte(roster_, 1, p.offset) = char(stored);
    start(roster_);
    select('a');
    open_sub_menu(1);
    general_menu_ = h().dump();
    choose_item(p.sub_item);
  }
  int highlighted(const PickerCase& p) {
    int found = 0;
    for (size_t k = 0; k < p.items.size(); ++k)
      if (attr(7 + int(k), p.column) == 0x71) {
        EXPECT_EQ(found, 0) << "two items highlighted";
        found = int(k) + 1;
      }
    return found;
  }
  // Saves, ends, and gives the picker's byte in the file.
  int stored(const PickerCase& p) { return record_code(save_and_end(), 1, p.offset); }

  std::string roster_;
  std::string general_menu_;
};

TEST_F(PickerRun, WindowAndItems) {
  for (const PickerCase& p : kPickers) {
    SCOPED_TRACE(p.name);
    open_with(p, p.name == std::string("City") ? 1 : 0);
    EXPECT_EQ(h().ch(p.top, p.left), 201);
    EXPECT_EQ(h().ch(p.top, p.right), 187);
    EXPECT_EQ(h().ch(p.bottom, p.left), 200);
    EXPECT_EQ(h().ch(p.bottom, p.right), 188);
    // No title: the top border is whole.
    for (int c = p.left + 1; c < p.right; ++c) EXPECT_EQ(h().ch(p.top, c), 205) << c;
    EXPECT_EQ(attr(p.bottom + 1, p.right + 1), 0x00);  // shadow
    for (size_t k = 0; k < p.items.size(); ++k)
      EXPECT_EQ(text(7 + int(k), p.column, int(p.items[k].size())), p.items[k]) << k;
    EXPECT_EQ(highlighted(p), 1);
    EXPECT_EQ(attr(8, p.column), 0x47);
    // Escape closes window 3 and leaves the sub-menu as it was.
    keys("Esc");
    EXPECT_EQ(h().dump(), general_menu_);
    EXPECT_TRUE(same_roster(save_and_end(), roster_));
  }
}

struct ChoiceCase {
  const char* picker;
  int stored;
  int highlighted;   // at opening
  const char* keys;  // then
  int after;         // byte in the file
};

TEST_F(PickerRun, StartItemAndStoredValue) {
  const ChoiceCase cases[] = {
      {"Gender", 1, 2, "Enter", 1},
      {"Gender", 7, 1, "Esc", 7},  // outside the list: starts on Male, kept
      {"Gender", 7, 1, "Enter", 0},
      {"Gender", 0, 1, "Up Enter", 1},  // wraps to the last item
      {"Alignment", 2, 3, "Home Enter", 0},
      {"Race", 3, 4, "h", 0},  // h chooses Human, the first holding H
      {"Race", 3, 4, "Esc", 3},
      {"Class", 0, 1, "End Enter", 7},  // Barbarian
      {"Class", 5, 6, "b", 7},
      {"Class", 0, 1, "Down Down Enter", 2},
      {"City", 0, 1, "Esc", 1},  // put in range at opening
      {"City", 9, 1, "Esc", 1},
      {"City", 4, 4, "Down Enter", 5},  // Vulcania, then Sansobar
      {"City", 1, 1, "t", 3},           // Tundara
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string(c.picker) + " " + std::to_string(c.stored) + " " + c.keys);
    const PickerCase& p = picker(c.picker);
    open_with(p, c.stored);
    EXPECT_EQ(highlighted(p), c.highlighted);
    keys(c.keys);
    // Window 3 is gone and the sub-menu runs again on its first item.
    EXPECT_EQ(h().dump(), general_menu_);
    EXPECT_EQ(stored(p), c.after);
  }
}

TEST_F(PickerRun, CityPutInRangeBeforeTheWindowIsDrawn) {
  const PickerCase& p = picker("City");
  open_with(p, 0);
  EXPECT_EQ(highlighted(p), 1);
  keys("Esc");
  // A second opening starts from the corrected value.
  choose_item(7);
  EXPECT_EQ(highlighted(p), 1);
  keys("Esc");
  std::string expected = roster_;
  record_byte(expected, 1, 11) = 1;
  EXPECT_TRUE(same_roster(save_and_end(), expected));
}

class NameRun : public EditorRun {
 public:
  void open_name(std::string_view stored) {
    roster_ = empty_roster();
    roster_.replace(0, stored.size(), stored);
    start(roster_);
    select('a');
    open_sub_menu(1);
    choose_item(1);
  }
  std::string roster_;
};

TEST_F(NameRun, QuestionShowsTheStoredBytes) {
  open_name("Wil  ");
  EXPECT_EQ(h().bytes(7, 1, 40),
            std::string("  Current name: Wil  ") + std::string(5, '\0') + ", change it?  ");
  type("Y");
  EXPECT_EQ(text(7, 39, 5), " Yes ");
  EXPECT_EQ(text(8, 1, 16), "  New name: ?   ");
  EXPECT_EQ(h().cursor().row, 7);
  EXPECT_EQ(h().cursor().col, 14);
}

TEST_F(NameRun, StoredLeftJustifiedInTenBytes) {
  struct Case {
    const char* typed;
    std::string stored;
  };
  const Case cases[] = {
      {"Al", "Al        "},       {"Twelve chars", "Twelve cha"}, {"", "          "},
      {"  Spaced", "Spaced    "}, {"\"  Quoted\"", "  Quoted  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    open_name("Oldname");
    type("y");
    type(c.typed);
    keys("Enter");
    EXPECT_TRUE(row_blank_on_blue(7));
    EXPECT_TRUE(row_blank_on_blue(8));
    std::string expected = roster_;
    expected.replace(0, 10, c.stored);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

TEST_F(NameRun, OnlyYesChanges) {
  for (std::string_view key : {"n", "Esc", "Enter", "Down"}) {
    SCOPED_TRACE(key);
    open_name("Keepme");
    keys(key);
    EXPECT_TRUE(row_blank_on_blue(7));
    EXPECT_TRUE(row_blank_on_blue(8));
    EXPECT_TRUE(same_roster(save_and_end(), roster_));
  }
}

TEST_F(NameRun, MainMenuTitleFollowsTheNewName) {
  open_name("Before");
  type("y");
  type("After");
  keys("Enter");
  // While the sub-menu is open, window 1 keeps the name it was drawn with.
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  Before     ");
  keys("Esc");
  EXPECT_EQ(text(1, 9, 34), " Thornvale II Editor:  After      ");
  EXPECT_EQ(attr(2, 4), 0x71);
}

}  // namespace
}  // namespace tv2edit::testing
