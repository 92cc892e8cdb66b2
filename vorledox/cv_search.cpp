// Search (S) and printing (P).
#include "vorledox/compact_viewer.h"

namespace vorledox {

namespace {

constexpr uint8_t kCtrlA = 0x01, kBackspace = 0x08;
constexpr uint16_t kPrinterHandle = 4;
constexpr uint16_t kPrintChunk = 255;

}  // namespace

std::optional<uint16_t> CompactViewer::cv_read_line(uint16_t max, char* buffer) {
  m_.write_char_attr(' ', kAttrInput, max);
  uint16_t n = 0;
  for (;;) {
    const uint8_t c = m_.dos_read_char(true);
    const pc::CursorState cur = m_.get_cursor();
    if (n < max && line_filter_(c)) {
      m_.write_char(c, 1);
      buffer[n++] = char(c);
      m_.set_cursor_pos(cur.row, uint8_t(cur.col + 1));
    } else if (c == kCR) {
      buffer[n] = '\0';
      return n;
    } else if (c == kCtrlA) {
      return std::nullopt;
    } else if (c == kBackspace && n > 0) {
      m_.set_cursor_pos(cur.row, uint8_t(cur.col - 1));
      m_.write_char(' ', 1);
      --n;
    }
  }
}

// Waits for Y or N in either case; other keys are ignored.
uint8_t CompactViewer::ask_yes_no() {
  for (;;) {
    const uint8_t c = uint8_t(m_.key_read()) & 0xDF;
    if (c == 'Y' || c == 'N') return c;
  }
}

// The first hit at or after `from`, or nullopt when the end mark comes first.
std::optional<uint32_t> CompactViewer::scan_for_text(uint32_t from) const {
  const auto* t = reinterpret_cast<const uint8_t*>(cv_search_text_);
  for (uint32_t q = from;; ++q) {
    if (doc_byte(q) == kFormFeed || doc_byte(q + 1) == kFormFeed) return std::nullopt;
    if (search_length_ == 0) continue;
    if (search_length_ >= 2 && (doc_byte(q) != t[0] || doc_byte(q + 1) != t[1])) continue;
    uint16_t i = search_length_ >= 2 ? 2 : 0;
    while (i < search_length_ && doc_byte(q + i) == t[i]) ++i;
    if (i == search_length_) return q;
  }
}

void CompactViewer::cv_search() {
  cv_put_string("Enter search string: ", kPromptField, kAttrPrompt);
  m_.set_cursor_shape(0x0C, 0x0D);
  m_.set_cursor_pos(3, 24);
  const auto typed = cv_read_line(kSearchMax, cv_search_text_);
  m_.set_cursor_shape(0x0D, 0x00);
  if (!typed) {
    cv_clear_prompt();
    return;
  }
  search_length_ = *typed;
  uint32_t next = 0;
  for (;;) {
    cv_clear_prompt();
    cv_put_string("Searching...", kPromptField, kAttrPrompt);
    const auto hit = scan_for_text(next);
    if (!hit) {
      cv_put_string("String not found!", kPromptField, kAttrPrompt);
      return;
    }
    cv_search_position_ = *hit;
    cv_top_line_ = *hit;
    if (*hit != 0 && doc_byte(*hit - 1) != kLF) cv_line_up();
    cv_draw_text();
    for (int i = 0; i < kRowCells; ++i)
      m_.poke(pc::Machine::kColourText, uint16_t(kTextArea + i * 2 + 1), kAttrHit);
    cv_clear_prompt();
    cv_put_string("Search again? [Y/N]: ", kPromptField, kAttrPrompt);
    if (ask_yes_no() == 'N') {
      cv_clear_prompt();
      return;
    }
    next = cv_search_position_ + 1;
  }
}

void CompactViewer::cv_print_document() {
  cv_clear_prompt();
  cv_put_string("Are you sure you want to print the document? [Y/N]: ", kPromptField, kAttrPrompt);
  if (ask_yes_no() == 'N') {
    cv_clear_prompt();
    return;
  }
  cv_clear_prompt();
  cv_put_string("Printing document...Press ESC to abort", kPromptField, kAttrPrompt);
  // The first waiting key, when it is ESC, is taken: the job stops.
  auto take_escape = [this] {
    const auto key = m_.key_peek();
    if (!key || uint8_t(*key) != kEsc) return false;
    m_.key_read();
    return true;
  };
  for (uint32_t pos = 0;; pos += kPrintChunk) {
    if (take_escape()) break;
    // Up to and including the form feed; a document without one ends with
    // its last loaded byte.
    uint16_t len = 0;
    bool last = false;
    while (len < kPrintChunk && !last) {
      if (pos + len >= doc_size_) {
        last = true;
        break;
      }
      last = doc_byte(pos + len++) == kFormFeed;
    }
    if (len == 0) break;
    const auto written = m_.dos_write_mem(kPrinterHandle, doc_ptr(pos), len);
    if (!written || written.value != len) {
      // The printer gave up on the chunk (it stayed busy, or failed): an
      // ESC pressed meanwhile to stop it has done so, and is not left for
      // the key loop to quit on.
      take_escape();
      break;
    }
    if (last) break;
  }
  cv_clear_prompt();
}

}  // namespace vorledox
