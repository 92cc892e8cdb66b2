// The PC's keys by name: what the BIOS puts in its buffer for each
// (character, scan code). Front ends and tests share this table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pc {

struct KeyDef {
  std::string_view name;  // "Enter", "Esc", "F1", "Up", "Ctrl+X", "Alt+O", "Shift+Tab"
  uint8_t ch;
  uint8_t scan;
};

// Every named key: Enter, Esc, Backspace, Tab, Shift+Tab, Space, the cursor
// block (Up Down Left Right Home End PgUp PgDn Ins Del), F1..F12, Ctrl+A..
// Ctrl+Z, Ctrl+Left/Right/Home/End/PgUp/PgDn, Alt+A..Alt+Z.
std::span<const KeyDef> key_table();
std::optional<KeyDef> key_by_name(std::string_view name);
// A printable ASCII character with the scan code of its key on a US keyboard.
KeyDef key_for_char(char c);

}  // namespace pc
