// KOR-DoX's search: F1 in the reader asks for a text and whether case
// counts, then shows each page from the one on screen onward that holds the
// text, every occurrence on a red background, until the user stops with ESC
// (the reader stays on that page) or the pages run out ("  End of Search!  ",
// and the reader goes back to the page where the search began).
#pragma once

#include <cstdint>

#include "kordox/reader.h"

namespace kordox {

// The whole search; changes top_line only when the user stops with ESC on a
// page with occurrences.
void search_mode(reader_state& rs);

// The search dialog: sets search_input, case_sensitive and search_pattern;
// returns 1 when a search is to run, 0 when ESC in the text field cancelled.
int16_t ask_search_text(reader_state& rs);
// The YES/NO toggle of case_sensitive at dialog position (x, y); the cursor
// goes to x + 7.
void draw_case_toggle(reader_state& rs, int16_t x, int16_t y);
// Runs the toggle: every keyboard byte but Enter and ESC flips it. Returns 1
// for Enter, 0 for ESC.
int16_t ask_case_toggle(reader_state& rs, int16_t x, int16_t y);
// 1 when search_input is not empty and holds a character 21h to 7Eh.
int16_t search_text_valid(const reader_state& rs);
// 1 when one of the visible_lines lines from `start` holds search_pattern.
int16_t page_has_match(const reader_state& rs, int16_t start);
// Gives every occurrence of search_pattern on the page shown from `start`
// background 4 (red) in document_window; occurrences never overlap.
void mark_page_matches(reader_state& rs, int16_t start);

}  // namespace kordox
