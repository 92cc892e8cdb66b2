// The terminal's keys as the PC's: which key of the BIOS (character, scan
// code) each control byte, escape sequence and terminfo capability stands
// for. The tables are data (key_map.cpp); the names are those of pc/keys.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pc/keys.h"

namespace pc::terminal {

// xterm's modifier bits (its modifier parameter is 1 + these).
enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// A terminfo capability that names one of the PC's keys.
struct CapKey {
  const char* cap;  // "kcuu1", "kLFT5"
  std::string_view key;
};
std::span<const CapKey> terminfo_key_caps();

// An escape sequence that terminals send for a key whatever their terminfo
// entry says.
struct SeqKey {
  std::string_view seq;
  std::string_view key;
};
std::span<const SeqKey> builtin_sequences();

class KeyMap {
 public:
  KeyMap();
  // A key string of the terminal's terminfo entry; wins over the built-in
  // sequences where the two differ.
  void add_terminfo(std::string_view cap, std::string_view value);

  // A whole escape sequence listed by terminfo or the built-in table.
  std::optional<KeyDef> sequence(std::string_view seq) const;
  // A control byte: 00h-1Fh (other than Esc) and 7Fh.
  std::optional<KeyDef> control(uint8_t byte) const;
  // The key of a CSI or SS3 sequence's final byte ('A' Up, 'P' F1), of the
  // application keypad (SS3 only), or of CSI n ~ (3: Del), with the xterm
  // modifier bits.
  std::optional<KeyDef> final_key(char final, unsigned mods, bool ss3) const;
  std::optional<KeyDef> tilde_key(unsigned n, unsigned mods) const;
  // A character code with modifiers, as CSI u and xterm's modifyOtherKeys
  // forms report it.
  std::optional<KeyDef> char_key(uint32_t code, unsigned mods) const;
  // Esc followed by a printable character: the meta key.
  std::optional<KeyDef> alt_key(char c) const;
  // A typed character (ASCII or any Unicode character code page 437 has).
  std::optional<KeyDef> text_key(char32_t u) const;

 private:
  std::unordered_map<std::string, std::string_view> seq_;
  bool backspace_sends_ctrl_h_ = false;
};

// A key of the named-key table (pc/keys.h) with modifiers applied: Shift is
// ignored on the cursor block as on the PC, Ctrl gives the Ctrl+ form where
// the PC has one; other combinations have no key.
std::optional<KeyDef> modified_key(std::string_view base, unsigned mods);

}  // namespace pc::terminal
