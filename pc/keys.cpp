#include "pc/keys.h"

#include <string>
#include <vector>

namespace pc {

namespace {

// Scan codes of the letter keys A..Z.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::vector<KeyDef> build_table() {
  static std::vector<std::string> names;  // storage for generated names
  std::vector<KeyDef> t = {
      {"Esc", 0x1B, 0x01},       {"Enter", 0x0D, 0x1C},      {"Backspace", 0x08, 0x0E},
      {"Tab", 0x09, 0x0F},       {"Shift+Tab", 0x00, 0x0F},  {"Space", 0x20, 0x39},
      {"Up", 0x00, 0x48},        {"Down", 0x00, 0x50},       {"Left", 0x00, 0x4B},
      {"Right", 0x00, 0x4D},     {"Home", 0x00, 0x47},       {"End", 0x00, 0x4F},
      {"PgUp", 0x00, 0x49},      {"PgDn", 0x00, 0x51},       {"Ins", 0x00, 0x52},
      {"Del", 0x00, 0x53},       {"F1", 0x00, 0x3B},         {"F2", 0x00, 0x3C},
      {"F3", 0x00, 0x3D},        {"F4", 0x00, 0x3E},         {"F5", 0x00, 0x3F},
      {"F6", 0x00, 0x40},        {"F7", 0x00, 0x41},         {"F8", 0x00, 0x42},
      {"F9", 0x00, 0x43},        {"F10", 0x00, 0x44},        {"F11", 0x00, 0x85},
      {"F12", 0x00, 0x86},       {"Ctrl+Left", 0x00, 0x73},  {"Ctrl+Right", 0x00, 0x74},
      {"Ctrl+End", 0x00, 0x75},  {"Ctrl+PgDn", 0x00, 0x76},  {"Ctrl+Home", 0x00, 0x77},
      {"Ctrl+PgUp", 0x00, 0x84}, {"Ctrl+Break", 0x00, 0x00}, {"Ctrl+Enter", 0x0A, 0x1C},
  };
  names.reserve(52);
  for (int i = 0; i < 26; ++i) names.push_back(std::string("Ctrl+") + char('A' + i));
  for (int i = 0; i < 26; ++i) names.push_back(std::string("Alt+") + char('A' + i));
  for (int i = 0; i < 26; ++i) t.push_back({names[size_t(i)], uint8_t(i + 1), kLetterScan[i]});
  for (int i = 0; i < 26; ++i) t.push_back({names[size_t(26 + i)], 0x00, kLetterScan[i]});
  return t;
}

const std::vector<KeyDef>& table() {
  static const std::vector<KeyDef> t = build_table();
  return t;
}

}  // namespace

std::span<const KeyDef> key_table() { return table(); }

std::optional<KeyDef> key_by_name(std::string_view name) {
  for (const auto& k : table())
    if (k.name == name) return k;
  if (name.size() == 1 && name[0] >= 0x20 && name[0] < 0x7F) return key_for_char(name[0]);
  return std::nullopt;
}

KeyDef key_for_char(char c) {
  if (c >= 'a' && c <= 'z') return {"", uint8_t(c), kLetterScan[c - 'a']};
  if (c >= 'A' && c <= 'Z') return {"", uint8_t(c), kLetterScan[c - 'A']};
  static const std::string_view row1 = "1234567890-=", row1s = "!@#$%^&*()_+";
  for (size_t i = 0; i < row1.size(); ++i)
    if (c == row1[i] || c == row1s[i]) return {"", uint8_t(c), uint8_t(0x02 + i)};
  struct P {
    char a, b;
    uint8_t scan;
  };
  static const P others[] = {
      {'[', '{', 0x1A},  {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
      {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35},  {' ', ' ', 0x39}};
  for (const auto& p : others)
    if (c == p.a || c == p.b) return {"", uint8_t(c), p.scan};
  return {"", uint8_t(c), 0};
}

}  // namespace pc
