#include "kordox/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kordox {

void ConsoleLib::window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > 80 || bottom > 25 || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  m_.set_cursor_pos(uint8_t(top - 1), uint8_t(left - 1));
}

void ConsoleLib::text_colour(int colour) { attr_ = uint8_t((attr_ & 0x70) | (colour & 0x8F)); }

void ConsoleLib::text_background(int colour) {
  attr_ = uint8_t((attr_ & 0x8F) | ((colour & 7) << 4));
}

void ConsoleLib::clear_screen() {
  m_.scroll_up(0, attr_, uint8_t(top_ - 1), uint8_t(left_ - 1), uint8_t(bottom_ - 1),
               uint8_t(right_ - 1));
  m_.set_cursor_pos(uint8_t(top_ - 1), uint8_t(left_ - 1));
}

void ConsoleLib::goto_xy(int x, int y) {
  int col = left_ + x - 1, row = top_ + y - 1;
  if (x < 1 || y < 1 || col > right_ || row > bottom_) return;
  m_.set_cursor_pos(uint8_t(row - 1), uint8_t(col - 1));
}

int ConsoleLib::where_x() const { return m_.get_cursor().col + 1 - (left_ - 1); }
int ConsoleLib::where_y() const { return m_.get_cursor().row + 1 - (top_ - 1); }

void ConsoleLib::set_cursor_type(CursorType t) {
  bool mono = m_.mode() == 7;
  switch (t) {
    case CursorType::None:
      m_.set_cursor_shape(0x20, 0x00);
      break;
    case CursorType::Normal:
      m_.set_cursor_shape(mono ? 0x0B : 0x06, mono ? 0x0C : 0x07);
      break;
    case CursorType::Solid:
      m_.set_cursor_shape(0x00, mono ? 0x0C : 0x07);
      break;
  }
}

void ConsoleLib::put_char(uint8_t c) {
  auto cur = m_.get_cursor();
  int row = cur.row + 1, col = cur.col + 1;
  switch (c) {
    case '\a':
      m_.beep();
      return;
    case '\b':
      if (col > left_) --col;
      break;
    case '\r':
      col = left_;
      break;
    case '\n':
      ++row;
      break;
    default: {
      uint16_t off = uint16_t(((row - 1) * 80 + (col - 1)) * 2);
      m_.poke(m_.text_segment(), off, c);
      m_.poke(m_.text_segment(), uint16_t(off + 1), attr_);
      if (++col > right_) {
        col = left_;
        ++row;
      }
    }
  }
  if (row > bottom_) {
    m_.scroll_up(1, attr_, uint8_t(top_ - 1), uint8_t(left_ - 1), uint8_t(bottom_ - 1),
                 uint8_t(right_ - 1));
    row = bottom_;
  }
  m_.set_cursor_pos(uint8_t(row - 1), uint8_t(col - 1));
}

void ConsoleLib::put_text(std::string_view s) {
  for (unsigned char c : s) put_char(c);
}

int ConsoleLib::print(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return n;
  }
  std::vector<char> buf(size_t(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
  va_end(ap2);
  put_text(std::string_view(buf.data(), size_t(n)));
  return n;
}

bool ConsoleLib::move_text(int left, int top, int right, int bottom, int dest_left, int dest_top) {
  int w = right - left + 1, h = bottom - top + 1;
  auto on_screen = [](int l, int t, int r, int b) {
    return l >= 1 && t >= 1 && r <= 80 && b <= 25 && l <= r && t <= b;
  };
  if (!on_screen(left, top, right, bottom) ||
      !on_screen(dest_left, dest_top, dest_left + w - 1, dest_top + h - 1))
    return false;
  uint16_t seg = m_.text_segment();
  std::vector<uint16_t> cells(size_t(w * h));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      cells[size_t(r * w + c)] = m_.peekw(seg, uint16_t(((top - 1 + r) * 80 + left - 1 + c) * 2));
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      m_.pokew(seg, uint16_t(((dest_top - 1 + r) * 80 + dest_left - 1 + c) * 2),
               cells[size_t(r * w + c)]);
  return true;
}

bool ConsoleLib::key_hit() { return m_.dos_char_ready(); }

int ConsoleLib::get_key() { return m_.dos_read_char(false); }

}  // namespace kordox
