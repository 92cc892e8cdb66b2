#include "kordox/start_screen.h"

#include "documents/exit_screen.h"
#include "documents/mode_screen.h"
#include "kordox/crunch/crunch.h"
#include "kordox/print.h"
#include "kordox/toolkit/keys.h"
#include "kordox/toolkit/pointer.h"

namespace kordox {

namespace {

// The choice row's columns: the markers before and after the label.
constexpr int16_t kMarkersBefore = 27;
constexpr int16_t kLabel = 30;
constexpr int16_t kMarkersAfter = 52;
constexpr int16_t kMarkerCells = 3;
constexpr int16_t kLabelCells = 22;

// The choice row painted as chosen (markers blue, label white on blue) or
// not (markers invisible, label light red).
void paint_choice(toolkit& tk, int16_t row, bool chosen) {
  const int16_t marker = chosen ? 1 : 0;
  paint_attribute_run(tk, kMarkersBefore, row, marker, 0, kMarkerCells);
  if (chosen) paint_attribute_run(tk, kLabel, row, 15, 1, kLabelCells);
  else paint_attribute_run(tk, kLabel, row, 12, 0, kLabelCells);
  paint_attribute_run(tk, kMarkersAfter, row, marker, 0, kMarkerCells);
}

// The console's text window over the whole screen.
void whole_screen(kordox::ConsoleLib& console) { console.window(1, 1, 80, 25); }

}  // namespace

void paint_attribute_run(toolkit& tk, int16_t x, int16_t y, int16_t foreground, int16_t background,
                         int16_t n) {
  const uint8_t attr = uint8_t(foreground + 16 * background);
  // The cell's offset in 16-bit arithmetic: the run wraps inside the
  // segment as the video memory does.
  uint16_t off = uint16_t(tk.screen_memory.off + uint16_t(cell_index(x, y)) * 2u + 1u);
  for (int16_t i = 0; i < n; ++i, off = uint16_t(off + 2))
    tk.machine.poke(tk.screen_memory.seg, off, attr);
}

void run_mode_menu(reader_state& rs) {
  whole_screen(rs.console);
  rs.console.text_background(0);
  rs.console.clear_screen();
  crunch::uncrunch_screen(rs.machine, mode_screen, rs.decode_target, mode_screen_length);

  int16_t mode_choice = 0;
  int16_t highlighted = kFirstChoiceRow;
  for (;;) {
    const int16_t row = int16_t(kFirstChoiceRow + mode_choice);
    if (highlighted != row) {
      paint_choice(rs.tk, highlighted, false);
      highlighted = row;
    }
    paint_choice(rs.tk, row, true);

    const int16_t key = read_key_in_set(rs.tk, enter_esc_keys, up_down_keys, 1);
    if (key == key_esc) return;
    if (key == key_up || key == key_down) {
      mode_choice = int16_t(1 - mode_choice);
    } else if (key == key_enter) {
      // Both leave the screen as they found it, so it is not decoded again.
      if (mode_choice == 0) run_reader(rs);
      else export_ascii(rs);
    }
  }
}

void show_exit_screen(reader_state& rs) {
  kordox::ConsoleLib& console = rs.console;
  whole_screen(console);
  console.text_colour(7);
  console.text_background(0);
  console.clear_screen();
  crunch::uncrunch_screen(rs.machine, exit_screen, rs.decode_target, exit_screen_length);

  // Any key: one keyboard byte (an extended key's scan code is left unread).
  console.get_key();

  console.set_cursor_type(kordox::CursorType::Normal);
  window_set_background(rs.tk.screen_window, 0);
  console.clear_screen();
  window_print_coded(rs.tk, rs.tk.screen_window, kFarewellLine, 1, 1);
  if (rs.have_mouse) pointer_set_speed(rs.machine, 50, 50);
}

}  // namespace kordox
