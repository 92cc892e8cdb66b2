// The built-in name tables: their entries, the trimming of the stored list
// lines, the item categories, and a store that runs out of items.
#include "roster_editor/name_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tv2edit {
namespace {

struct DataFailure {
  std::string text;
};

NameTables ReadBuiltIn() {
  NameTables t;
  ReadNameTables(t, [](std::string_view text) { throw DataFailure{std::string(text)}; });
  return t;
}

TEST(NameTables, ListedEntries) {
  const NameTables t = ReadBuiltIn();
  struct Case {
    const char* table;
    int entry;
    const char* name;
  };
  const Case cases[] = {
      {"item", 1, "None"},          {"item", 2, "Small Club"},    {"item", 12, "Maul"},
      {"item", 25, "Katana"},       {"item", 26, "Slumber Club"}, {"item", 66, "Photon Blade"},
      {"item", 156, "Helm"},        {"item", 165, "Rope'n'Hooks"}, {"item", 200, "Lich Hand"},
      {"item", 226, "+7 Loincloth"}, {"item", 230, "Corak's Soul"}, {"item", 255, "N-19 Capitor"},
      {"item", 256, "Useless Item"}, {"skill", 1, "None"},        {"skill", 9, "Hero/Heroine"},
      {"skill", 15, "Pickpocket"},  {"skill", 16, "Pickpocket"},  {"skill", 17, "Soldier"},
      {"condition", 1, "Good"},     {"condition", 8, "Unconscious"},
      {"condition", 11, "Eradicated"},
  };
  for (const Case& c : cases) {
    const std::string& got = std::string(c.table) == "item"    ? t.ItemNames[c.entry]
                             : std::string(c.table) == "skill" ? t.SkillNames[c.entry]
                                                               : t.ConditionNames[c.entry];
    EXPECT_EQ(got, c.name) << c.table << " entry " << c.entry;
  }
}

TEST(NameTables, EveryNameIsTrimmedAndFitsItsField) {
  const NameTables t = ReadBuiltIn();
  auto check = [](const std::string& name, size_t limit, const char* table, int i) {
    EXPECT_FALSE(name.empty()) << table << " " << i;
    EXPECT_LE(name.size(), limit) << table << " " << i << " \"" << name << "\"";
    EXPECT_NE(name.front(), ' ') << table << " " << i;
    EXPECT_NE(name.back(), ' ') << table << " " << i;
    EXPECT_EQ(name.find(','), std::string::npos) << table << " " << i;
  };
  for (int i = 1; i <= 256; ++i) check(t.ItemNames[i], 12, "item", i);
  for (int i = 1; i <= 17; ++i) check(t.SkillNames[i], 12, "skill", i);
  for (int i = 1; i <= 11; ++i) check(t.ConditionNames[i], 11, "condition", i);
}

TEST(NameTables, StoredLinesCarryTheBlanksThatReadingRemoves) {
  // The list lines keep leading and padding blanks; the ids run without gap
  // from 12047 to 12094, then the end mark.
  auto lines = BuiltInNameLines();
  ASSERT_EQ(lines.size(), 49u);
  for (size_t k = 0; k < 48; ++k) {
    EXPECT_EQ(lines[k].id, 12047 + k);
    ASSERT_FALSE(lines[k].text.empty());
    EXPECT_EQ(lines[k].text.front(), ' ') << "line " << lines[k].id;
  }
  EXPECT_EQ(lines[48].id, kEndMarkId);
  EXPECT_TRUE(lines[6].text.ends_with(", Maul        ")) << lines[6].text;
}

TEST(NameTables, CategoriesJoinWithoutGap) {
  const NameTables t = ReadBuiltIn();
  int next = 1;
  int total = 0;
  for (const ItemCategory& c : ItemCategories) {
    EXPECT_EQ(c.first, next) << c.menu_item;
    EXPECT_GE(c.last, c.first) << c.menu_item;
    next = c.last + 1;
    total += c.last - c.first + 1;
  }
  EXPECT_EQ(next, 257);
  EXPECT_EQ(total, 256);
  struct Ends {
    const char* menu_item;
    const char* first;
    const char* last;
  };
  const Ends ends[] = {
      {"Mundane", "None", "Katana"},          {"Enhanced", "Slumber Club", "Photon Blade"},
      {"PoleArm", "Staff", "Sun Naginata"},   {"MissWeap", "Blowpipe", "Ancient Bow"},
      {"Key", "Green Key", "Black Key"},      {"Shield", "Small Shield", "Gold Shield"},
      {"Armor", "Padded Armor", "G Plate Mail"}, {"Helm", "Helm", "Gold Helm"},
      {"Misc1", "Magic Herbs", "Enchanted Id"}, {"Misc2", "Green Ticket", "Useless Item"},
  };
  for (size_t k = 0; k < ItemCategories.size(); ++k) {
    EXPECT_EQ(ItemCategories[k].menu_item, ends[k].menu_item);
    EXPECT_EQ(t.ItemNames[ItemCategories[k].first], ends[k].first);
    EXPECT_EQ(t.ItemNames[ItemCategories[k].last], ends[k].last);
  }
}

TEST(DataReader, ItemRules) {
  const DataLine lines[] = {
      {10, "  alpha  ,\t\"  quoted, with comma \"  , last   "},
      {11, ""},
      {20, " next,after"},
      {kEndMarkId, kEndMarkText},
  };
  DataReader r(lines, [](std::string_view text) { throw DataFailure{std::string(text)}; });
  r.SetPosition(10);
  EXPECT_EQ(r.TakeItem(), "alpha");
  EXPECT_EQ(r.TakeItem(), "  quoted, with comma ");
  EXPECT_EQ(r.TakeItem(), "last");
  // Setting the position to an id between lines starts at the next line.
  r.SetPosition(12);
  EXPECT_EQ(r.TakeItem(), "next");
  EXPECT_EQ(r.TakeItem(), "after");
  try {
    r.TakeItem();
    ADD_FAILURE() << "an item was taken at the end mark";
  } catch (const DataFailure& f) {
    EXPECT_EQ(f.text, "Out of DATA");
  }
}

TEST(DataReader, CommaAtTheEndOfALineLeavesAnEmptyItem) {
  // Only an item that reaches the end of its line moves on to the next line;
  // after a comma, with or without blanks behind it, one empty item is left.
  const DataLine lines[] = {
      {10, " first,"},
      {11, " second , "},
      {12, "\"quoted\","},
      {13, " last"},
      {kEndMarkId, kEndMarkText},
  };
  DataReader r(lines, [](std::string_view text) { throw DataFailure{std::string(text)}; });
  r.SetPosition(10);
  const std::vector<std::string> expected = {"first", "", "second", "", "quoted", "", "last"};
  for (const std::string& item : expected) EXPECT_EQ(r.TakeItem(), item);
  EXPECT_THROW(r.TakeItem(), DataFailure);
}

TEST(DataReader, TooFewItemsIsOutOfData) {
  std::vector<DataLine> lines(BuiltInNameLines().begin(), BuiltInNameLines().end());
  lines.erase(lines.end() - 2);  // drop the last item line
  NameTables t;
  try {
    ReadNameTables(t, [](std::string_view text) { throw DataFailure{std::string(text)}; }, lines);
    ADD_FAILURE() << "the tables were filled from a short store";
  } catch (const DataFailure& f) {
    EXPECT_EQ(f.text, "Out of DATA");
  }
  EXPECT_EQ(t.ItemNames[252], "J-26 Fluxer");
}

}  // namespace
}  // namespace tv2edit
