#include "pc/terminal/key_map.h"

#include <string>

#include "pc/cp437.h"

namespace pc::terminal {

namespace {

// ---- the tables ---------------------------------------------------------

constexpr CapKey kTerminfoKeys[] = {
    {"kcuu1", "Up"},         {"kcud1", "Down"},      {"kcub1", "Left"},     {"kcuf1", "Right"},
    {"khome", "Home"},       {"kend", "End"},        {"kpp", "PgUp"},       {"knp", "PgDn"},
    {"kich1", "Ins"},        {"kdch1", "Del"},       {"kcbt", "Shift+Tab"}, {"kf1", "F1"},
    {"kf2", "F2"},           {"kf3", "F3"},          {"kf4", "F4"},         {"kf5", "F5"},
    {"kf6", "F6"},           {"kf7", "F7"},          {"kf8", "F8"},         {"kf9", "F9"},
    {"kf10", "F10"},         {"kf11", "F11"},        {"kf12", "F12"},       {"kLFT5", "Ctrl+Left"},
    {"kRIT5", "Ctrl+Right"}, {"kHOM5", "Ctrl+Home"}, {"kEND5", "Ctrl+End"}, {"kPRV5", "Ctrl+PgUp"},
    {"kNXT5", "Ctrl+PgDn"},
};

// Forms outside the CSI/SS3 final-byte and CSI n ~ scheme below.
constexpr SeqKey kBuiltinSequences[] = {
    {"\x1b[Z", "Shift+Tab"},
    // Linux console function keys.
    {"\x1b[[A", "F1"},
    {"\x1b[[B", "F2"},
    {"\x1b[[C", "F3"},
    {"\x1b[[D", "F4"},
    {"\x1b[[E", "F5"},
    // rxvt: Shift+cursor (the PC ignores Shift there) and Ctrl+cursor.
    {"\x1b[a", "Up"},
    {"\x1b[b", "Down"},
    {"\x1b[c", "Right"},
    {"\x1b[d", "Left"},
    {"\x1bOc", "Ctrl+Right"},
    {"\x1bOd", "Ctrl+Left"},
};

// CSI or SS3 with one final byte.
struct FinalKey {
  char final;
  std::string_view key;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', "Up"},  {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"},
    {'F', "End"}, {'P', "F1"},   {'Q', "F2"},    {'R', "F3"},   {'S', "F4"},
};

// SS3 of the application keypad (what smkx turns on): the character and the
// scan code of the keypad's key.
struct KeypadKey {
  char final;
  uint8_t ch, scan;
};
constexpr KeypadKey kKeypad[] = {
    {'p', '0', 0x52}, {'q', '1', 0x4F}, {'r', '2', 0x50}, {'s', '3', 0x51},
    {'t', '4', 0x4B}, {'u', '5', 0x4C}, {'v', '6', 0x4D}, {'w', '7', 0x47},
    {'x', '8', 0x48}, {'y', '9', 0x49}, {'n', '.', 0x53}, {'k', '+', 0x4E},
    {'m', '-', 0x4A}, {'j', '*', 0x37}, {'o', '/', 0x35}, {'M', 0x0D, 0x1C},
};

// CSI n ~.
struct TildeKey {
  unsigned n;
  std::string_view key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, "Home"}, {2, "Ins"}, {3, "Del"}, {4, "End"},  {5, "PgUp"}, {6, "PgDn"}, {7, "Home"},
    {8, "End"},  {11, "F1"}, {12, "F2"}, {13, "F3"},  {14, "F4"},  {15, "F5"},  {17, "F6"},
    {18, "F7"},  {19, "F8"}, {20, "F9"}, {21, "F10"}, {23, "F11"}, {24, "F12"},
};

// Control bytes with a key of their own; the rest of 01h-1Ah are Ctrl+letter.
struct ControlKey {
  uint8_t byte;
  std::string_view key;
};
constexpr ControlKey kControlKeys[] = {
    {0x09, "Tab"},
    {0x0D, "Enter"},
    {0x7F, "Backspace"},
};

// The cursor block, on which the PC ignores Shift.
constexpr std::string_view kCursorBlock[] = {"Up",  "Down", "Left", "Right", "Home",
                                             "End", "PgUp", "PgDn", "Ins",   "Del"};

// ---- helpers ------------------------------------------------------------

std::optional<KeyDef> named(std::string_view name) { return key_by_name(name); }

std::optional<KeyDef> letter_key(std::string_view prefix, uint32_t c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c < 'A' || c > 'Z') return std::nullopt;
  return named(std::string(prefix) + char(c));
}

}  // namespace

std::span<const CapKey> terminfo_key_caps() { return kTerminfoKeys; }
std::span<const SeqKey> builtin_sequences() { return kBuiltinSequences; }

std::optional<KeyDef> modified_key(std::string_view base, unsigned mods) {
  if (mods & kMeta) mods = (mods & ~kMeta) | kAlt;
  bool cursor = false;
  for (auto k : kCursorBlock) cursor |= k == base;
  if (cursor) mods &= ~kShift;
  if (base == "Tab" && mods == kShift) return named("Shift+Tab");
  if (mods == 0) return named(base);
  if (mods == kCtrl) return named(std::string("Ctrl+") + std::string(base));
  return std::nullopt;
}

KeyMap::KeyMap() {
  for (const auto& s : kBuiltinSequences) seq_[std::string(s.seq)] = s.key;
}

void KeyMap::add_terminfo(std::string_view cap, std::string_view value) {
  for (const auto& c : kTerminfoKeys) {
    if (c.cap != cap) continue;
    if (value.size() > 1 && value[0] == '\x1b') seq_[std::string(value)] = c.key;
    return;
  }
  if (cap == "kbs") backspace_sends_ctrl_h_ = value == "\b";
}

std::optional<KeyDef> KeyMap::sequence(std::string_view seq) const {
  auto it = seq_.find(std::string(seq));
  if (it == seq_.end()) return std::nullopt;
  return named(it->second);
}

std::optional<KeyDef> KeyMap::control(uint8_t b) const {
  if (b == 0x08 && backspace_sends_ctrl_h_) return named("Backspace");
  for (const auto& c : kControlKeys)
    if (c.byte == b) return named(c.key);
  if (b >= 0x01 && b <= 0x1A) return letter_key("Ctrl+", uint32_t('A' + b - 1));
  return std::nullopt;
}

std::optional<KeyDef> KeyMap::final_key(char final, unsigned mods, bool ss3) const {
  if (ss3 && mods == 0)
    for (const auto& k : kKeypad)
      if (k.final == final) return KeyDef{"", k.ch, k.scan};
  for (const auto& k : kFinalKeys)
    if (k.final == final) return modified_key(k.key, mods);
  return std::nullopt;
}

std::optional<KeyDef> KeyMap::tilde_key(unsigned n, unsigned mods) const {
  for (const auto& k : kTildeKeys)
    if (k.n == n) return modified_key(k.key, mods);
  return std::nullopt;
}

std::optional<KeyDef> KeyMap::char_key(uint32_t code, unsigned mods) const {
  if (mods & kMeta) mods = (mods & ~kMeta) | kAlt;
  switch (code) {
    case 0x0D:
      if (mods == kCtrl) return named("Ctrl+Enter");
      return mods == 0 ? named("Enter") : std::nullopt;
    case 0x09:
      return modified_key("Tab", mods);
    case 0x1B:
      return mods == 0 ? named("Esc") : std::nullopt;
    case 0x08:
    case 0x7F:
      return mods == 0 ? named("Backspace") : std::nullopt;
    default:
      break;
  }
  if (mods == kCtrl) return letter_key("Ctrl+", code);
  if (mods == kAlt) return letter_key("Alt+", code);
  if ((mods & ~kShift) == 0) return text_key(char32_t(code));
  return std::nullopt;
}

std::optional<KeyDef> KeyMap::alt_key(char c) const { return letter_key("Alt+", uint8_t(c)); }

std::optional<KeyDef> KeyMap::text_key(char32_t u) const {
  if (u == ' ') return named("Space");
  if (u > 0x20 && u < 0x7F) return key_for_char(char(u));
  if (u < 0x80) return std::nullopt;
  if (auto b = unicode_to_cp437(u)) return KeyDef{"", *b, 0};
  return std::nullopt;
}

}  // namespace pc::terminal
