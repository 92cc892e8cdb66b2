// The editor's built-in name tables: the names of the item codes, of the
// conditions and of the special skills, kept in the program as list lines
// and read into the tables once at start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tv2edit {

// One built-in list line: its id and its text of items separated by ",".
struct DataLine {
  uint16_t id;
  std::string_view text;
};

// Id and text of the end mark that follows the last list line.
inline constexpr uint16_t kEndMarkId = 65535;
inline constexpr std::string_view kEndMarkText = "\x01";

// The program's own list lines (the end mark included, last).
std::span<const DataLine> built_in_name_lines();

// Reads items from list lines: set the position to a line id, then take one
// item after another. Taking an item at the end mark calls `fail` with the
// failure text; `fail` must not return.
class DataReader {
 public:
  using Fail = std::function<void(std::string_view)>;
  DataReader(std::span<const DataLine> lines, Fail fail);
  // The position becomes the start of the first line whose id is at least id.
  void set_position(uint16_t id);
  std::string take_item();

 private:
  bool at_end_mark() const;
  void next_line();

  std::span<const DataLine> lines_;
  Fail fail_;
  size_t line_ = 0;
  size_t pos_ = 0;
};

// A name table indexed from 1: entry i names the stored byte value i - 1.
template <size_t N>
class NameTable {
 public:
  static constexpr int kEntries = int(N);
  const std::string& operator[](int entry) const { return names_.at(size_t(entry - 1)); }
  std::string& operator[](int entry) { return names_.at(size_t(entry - 1)); }

 private:
  std::array<std::string, N> names_{};
};

struct NameTables {
  NameTable<11> ConditionNames;
  NameTable<17> SkillNames;
  NameTable<256> ItemNames;
};

// Fills ConditionNames, SkillNames and ItemNames, in this order, from the
// list lines. A store that holds too few items fails with "Out of DATA".
void ReadNameTables(NameTables& tables, const DataReader::Fail& fail,
                    std::span<const DataLine> lines = built_in_name_lines());

// The ranges of ItemNames entries behind the equipment choices; together
// they cover entries 1 to 256 in order, without gap or overlap.
struct ItemCategory {
  std::string_view menu_item;
  int first;
  int last;
};
inline constexpr std::array<ItemCategory, 10> ItemCategories{{
    {"Mundane", 1, 25},
    {"Enhanced", 26, 66},
    {"PoleArm", 67, 92},
    {"MissWeap", 93, 111},
    {"Key", 112, 115},
    {"Shield", 116, 127},
    {"Armor", 128, 155},
    {"Helm", 156, 160},
    {"Misc1", 161, 208},
    {"Misc2", 209, 256},
}};

}  // namespace tv2edit
