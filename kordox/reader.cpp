/*
 * Drives the viewer from start-up to the exit screen and shows the document a page at a time.
 * kordox_run sets up one reader_state and hands control to the start screen, which comes back here
 * through run_reader. The header must be read before that, because the page arithmetic rests on
 * line_count, last_line and visible_lines. In the reader's loop a movement key changes top_line,
 * and the text rows are then scrolled or redrawn to match. Line indexes count from 0, window rows
 * from 1.
 */
#include "kordox/reader.h"

#include <cmath>
#include <cstring>

#include "kordox/print.h"
#include "kordox/search.h"
#include "kordox/start_screen.h"
#include "kordox/toolkit/keys.h"
#include "kordox/toolkit/pointer.h"

namespace kordox {

namespace {

// B3h is the separator, 18h and 19h the arrows up and down.
constexpr std::string_view kStatusLine =
    " |00Quit |04ESC|00\xB3|00Search |04F1|00\xB3Print |04F2|00\xB3 Scroll|04 [Mouse \x18 \x19 "
    "PgUp-PgDn Home-End]|00 \xB3% Read     ";

constexpr std::string_view kMouseMessage = "Mouse Autodetection - Please wait...";

// 80 columns x 25 rows x 2 bytes per cell; the second page starts at byte 4096, so the saved copy
// does not overlap the visible page.
constexpr uint16_t kPageBytes = 4000;
constexpr uint16_t kSecondPage = 0x1000;

// Little-endian. The size is tested by subtraction because at + 4 could wrap for a large offset; a
// value that does not fit whole reads as 0.
uint32_t read32(std::span<const uint8_t> d, uint32_t at) {
  if (at > d.size() || d.size() - at < 4) return 0;
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

uint16_t read16(std::span<const uint8_t> d, uint32_t at) {
  if (at > d.size() || d.size() - at < 2) return 0;
  return uint16_t(d[at] | d[at + 1] << 8);
}

// The end of the page on screen is not shown yet.
bool end_not_shown(const reader_state& rs) {
  return rs.top_line + rs.visible_lines - 1 < rs.last_line;
}

void write_document_row(reader_state& rs, int16_t line, int16_t row) {
  window_print_field(rs.tk, *rs.document_window, document_line(rs, line), 1, row, 80, ' ');
}

}  // namespace

reader_state::reader_state(pc::Machine& m, kordox::ConsoleLib& c, toolkit& t,
                           std::span<const uint8_t> document)
    : machine(m), console(c), tk(t), document_base(document) {}

// The result is a view into the document array, not a copy. An offset past the array gives an
// empty line, and a line without its 00h byte runs to the array's end.
std::string_view document_line(const reader_state& rs, int16_t index) {
  // The table is indexed with 16-bit offsets. The header is trusted; the
  // reads only stay inside the array.
  uint32_t entry = rs.line_table + uint16_t(uint16_t(index) * 4u);
  uint32_t start = read32(rs.document_base, entry);
  if (start >= rs.document_base.size()) return {};
  const char* text = reinterpret_cast<const char*>(rs.document_base.data()) + start;
  size_t room = rs.document_base.size() - start;
  const void* nul = std::memchr(text, 0, room);
  return {text, nul ? size_t(static_cast<const char*>(nul) - text) : room};
}

int kordox_run(pc::Machine& m, std::span<const uint8_t> document) {
  kordox::ConsoleLib console(m);
  toolkit tk(m, console);
  reader_state rs(m, console, tk, document);

  console.set_cursor_type(kordox::CursorType::None);
  autodetect_mouse(rs);
  rs.document_window = window_create(tk, nullptr, 0, 3, 80, 22, 14, 1, 0, 0);
  rs.status_window = window_create(tk, nullptr, 0, 1, 80, 1, 0, 7, 0, 0);
  // Without them the viewer cannot show anything: end as the toolkit does
  // when its heap runs out.
  if (rs.document_window == nullptr || rs.status_window == nullptr)
    fatal_error(tk, kNoMemoryMessage);
  open_embedded_document(rs);
  show_exit_screen(rs);
  return 0;
}

void autodetect_mouse(reader_state& rs) {
  rs.machine.dos_write(1, kMouseMessage.data(), uint16_t(kMouseMessage.size()));
  if (pointer_detect(rs.machine) == 1) {
    rs.have_mouse = 1;
    pointer_set_speed(rs.machine, 17, 17);
  }
}

// With 300 lines last_line is 299 and visible_lines 22; with 10 lines they are 9 and 10, so a
// short document fits on one page and top_line stays 0.
void open_embedded_document(reader_state& rs) {
  rs.line_table = read32(rs.document_base, 0);
  rs.line_count = int16_t(read16(rs.document_base, 4));
  rs.last_line = int16_t(rs.line_count - 1);
  rs.visible_lines = rs.line_count < kReaderPageLines ? rs.line_count : kReaderPageLines;
  run_mode_menu(rs);
}

void draw_status_line(reader_state& rs) {
  window_print_coded(rs.tk, *rs.status_window, kStatusLine, 1, 1);
}

void draw_page(reader_state& rs, int16_t top) {
  for (int16_t i = 0; i < rs.visible_lines; ++i)
    write_document_row(rs, int16_t(top + i), int16_t(i + 1));
}

double read_percent(const reader_state& rs) {
  // A one-line document has its last line as its first (0 / 0): all of it
  // is on the page, so it reads 100.
  if (rs.last_line == 0) return 100.0;
  return double(rs.top_line + rs.visible_lines - 1) * double(100.0f) / double(rs.last_line);
}

void show_read_percent(reader_state& rs, double value) {
  // The status line ends in five blanks, columns 76 to 80, so the three digits fall on blank cells
  // at 77 to 79.
  window_goto(rs.tk, *rs.status_window, 77, 1);
  rs.console.text_attribute(uint8_t(text_attribute(0, 7)));
  // The nearest whole number; an exact half goes away from zero.
  rs.console.print("%3.0f", std::round(value));
}

// Scrolls screen rows 5 to 25 up by one and writes just the line that comes into view. The caller
// checks end_not_shown first, which also means a full page of 22 lines, so the new line belongs in
// row 22. top_line must change before that line's index is taken from it.
void reader_line_down(reader_state& rs) {
  rs.top_line = int16_t(rs.top_line + 1);
  rs.console.move_text(1, 5, 80, 25, 1, 4);
  write_document_row(rs, int16_t(rs.top_line + rs.visible_lines - 1), rs.visible_lines);
}

void reader_line_up(reader_state& rs) {
  rs.top_line = int16_t(rs.top_line - 1);
  rs.console.move_text(1, 4, 80, 24, 1, 5);
  write_document_row(rs, rs.top_line, 1);
}

void reader_page_down(reader_state& rs) {
  if (rs.top_line + 2 * rs.visible_lines - 1 < rs.last_line)
    rs.top_line = int16_t(rs.top_line + rs.visible_lines);
  else rs.top_line = int16_t(rs.last_line - 21);
  draw_page(rs, rs.top_line);
}

void reader_page_up(reader_state& rs) {
  // Stops at the first line: from 30 the page goes to 8, from 15 to 0.
  if (rs.top_line - rs.visible_lines > 0) rs.top_line = int16_t(rs.top_line - rs.visible_lines);
  else rs.top_line = 0;
  draw_page(rs, rs.top_line);
}

// With a mouse this polls motion and keyboard in turn and reads a key only once one is waiting,
// since a blocking read would shut out the mouse.
int16_t reader_read_key(reader_state& rs) {
  if (rs.have_mouse) {
    for (;;) {
      int16_t direction = kPointerStill;
      pointer_vertical_motion(rs.machine, direction);
      if (direction == kPointerUp) return key_up;
      if (direction == kPointerDown) return key_down;
      if (rs.console.key_hit()) break;
    }
  }
  int c = rs.console.get_key();
  // An extended key arrives as 0 and then its scan code. Adding 100 keeps the two kinds apart: Up,
  // scan code 72, becomes 172, while the letter H stays 72.
  if (c == 0) return int16_t(rs.console.get_key() + 100);
  return int16_t(c);
}

void save_screen_page(reader_state& rs) {
  // The destination comes first in copy.
  rs.machine.copy({pc::Machine::kColourText, kSecondPage}, {pc::Machine::kColourText, 0},
                  kPageBytes);
}

void restore_screen_page(reader_state& rs) {
  rs.machine.copy({pc::Machine::kColourText, 0}, {pc::Machine::kColourText, kSecondPage},
                  kPageBytes);
}

void run_reader(reader_state& rs) {
  rs.search_input[0] = 0;
  rs.case_sensitive = 0;
  // Must come before the first drawing: the start screen is not decoded again after the reader, so
  // this copy is what brings it back on ESC.
  save_screen_page(rs);
  rs.top_line = 0;
  window_open(rs.tk, *rs.status_window, 0);
  draw_status_line(rs);
  draw_page(rs, rs.top_line);
  int16_t key;
  do {
    show_read_percent(rs, read_percent(rs));
    key = reader_read_key(rs);
    switch (key) {
      case key_f1:
        // The search puts up its own status line and pages and may have moved top_line, so both
        // parts of the screen are drawn again.
        search_mode(rs);
        draw_status_line(rs);
        draw_page(rs, rs.top_line);
        break;
      case key_f2:
        print_document(rs);
        break;
      case key_home:
        if (rs.top_line > 0) {
          rs.top_line = 0;
          draw_page(rs, 0);
        }
        break;
      case key_up:
        if (rs.top_line > 0) reader_line_up(rs);
        break;
      case key_pgup:
        if (rs.top_line > 0) reader_page_up(rs);
        break;
      case key_end:
        if (end_not_shown(rs)) {
          rs.top_line = int16_t(rs.last_line - rs.visible_lines + 1);
          draw_page(rs, rs.top_line);
        }
        break;
      case key_down:
        if (end_not_shown(rs)) reader_line_down(rs);
        break;
      case key_pgdn:
        if (end_not_shown(rs)) reader_page_down(rs);
        break;
      default:
        break;
    }
  } while (key != key_esc);
  restore_screen_page(rs);
}

}  // namespace kordox
