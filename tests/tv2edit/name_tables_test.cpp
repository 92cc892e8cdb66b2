// The built-in name tables: their entries, the trimming of the stored list
// lines, the item categories, and a store that runs out of items.
#include "tv2edit/name_tables.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tv2edit {
namespace {

struct DataFailure {
  std::string text;
};

NameTables read_built_in() {
  NameTables t;
  ReadNameTables(t, [](std::string_view text) { throw DataFailure{std::string(text)}; });
  return t;
}

// Every name of the three tables, in entry order: entry i names the stored
// byte value i - 1.
TEST(NameTables, EveryEntryInOrder) {
  const NameTables t = read_built_in();
  const std::vector<std::string> conditions = {
      "Good",      "Cursed",      "Silenced", "Diseased", "Poisoned",   "Asleep",
      "Paralyzed", "Unconscious", "Dead",     "Stone",    "Eradicated",
  };
  const std::vector<std::string> skills = {
      "None",      "Arms Master", "Athlete",      "Cartographer", "Crusader", "Diplomat",
      "Gambler",   "Gladiator",   "Hero/Heroine", "Linguist",     "Merchant", "Mountaineer",
      "Navigator", "Pathfinder",  "Pickpocket",   "Pickpocket",   "Soldier",
  };
  const std::vector<std::string> items = {
      "None",         "Small Club",   "Small Knife",  "Large Club",   "Dagger",
      "Large Knife",  "Hand Axe",     "Cudgel",       "Spiked Club",  "Bull Whip",
      "Long Dagger",  "Maul",         "Short Sword",  "Nunchakas",    "Mace",
      "Spear",        "Cutlass",      "Flail",        "Sabre",        "Long Sword",
      "Wakizashi",    "Scimitar",     "Battle Axe",   "Broad Sword",  "Katana",
      "Slumber Club", "Power Club",   "Lucky Knife",  "Looter Knife", "Power Cudgel",
      "Energy Whip",  "Sonic Whip",   "Mighty Whip",  "Scorch Maul",  "Mauler Mace",
      "Exacto Spear", "Fiery Spear",  "Fast Cutlass", "Quick Flail",  "Shock Flail",
      "Sharp Sabre",  "Ego Scimitar", "True Axe",     "Blazing Axe",  "Electric Axe",
      "Rapid Katana", "Accurate Swd", "Chance Sword", "Speedy Sword", "Flash Sword",
      "Flaming Swd",  "Electric Swd", "Acidic Sword", "Cold Blade",   "Sage Dagger",
      "Holy Cudgel",  "Divine Mace",  "Ice Scimitar", "Grand Axe",    "Swift Axe",
      "Dyno Katana",  "Force Sword",  "Magic Sword",  "Thunder Swd",  "Energy Blade",
      "Photon Blade", "Staff",        "Sickle",       "Scythe",       "Glaive",
      "War Hammer",   "Trident",      "Pike",         "Naginata",     "Bardiche",
      "Great Hammer", "Halberd",      "Great Axe",    "Flamberge",    "Wind Staff",
      "Tri-Sickle",   "Ice Sickle",   "Fire Glaive",  "Harsh Hammer", "Stone Hammer",
      "Genius Staff", "Wizard Staff", "Soul Scythe",  "Dark Trident", "Titan's Pike",
      "Moon Halberd", "Sun Naginata", "Blowpipe",     "Sling",        "Short Bow",
      "Crossbow",     "Long Bow",     "Great Bow",    "Shaman Pipe",  "Cinder Pipe",
      "Quiet Sling",  "Pirates xBow", "Burning xBow", "Fireball Bow", "Voltage Bow",
      "Giant Sling",  "Energy Sling", "Death Bow",    "Star Bow",     "Meteor Bow",
      "Ancient Bow",  "Green Key",    "Yellow Key",   "Red Key",      "Black Key",
      "Small Shield", "Large Shield", "Great Shield", "Fire Shield",  "Electric Shd",
      "Acid Shield",  "Cold Shield",  "Silver Shld",  "Bronze Shld",  "Iron Shield",
      "Magic Shield", "Gold Shield",  "Padded Armor", "Leather Suit", "Scale Armor",
      "Ring Mail",    "Chain Mail",   "Splint Mail",  "Plate Mail",   "Plate Armor",
      "I Scale Mail", "B Scale Mail", "S Scale Mail", "I Ring Mail",  "B Ring Mail",
      "S Ring Mail",  "I Chain Mail", "B Chain Mail", "S Chain Mail", "I Splintmail",
      "B Splintmail", "S Splintmail", "I Plate Mail", "B Plate Mail", "S Plate Mail",
      "G Scale Mail", "G Ring Mail",  "G Chain Mail", "G Splintmail", "G Plate Mail",
      "Helm",         "Iron Helm",    "Bronze Helm",  "Silver Helm",  "Gold Helm",
      "Magic Herbs",  "Torch",        "Lantern",      "Thief's Pick", "Rope'n'Hooks",
      "Wakeup Horn",  "Compass",      "Sextant",      "Force Potion", "Skill Potion",
      "MaxHP Potion", "Holy Charm",   "Herbal Patch", "Hero Medal",   "Silent Horn",
      "Magic Meal",   "Antidote Ale", "Super Flare",  "Dove's Blood", "Ray Gun",
      "Magic Charm",  "Witch Broom",  "Invisocloak",  "Storm Wand",   "Lava Grenade",
      "Hourglass",    "Instant Keep", "Teleport Orb", "Skeleton Key", "Defense Ring",
      "Mgt Gauntlet", "Acy Gauntlet", "Stealth Cape", "Admit 8 Pass", "Speed Boots",
      "Cureall Wand", "Moon Rock",    "Ruby Ankh",    "Disruptor",    "Lich Hand",
      "Phaser",       "Freeze Wand",  "Energizer",    "Magic Mirror", "Elven Cloak",
      "Elven Boots",  "Sage Robe",    "Enchanted Id", "Green Ticket", "Yellow Tickt",
      "Red Ticket",   "Black Ticket", "Fe Farthing",  "Castle Key",   "Mark's Keys",
      "Dog Whistle",  "Web Caster",   "Monster Tome", "Cupie Doll",   "Water Talon",
      "Air Talon",    "Fire Talon",   "Earth Talon",  "Element Orb",  "Gold Goblet",
      "+7 Loincloth", "Valor Sword",  "Honor Sword",  "Noble Sword",  "Corak's Soul",
      "Emerald Ring", "Water Disc",   "Air Disc",     "Fire Disc",    "Earth Disc",
      "Sapphire Pin", "Amethyst Box", "Coral Broach", "Lapis Scarab", "Amber Skull",
      "Quartz Skull", "Agate Grail",  "Opal Pendant", "Crystal Vial", "Ruby Amulet",
      "Ivory Cameo",  "Ruby Tiara",   "Onyx Effigy",  "Pearl Choker", "Topaz Shard",
      "Sun Crown",    "J-26 Fluxer",  "M-27 Radicon", "A-1 Todilor",  "N-19 Capitor",
      "Useless Item",
  };
  auto check = [](const char* table, const auto& got, const std::vector<std::string>& want) {
    ASSERT_EQ(size_t(got.kEntries), want.size()) << table;
    for (int i = 1; i <= got.kEntries; ++i)
      EXPECT_EQ(got[i], want[size_t(i - 1)]) << table << " entry " << i;
  };
  check("condition", t.ConditionNames, conditions);
  check("skill", t.SkillNames, skills);
  check("item", t.ItemNames, items);
}

TEST(NameTables, EveryNameIsTrimmedAndFitsItsField) {
  const NameTables t = read_built_in();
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
  auto lines = built_in_name_lines();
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
  const NameTables t = read_built_in();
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
      {"Mundane", "None", "Katana"},
      {"Enhanced", "Slumber Club", "Photon Blade"},
      {"PoleArm", "Staff", "Sun Naginata"},
      {"MissWeap", "Blowpipe", "Ancient Bow"},
      {"Key", "Green Key", "Black Key"},
      {"Shield", "Small Shield", "Gold Shield"},
      {"Armor", "Padded Armor", "G Plate Mail"},
      {"Helm", "Helm", "Gold Helm"},
      {"Misc1", "Magic Herbs", "Enchanted Id"},
      {"Misc2", "Green Ticket", "Useless Item"},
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
  r.set_position(10);
  EXPECT_EQ(r.take_item(), "alpha");
  EXPECT_EQ(r.take_item(), "  quoted, with comma ");
  EXPECT_EQ(r.take_item(), "last");
  // Setting the position to an id between lines starts at the next line.
  r.set_position(12);
  EXPECT_EQ(r.take_item(), "next");
  EXPECT_EQ(r.take_item(), "after");
  try {
    r.take_item();
    ADD_FAILURE() << "an item was taken at the end mark";
  } catch (const DataFailure& f) {
    EXPECT_EQ(f.text, "Out of DATA");
  }
}

TEST(DataReader, CommaAtTheEndOfALineLeavesAnEmptyItem) {
  // Only an item that reaches the end of its line moves on to the next line;
  // after a comma, with or without blanks behind it, one empty item is left.
  const DataLine lines[] = {
      {10, " first,"}, {11, " second , "},         {12, "\"quoted\","},
      {13, " last"},   {kEndMarkId, kEndMarkText},
  };
  DataReader r(lines, [](std::string_view text) { throw DataFailure{std::string(text)}; });
  r.set_position(10);
  const std::vector<std::string> expected = {"first", "", "second", "", "quoted", "", "last"};
  for (const std::string& item : expected) EXPECT_EQ(r.take_item(), item);
  EXPECT_THROW(r.take_item(), DataFailure);
}

TEST(DataReader, TooFewItemsIsOutOfData) {
  std::vector<DataLine> lines(built_in_name_lines().begin(), built_in_name_lines().end());
  lines.erase(lines.end() - 2);  // drop the last item line
  NameTables t;
  try {
    ReadNameTables(
        t, [](std::string_view text) { throw DataFailure{std::string(text)}; }, lines);
    ADD_FAILURE() << "the tables were filled from a short store";
  } catch (const DataFailure& f) {
    EXPECT_EQ(f.text, "Out of DATA");
  }
  EXPECT_EQ(t.ItemNames[252], "J-26 Fluxer");
}

}  // namespace
}  // namespace tv2edit
