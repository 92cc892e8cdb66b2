// Builds the demo folder's roster file from its text source.
//
//   make_sample_roster SOURCE OUTPUT
//
// The source lists characters: a line "character L" (L a letter A to X)
// starts one, and each following line "Field value" sets one of its fields.
// Blank lines and text after "#" are ignored. Every character not listed is
// an empty record of 130 zero bytes; the output holds all 24 records.
// A bad line stops the tool with "SOURCE:LINE: reason" and exit status 1.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRecordSize = 130;
constexpr int kRecords = 24;

struct Field {
  std::string_view name;
  int offset;
  int width;             // 1, 2 or 4 bytes, little-endian; 0: the 10-byte name
  int copy_offset = -1;  // a second copy written with the same value
};

// The fields of one character record, by byte offset.
constexpr Field kFields[] = {
    {"Name", 0, 0},
    {"City", 11, 1},
    {"Gender", 12, 1},
    {"Alignment", 13, 1},
    {"Race", 14, 1},
    {"Class", 15, 1},
    {"Thievery", 30, 1},
    {"Age", 33, 1},
    {"Food", 37, 1},
    {"Condition", 38, 1},
    {"Special", 80, 1},
    {"SpellPoints", 88, 2, 90},
    {"Gems", 92, 2},
    {"HitPoints", 94, 2, 116},
    {"Experience", 98, 4},
    {"Gold", 102, 4},
    {"Magic", 106, 1},
    {"Might", 107, 1, 16},
    {"Intelligence", 108, 1, 17},
    {"Personality", 109, 1, 18},
    {"Speed", 110, 1, 19},
    {"Accuracy", 111, 1, 20},
    {"Luck", 112, 1, 21},
    {"Level", 113, 1},
    {"Endurance", 115, 1},
    {"Slot1", 40, 1},
    {"Slot2", 41, 1},
    {"Slot3", 42, 1},
    {"Slot4", 43, 1},
    {"Slot5", 44, 1},
    {"Slot6", 45, 1},
    {"Slot7", 58, 1},
    {"Slot8", 59, 1},
    {"Slot9", 60, 1},
    {"Slot10", 61, 1},
    {"Slot11", 62, 1},
    {"Slot12", 63, 1},
};

const Field* find_field(std::string_view name) {
  for (const Field& f : kFields)
    if (f.name == name) return &f;
  return nullptr;
}

std::string trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

std::optional<uint64_t> parse_number(const std::string& s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

void store(std::vector<uint8_t>& roster, int record, int offset, int width, uint64_t v) {
  for (int k = 0; k < width; ++k)
    roster[size_t(record * kRecordSize + offset + k)] = uint8_t(v >> (8 * k));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_roster SOURCE OUTPUT\n";
    return 2;
  }
  const std::string source = argv[1];
  std::ifstream in(source);
  if (!in) {
    std::cerr << source << ": cannot be read\n";
    return 1;
  }
  std::vector<uint8_t> roster(size_t(kRecordSize * kRecords), 0);
  std::array<bool, kRecords> seen{};
  int record = -1;
  int line_no = 0;
  auto fail = [&](const std::string& reason) {
    std::cerr << source << ":" << line_no << ": " << reason << "\n";
    return 1;
  };

  std::string line;
  while (std::getline(in, line)) {
    ++line_no;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::string text = trim(line);
    if (text.empty()) continue;
    size_t gap = text.find_first_of(" \t");
    if (gap == std::string::npos) return fail("\"" + text + "\" has no value");
    std::string key = text.substr(0, gap);
    std::string value = trim(std::string_view(text).substr(gap));

    if (key == "character") {
      if (value.size() != 1 || value[0] < 'A' || value[0] > 'X')
        return fail("the character letter must be one of A to X, not \"" + value + "\"");
      record = value[0] - 'A';
      if (seen[size_t(record)]) return fail("character " + value + " is listed twice");
      seen[size_t(record)] = true;
      continue;
    }
    if (record < 0) return fail("a field comes before the first \"character\" line");
    const Field* f = find_field(key);
    if (!f) return fail("unknown field \"" + key + "\"");

    if (f->width == 0) {
      if (value.size() > 10) return fail("a name holds at most 10 characters");
      for (unsigned char c : value)
        if (c < 32 || c > 126) return fail("a name holds printable ASCII characters only");
      std::string padded = value + std::string(10 - value.size(), ' ');
      for (int k = 0; k < 10; ++k)
        roster[size_t(record * kRecordSize + k)] = uint8_t(padded[size_t(k)]);
      continue;
    }
    std::optional<uint64_t> v = parse_number(value);
    const uint64_t limit = (uint64_t(1) << (8 * f->width)) - 1;
    if (!v) return fail("\"" + value + "\" is not a whole number");
    if (*v > limit)
      return fail(std::string(f->name) + " holds 0 to " + std::to_string(limit) + ", not " + value);
    store(roster, record, f->offset, f->width, *v);
    if (f->copy_offset >= 0) store(roster, record, f->copy_offset, f->width, *v);
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(roster.data()), std::streamsize(roster.size()));
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
