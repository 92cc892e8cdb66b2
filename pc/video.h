// The video adapter and its BIOS (interrupt 10h): the mode, the cursor of
// page 0, the border, the 256-entry DAC and its ports 3C8h/3C9h, the font,
// and the frame a front end shows. The text and graphics memory themselves
// are the machine's (B800h, B000h, A000h); the services here write them.
// Machine's video services are these; see machine.h for what each does.
#pragma once

#include <array>
#include <cstdint>

#include "pc/types.h"

namespace pc {

class Machine;

// Cursor as the BIOS keeps it for page 0.
struct CursorState {
  uint8_t row = 0, col = 0;    // 0-based
  uint8_t start = 6, end = 7;  // scan lines; start bit 5 (20h) hides it
  bool visible() const { return (start & 0x20) == 0 && start <= end; }
};

// What a front end needs to show the current screen.
struct Frame {
  uint8_t mode = 3;
  std::array<uint8_t, 4000> text{};  // page 0 of the text mode's memory
  CursorState cursor;
  std::array<uint8_t, 64000> pixels{};  // mode 13h
  std::array<uint8_t, 768> dac{};       // 6-bit R, G, B per entry
  uint8_t border = 0;
};

class Video {
 public:
  explicit Video(Machine& m) : m_(m) {}
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;

  void set_mode(uint8_t mode);
  uint8_t mode() const { return mode_; }
  uint8_t columns() const { return mode_ == 0x13 ? 40 : 80; }
  // Segment of the current text mode's memory (B000h in mode 7, else B800h).
  uint16_t text_segment() const;
  void set_cursor_shape(uint8_t start, uint8_t end);
  void set_cursor_pos(uint8_t row, uint8_t col);
  CursorState cursor() const { return cursor_; }
  void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                 uint8_t right);
  void write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);
  void write_char(uint8_t ch, uint16_t count);
  uint16_t read_char_attr() const;
  void teletype(uint8_t ch);
  void set_border(uint8_t colour) { border_ = colour; }
  void set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
  void set_dac_block(uint8_t first, uint16_t count, const uint8_t* rgb);
  std::array<uint8_t, 3> get_dac(uint8_t index) const;
  FarPtr font_info(uint8_t selector) const;
  uint8_t display_combination() const;
  // Ports 3C7h/3C8h (the DAC's index) and 3C9h (its data, R G B, the index
  // advancing after each B).
  uint8_t dac_port_in(uint16_t port);
  void dac_port_out(uint16_t port, uint8_t value);
  void snapshot(Frame& out) const;

  // Where the ROM keeps the 8x8 font of characters 00h to 7Fh.
  static constexpr uint16_t kRomSeg = 0xF000;
  static constexpr uint16_t kFontOff = 0xFA6E;

 private:
  void default_palette(uint8_t mode);

  Machine& m_;
  uint8_t mode_ = 3;
  CursorState cursor_;
  uint8_t border_ = 0;
  std::array<uint8_t, 768> dac_{};
  uint8_t dac_write_index_ = 0, dac_write_component_ = 0;
};

}  // namespace pc
