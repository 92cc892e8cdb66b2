// The equipment editor: the hand-weapon menu, the item lists of the ten
// categories, and the slot and item answers of the item browser.
#include <cstdio>
#include <vector>

#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

struct Category {
  const char* name;
  const char* keys;  // from the Accouterments sub-menu to the browser
  int first, last;
  int menus;  // menus open above the browser, the main menu included
};

const Category kCategories[] = {
    {"Mundane", "Enter Enter", 1, 25, 3},
    {"Enhanced", "Enter Right Enter", 26, 66, 3},
    {"PoleArm", "p", 67, 92, 2},
    {"MissWeap", "m", 93, 111, 2},
    {"Key", "k", 112, 115, 2},
    {"Shield", "End End Left Left Left Left Enter", 116, 127, 2},  // item 5
    {"Armor", "End Left Left Left Enter", 128, 155, 2},
    {"Helm", "End Left Left Enter", 156, 160, 2},
    {"Misc1", "End Left Enter", 161, 208, 2},
    {"Misc2", "End Enter", 209, 256, 2},
};

const Category& category(std::string_view name) {
  for (const Category& c : kCategories)
    if (name == c.name) return c;
  throw std::logic_error("no such category");
}

// One list entry as the browser writes it: 20 characters.
std::string entry(int i, std::string_view name) {
  char number[8];
  std::snprintf(number, sizeof number, "%3d", i);
  std::string s = std::string(number) + " = " + std::string(name);
  s.resize(18, ' ');
  return s + "  ";
}

class Browser : public EditorRun {
 public:
  void open(const Category& c, const std::string& roster = empty_roster()) {
    roster_ = roster;
    start(roster_);
    select('a');
    open_sub_menu(4);
    sub_menu_ = h().dump();
    keys(c.keys);
  }
  // The answers to both questions.
  void answer(std::string_view slot, std::string_view item) {
    type(slot);
    keys("Enter");
    type(item);
    keys("Enter");
  }
  std::string roster_;
  std::string sub_menu_;
};

TEST_F(Browser, ListsEveryCategoryFromRowEight) {
  for (const Category& c : kCategories) {
    SCOPED_TRACE(c.name);
    open(c);
    int row = 8, col = 1;
    for (int i = c.first; i <= c.last; ++i) {
      // The number and " = " in front of the name, blanks after it.
      const std::string cell = text(row, col, 20);
      char number[8];
      std::snprintf(number, sizeof number, "%3d = ", i);
      EXPECT_EQ(cell.substr(0, 6), number) << "entry " << i;
      EXPECT_EQ(cell.substr(18), "  ") << "entry " << i;
      EXPECT_NE(cell[6], ' ') << "entry " << i;
      col += 20;
      if (i % 4 == 0) {
        ++row;
        col = 1;
      }
    }
    // Nothing more until the question on row 23.
    if (col > 1) {
      EXPECT_EQ(text(row, col, 81 - col), std::string(size_t(81 - col), ' '));
    }
    for (int r = (col > 1 ? row + 1 : row); r <= 22; ++r) EXPECT_TRUE(row_blank_on_blue(r)) << r;
    EXPECT_EQ(text(23, 1, 19), "  Slot: (1 - 12)?  ");
    EXPECT_EQ(h().cursor().row, 22);
    EXPECT_EQ(h().cursor().col, 18);
  }
}

TEST_F(Browser, RowsOfTheListedEdges) {
  struct Spot {
    const char* category;
    int row, col;
    int entry;
    const char* name;
  };
  const Spot spots[] = {
      {"Mundane", 8, 1, 1, "None"},
      {"Mundane", 9, 1, 5, "Dagger"},
      {"Mundane", 13, 61, 24, "Broad Sword"},
      {"Mundane", 14, 1, 25, "Katana"},
      {"Enhanced", 8, 1, 26, "Slumber Club"},
      {"Enhanced", 8, 41, 28, "Lucky Knife"},
      {"Enhanced", 9, 1, 29, "Looter Knife"},
      {"Enhanced", 17, 61, 64, "Thunder Swd"},
      {"Enhanced", 18, 21, 66, "Photon Blade"},
      {"PoleArm", 8, 1, 67, "Staff"},
      {"PoleArm", 8, 21, 68, "Sickle"},
      {"PoleArm", 9, 1, 69, "Scythe"},
      {"Key", 8, 1, 112, "Green Key"},
      {"Key", 9, 1, 113, "Yellow Key"},
      {"Key", 9, 41, 115, "Black Key"},
      {"Helm", 8, 1, 156, "Helm"},
      {"Helm", 9, 61, 160, "Gold Helm"},
      {"Misc1", 8, 1, 161, "Magic Herbs"},
      {"Misc1", 19, 61, 208, "Enchanted Id"},
      {"Misc2", 19, 61, 256, "Useless Item"},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(std::string(s.category) + " " + std::to_string(s.entry));
    open(category(s.category));
    EXPECT_EQ(text(s.row, s.col, 20), entry(s.entry, s.name));
    EXPECT_EQ(attr(s.row, s.col), 0x17);
  }
  // Enhanced: entries 26 to 28 fill columns 1 to 60 of row 8.
  open(category("Enhanced"));
  EXPECT_EQ(text(8, 61, 20), std::string(20, ' '));
  // Mundane: entry 25 alone on row 14.
  open(category("Mundane"));
  EXPECT_EQ(text(14, 21, 60), std::string(60, ' '));
}

TEST_F(Browser, QuestionsAndWhatTheSlotHeld) {
  std::string roster = empty_roster();
  record_byte(roster, 1, 44) = char(199);  // slot 5: Lich Hand
  open(category("Helm"), roster);
  type("5");
  keys("Enter");
  EXPECT_EQ(text(23, 1, 40), "  Slot: (1 - 12)? 5       Was: Lich Hand");
  EXPECT_EQ(text(23, 55, 8), "Item: ? ");
  EXPECT_EQ(h().cursor().row, 22);
  EXPECT_EQ(h().cursor().col, 62);
  type("160");
  keys("Enter");
  for (int r = 8; r <= 23; ++r) EXPECT_TRUE(row_blank_on_blue(r)) << r;
  // Back in the Accouterments sub-menu, on its first item.
  EXPECT_EQ(attr(3, 6), 0x71);
  EXPECT_EQ(text(3, 6, 8), "HandWeap");
  std::string expected = roster_;
  record_byte(expected, 1, 44) = char(159);
  EXPECT_TRUE(same_roster(save_and_end(), expected));
}

TEST_F(Browser, EmptySlotWasNone) {
  open(category("Key"));
  type("12");
  keys("Enter");
  EXPECT_EQ(text(23, 27, 10), "Was: None ");
}

TEST_F(Browser, AnswersReachTheirSlot) {
  struct Case {
    const char* category;
    const char* slot;
    const char* item;
    int offset;
    int code;
  };
  const Case cases[] = {
      {"Mundane", "1", "1", 40, 0},
      {"Armor", "6", "130", 45, 129},
      {"Misc2", "7", "256", 58, 255},
      {"Shield", "12", "117", 63, 116},
      {"PoleArm", "2.5", "70", 41, 69},  // the slot rounds to 2
      {"PoleArm", "3.5", "3.5", 43, 2},  // slot 4; 3.5 - 1 rounds to 2
      {"Key", "8", "4.5", 59, 4},        // 3.5 rounds to 4
      // Both answers are single-precision reals: 2.50000001 is 2.5, and
      // 3.50000001 is 3.5, whose 2.5 rounds to 2.
      {"PoleArm", "2.50000001", "70", 41, 69},
      {"PoleArm", "4", "3.50000001", 43, 2},
      {"Mundane", "9", "200", 60, 199},  // an entry outside the listed category
      {"Misc1", "10.4", "1", 61, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + " slot " + c.slot + " item " + c.item);
    std::string roster = empty_roster();
    for (int i = 0; i < kRecord; ++i) record_byte(roster, 1, i) = char(i + 1);
    open(category(c.category), roster);
    answer(c.slot, c.item);
    std::string expected = roster;
    record_byte(expected, 1, c.offset) = char(c.code);
    EXPECT_TRUE(same_roster(save_and_end(category(c.category).menus), expected));
  }
}

TEST_F(Browser, RefusedAnswersScrollAndAskAgainOnRowTwentyFour) {
  struct Case {
    const char* answer;
    bool overflow;
  };
  // An unreadable answer, one too large for a number, and slots and items
  // that do not exist.
  const Case slot_cases[] = {{"x", false}, {"1E50", true}, {"13", false}, {"0.4", false}};
  for (const Case& c : slot_cases) {
    SCOPED_TRACE(std::string("slot ") + c.answer);
    open(category("Key"));
    type(c.answer);
    keys("Enter");
    const int typed_row = c.overflow ? 20 : 21;
    EXPECT_EQ(text(typed_row, 1, 18 + int(std::string(c.answer).size())),
              std::string("  Slot: (1 - 12)? ") + c.answer);
    if (c.overflow) {
      EXPECT_EQ(text(22, 1, 9), "Overflow ");
    }
    EXPECT_TRUE(c.overflow || row_blank(22));
    EXPECT_EQ(text(23, 1, 16), "Redo from start ");
    EXPECT_EQ(text(24, 1, 3), "?  ");
    // The windows moved up with the rest of rows 1 to 24.
    EXPECT_EQ(h().ch(1, 1), c.overflow ? 32 : 200);  // window 1's bottom-left corner
    type("3");
    keys("Enter");
    type("113");
    keys("Enter");
    EXPECT_FALSE(h().ended());
    std::string expected = roster_;
    record_byte(expected, 1, 42) = char(112);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
  for (const char* item : {"0", "257", "-3", "256.6"}) {
    SCOPED_TRACE(std::string("item ") + item);
    open(category("Key"));
    answer("1", item);
    EXPECT_EQ(text(23, 1, 16), "Redo from start ");
    EXPECT_EQ(text(24, 1, 3), "?  ");
    type("114");
    keys("Enter");
    std::string expected = roster_;
    record_byte(expected, 1, 40) = char(113);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

TEST_F(Browser, HandWeaponMenu) {
  start();
  select('a');
  open_sub_menu(4);
  const std::string sub_menu = h().dump();
  keys("Enter");
  EXPECT_EQ(h().ch(3, 5), 201);
  EXPECT_EQ(h().ch(3, 27), 187);
  EXPECT_EQ(h().ch(5, 27), 188);
  EXPECT_EQ(text(3, 9, 14), " Hand Weapons ");
  EXPECT_EQ(text(4, 6, 21), "  Mundane  Enhanced  ");
  EXPECT_EQ(attr(4, 8), 0x71);
  // After the browser, the hand-weapon menu runs again on Mundane.
  keys("Right Enter");
  EXPECT_EQ(text(8, 1, 20), entry(26, "Slumber Club"));
  answer("1", "30");
  EXPECT_EQ(attr(4, 8), 0x71);
  EXPECT_EQ(attr(4, 17), 0x47);
  EXPECT_EQ(h().ch(3, 5), 201);
  // Escape closes window 3: the Accouterments sub-menu as it was.
  keys("Esc");
  EXPECT_EQ(h().dump(), sub_menu);
  std::string expected = empty_roster();
  record_byte(expected, 1, 40) = char(29);
  EXPECT_TRUE(same_roster(save_and_end(), expected));
}

}  // namespace
}  // namespace tv2edit::testing
