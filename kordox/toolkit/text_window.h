// KOR-DoX's text window toolkit: the window layer.
//
// A text_window is a panel on the 80x25 colour text screen with a white
// bevel above and a dark grey bevel below. Windows opened with a saved
// background put the screen back when they close. Every output operation
// writes straight into the colour text memory at B800h, one cell at a time,
// without clipping.
//
// Window-relative positions: position (x, y) of a window is screen column
// left + x, row top + y; the interior is x 1..width, y 1..height. For
// window_print, window_print_colour and window_print_coded x = 0 centres.
//
// All numbers are signed 16-bit, as the toolkit has always kept them; a
// character is passed as a 16-bit value of which only the low byte counts.
//
// The toolkit's run state (screen_window, the six save slots, the settings
// the application writes directly, the heap) lives in one `toolkit` object
// per program run; every operation takes it first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kordox/console/console.h"
#include "pc/machine.h"
#include "kordox/toolkit/heap.h"

namespace kordox {

// One window: twelve signed 16-bit words, in this order.
struct text_window {
  int16_t left = 0;        // screen column of the left frame column (0: full width)
  int16_t top = 0;         // screen row of the upper bevel
  int16_t width = 0;       // interior columns
  int16_t height = 0;      // interior rows
  int16_t right = 0;       // left + width + 1
  int16_t bottom = 0;      // top + height + 1
  int16_t foreground = 0;  // 0..15
  int16_t background = 0;  // 0..7 (8..15 set the blink bit)
  int16_t reserved = 0;    // kept, never read
  int16_t slot = 0;        // save slot 1..6 while open with a saved background, else 0
  int16_t write_cell = 0;  // cell_index of the next character written without a position
  int16_t attribute = 0;   // foreground | background << 4 (low byte reaches the screen)
};

inline constexpr int kSaveSlots = 6;

// One save slot: the heap buffer holding the screen under an open window.
struct save_slot {
  pc::FarPtr buffer{};
  int16_t in_use = 0;
};

// The toolkit's module state for one run. Constructing it runs
// screen_window_init.
struct toolkit {
  toolkit(pc::Machine& machine, kordox::ConsoleLib& console);
  ~toolkit();
  toolkit(const toolkit&) = delete;
  toolkit& operator=(const toolkit&) = delete;

  pc::Machine& machine;
  kordox::ConsoleLib& console;
  far_heap heap;

  // The first cell of the colour text memory; fixed.
  const pc::FarPtr screen_memory{pc::Machine::kColourText, 0};

  // The window that covers the whole screen; never opened or closed.
  text_window screen_window;

  // Slots 1..6 at indices 0..5.
  std::array<save_slot, kSaveSlots> slots{};

  // Fill character of window_print_field when none is given (low byte);
  // the light shade B0h, stored sign-extended.
  int16_t field_fill_char = int16_t(0xFFB0);

  // Colours of the one-line input field while it edits (yellow on red).
  int16_t input_foreground = 14;
  int16_t input_background = 4;

  // Window records that window_create allocated on the heap.
  struct heap_record {
    std::unique_ptr<text_window> window;
    pc::FarPtr block;
  };
  std::vector<heap_record> heap_windows;
};

// ---- the window operations ----------------------------------------------

// Fills `record` (or, when it is null, a record allocated on the heap) and
// returns it; returns null when the heap allocation fails. left 0 with a top
// other than 0 centres the window in the 80 columns.
text_window* window_create(toolkit& tk, text_window* record, int16_t left, int16_t top,
                           int16_t width, int16_t height, int16_t foreground, int16_t background,
                           int16_t reserved, int16_t slot);
// Gives a record that window_create allocated back to the heap (after
// closing it). Records that the heap does not hold are left alone.
void window_free(toolkit& tk, text_window* w);

// save = 1 saves the screen under the window in the lowest free save slot
// (fatal when none is free or the heap cannot hold the buffer); then the
// bevels are drawn and the interior cleared.
void window_open(toolkit& tk, text_window& w, int16_t save);
// Puts the saved screen back and frees the slot; nothing when the window
// holds no slot.
void window_close(toolkit& tk, text_window& w);
// Blanks the interior in the current attribute.
void window_clear(toolkit& tk, text_window& w);
// Moves write_cell and the hardware cursor to (x, y).
void window_goto(toolkit& tk, text_window& w, int16_t x, int16_t y);

// One character in the current attribute; x = 0 writes at write_cell.
void window_put_char(toolkit& tk, text_window& w, int16_t ch, int16_t x, int16_t y);
// One character in the given colours; x = 0 is the frame column.
void window_put_char_colour(toolkit& tk, text_window& w, int16_t ch, int16_t x, int16_t y,
                            int16_t foreground, int16_t background);
// Gives count cells from (x, y) the background bg, keeping their foreground
// bits and characters; count 0 means width cells.
void window_set_background_run(toolkit& tk, text_window& w, int16_t x, int16_t y,
                               int16_t background, int16_t count);
// A string in the current attribute; x = 0 centres it.
void window_print(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y);
// A string in the given colours; x = 0 centres it.
void window_print_colour(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y,
                         int16_t foreground, int16_t background);
// A string followed by fill characters up to field_width cells; fill 0 uses
// the low byte of field_fill_char.
void window_print_field(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y,
                        int16_t field_width, int16_t fill);
// A string with colour codes: "|NN" switches the foreground to NN (16: the
// blink bit on black) on the window's background; x = 0 centres the visible
// characters.
void window_print_coded(toolkit& tk, text_window& w, std::string_view s, int16_t x, int16_t y);

int16_t window_get_foreground(const text_window& w);
int16_t window_get_background(const text_window& w);
// Sets background and the background bits of attribute.
void window_set_background(text_window& w, int16_t colour);

// (row - 1) x 80 + column - 1, in 16-bit arithmetic.
int16_t cell_index(int16_t column, int16_t row);
// foreground | background << 4.
int16_t text_attribute(int16_t foreground, int16_t background);

// ---- inside the toolkit (exposed for the toolkit's other parts) ---------

void window_save_background(toolkit& tk, text_window& w, int slot);
void window_restore_background(toolkit& tk, text_window& w, int slot);
void window_draw(toolkit& tk, text_window& w);
// The column at which s stands centred in w (unsigned 16-bit arithmetic).
int16_t window_centre_column(const text_window& w, std::string_view s);
void screen_window_init(toolkit& tk);

// The fatal path: clears the screen, sets the normal cursor, writes message
// to the standard output without a line end and ends the program with exit
// code 255. No window is closed.
[[noreturn]] void fatal_error(toolkit& tk, std::string_view message);

inline constexpr std::string_view kNoMemoryMessage = "ERROR: Not enuff memory!";
inline constexpr std::string_view kUnknownErrorMessage = "ERROR: Unknown error!";

}  // namespace kordox
