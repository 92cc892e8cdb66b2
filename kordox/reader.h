// KOR-DoX's application: start-up, the embedded document and the reader.
//
// reader_state is the application's module state for one run: the page
// position, the document and its line table, the search text, pattern and
// case option, the mouse flag and the application's windows. The search
// (search_mode(reader_state&), viewer/search.h) and printing
// (print_document(reader_state&), viewer/print.h) read and write it; the
// reader calls them on F1 and F2.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kordox/console/console.h"
#include "pc/machine.h"
#include "kordox/toolkit/text_window.h"

namespace kordox {

// Lines on a full reader page.
inline constexpr int16_t kReaderPageLines = 22;

struct reader_state {
  reader_state(pc::Machine& machine, kordox::ConsoleLib& console, toolkit& tk,
               std::span<const uint8_t> document);

  pc::Machine& machine;
  kordox::ConsoleLib& console;
  toolkit& tk;

  int16_t visible_lines = 0;               // line_count, at most 22
  int16_t line_count = 0;                  // the header's line count
  int16_t last_line = 0;                   // line_count - 1
  int16_t top_line = 0;                    // index of the line on the first text row
  std::span<const uint8_t> document_base;  // the embedded document
  uint32_t line_table = 0;                 // offset of the line table in document_base
  int16_t case_sensitive = 0;              // 0: the search compares upper-cased text
  int16_t have_mouse = 0;                  // 1 when a mouse driver was found at start
  char search_input[33] = {};              // the search field's text
  char search_pattern[33] = {};            // what the search looks for
  text_window* document_window = nullptr;  // rows 4 to 25; never opened
  text_window* status_window = nullptr;    // rows 1 to 3
  text_window* search_dialog = nullptr;    // while the search dialog is open
  // Where the crunched screens are decoded: the colour text memory.
  const pc::FarPtr decode_target{pc::Machine::kColourText, 0};
};

// Line `index` (from 0) of the document, straight from the array: the text
// up to its 00h byte.
std::string_view document_line(const reader_state& rs, int16_t index);

// The main routine's steps on a given document (kordox_main runs it on the
// embedded one); returns the exit code.
int kordox_run(pc::Machine& machine, std::span<const uint8_t> document);

void autodetect_mouse(reader_state& rs);
// Reads the header into rs, then runs the start screen until it returns.
void open_embedded_document(reader_state& rs);

// The reader, from its first page until ESC.
void run_reader(reader_state& rs);
// Writes the reader's status line at status_window position (1, 1).
void draw_status_line(reader_state& rs);
// Lines top .. top + visible_lines - 1 into rows 1 .. visible_lines of
// document_window, each filled with blanks to 80 columns.
void draw_page(reader_state& rs, int16_t top);
// The read percentage, "%3.0f" in black on light grey at row 2, column 77.
void show_read_percent(reader_state& rs, double value);
// The percentage of the page on screen: the index of its last line x 100 /
// last_line.
double read_percent(const reader_state& rs);
void reader_line_down(reader_state& rs);
void reader_line_up(reader_state& rs);
void reader_page_down(reader_state& rs);
void reader_page_up(reader_state& rs);
// A key code (extended keys as scan code + 100); with a mouse, vertical
// motion gives Up or Down first.
int16_t reader_read_key(reader_state& rs);
// The visible text page to the second page (offset 1000h) and back.
void save_screen_page(reader_state& rs);
void restore_screen_page(reader_state& rs);

}  // namespace kordox

// The program: KOR-DoX on the document built into it.
int kordox_main(pc::Machine& machine);
