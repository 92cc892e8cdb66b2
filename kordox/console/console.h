// The compiler's console library that the document viewer is written
// against: a text window for console output, text colours, clearing, cursor
// placement and shape, output at the cursor, moving a rectangle of cells,
// key waiting and reading, delay and beep. Built on the machine; everything
// goes to the colour text memory of page 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace kordox {

enum class CursorType { None, Normal, Solid };

class ConsoleLib {
 public:
  explicit ConsoleLib(pc::Machine& m) : m_(m) {}
  pc::Machine& machine() { return m_; }

  // The console window, 1-based screen columns and rows, inclusive.
  // Output wraps and scrolls inside it. Invalid windows are ignored.
  void window(int left, int top, int right, int bottom);
  void text_colour(int colour);      // foreground 0-15 (bit 7 of 16+ blinks)
  void text_background(int colour);  // background 0-7
  void text_attribute(uint8_t attr) { attr_ = attr; }
  uint8_t attribute() const { return attr_; }
  // Blanks the window in the current attribute; cursor to its top left.
  void clear_screen();
  // Cursor inside the window, 1-based relative to it; positions outside the
  // window are ignored (the cursor stays).
  void goto_xy(int x, int y);
  int where_x() const;
  int where_y() const;
  // None hides the cursor; Normal is the underline (lines 6-7 in colour
  // text); Solid the block (0-7).
  void set_cursor_type(CursorType t);
  // Output at the cursor in the current attribute: '\a' beeps, '\b' moves
  // left, '\r' goes to the window's left, '\n' down one row (no carriage
  // return), other bytes are written as characters; wrapping at the window's
  // right edge and scrolling at its bottom.
  void put_char(uint8_t c);
  void put_text(std::string_view s);
  // printf-style into the window at the cursor (returns characters written).
  int print(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Copies the screen rectangle (left, top)-(right, bottom), 1-based screen
  // positions, to (dest_left, dest_top); overlapping moves are correct.
  // Returns false (and moves nothing) when a rectangle leaves the screen.
  bool move_text(int left, int top, int right, int bottom, int dest_left, int dest_top);
  // Keys: true when a key is waiting (a poll); reading one byte waits, an
  // extended key arriving as 0 and then its scan code (DOS function 07h).
  bool key_hit();
  int get_key();
  void delay(uint32_t ms) { m_.delay_ms(ms); }
  void beep() { m_.beep(); }

 private:
  pc::Machine& m_;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 25;
  uint8_t attr_ = 0x07;
};

}  // namespace kordox
