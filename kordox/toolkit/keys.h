// KOR-DoX's text window toolkit: key codes, key sets and the key reader.
//
// Key codes (extended_key_code): a key whose first keyboard byte is 0 is
// reported as its scan code + 100, any other key as its character code. The
// toolkit and the application compare these codes directly.
//
// A key set is a string of accepted characters (or, for extended keys, scan
// codes). Two dots between two characters stand for both end characters and
// everything between them ("!..~" is 21h to 7Eh); range ends are compared as
// signed bytes, so a range below 80h holds no byte from 80h up. A dot is a
// member itself where it is not part of a range.
#pragma once

#include <cstdint>
#include <string_view>

#include "kordox/toolkit/text_window.h"

namespace kordox {

// The code of an extended key from its scan code.
constexpr int16_t extended_key_code(uint8_t scan) { return int16_t(scan + 100); }

// Codes of the keys the viewer uses.
inline constexpr int16_t key_backspace = 0x08;
inline constexpr int16_t key_enter = 0x0D;
inline constexpr int16_t key_ctrl_x = 0x18;
inline constexpr int16_t key_esc = 0x1B;
inline constexpr int16_t key_space = 0x20;
inline constexpr int16_t key_f1 = extended_key_code(0x3B);     // 159
inline constexpr int16_t key_f2 = extended_key_code(0x3C);     // 160
inline constexpr int16_t key_f6 = extended_key_code(0x40);     // 164
inline constexpr int16_t key_home = extended_key_code(0x47);   // 171
inline constexpr int16_t key_up = extended_key_code(0x48);     // 172
inline constexpr int16_t key_pgup = extended_key_code(0x49);   // 173
inline constexpr int16_t key_left = extended_key_code(0x4B);   // 175
inline constexpr int16_t key_right = extended_key_code(0x4D);  // 177
inline constexpr int16_t key_end = extended_key_code(0x4F);    // 179
inline constexpr int16_t key_down = extended_key_code(0x50);   // 180
inline constexpr int16_t key_pgdn = extended_key_code(0x51);   // 181
inline constexpr int16_t key_del = extended_key_code(0x53);    // 183

using key_set = std::string_view;

// The key sets of the viewer.
// The input field's plain keys: Enter, Backspace, ESC and 20h to 7Eh.
inline constexpr key_set field_plain_keys{
    "\r\b\x1b"
    "S ..~"};
// The input field's extended keys: Home, Left, Right, End, Del.
inline constexpr key_set field_extended_keys{"GKMOS"};
// The input field's first key also takes F1 to F6, Up, PgUp, Down, PgDn.
inline constexpr key_set field_first_extended_keys{
    ";..@HIPQ"
    "GKMOS"};
// Enter and ESC.
inline constexpr key_set enter_esc_keys{"\r\x1b"};
// Up and Down (scan codes).
inline constexpr key_set up_down_keys{"HP"};
// Space and ESC.
inline constexpr key_set space_esc_keys{" \x1b"};
// The characters 21h to 7Eh.
inline constexpr key_set printable_keys{"!..~"};
// No key.
inline constexpr key_set no_keys{""};

// The 1-based position in `set` at which the low byte of `ch` matched (for
// a range, the position of its first dot); 0 when it is not a member.
int16_t char_in_set(int16_t ch, key_set set);

// Waits for a key that the sets accept (characters against `plain`, scan
// codes of extended keys against `extended`; with upcase, a to z count as A
// to Z) and returns its code. Other keys are dropped without a sound.
int16_t read_key_in_set(toolkit& tk, key_set plain, key_set extended, int16_t upcase);

}  // namespace kordox
