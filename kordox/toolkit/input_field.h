// KOR-DoX's text window toolkit: the one-line input field and its string
// helpers.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kordox/toolkit/text_window.h"

namespace kordox {

// The longest text the input field edits.
inline constexpr int16_t kFieldMaxLength = 81;

// 1 when s holds a byte below 20h or above 7Eh, else 0.
int16_t has_unprintable(std::string_view s);

// When the zero-terminated text in s is shorter than `length`, fills it
// with blanks up to `length` and ends it there; returns s. A text of
// `length` characters or more stays as it is. The length is kept inside the
// buffer (at most its size - 1).
char* pad_with_spaces(std::span<char> s, int16_t length);

// Edits the zero-terminated text in `text` in a field of `max` cells that
// starts at window position (x, y), in input_foreground on
// input_background; free cells show field_fill_char. Keys: printable
// characters, Backspace, Del, Home, End, Left, Right; Enter takes the
// edited text over, ESC leaves the text as it was. Enter, ESC, F1 to F6, Up,
// PgUp, Down or PgDn as the first key end the editing at once. A text that
// holds an unprintable byte is emptied first. With pad, the text comes back
// filled with blanks to `max` characters. Returns 0 after ESC, else 1.
// `max` is kept to 1..81 and to the buffer (its size - 1).
int16_t window_edit_field(toolkit& tk, text_window& w, std::span<char> text, int16_t x, int16_t y,
                          int16_t max, int16_t pad);

}  // namespace kordox
