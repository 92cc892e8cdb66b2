// The built-in list lines of the name tables and the reading of their items.
#include "tv2edit/name_tables.h"

#include <stdexcept>

namespace tv2edit {

namespace {

// Conditions (12047, 12048), special skills (12049 to 12051), items
// (12052 to 12094), then the end mark.
constexpr DataLine kNameLines[] = {
    {12047,
     " Good       , Cursed     , Silenced   , Diseased   , Poisoned   , Asleep     , Paralyzed  "},
    {12048, " Unconscious, Dead       , Stone      , Eradicated "},
    {12049, " None        , Arms Master , Athlete     , Cartographer, Crusader    , Diplomat    "},
    {12050, " Gambler     , Gladiator   , Hero/Heroine, Linguist    , Merchant    , Mountaineer "},
    {12051, " Navigator   , Pathfinder  , Pickpocket  , Pickpocket  , Soldier     "},
    {12052, " None        , Small Club  , Small Knife , Large Club  , Dagger      , Large Knife "},
    {12053, " Hand Axe    , Cudgel      , Spiked Club , Bull Whip   , Long Dagger , Maul        "},
    {12054, " Short Sword , Nunchakas   , Mace        , Spear       , Cutlass     , Flail       "},
    {12055, " Sabre       , Long Sword  , Wakizashi   , Scimitar    , Battle Axe  , Broad Sword "},
    {12056, " Katana      , Slumber Club, Power Club  , Lucky Knife , Looter Knife, Power Cudgel"},
    {12057, " Energy Whip , Sonic Whip  , Mighty Whip , Scorch Maul , Mauler Mace , Exacto Spear"},
    {12058, " Fiery Spear , Fast Cutlass, Quick Flail , Shock Flail , Sharp Sabre , Ego Scimitar"},
    {12059, " True Axe    , Blazing Axe , Electric Axe, Rapid Katana, Accurate Swd, Chance Sword"},
    {12060, " Speedy Sword, Flash Sword , Flaming Swd , Electric Swd, Acidic Sword, Cold Blade  "},
    {12061, " Sage Dagger , Holy Cudgel , Divine Mace , Ice Scimitar, Grand Axe   , Swift Axe   "},
    {12062, " Dyno Katana , Force Sword , Magic Sword , Thunder Swd , Energy Blade, Photon Blade"},
    {12063, " Staff       , Sickle      , Scythe      , Glaive      , War Hammer  , Trident     "},
    {12064, " Pike        , Naginata    , Bardiche    , Great Hammer, Halberd     , Great Axe   "},
    {12065, " Flamberge   , Wind Staff  , Tri-Sickle  , Ice Sickle  , Fire Glaive , Harsh Hammer"},
    {12066, " Stone Hammer, Genius Staff, Wizard Staff, Soul Scythe , Dark Trident, Titan's Pike"},
    {12067, " Moon Halberd, Sun Naginata, Blowpipe    , Sling       , Short Bow   , Crossbow    "},
    {12068, " Long Bow    , Great Bow   , Shaman Pipe , Cinder Pipe , Quiet Sling , Pirates xBow"},
    {12069, " Burning xBow, Fireball Bow, Voltage Bow , Giant Sling , Energy Sling, Death Bow   "},
    {12070, " Star Bow    , Meteor Bow  , Ancient Bow , Green Key   , Yellow Key  , Red Key     "},
    {12071, " Black Key   , Small Shield, Large Shield, Great Shield, Fire Shield , Electric Shd"},
    {12072, " Acid Shield , Cold Shield , Silver Shld , Bronze Shld , Iron Shield , Magic Shield"},
    {12073, " Gold Shield , Padded Armor, Leather Suit, Scale Armor , Ring Mail   , Chain Mail  "},
    {12074, " Splint Mail , Plate Mail  , Plate Armor , I Scale Mail, B Scale Mail, S Scale Mail"},
    {12075, " I Ring Mail , B Ring Mail , S Ring Mail , I Chain Mail, B Chain Mail, S Chain Mail"},
    {12076, " I Splintmail, B Splintmail, S Splintmail, I Plate Mail, B Plate Mail, S Plate Mail"},
    {12077, " G Scale Mail, G Ring Mail , G Chain Mail, G Splintmail, G Plate Mail, Helm        "},
    {12078, " Iron Helm   , Bronze Helm , Silver Helm , Gold Helm   , Magic Herbs , Torch       "},
    {12079, " Lantern     , Thief's Pick, Rope'n'Hooks, Wakeup Horn , Compass     , Sextant     "},
    {12080, " Force Potion, Skill Potion, MaxHP Potion, Holy Charm  , Herbal Patch, Hero Medal  "},
    {12081, " Silent Horn , Magic Meal  , Antidote Ale, Super Flare , Dove's Blood, Ray Gun     "},
    {12082, " Magic Charm , Witch Broom , Invisocloak , Storm Wand  , Lava Grenade, Hourglass   "},
    {12083, " Instant Keep, Teleport Orb, Skeleton Key, Defense Ring, Mgt Gauntlet, Acy Gauntlet"},
    {12084, " Stealth Cape, Admit 8 Pass, Speed Boots , Cureall Wand, Moon Rock   , Ruby Ankh   "},
    {12085, " Disruptor   , Lich Hand   , Phaser      , Freeze Wand , Energizer   , Magic Mirror"},
    {12086, " Elven Cloak , Elven Boots , Sage Robe   , Enchanted Id, Green Ticket, Yellow Tickt"},
    {12087, " Red Ticket  , Black Ticket, Fe Farthing , Castle Key  , Mark's Keys , Dog Whistle "},
    {12088, " Web Caster  , Monster Tome, Cupie Doll  , Water Talon , Air Talon   , Fire Talon  "},
    {12089, " Earth Talon , Element Orb , Gold Goblet , +7 Loincloth, Valor Sword , Honor Sword "},
    {12090, " Noble Sword , Corak's Soul, Emerald Ring, Water Disc  , Air Disc    , Fire Disc   "},
    {12091, " Earth Disc  , Sapphire Pin, Amethyst Box, Coral Broach, Lapis Scarab, Amber Skull "},
    {12092, " Quartz Skull, Agate Grail , Opal Pendant, Crystal Vial, Ruby Amulet , Ivory Cameo "},
    {12093, " Ruby Tiara  , Onyx Effigy , Pearl Choker, Topaz Shard , Sun Crown   , J-26 Fluxer "},
    {12094, " M-27 Radicon, A-1 Todilor , N-19 Capitor, Useless Item"},
    {kEndMarkId, kEndMarkText},
};

// These are skipped in front of an item; behind an unquoted item only spaces are removed.
bool is_skipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// The lines are constants that last as long as the program, so the span stays valid.
std::span<const DataLine> built_in_name_lines() { return kNameLines; }

DataReader::DataReader(std::span<const DataLine> lines, Fail fail)
    : lines_(lines), fail_(std::move(fail)) {}

// True on the end-mark line and also past the last line, so a list without an end mark stops as
// well.
bool DataReader::at_end_mark() const {
  return line_ >= lines_.size() || lines_[line_].id == kEndMarkId;
}

// Goes no further than one past the last line, where at_end_mark stays true.
void DataReader::next_line() {
  if (line_ < lines_.size()) ++line_;
  pos_ = 0;
}

// Goes to the first line whose number is not below id, searching from the top, so it can also move
// backwards. The lines must be in ascending order: 12049 passes over 12047 and 12048 and stops at
// the third line. A number that is not in the list leads to the next higher one.
void DataReader::set_position(uint16_t id) {
  line_ = 0;
  while (line_ < lines_.size() && lines_[line_].id < id) ++line_;
  pos_ = 0;
}

// Gives the next item and leaves the position where the following one begins, so repeated calls
// walk through a line and on into the next. The end is checked before reading, so taking the last
// item succeeds and only the call after it fails.
std::string DataReader::take_item() {
  if (at_end_mark()) {
    fail_("Out of DATA");
    // fail_ is expected not to return, as with con.fatal in EditorStart. Should it return, the
    // exception keeps the code below from reading the end mark as an item or indexing past the
    // lines.
    throw std::logic_error("the failure of the list lines returned");
  }
  std::string_view text = lines_[line_].text;
  while (pos_ < text.size() && is_skipped(text[pos_])) ++pos_;

  std::string item;
  // Between quotes, commas and outer spaces belong to the item, and the quotes themselves are left
  // out. Without a closing quote the item runs to the end of the line.
  if (pos_ < text.size() && text[pos_] == '"') {
    size_t close = text.find('"', pos_ + 1);
    if (close == std::string_view::npos) close = text.size();
    item = std::string(text.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close < text.size() ? close + 1 : close;
  } else {
    size_t comma = text.find(',', pos_);
    if (comma == std::string_view::npos) comma = text.size();
    item = std::string(text.substr(pos_, comma - pos_));
    while (!item.empty() && item.back() == ' ') item.pop_back();
    pos_ = comma;
  }

  // Past the comma that follows; an item that reached the end of its line
  // moves on to the next line (after a comma at the end, one empty item is left).
  while (pos_ < text.size() && text[pos_] == ' ') ++pos_;
  if (pos_ < text.size() && text[pos_] == ',') ++pos_;
  else if (pos_ >= text.size()) next_line();
  return item;
}

void ReadNameTables(NameTables& tables, const DataReader::Fail& fail,
                    std::span<const DataLine> lines) {
  DataReader reader(lines, fail);
  // Each table starts at its own first line, wherever the reading before it stopped. kEntries
  // alone sets how many names are taken, so a table larger than its group would run on into the
  // next group's names without a failure.
  reader.set_position(12047);
  for (int i = 1; i <= tables.ConditionNames.kEntries; ++i)
    tables.ConditionNames[i] = reader.take_item();
  reader.set_position(12049);
  for (int i = 1; i <= tables.SkillNames.kEntries; ++i) tables.SkillNames[i] = reader.take_item();
  reader.set_position(12052);
  // The place in the list fixes the code in a record, which is the entry number less 1: Useless
  // Item is entry 256 and code 255. Adding, removing or moving a name therefore changes what the
  // codes in existing records stand for.
  for (int i = 1; i <= tables.ItemNames.kEntries; ++i) tables.ItemNames[i] = reader.take_item();
}

}  // namespace tv2edit
