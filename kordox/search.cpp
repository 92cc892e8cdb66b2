/*
 * Asks for a text, then steps through the document page by page and stops on pages that contain
 * it. The dialog leaves its result in reader_state as a pattern already folded for the chosen case
 * mode, and lines are folded the same way before comparing. A page is first tested without
 * drawing, so pages without a match never reach the screen. The search keeps its own page position
 * and hands it to the reader's top_line only when the user stops with ESC.
 */
#include "kordox/search.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kordox/toolkit/input_field.h"
#include "kordox/toolkit/keys.h"
#include "kordox/toolkit/message_box.h"

namespace kordox {

namespace {

// The search-mode status line; B3h is the separator.
constexpr std::string_view kSearchStatusLine =
    " |04[ SEARCH MODE ]|00           \xB3 Find Again |04Space bar|00 \xB3              End "
    "Search |04ESC ";

constexpr std::string_view kAskText = "Enter text string to search for:";
constexpr std::string_view kAskCase = "Case-sensitive search?";
constexpr std::string_view kEndOfSearch = "  End of Search!  ";

constexpr int16_t kFieldX = 4, kFieldY = 2, kFieldLength = 32;
constexpr int16_t kToggleX = 16, kToggleY = 5;
constexpr int16_t kMarkBackground = 4;                                // red
constexpr int16_t kToggleOnForeground = 14, kToggleOnBackground = 1;  // yellow on blue

// The longest line the search looks at.
constexpr size_t kLineCopy = 80;

// Upper-casing changes the letters a to z and nothing else.
void upcase(std::string& s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
}

// Line `index` as the search compares it: at most 80 characters, upper-cased
// unless case counts.
std::string compared_line(const reader_state& rs, int16_t index) {
  // Works on a copy because the document itself must keep its case. Cutting at 80 characters keeps
  // matches, and so the red marks, within the row's 80 columns.
  std::string line(document_line(rs, index).substr(0, kLineCopy));
  if (rs.case_sensitive == 0) upcase(line);
  return line;
}

std::string_view pattern(const reader_state& rs) { return rs.search_pattern; }

// The pointer is cleared last, as closing and freeing both still need it.
void close_dialog(reader_state& rs) {
  window_close(rs.tk, *rs.search_dialog);
  window_free(rs.tk, rs.search_dialog);
  rs.search_dialog = nullptr;
}

}  // namespace

int16_t search_text_valid(const reader_state& rs) {
  std::string_view text = rs.search_input;
  if (text.empty()) return 0;
  // One printable character is enough: "a b" passes, while blanks alone are refused.
  for (char c : text) {
    if (char_in_set(uint8_t(c), printable_keys) != 0) return 1;
  }
  return 0;
}

// Both words are drawn on each call so that the one no longer chosen loses its highlight. With x =
// 16, YES starts at column 16, NO at 21, and the cursor stands at 23.
void draw_case_toggle(reader_state& rs, int16_t x, int16_t y) {
  text_window& d = *rs.search_dialog;
  const int16_t fg = window_get_foreground(d), bg = window_get_background(d);
  if (rs.case_sensitive == 1) {
    window_print_colour(rs.tk, d, "YES", x, y, kToggleOnForeground, kToggleOnBackground);
    window_print_colour(rs.tk, d, "no", int16_t(x + 5), y, fg, bg);
  } else {
    window_print_colour(rs.tk, d, "yes", x, y, fg, bg);
    window_print_colour(rs.tk, d, "NO", int16_t(x + 5), y, kToggleOnForeground,
                        kToggleOnBackground);
  }
  // The cursor blinks in yellow on the dialog's grey while the toggle waits.
  window_put_char_colour(rs.tk, d, ' ', int16_t(x + 7), y, kToggleOnForeground, bg);
  window_goto(rs.tk, d, int16_t(x + 7), y);
}

int16_t ask_case_toggle(reader_state& rs, int16_t x, int16_t y) {
  rs.console.set_cursor_type(kordox::CursorType::Normal);
  int byte;
  for (;;) {
    draw_case_toggle(rs, x, y);
    byte = rs.console.get_key();
    if (byte == key_enter || byte == key_esc) break;
    // Keeps the value at 0 or 1. An extended key delivers two bytes, so it flips twice and ends
    // where it began.
    rs.case_sensitive = int16_t(1 - rs.case_sensitive);
  }
  rs.console.set_cursor_type(kordox::CursorType::None);
  return byte == key_enter ? 1 : 0;
}

int16_t ask_search_text(reader_state& rs) {
  toolkit& tk = rs.tk;
  rs.search_dialog = window_create(tk, nullptr, 0, 10, 38, 5, 0, 7, 0, 0);
  // The dialog's screen could not be saved either: end as the toolkit does
  // when its heap runs out.
  if (rs.search_dialog == nullptr) fatal_error(tk, kNoMemoryMessage);
  text_window& d = *rs.search_dialog;
  window_open(tk, d, 1);
  tk.input_background = 1;
  tk.field_fill_char = int16_t(0xFFB0);
  window_print(tk, d, kAskText, 0, 1);
  window_print(tk, d, kAskCase, 0, 4);
  draw_case_toggle(rs, kToggleX, kToggleY);
  // ESC in the text field cancels the search, but ESC in the toggle, like a refused text, only
  // leads back to the field with the text kept.
  for (;;) {
    if (window_edit_field(tk, d, rs.search_input, kFieldX, kFieldY, kFieldLength, 0) == 0) {
      close_dialog(rs);
      return 0;
    }
    if (search_text_valid(rs) == 0) continue;
    if (ask_case_toggle(rs, kToggleX, kToggleY) == 0) continue;
    // Folding a copy leaves search_input as typed for the next time the dialog opens. Both arrays
    // have 33 bytes, so the text and its terminator fit.
    std::string p = rs.search_input;
    if (rs.case_sensitive == 0) upcase(p);
    std::copy(p.begin(), p.end(), rs.search_pattern);
    rs.search_pattern[p.size()] = '\0';
    close_dialog(rs);
    return 1;
  }
}

int16_t page_has_match(const reader_state& rs, int16_t start) {
  for (int16_t i = 0; i < rs.visible_lines; ++i) {
    if (compared_line(rs, int16_t(start + i)).find(pattern(rs)) != std::string::npos) return 1;
  }
  return 0;
}

void mark_page_matches(reader_state& rs, int16_t start) {
  const std::string_view p = pattern(rs);
  // An empty pattern would match at every position and advance by 0, so the loop below would not
  // end.
  if (p.empty()) return;
  for (int16_t i = 0; i < rs.visible_lines; ++i) {
    const std::string line = compared_line(rs, int16_t(start + i));
    // Continues after the whole match: "AA" in "AAAA" is found at 0 and 2. Index 0 is window
    // column 1, hence at + 1.
    for (size_t at = line.find(p); at != std::string::npos; at = line.find(p, at + p.size())) {
      window_set_background_run(rs.tk, *rs.document_window, int16_t(at + 1), int16_t(i + 1),
                                kMarkBackground, int16_t(p.size()));
    }
  }
}

void search_mode(reader_state& rs) {
  if (ask_search_text(rs) == 0) return;
  int16_t page = rs.top_line;
  bool last = false;
  window_print_coded(rs.tk, *rs.status_window, kSearchStatusLine, 1, 1);
  for (;;) {
    if (page_has_match(rs, page) == 1) {
      text_window& doc = *rs.document_window;
      // Clears the previous page and its marks before the lines are printed. They come from the
      // document itself, not from the folded copy, so their case shows unchanged.
      window_clear(rs.tk, doc);
      for (int16_t i = 0; i < rs.visible_lines; ++i)
        window_print(rs.tk, doc, document_line(rs, int16_t(page + i)), 1, int16_t(i + 1));
      mark_page_matches(rs, page);
      if (read_key_in_set(rs.tk, space_esc_keys, no_keys, 0) == key_esc) {
        rs.top_line = page;
        return;
      }
    }
    // Tested after the page has been searched, so the final page is still examined before the end
    // message.
    if (last) {
      show_message(rs.tk, kEndOfSearch, 0, 12, 0, 7, 1500);
      return;
    }
    if (page + 2 * rs.visible_lines - 1 < rs.last_line) page = int16_t(page + rs.visible_lines);
    else page = int16_t(rs.last_line - rs.visible_lines + 1);
    if (page + rs.visible_lines - 1 >= rs.last_line) last = true;
  }
}

}  // namespace kordox
