// How a terminal that does not take ANSI sequences (a VT52, an ADM-3A, the
// HP, Wyse and TeleVideo families...) is drawn on: with the strings of its
// own terminfo entry, which the tty copies here without their padding. The
// renderer and the last screen's dump write only these (and printable
// text, carriage returns and line feeds). Fixed arrays, free of
// allocation, so the signal path that prints the last screen can use them.
#pragma once

#include <cstddef>

#include "pc/terminal/colour.h"

namespace pc::terminal {

struct TermStrings {
  // Drawing goes through these strings instead of ANSI sequences.
  bool active = false;
  // Writes the entry's cursor address of (row, col), counted from 0, at p
  // (at most kMaxAddress bytes); returns the end.
  static constexpr size_t kMaxAddress = 256;
  char* (*address)(char* p, int row, int col) = nullptr;
  // Each empty when the entry has none (or too long a one).
  char clear[32] = {};                  // clears the screen
  char el[16] = {};                     // erases to the end of the line
  char civis[16] = {}, cnorm[16] = {};  // hides and shows the cursor
  // The attributes: all off (also the only way to turn one off), bold,
  // reverse video (or standout), underline.
  char sgr0[16] = {}, bold[16] = {}, rev[16] = {}, smul[16] = {};
  // Colours, where the entry sets them: the eight ANSI ones (and their
  // bright forms where it has 16), and the terminal's own pair back.
  char setaf[16][16] = {}, setab[16][16] = {}, op[16] = {};
  // Moving the cursor with attributes on is safe (msgr).
  bool moves_in_attributes = false;
  // Writing the last column moves the cursor to the next row (am, with
  // no rmam to turn it off; after the end, am alone), and at the bottom
  // right scrolls the screen, unless the wrap waits for the next character
  // (xenl).
  bool wraps = false, wraps_after_end = false, late_wrap = false;
};

// The most a put_own_sgr writes: a reset (sgr0 and op), three attributes
// and two colours.
inline constexpr size_t kMaxOwnSgr = 7 * 16;

// Writes s at p; returns the end (no allocation: signal handlers use it).
inline char* put_string(char* p, const char* s) {
  while (*s) *p++ = *s++;
  return p;
}

// Copies s into an array of the struct, or leaves it empty when it does
// not fit.
template <size_t N>
void set_term_string(char (&to)[N], const char* s, size_t n) {
  if (n >= N) n = 0;
  for (size_t i = 0; i < n; ++i) to[i] = s[i];
  to[n] = '\0';
}

}  // namespace pc::terminal
