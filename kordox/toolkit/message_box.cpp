#include "kordox/toolkit/message_box.h"

namespace kordox {

void show_message(toolkit& tk, std::string_view text, int16_t x, int16_t y, int16_t foreground,
                  int16_t background, uint16_t milliseconds) {
  const int16_t n = int16_t(text.size());
  if (x == 0) x = int16_t((80 - n) / 2);
  text_window box;
  window_create(tk, &box, int16_t(x - 1), int16_t(y - 1), n, 1, foreground, background, 0, 0);
  window_open(tk, box, 1);
  window_print(tk, box, text, 1, 1);
  tk.console.put_char('\a');
  if (milliseconds == 0) {
    tk.console.get_key();  // of an extended key, the scan code stays queued
  } else {
    tk.console.delay(milliseconds);
  }
  window_close(tk, box);
}

}  // namespace kordox
