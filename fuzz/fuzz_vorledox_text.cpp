// The compact viewer's text area and line moves over arbitrary document
// bytes: drawing writes rows 7 to 21 only, in the text attribute, and the top
// line never leaves the loaded bytes, whatever the moves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compact_viewer/viewer.h"
#include "pc/machine.h"

namespace {

// The screen (or, with `whole`, all of the text memory) holds the sentinel
// outside the text area and only document text inside it.
void check_screen(pc::Machine& m, bool q_allowed, bool whole = false) {
  for (uint32_t off = 0; off < (whole ? 0x10000u : 4000u); ++off) {
    const uint8_t b = m.peek(0xB800, uint16_t(off));
    const bool text_area = off >= vorledox::kTextArea && off < vorledox::kTextArea + 15 * 160;
    if (!text_area && b != 0xA5) std::abort();
    if (text_area && off % 2 == 1 && b != vorledox::kAttrText) std::abort();
    if (text_area && off % 2 == 0 && b == 'Q' && !q_allowed) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine* m = new pc::Machine();
  static const vorledox::Settings settings;
  if (size < 1 || size > 40000) return 0;
  // The first byte picks the moves; the rest is the document.
  const uint8_t script = data[0];
  const uint32_t doc_size = uint32_t(size - 1);
  vorledox::CompactViewer v(*m, settings);
  v.attach(0x1000, doc_size);
  m->write_block(v.doc_ptr(0), data + 1, doc_size);
  // Bytes past the document: a reader that runs past the loaded end would
  // draw these instead of blanks.
  m->fill(v.doc_ptr(doc_size), 'Q', 256);
  const bool q_allowed = std::memchr(data + 1, 'Q', doc_size) != nullptr;
  m->fill({0xB800, 0}, 0xA5, 0x10000);
  v.cv_draw_text();
  check_screen(*m, q_allowed);
  for (int step = 0; step < 40; ++step) {
    switch ((script >> (step % 8)) & 3) {
      case 0: v.cv_line_down(); break;
      case 1: v.cv_page_down(); break;
      case 2: v.cv_line_up(); break;
      case 3: if (step % 3 == 0) v.cv_page_up(); else v.cv_line_down(); break;
    }
    if (v.cv_top_line() > doc_size) std::abort();
    v.cv_draw_text();
    check_screen(*m, q_allowed);
  }
  check_screen(*m, q_allowed, true);
  return 0;
}
