// The number editors through the menus: the value question on rows 7 and 8,
// the numbers shown and stored byte for byte, the copies, the rounding, and
// answers that cannot be stored.
#include <vector>

#include "tests/tv2edit/tv2edit_fixture.h"

namespace tv2edit::testing {
namespace {

struct Member {
  const char* name;
  int main_item, sub_item;
  int offset, width;
  int copy;  // offset of the copy, or -1
  const char* current_text;
  const char* prompt;
};

const Member kMembers[] = {
    {"Age", 1, 6, 33, 1, -1, "Current age: ", "New age: "},
    {"Might", 2, 1, 107, 1, 16, "Current: ", "New: "},
    {"Intelligence", 2, 2, 108, 1, 17, "Current: ", "New: "},
    {"Personality", 2, 3, 109, 1, 18, "Current: ", "New: "},
    {"Endurance", 2, 4, 115, 1, -1, "Current: ", "New: "},
    {"Speed", 2, 5, 110, 1, 19, "Current: ", "New: "},
    {"Accuracy", 2, 6, 111, 1, 20, "Current: ", "New: "},
    {"Luck", 2, 7, 112, 1, 21, "Current: ", "New: "},
    {"Gold", 3, 1, 102, 4, -1, "Current: ", "New: "},
    {"Gems", 3, 2, 92, 2, -1, "Current: ", "New: "},
    {"Food", 3, 3, 37, 1, -1, "Current: ", "New: "},
    {"HitPoints", 3, 4, 94, 2, 116, "Current: ", "New: "},
    {"SpellPoints", 3, 5, 88, 2, 90, "Current: ", "New: "},
    {"Experience", 3, 6, 98, 4, -1, "Current: ", "New: "},
    {"Level", 5, 1, 113, 1, -1, "Current: ", "New: "},
    {"Magic", 5, 2, 106, 1, -1, "Current: ", "New: "},
    {"Thievery", 5, 3, 30, 1, -1, "Current: ", "New: "},
};

const Member& member(std::string_view name) {
  for (const Member& m : kMembers)
    if (name == m.name) return m;
  throw std::logic_error("no such editor");
}

void put_value(std::string& roster, int n, int offset, int width, uint64_t v) {
  for (int i = 0; i < width; ++i) record_byte(roster, n, offset + i) = char((v >> (8 * i)) & 0xFF);
}

// A roster whose record A holds a different byte everywhere, so that a change
// of any byte but the intended ones shows.
std::string patterned_roster() {
  std::string roster = empty_roster();
  for (int i = 0; i < 24 * kRecord; ++i) roster[size_t(i)] = char(i * 7 + 3);
  return roster;
}

// The field's bytes (lowest first) and its copy's, into record A.
void put_field(std::string& roster, const Member& m, const std::vector<uint8_t>& bytes) {
  for (int i = 0; i < m.width; ++i) {
    record_byte(roster, 1, m.offset + i) = char(bytes[size_t(i)]);
    if (m.copy >= 0) record_byte(roster, 1, m.copy + i) = char(bytes[size_t(i)]);
  }
}

class NumberEditorRun : public EditorRun {
 public:
  // Starts on roster with character A and opens the member's question.
  void start_on(const std::string& roster, const Member& m) {
    start(roster);
    select('a');
    open(m);
  }
  void open(const Member& m) {
    open_sub_menu(m.main_item);
    choose_item(m.sub_item);
  }
  // Answers Y, types the line and Enter.
  void answer(std::string_view typed) {
    type("y");
    type(std::string(typed));
    keys("Enter");
  }
};

TEST_F(NumberEditorRun, QuestionRowForEveryMember) {
  std::string roster = empty_roster();
  for (const Member& m : kMembers) {
    put_value(roster, 1, m.offset, m.width, 25);
    if (m.copy >= 0) put_value(roster, 1, m.copy, m.width, 25);
  }
  start(roster);
  select('a');
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    open(m);
    // Two blanks between the colon and the digits, one before the comma.
    const std::string row7 = std::string(m.current_text) + " 25 , change it?";
    EXPECT_EQ(text(7, 1, 2 + int(row7.size()) + 1), "  " + row7 + " ");
    EXPECT_EQ(attr(7, 3), 0x17);
    type("y");
    EXPECT_EQ(text(7, 3 + int(row7.size()), 5), " Yes ");
    EXPECT_EQ(text(8, 1, 2 + int(std::string(m.prompt).size()) + 3),
              "  " + std::string(m.prompt) + "?  ");
    EXPECT_EQ(h().cursor().row, 7);
    EXPECT_EQ(h().cursor().col, 2 + int(std::string(m.prompt).size()) + 2);
    type("25");
    keys("Enter Esc");
    ASSERT_EQ(text(1, 9, 14), " Thornvale II ");
  }
  EXPECT_TRUE(same_roster(save_and_end(1), roster));
}

TEST_F(NumberEditorRun, OnlyYesChanges) {
  const std::string roster = patterned_roster();
  for (std::string_view key : {"n", "N", "Esc", "Enter", "Up", "F1", "1"}) {
    SCOPED_TRACE(key);
    start(roster);
    select('a');
    open(member("Gold"));
    keys(key);
    EXPECT_TRUE(row_blank_on_blue(7));
    EXPECT_TRUE(row_blank_on_blue(8));
    // Back in the Counters sub-menu, on its first item.
    EXPECT_EQ(text(3, 6, 4), "Gold");
    EXPECT_EQ(attr(3, 6), 0x71);
    EXPECT_TRUE(same_roster(save_and_end(), roster));
  }
}

struct StoreCase {
  const char* editor;
  const char* typed;
  std::vector<uint8_t> bytes;  // the field's bytes afterwards, lowest first
};

TEST_F(NumberEditorRun, StoredBytesAndTheirCopies) {
  const StoreCase cases[] = {
      // A half goes to the even neighbour, in single and double precision.
      {"Age", "2.5", {2}},
      {"Age", "3.5", {4}},
      {"Age", "0.5", {0}},
      {"Age", "-0.4", {0}},
      {"Age", "254.5", {254}},
      {"Age", "255.4", {255}},
      {"Food", "17.5", {18}},
      {"Gold", "300.7", {45, 1, 0, 0}},
      {"Gold", "2.5", {2, 0, 0, 0}},
      {"Gold", "65536", {0, 0, 1, 0}},
      {"Gems", "256", {0, 1}},
      {"Gems", "65535", {255, 255}},
      {"Experience", "16777216", {0, 0, 0, 1}},
      {"Experience", "4294967295", {255, 255, 255, 255}},
      {"HitPoints", "300", {44, 1}},
      {"SpellPoints", "40000", {64, 156}},
      {"Might", "17", {17}},
      {"Endurance", "17", {17}},
      {"Luck", "1E2", {100}},
      {"Level", "200", {200}},
      {"Magic", "9", {9}},
      {"Thievery", "66", {66}},
      // The byte editors read a single-precision real, in which 2.50000001
      // is 2.5 (a half, to 2); the counters a double-precision one, in which
      // 300.500000001 stays above the half (301).
      {"Age", "2.50000001", {2}},
      {"Speed", "2.50000001", {2}},
      {"Food", "2.50000001", {2}},
      {"Level", "2.50000001", {2}},
      {"Magic", "2.50000001", {2}},
      {"Thievery", "2.50000001", {2}},
      {"Gold", "300.500000001", {45, 1, 0, 0}},
      {"Gems", "300.500000001", {45, 1}},
      {"HitPoints", "300.500000001", {45, 1}},
      {"SpellPoints", "300.500000001", {45, 1}},
      {"Experience", "300.500000001", {45, 1, 0, 0}},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.editor) + " " + c.typed);
    const Member& m = member(c.editor);
    std::string expected = patterned_roster();
    start_on(expected, m);
    answer(c.typed);
    EXPECT_TRUE(row_blank_on_blue(7));
    EXPECT_TRUE(row_blank_on_blue(8));
    put_field(expected, m, c.bytes);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

struct ShowCase {
  const char* editor;
  std::vector<uint8_t> bytes;
  const char* shown;
};

TEST_F(NumberEditorRun, CountersShownAsUnsignedWholeNumbers) {
  const ShowCase cases[] = {
      {"Gems", {255, 255}, " 65535 "},
      {"HitPoints", {0, 128}, " 32768 "},
      {"Gold", {0, 128, 0, 0}, " 32768 "},
      {"Gold", {0, 0, 0, 128}, " 2147483648 "},
      {"Experience", {255, 255, 255, 255}, " 4294967295 "},
      {"Level", {255}, " 255 "},
      {"Age", {0}, " 0 "},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.editor);
    const Member& m = member(c.editor);
    std::string roster = empty_roster();
    for (int i = 0; i < m.width; ++i)
      record_byte(roster, 1, m.offset + i) = char(c.bytes[size_t(i)]);
    start(roster);
    select('a');
    open(m);
    const std::string row7 = std::string(m.current_text) + c.shown + ", change it?";
    EXPECT_EQ(text(7, 3, int(row7.size())), row7);
  }
}

TEST_F(NumberEditorRun, NewValueShownTheNextTime) {
  start();
  select('a');
  open(member("Experience"));
  answer("4294967295");
  choose_item(6);
  EXPECT_EQ(text(7, 3, 33), "Current:  4294967295 , change it?");
  keys("Esc");
  choose_item(5);
  answer("40000");
  choose_item(5);
  EXPECT_EQ(text(7, 3, 28), "Current:  40000 , change it?");
}

TEST_F(NumberEditorRun, AnUnreadableLineIsAskedAgain) {
  start();
  select('a');
  open(member("Food"));
  answer("1,2");
  EXPECT_EQ(text(8, 3, 12), "New: ? 1,2  ");
  EXPECT_TRUE(row_blank(9));
  EXPECT_EQ(text(10, 1, 16), "Redo from start ");
  EXPECT_EQ(text(11, 1, 8), "New: ?  ");
  type("12");
  keys("Enter");
  // Rows 7 and 8 are blanked; what the line input wrote below stays.
  EXPECT_TRUE(row_blank_on_blue(7));
  EXPECT_TRUE(row_blank_on_blue(8));
  EXPECT_EQ(text(10, 1, 15), "Redo from start");
  std::string expected = empty_roster();
  record_byte(expected, 1, 37) = 12;
  EXPECT_TRUE(same_roster(save_and_end(), expected));
}

TEST_F(NumberEditorRun, StatisticAsksAgainWithTheMarkAlone) {
  start();
  select('a');
  open(member("Speed"));
  answer("x");
  EXPECT_EQ(text(8, 3, 9), "New: ? x ");
  EXPECT_EQ(text(10, 1, 15), "Redo from start");
  EXPECT_EQ(text(11, 1, 3), "?  ");
  type("13");
  keys("Enter");
  std::string expected = empty_roster();
  record_byte(expected, 1, 110) = 13;
  record_byte(expected, 1, 19) = 13;
  EXPECT_TRUE(same_roster(save_and_end(), expected));
}

struct RangeCase {
  const char* editor;
  const char* refused;
  const char* accepted;
  std::vector<uint8_t> bytes;
};

TEST_F(NumberEditorRun, NumbersOutsideTheFieldAreAskedAgain) {
  const RangeCase cases[] = {
      {"Age", "256", "255", {255}},
      {"Age", "-1", "0", {0}},
      {"Might", "255.5", "7", {7}},
      {"Gems", "65536", "65535", {255, 255}},
      {"HitPoints", "-3", "3", {3, 0}},
      {"Gold", "4294967296", "4294967295", {255, 255, 255, 255}},
      {"Experience", "-0.6", "1", {1, 0, 0, 0}},
      {"Gold", "1E300", "5", {5, 0, 0, 0}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.editor) + " " + c.refused);
    const Member& m = member(c.editor);
    std::string expected = patterned_roster();
    start_on(expected, m);
    answer(c.refused);
    EXPECT_TRUE(row_blank(9));
    EXPECT_EQ(text(10, 1, 16), "Redo from start ");
    EXPECT_EQ(text(11, 1, 1), m.name == std::string("Might") ? "?" : "N");
    type(c.accepted);
    keys("Enter");
    EXPECT_FALSE(h().ended());
    put_field(expected, m, c.bytes);
    EXPECT_TRUE(same_roster(save_and_end(), expected));
  }
}

}  // namespace
}  // namespace tv2edit::testing
