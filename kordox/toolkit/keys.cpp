#include "kordox/toolkit/keys.h"

namespace kordox {

int16_t char_in_set(int16_t ch, key_set set) {
  const int8_t c = int8_t(uint8_t(ch));
  const size_t n = set.size();
  for (size_t i = 0; i < n; ++i) {
    // Two dots with a character on each side: a range. A set that begins
    // with two dots has no lower end, so its dots count as themselves.
    if (i > 0 && i + 2 < n && set[i] == '.' && set[i + 1] == '.') {
      if (int8_t(set[i - 1]) < c && c < int8_t(set[i + 2])) return int16_t(i + 1);
      ++i;  // go on at the end character, compared by itself
      continue;
    }
    if (int8_t(set[i]) == c) return int16_t(i + 1);
  }
  return 0;
}

int16_t read_key_in_set(toolkit& tk, key_set plain, key_set extended, int16_t upcase) {
  for (;;) {
    uint8_t byte = uint8_t(tk.console.get_key());
    if (byte == 0) {
      uint8_t scan = uint8_t(tk.console.get_key());
      if (char_in_set(scan, extended) != 0) return extended_key_code(scan);
      continue;
    }
    if (upcase != 0 && byte >= 'a' && byte <= 'z') byte = uint8_t(byte - 'a' + 'A');
    if (char_in_set(byte, plain) != 0) return byte;
  }
}

}  // namespace kordox
