/*
 * Does the video BIOS's work on the machine's memory: characters and attributes go straight into
 * the text page, while mode, cursor and palette are kept in members. set_mode decides the segment
 * the text methods use and resets palette and cursor. Cursor changes are mirrored into the BIOS
 * data area, where programs can read them. In mode 13h, text writes and scrolls leave the screen
 * alone. snapshot gathers memory and members into one frame.
 */
#include "pc/video.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

uint16_t Video::text_segment() const {
  return mode_ == 7 ? Machine::kMonoText : Machine::kColourText;
}

void Video::default_palette(uint8_t mode) {
  static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  dac_.fill(0);
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) dac_[i * 3 + k] = ega[i][k];
  // Outside mode 13h, entries 16 to 255 stay black.
  if (mode != 0x13) return;
  // Grey ramp, then hue wheels at three intensities and saturations.
  for (int i = 0; i < 16; ++i) {
    uint8_t g = uint8_t(i * 63 / 15);
    dac_[(16 + i) * 3] = dac_[(16 + i) * 3 + 1] = dac_[(16 + i) * 3 + 2] = g;
  }
  for (int i = 32; i < 248; ++i) {
    // Three brightness blocks of 72 entries, each with three saturation rows of 24 hues. Entry 130
    // is block 1, saturation 1, hue 2: hi is 31, lo is 15, and the colour comes out as 31, 23, 15.
    // Entries from 248 up stay black.
    int block = (i - 32) / 72, within = (i - 32) % 72, sat = within / 24, hue = within % 24;
    int hi = 63 >> block, lo = (hi * (sat + 1)) / 4;
    auto ramp = [&](int h) {
      // The remainder of a negative number is negative, so -14 needs the added 24 to become 10.
      h = ((h % 24) + 24) % 24;
      if (h < 4) return hi;
      if (h < 8) return hi - (hi - lo) * (h - 4) / 4;
      if (h < 16) return lo;
      if (h < 20) return lo + (hi - lo) * (h - 16) / 4;
      return hi;
    };
    dac_[i * 3] = uint8_t(ramp(hue));
    dac_[i * 3 + 1] = uint8_t(ramp(hue - 8));
    dac_[i * 3 + 2] = uint8_t(ramp(hue - 16));
  }
}

void Video::set_mode(uint8_t requested) {
  // Bit 7 asks for the memory to be kept: 83h sets mode 3 without clearing the page.
  bool keep = requested & 0x80;
  uint8_t mode = requested & 0x7F;
  if (mode != 7 && mode != 0x13) mode = 3;
  mode_ = mode;
  if (!keep) {
    if (mode == 0x13) {
      m_.fill({Machine::kGraphics, 0}, 0, 0x10000);
    } else {
      uint16_t seg = text_segment();
      uint32_t bytes = mode == 7 ? 0x1000 : 0x8000;
      // Each cell is a space (20h) in the low byte and attribute 07h in the high byte.
      for (uint32_t i = 0; i < bytes; i += 2) m_.pokew(seg, uint16_t(i), 0x0720);
    }
  }
  default_palette(mode);
  dac_write_index_ = dac_write_component_ = 0;
  cursor_ = CursorState{};
  // The shape must be settled before the data area is written below, since 60h and 61h are filled
  // from cursor_.
  if (mode == 7) {
    cursor_.start = 0x0B;
    cursor_.end = 0x0C;
  }
  m_.poke(Machine::kBiosData, 0x49, mode);
  m_.pokew(Machine::kBiosData, 0x4A, columns());
  m_.poke(Machine::kBiosData, 0x84, 24);
  m_.pokew(Machine::kBiosData, 0x50, 0);
  m_.poke(Machine::kBiosData, 0x60, cursor_.end);
  m_.poke(Machine::kBiosData, 0x61, cursor_.start);
  m_.service_cost();
}

void Video::set_cursor_shape(uint8_t start, uint8_t end) {
  cursor_.start = start;
  cursor_.end = end;
  m_.poke(Machine::kBiosData, 0x60, end);
  m_.poke(Machine::kBiosData, 0x61, start);
}

void Video::set_cursor_pos(uint8_t row, uint8_t col) {
  cursor_.row = row;
  cursor_.col = col;
  m_.poke(Machine::kBiosData, 0x50, col);
  m_.poke(Machine::kBiosData, 0x51, row);
}

void Video::scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) {
  if (mode_ == 0x13) return;
  bottom = std::min<uint8_t>(bottom, 24);
  right = std::min<uint8_t>(right, 79);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // Zero lines blanks the window: for rows 5 to 9 it becomes 5, so every source row lies past the
  // bottom.
  if (lines == 0 || lines > height) lines = uint8_t(height);
  uint16_t seg = text_segment();
  // Runs from the top down, because each row is copied from one below it that must not be
  // overwritten yet.
  for (int r = top; r <= bottom; ++r) {
    int from = r + lines;
    for (int c = left; c <= right; ++c) {
      uint16_t off = uint16_t((r * 80 + c) * 2);
      if (from <= bottom) m_.pokew(seg, off, m_.peekw(seg, uint16_t((from * 80 + c) * 2)));
      else m_.pokew(seg, off, uint16_t(0x20 | (attr << 8)));
    }
  }
  m_.service_cost();
}

// The cursor stays put, and a run past column 79 goes on in the next row.
void Video::write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
  if (mode_ == 0x13) return;
  uint16_t seg = text_segment();
  uint16_t off = uint16_t((cursor_.row * 80 + cursor_.col) * 2);
  for (uint16_t i = 0; i < count; ++i) {
    m_.poke(seg, uint16_t(off + i * 2), ch);
    m_.poke(seg, uint16_t(off + i * 2 + 1), attr);
  }
  m_.service_cost();
}

void Video::write_char(uint8_t ch, uint16_t count) {
  if (mode_ == 0x13) return;
  uint16_t seg = text_segment();
  uint16_t off = uint16_t((cursor_.row * 80 + cursor_.col) * 2);
  // Steps over the attribute bytes, so the colours already there remain.
  for (uint16_t i = 0; i < count; ++i) m_.poke(seg, uint16_t(off + i * 2), ch);
  m_.service_cost();
}

uint16_t Video::read_char_attr() const {
  if (mode_ == 0x13) return 0;
  return m_.peekw(text_segment(), uint16_t((cursor_.row * 80 + cursor_.col) * 2));
}

void Video::teletype(uint8_t ch) {
  uint8_t row = cursor_.row, col = cursor_.col;
  switch (ch) {
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x07:
      m_.beep();
      break;
    default:
      if (mode_ != 0x13) m_.poke(text_segment(), uint16_t((row * 80 + col) * 2), ch);
      if (++col >= 80) {
        col = 0;
        ++row;
      }
  }
  // Line feeds and wraps both end up here. A character at row 24, column 79 gives row 25, column
  // 0; the screen scrolls and the cursor returns to row 24. The new line takes its attribute from
  // the old bottom row, so that is read before scrolling.
  if (row > 24) {
    uint8_t attr = mode_ == 0x13 ? 0 : m_.peek(text_segment(), uint16_t((24 * 80 + col) * 2 + 1));
    scroll_up(1, attr, 0, 0, 24, 79);
    row = 24;
  }
  set_cursor_pos(row, col);
  m_.service_cost();
}

void Video::set_dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  // Components are six bits wide, so higher bits are dropped.
  dac_[index * 3] = r & 63;
  dac_[index * 3 + 1] = g & 63;
  dac_[index * 3 + 2] = b & 63;
}

void Video::set_dac_block(uint8_t first, uint16_t count, const uint8_t* rgb) {
  for (uint16_t i = 0; i < count; ++i) {
    // The index wraps: 10 entries from 250 fill 250 to 255, then 0 to 3.
    uint8_t idx = uint8_t(first + i);
    set_dac(idx, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
  }
}

std::array<uint8_t, 3> Video::get_dac(uint8_t index) const {
  return {dac_[index * 3], dac_[index * 3 + 1], dac_[index * 3 + 2]};
}

FarPtr Video::font_info(uint8_t selector) const {
  (void)selector;
  return {kRomSeg, kFontOff};
}

uint8_t Video::display_combination() const {
  switch (m_.config().adapter) {
    case Adapter::VGA_Colour:
      return 0x08;
    case Adapter::VGA_Mono:
      return 0x07;
    case Adapter::MCGA_Colour:
      return 0x0C;
    case Adapter::MCGA_Digital:
      return 0x0A;
    case Adapter::MCGA_Mono:
      return 0x0B;
    case Adapter::EGA:
      return 0x04;
    case Adapter::CGA:
      return 0x02;
    case Adapter::Mono:
      return 0x01;
  }
  return 0x08;
}

void Video::snapshot(Frame& out) const {
  out.mode = mode_;
  // 4000 bytes are 80 by 25 cells of two bytes; text and pixels are both copied whatever the mode.
  m_.read_block({text_segment(), 0}, out.text.data(), 4000);
  out.cursor = cursor_;
  m_.read_block({Machine::kGraphics, 0}, out.pixels.data(), 64000);
  out.dac = dac_;
  out.border = border_;
}

uint8_t Video::dac_port_in(uint16_t port) {
  if (port == 0x3C8) return dac_write_index_;
  uint8_t v = dac_[dac_write_index_ * 3 + dac_write_component_];
  if (++dac_write_component_ == 3) {
    dac_write_component_ = 0;
    ++dac_write_index_;
  }
  return v;
}

void Video::dac_port_out(uint16_t port, uint8_t value) {
  // Choosing an entry restarts at red, even halfway through a triple. After 5 goes to 3C8h,
  // writing 63, 0, 0 to 3C9h makes entry 5 red and moves on to entry 6.
  if (port != 0x3C9) {
    dac_write_index_ = value;
    dac_write_component_ = 0;
    return;
  }
  dac_[dac_write_index_ * 3 + dac_write_component_] = value & 63;
  if (++dac_write_component_ == 3) {
    dac_write_component_ = 0;
    ++dac_write_index_;
  }
}

}  // namespace pc
