#include "kordox/toolkit/input_field.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kordox/toolkit/keys.h"

namespace kordox {

namespace {

// Length of the zero-terminated text in a buffer (the buffer's size when no
// zero ends it).
size_t text_length(std::span<const char> s) {
  return size_t(std::find(s.begin(), s.end(), '\0') - s.begin());
}

bool ends_at_once(int16_t key) {
  return key == key_enter || key == key_esc || (key >= key_f1 && key <= key_f6) || key == key_up ||
         key == key_pgup || key == key_down || key == key_pgdn;
}

bool printable(int16_t key) { return key >= 0x20 && key <= 0x7E; }

// The field's edit buffer: at most 81 characters and their terminating zero.
class edit_buffer {
 public:
  explicit edit_buffer(std::string_view start) {
    size_t n = std::min(start.size(), size_t(kFieldMaxLength));
    std::copy_n(start.begin(), n, chars_.begin());
    chars_[n] = '\0';
  }
  std::string_view text() const { return {chars_.data(), size_t(length())}; }
  int16_t length() const { return int16_t(std::strlen(chars_.data())); }
  // Removes the character at p; the characters behind it move left.
  void remove(int16_t p) {
    size_t n = size_t(length());
    std::memmove(&chars_[size_t(p)], &chars_[size_t(p) + 1], n - size_t(p));
  }
  // Stores ch at p and ends the text right after it.
  void store_and_end(int16_t p, char ch) {
    chars_[size_t(p)] = ch;
    chars_[size_t(p) + 1] = '\0';
  }
  // Replaces the character at p; the rest of the text stays.
  void replace(int16_t p, char ch) { chars_[size_t(p)] = ch; }

 private:
  std::array<char, kFieldMaxLength + 1> chars_{};
};

}  // namespace

int16_t has_unprintable(std::string_view s) {
  for (char c : s) {
    uint8_t b = uint8_t(c);
    if (b == 0) break;
    if (b < 0x20 || b > 0x7E) return 1;
  }
  return 0;
}

char* pad_with_spaces(std::span<char> s, int16_t length) {
  if (s.empty()) return s.data();
  size_t n = std::min(size_t(std::max<int16_t>(length, 0)), s.size() - 1);
  size_t len = text_length(s);
  if (len < n) {
    std::fill(s.begin() + std::ptrdiff_t(len), s.begin() + std::ptrdiff_t(n), ' ');
    s[n] = '\0';
  }
  return s.data();
}

int16_t window_edit_field(toolkit& tk, text_window& w, std::span<char> text, int16_t x, int16_t y,
                          int16_t max, int16_t pad) {
  if (text.size() < 2) return 1;  // no room for even one character
  max = std::clamp<int16_t>(max, 1, int16_t(std::min<size_t>(kFieldMaxLength, text.size() - 1)));

  tk.console.set_cursor_type(kordox::CursorType::Normal);
  w.attribute = text_attribute(tk.input_foreground, tk.input_background);
  if (has_unprintable({text.data(), text_length(text)}) == 1) text[0] = '\0';

  edit_buffer buffer({text.data(), std::min(text_length(text), size_t(max))});
  auto draw_field = [&] { window_print_field(tk, w, buffer.text(), x, y, max, 0); };
  draw_field();

  int16_t p = 0;
  window_goto(tk, w, x, y);
  int16_t key = read_key_in_set(tk, field_plain_keys, field_first_extended_keys, 0);
  if (!ends_at_once(key)) {
    for (;;) {
      const int16_t length = buffer.length();
      if (key == key_backspace) {
        if (p > 0) {
          --p;
          buffer.remove(p);
          draw_field();
        }
      } else if (printable(key)) {
        if (p == length || p == max - 1) {
          buffer.store_and_end(p, char(key));
        } else {
          // Inside the text: the character is typed over the one under the
          // cursor and the rest of the text stays, as the field shows it.
          buffer.replace(p, char(key));
        }
        window_put_char(tk, w, key, 0, 0);
        if (p < max - 1) ++p;
      } else if (key == key_home) {
        p = 0;
      } else if (key == key_left) {
        if (p > 0) --p;
      } else if (key == key_right) {
        if (p < length && p < max - 1) ++p;
      } else if (key == key_end) {
        p = length < max ? length : int16_t(max - 1);
      } else if (key == key_del) {
        if (p < length) {
          buffer.remove(p);
          draw_field();
        }
      }
      window_goto(tk, w, int16_t(x + p), y);
      key = read_key_in_set(tk, field_plain_keys, field_extended_keys, 0);
      if (key == key_enter || key == key_esc) break;
    }
  }

  if (key == key_enter) {
    std::string_view edited = buffer.text();
    std::copy(edited.begin(), edited.end(), text.begin());
    text[edited.size()] = '\0';
  }
  if (pad != 0) pad_with_spaces(text, max);
  w.attribute = text_attribute(w.foreground, w.background);
  tk.console.set_cursor_type(kordox::CursorType::None);
  return key == key_esc ? 0 : 1;
}

}  // namespace kordox
