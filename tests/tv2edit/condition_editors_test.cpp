// The condition and special-skill editors: their numbered lists, the
// current value by name or as a number, and the new value as an entry.
#include <vector>

#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

struct Twin {
  const char* name;
  int sub_item;  // in the Miscellaneous sub-menu
  int offset;
  int current_row, new_row, last_blank_row;
  std::vector<const char*> names;
};

const Twin kCondition{"Condition",
                      4,
                      38,
                      11,
                      12,
                      13,
                      {"Good", "Cursed", "Silenced", "Diseased", "Poisoned", "Asleep", "Paralyzed",
                       "Unconscious", "Dead", "Stone", "Eradicated"}};
const Twin kSpecial{"Special",
                    5,
                    80,
                    13,
                    14,
                    14,
                    {"None", "Arms Master", "Athlete", "Cartographer", "Crusader", "Diplomat",
                     "Gambler", "Gladiator", "Hero/Heroine", "Linguist", "Merchant", "Mountaineer",
                     "Navigator", "Pathfinder", "Pickpocket", "Pickpocket", "Soldier"}};

std::string entry(int i, const char* name) {
  std::string s = (i < 10 ? " " : "") + std::to_string(i) + " = " + name;
  s.resize(18, ' ');
  return s;
}

class TwinRun : public EditorRun {
 public:
  void open(const Twin& t, int stored) {
    roster_ = empty_roster();
    for (int i = 0; i < kRecord; ++i) record_byte(roster_, 1, i) = char(200 - i);
    record_byte(roster_, 1, t.offset) = char(stored);
    start(roster_);
    select('a');
    open_sub_menu(5);
    sub_menu_ = h().dump();
    choose_item(t.sub_item);
  }
  std::string roster_;
  std::string sub_menu_;
};

TEST_F(TwinRun, ListsFourEntriesARow) {
  for (const Twin* t : {&kCondition, &kSpecial}) {
    SCOPED_TRACE(t->name);
    open(*t, 0);
    const int n = int(t->names.size());
    for (int i = 1; i <= n; ++i) {
      const int row = 7 + (i - 1) / 4, col = 1 + 18 * ((i - 1) % 4);
      EXPECT_EQ(text(row, col, 18), entry(i, t->names[size_t(i - 1)])) << i;
    }
    const int last_row = 7 + (n - 1) / 4;
    EXPECT_EQ(text(last_row, 1 + 18 * ((n - 1) % 4 + 1), 80 - 18 * ((n - 1) % 4 + 1)),
              std::string(size_t(80 - 18 * ((n - 1) % 4 + 1)), ' '));
    for (int r = 7; r <= last_row; ++r) EXPECT_EQ(text(r, 73, 8), "        ") << r;
    for (int r = last_row + 1; r < t->current_row; ++r) EXPECT_TRUE(row_blank_on_blue(r)) << r;
    EXPECT_EQ(attr(7, 1), 0x17);
  }
}

struct CurrentCase {
  const Twin* twin;
  int stored;
  const char* shown;
};

TEST_F(TwinRun, CurrentValueByNameOrNumber) {
  const CurrentCase cases[] = {
      {&kCondition, 0, "Good"},      {&kCondition, 10, "Eradicated"}, {&kCondition, 12, " 12 "},
      {&kCondition, 11, " 11 "},     {&kCondition, 255, " 255 "},     {&kSpecial, 15, "Pickpocket"},
      {&kSpecial, 14, "Pickpocket"}, {&kSpecial, 16, "Soldier"},      {&kSpecial, 17, " 17 "},
      {&kSpecial, 40, " 40 "},
  };
  for (const CurrentCase& c : cases) {
    SCOPED_TRACE(std::string(c.twin->name) + " " + std::to_string(c.stored));
    open(*c.twin, c.stored);
    const std::string row = std::string("  Current: ") + c.shown + ", change it?";
    EXPECT_EQ(text(c.twin->current_row, 1, int(row.size()) + 1), row + " ");
    EXPECT_EQ(h().cursor().row, c.twin->current_row - 1);
    EXPECT_EQ(h().cursor().col, int(row.size()));
  }
}

struct StoreCase {
  const Twin* twin;
  const char* typed;
  int stored;
};

TEST_F(TwinRun, YesTakesAnEntryNumber) {
  const StoreCase cases[] = {
      {&kCondition, "11", 10}, {&kCondition, "1", 0},     {&kCondition, "2.5", 2},
      {&kCondition, "20", 19}, {&kCondition, "256", 255}, {&kSpecial, "16", 15},
      {&kSpecial, "17", 16},   {&kSpecial, "3.5", 2},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.twin->name) + " " + c.typed);
    open(*c.twin, 3);
    type("y");
    EXPECT_EQ(text(c.twin->new_row, 1, 10), "  New: ?  ");
    type(c.typed);
    keys("Enter");
    for (int r = 7; r <= c.twin->last_blank_row; ++r) EXPECT_TRUE(row_blank_on_blue(r)) << r;
    EXPECT_EQ(h().dump(), sub_menu_);
    std::string expected = roster_;
    record_byte(expected, 1, c.twin->offset) = char(c.stored);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

TEST_F(TwinRun, AnEntryBeyondTheListIsShownAsItsNumber) {
  open(kCondition, 3);
  type("y");
  type("20");
  keys("Enter");
  choose_item(4);
  EXPECT_EQ(text(11, 3, 25), "Current:  19 , change it?");
}

TEST_F(TwinRun, OtherKeysChangeNothing) {
  for (const Twin* t : {&kCondition, &kSpecial}) {
    for (std::string_view key : {"n", "N", "Esc", "Enter", "Right"}) {
      SCOPED_TRACE(std::string(t->name) + " " + std::string(key));
      open(*t, 5);
      keys(key);
      for (int r = 7; r <= t->last_blank_row; ++r) EXPECT_TRUE(row_blank_on_blue(r)) << r;
      // Nothing else was touched; the blanking of the last row ends after
      // column 80 without scrolling the screen.
      EXPECT_EQ(h().dump(), sub_menu_);
      EXPECT_TRUE(same_roster(save_and_end(), roster_));
    }
  }
}

TEST_F(TwinRun, NumbersWhoseByteCannotBeStoredAreAskedAgain) {
  for (const char* typed : {"0", "257", "-1", "0.4"}) {
    SCOPED_TRACE(typed);
    open(kSpecial, 3);
    type("y");
    type(typed);
    keys("Enter");
    EXPECT_TRUE(row_blank(15));
    EXPECT_EQ(text(16, 1, 16), "Redo from start ");
    EXPECT_EQ(text(17, 1, 8), "New: ?  ");
    type("2");
    keys("Enter");
    std::string expected = roster_;
    record_byte(expected, 1, 80) = 1;
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

}  // namespace
}  // namespace tv2edit::testing
