#include "kordox/toolkit/text_window.h"

#include <algorithm>

namespace kordox {

namespace {

constexpr int16_t kScreenColumns = 80;
constexpr int16_t kScreenRows = 25;
constexpr uint8_t kUpperBevel = 0xDF;  // upper half block
constexpr uint8_t kLowerBevel = 0xDC;  // lower half block

// 16-bit arithmetic as the toolkit does it: results wrap, never overflow.
int16_t add16(int a, int b) { return int16_t(uint16_t(a + b)); }

// Writes one cell of the screen: character and attribute.
void put_cell(toolkit& tk, int16_t cell, uint8_t ch, uint8_t attr) {
  uint16_t off = uint16_t(tk.screen_memory.off + uint16_t(cell) * 2u);
  tk.machine.poke(tk.screen_memory.seg, off, ch);
  tk.machine.poke(tk.screen_memory.seg, uint16_t(off + 1), attr);
}

int16_t window_cell(const text_window& w, int16_t x, int16_t y) {
  return cell_index(add16(w.left, x), add16(w.top, y));
}

// The number of a colour code: the two characters read as a decimal number
// (leading blanks and a sign allowed; no digits give 0).
int16_t colour_code_number(std::string_view digits) {
  size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '-' || digits[i] == '+')) {
    negative = digits[i] == '-';
    ++i;
  }
  int value = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
    value = value * 10 + (digits[i] - '0');
  return int16_t(negative ? -value : value);
}

// The rectangle under a window, cell by cell: rows top..bottom, each from
// column left to right, frame included. f(cell, buffer offset).
template <typename F>
void for_each_saved_cell(const text_window& w, F f) {
  uint16_t pos = 0;
  for (int16_t row = w.top; row <= w.bottom; row = add16(row, 1)) {
    for (int16_t col = w.left; col <= w.right; col = add16(col, 1)) {
      f(cell_index(col, row), pos);
      pos = uint16_t(pos + 2);
    }
  }
}

bool valid_slot(int16_t slot) { return slot >= 1 && slot <= kSaveSlots; }

}  // namespace

toolkit::toolkit(pc::Machine& m, kordox::ConsoleLib& c) : machine(m), console(c), heap(m) {
  screen_window_init(*this);
}

toolkit::~toolkit() = default;

int16_t cell_index(int16_t column, int16_t row) {
  return int16_t(uint16_t((row - 1) * 80 + column - 1));
}

int16_t text_attribute(int16_t foreground, int16_t background) {
  return int16_t(uint16_t(foreground) | uint16_t(background << 4));
}

void screen_window_init(toolkit& tk) {
  window_create(tk, &tk.screen_window, 0, 0, kScreenColumns, kScreenRows, 0, 1, 0, 0);
}

text_window* window_create(toolkit& tk, text_window* record, int16_t left, int16_t top,
                           int16_t width, int16_t height, int16_t foreground, int16_t background,
                           int16_t reserved, int16_t slot) {
  text_window* w = record;
  if (w == nullptr) {
    std::optional<pc::FarPtr> block = tk.heap.allocate(sizeof(text_window));
    if (!block) return nullptr;
    auto owned = std::make_unique<text_window>();
    w = owned.get();
    tk.heap_windows.push_back({std::move(owned), *block});
  }
  w->width = width;
  w->height = height;
  if (left == 0 && top != 0) left = int16_t(int16_t(78 - width) / 2 + 1);
  w->left = left;
  w->top = top;
  w->right = add16(add16(left, width), 1);
  w->bottom = add16(add16(top, height), 1);
  w->foreground = foreground;
  w->background = background;
  w->reserved = reserved;
  w->slot = slot;
  w->write_cell = cell_index(left, top);
  w->attribute = text_attribute(foreground, background);
  return w;
}

void window_free(toolkit& tk, text_window* w) {
  auto it = std::find_if(tk.heap_windows.begin(), tk.heap_windows.end(),
                         [w](const toolkit::heap_record& r) { return r.window.get() == w; });
  if (it == tk.heap_windows.end()) return;
  tk.heap.release(it->block);
  tk.heap_windows.erase(it);
}

void window_save_background(toolkit& tk, text_window& w, int slot) {
  uint16_t bytes = uint16_t((w.width + 2) * (w.height + 2) * 2);
  std::optional<pc::FarPtr> buffer = tk.heap.allocate(bytes);
  if (!buffer) fatal_error(tk, kNoMemoryMessage);
  save_slot& s = tk.slots[size_t(slot - 1)];
  s.buffer = *buffer;
  const pc::FarPtr screen = tk.screen_memory;
  for_each_saved_cell(w, [&](int16_t cell, uint16_t pos) {
    tk.machine.copy({s.buffer.seg, uint16_t(s.buffer.off + pos)},
                    {screen.seg, uint16_t(screen.off + uint16_t(cell) * 2u)}, 2);
  });
}

void window_restore_background(toolkit& tk, text_window& w, int slot) {
  const save_slot& s = tk.slots[size_t(slot - 1)];
  const pc::FarPtr screen = tk.screen_memory;
  for_each_saved_cell(w, [&](int16_t cell, uint16_t pos) {
    tk.machine.copy({screen.seg, uint16_t(screen.off + uint16_t(cell) * 2u)},
                    {s.buffer.seg, uint16_t(s.buffer.off + pos)}, 2);
  });
}

void window_open(toolkit& tk, text_window& w, int16_t save) {
  if (save == 1) {
    int slot = 0;
    for (int i = 1; i <= kSaveSlots; ++i) {
      if (tk.slots[size_t(i - 1)].in_use == 0) {
        slot = i;
        break;
      }
    }
    if (slot == 0) fatal_error(tk, kUnknownErrorMessage);
    window_save_background(tk, w, slot);
    w.slot = int16_t(slot);
    tk.slots[size_t(slot - 1)].in_use = 1;
  }
  window_draw(tk, w);
}

void window_draw(toolkit& tk, text_window& w) {
  for (int16_t col = add16(w.left, 1); col <= add16(w.left, w.width); col = add16(col, 1)) {
    window_put_char_colour(tk, tk.screen_window, kUpperBevel, col, w.top, 15, w.background);
    window_put_char_colour(tk, tk.screen_window, kLowerBevel, col, w.bottom, 8, w.background);
  }
  window_clear(tk, w);
}

void window_close(toolkit& tk, text_window& w) {
  // A slot number that the toolkit did not hand out (outside 1..6, or a slot
  // not in use) holds no saved screen: nothing to put back.
  if (!valid_slot(w.slot) || tk.slots[size_t(w.slot - 1)].in_use == 0) {
    w.slot = 0;
    return;
  }
  save_slot& s = tk.slots[size_t(w.slot - 1)];
  window_restore_background(tk, w, w.slot);
  tk.heap.release(s.buffer);
  s.buffer = {};
  s.in_use = 0;
  w.slot = 0;
}

void window_clear(toolkit& tk, text_window& w) {
  for (int16_t y = 1; y <= w.height; ++y) {
    for (int16_t x = 1; x <= w.width; ++x) window_put_char(tk, w, ' ', x, y);
  }
}

void window_goto(toolkit& tk, text_window& w, int16_t x, int16_t y) {
  int16_t col = add16(w.left, x), row = add16(w.top, y);
  w.write_cell = cell_index(col, row);
  if (col >= 1 && col <= kScreenColumns && row >= 1 && row <= kScreenRows)
    tk.console.goto_xy(col, row);
}

void window_put_char(toolkit& tk, text_window& w, int16_t ch, int16_t x, int16_t y) {
  int16_t cell = x == 0 ? w.write_cell : window_cell(w, x, y);
  put_cell(tk, cell, uint8_t(ch), uint8_t(w.attribute));
  w.write_cell = add16(cell, 1);
}

void window_put_char_colour(toolkit& tk, text_window& w, int16_t ch, int16_t x, int16_t y,
                            int16_t foreground, int16_t background) {
  int16_t cell = window_cell(w, x, y);
  put_cell(tk, cell, uint8_t(ch), uint8_t(text_attribute(foreground, background)));
  w.write_cell = add16(cell, 1);
}

void window_set_background_run(toolkit& tk, text_window& w, int16_t x, int16_t y,
                               int16_t background, int16_t count) {
  if (count == 0) count = w.width;
  int16_t cell = window_cell(w, x, y);
  const pc::FarPtr screen = tk.screen_memory;
  for (int16_t i = 0; i < count; ++i) {
    uint16_t off = uint16_t(screen.off + uint16_t(add16(cell, i)) * 2u + 1u);
    uint8_t old = tk.machine.peek(screen.seg, off);
    tk.machine.poke(screen.seg, off, uint8_t((old & 0x0F) | (background << 4)));
  }
}

int16_t window_centre_column(const text_window& w, std::string_view s) {
  return int16_t(uint16_t(uint16_t(w.width) - uint16_t(s.size())) / 2u + 1u);
}

void window_print(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y) {
  if (x == 0) x = window_centre_column(w, s);
  for (size_t i = 0; i < s.size(); ++i) window_put_char(tk, w, uint8_t(s[i]), add16(x, int(i)), y);
}

void window_print_colour(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y,
                         int16_t foreground, int16_t background) {
  if (x == 0) x = window_centre_column(w, s);
  for (size_t i = 0; i < s.size(); ++i)
    window_put_char_colour(tk, w, uint8_t(s[i]), add16(x, int(i)), y, foreground, background);
}

void window_print_field(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y,
                        int16_t field_width, int16_t fill) {
  window_print(tk, w, s, x, y);
  int16_t length = int16_t(s.size());
  int k = field_width - length;
  if (k <= 0) return;
  int16_t ch = fill == 0 ? int16_t(tk.field_fill_char & 0xFF) : fill;
  for (int i = 0; i < k; ++i) window_put_char(tk, w, ch, add16(add16(x, length), i), y);
}

void window_print_coded(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y) {
  if (x == 0) {
    int bars = int(std::count(s.begin(), s.end(), '|'));
    int visible = int(s.size()) - 3 * bars;
    x = int16_t((w.width - visible) / 2 + 1);
  }
  int16_t colour = w.foreground;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '|') {
      // A bar among the last two characters takes what is left as its code.
      std::string_view digits = s.substr(i + 1, 2);
      int16_t n = colour_code_number(digits);
      colour = n == 16 ? int16_t(0x80) : n;
      i += 1 + digits.size();
      continue;
    }
    window_put_char_colour(tk, w, uint8_t(s[i]), x, y, colour, w.background);
    x = add16(x, 1);
    ++i;
  }
}

int16_t window_get_foreground(const text_window& w) { return w.foreground; }
int16_t window_get_background(const text_window& w) { return w.background; }

void window_set_background(text_window& w, int16_t colour) {
  w.background = colour;
  w.attribute = int16_t((w.attribute & 0x0F) | (colour << 4));
}

void fatal_error(toolkit& tk, std::string_view message) {
  tk.console.clear_screen();
  tk.console.set_cursor_type(kordox::CursorType::Normal);
  tk.machine.dos_write(1, message.data(), uint16_t(message.size()));
  tk.machine.exit(255);
}

}  // namespace kordox
