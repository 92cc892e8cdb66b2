// Start-up, the document, the frame screen, the text view and the key loop.
#include <cstdint>
#include <cstring>
#include <string>

#include "vorledox/frame_screen.h"
#include "vorledox/compact_viewer.h"
#include "kordox/crunch/crunch.h"

namespace vorledox {

namespace {

constexpr char kBanner[] =
    "\r\nVorleDox Viewer v1.0 programmed by Dunmoral\r\n\r\nLoading doc file...\r\n\r\n$";
constexpr char kNoMemory[] = "Not enough memory available\r\n$";

}  // namespace

// Stored once: NUL-ended for the screen writer, "$"-ended for DOS.
const char kNotFound[] = " not found\0\r\n$";
const size_t kNotFoundSize = sizeof kNotFound - 1;

const CompactViewer::KeyBinding CompactViewer::char_key_table[] = {
    {kEsc, &CompactViewer::cv_quit},          {'S', &CompactViewer::cv_search},
    {'s', &CompactViewer::cv_search},         {'P', &CompactViewer::cv_print_document},
    {'p', &CompactViewer::cv_print_document}, {0, nullptr},
};

const CompactViewer::KeyBinding CompactViewer::scan_key_table[] = {
    {0x48, &CompactViewer::cv_line_up},
    {0x50, &CompactViewer::cv_line_down},
    {0x49, &CompactViewer::cv_page_up},
    {0x51, &CompactViewer::cv_page_down},
    {0, nullptr},
};

void cv_main(pc::Machine& m, const Settings& settings) {
  CompactViewer viewer(m, settings);
  viewer.cv_main();
}

void CompactViewer::print_dollar(const char* text, size_t len) {
  m_.dos_print(std::string_view(text, len));
}

void CompactViewer::cv_main() {
  cv_clear_screen();
  print_dollar(kBanner, sizeof kBanner - 1);

  const std::string_view name(s_.document_name.data());
  auto opened = m_.dos_open(name, 2);
  if (!opened) {
    std::string msg(s_.document_name.data(), s_.document_name.size());
    msg.append(kNotFound, kNotFoundSize);
    print_dollar(msg.data(), msg.size());
    m_.exit(255);
  }
  handle_ = uint16_t(opened.value);

  // A size that DOS can't report (a file of 4 GB or more) is more than any
  // block of memory holds.
  const auto end = m_.dos_seek(handle_, 2, 0);
  const uint32_t need = end ? kPictureParagraphs + end.value / 16 + 1 : UINT32_MAX;
  uint32_t largest;
  if (auto query = m_.dos_alloc(0xFFFF); query.ok) {
    m_.dos_free(query.seg);
    largest = 0xFFFF;
  } else {
    largest = query.largest;
  }
  pc::DosAlloc block;
  if (need > largest || !(block = m_.dos_alloc(uint16_t(need))).ok) {
    print_dollar(kNoMemory, sizeof kNoMemory - 1);
    m_.exit(255);
  }
  attach(block.seg, 0);

  m_.dos_seek(handle_, 0, 0);
  cv_read_document((need - kPictureParagraphs) * 16);
  cv_top_line_ = 0;

  start_mode_ = m_.get_mode();
  m_.set_mode(3);
  cv_draw_frame();
  cv_draw_text();
  key_loop();
}

void CompactViewer::cv_read_document(uint32_t capacity) {
  uint32_t total = 0;
  uint16_t seg = doc_seg_;
  for (;;) {
    // Never past the block: a file that grew since it was measured is cut.
    const auto len = uint16_t(std::min<uint32_t>(kReadChunk, capacity - total));
    auto r = m_.dos_read_mem(handle_, pc::FarPtr{seg, 0}, len);
    const uint32_t got = r.ok ? r.value : 0;
    total += got;
    if (got < kReadChunk) break;
    seg = uint16_t(seg + kReadChunk / 16);
  }
  doc_size_ = total;
}

void CompactViewer::key_loop() {
  for (;;) {
    const uint16_t key = m_.key_read();
    const uint8_t ch = uint8_t(key), scan = uint8_t(key >> 8);
    if (ch == 0 && scan >= 0x3B && scan <= 0x44) {
      cv_show_picture(scan);
      cv_draw_text();
      continue;
    }
    const KeyBinding* b = ch != 0 ? char_key_table : scan_key_table;
    const uint8_t code = ch != 0 ? ch : scan;
    for (; b->key != 0; ++b)
      if (b->key == code) break;
    if (b->key == 0 || b->action == nullptr) continue;
    (this->*b->action)();
    cv_draw_text();
  }
}

void CompactViewer::cv_clear_screen() {
  m_.scroll_up(0, kAttrScreen, 0, 0, 24, 79);
  m_.set_cursor_pos(0, 0);
}

uint16_t CompactViewer::cv_put_string(const char* text, uint16_t cell, uint8_t attr) {
  for (; *text; ++text, cell = uint16_t(cell + 2)) {
    m_.poke(pc::Machine::kColourText, cell, uint8_t(*text));
    m_.poke(pc::Machine::kColourText, uint16_t(cell + 1), attr);
  }
  return cell;
}

void CompactViewer::cv_clear_prompt() {
  for (int i = 0; i < kPromptCells; ++i) {
    m_.poke(pc::Machine::kColourText, uint16_t(kPromptField + i * 2), ' ');
    m_.poke(pc::Machine::kColourText, uint16_t(kPromptField + i * 2 + 1), kAttrPrompt);
  }
}

void CompactViewer::cv_draw_frame() {
  m_.set_cursor_shape(0x0D, 0x00);
  cv_clear_screen();
  crunch::uncrunch_screen(m_, frame_screen, pc::FarPtr{pc::Machine::kColourText, 0},
                          frame_screen_length);
  cv_put_string(s_.document_name.data(), kNameField, kAttrPrompt);
}

void CompactViewer::cv_draw_text() {
  uint32_t p = cv_top_line_;
  uint16_t cell = kTextArea;
  auto put = [&](uint8_t ch) {
    m_.poke(pc::Machine::kColourText, cell, ch);
    m_.poke(pc::Machine::kColourText, uint16_t(cell + 1), kAttrText);
    cell = uint16_t(cell + 2);
  };
  const uint16_t end = uint16_t(kTextArea + kTextRows * kRowCells * 2);
  for (int row = 0; row < kTextRows; ++row) {
    const uint16_t row_end = uint16_t(kTextArea + (row + 1) * kRowCells * 2);
    bool form_feed = false;
    for (;;) {
      const uint8_t b = doc_byte(p);
      if (b == kFormFeed) {
        form_feed = true;
        break;
      }
      ++p;
      if (b == kCR) {
        ++p;  // the byte after a CR is taken to be its LF
        break;
      }
      // A line longer than a row shows its first 80 characters only.
      if (cell < row_end) put(b);
    }
    while (cell < (form_feed ? end : row_end)) put(' ');
    if (form_feed) return;
  }
}

void CompactViewer::cv_line_down() {
  const uint32_t t = cv_top_line_;
  for (uint32_t i = 0; i <= 80; ++i) {
    const uint8_t b = doc_byte(t + i);
    if (b == kFormFeed) return;
    if (b == kCR) {
      cv_top_line_ = std::min(t + i + 2, doc_size_);
      return;
    }
  }
  cv_top_line_ = std::min(t + 82, doc_size_);
}

void CompactViewer::cv_line_up() {
  const uint32_t t = cv_top_line_;
  if (t < 3) {
    cv_top_line_ = 0;
    return;
  }
  for (uint32_t i = 0; i < 84; ++i) {
    const uint32_t pos = t - 3 - i;
    if (doc_byte(pos) == kCR) {
      cv_top_line_ = pos + 2;
      return;
    }
    if (pos == 0) {
      cv_top_line_ = 0;
      return;
    }
  }
  cv_top_line_ = t - 84;
}

void CompactViewer::cv_page_down() {
  for (int i = 0; i < 14; ++i) cv_line_down();
}

void CompactViewer::cv_page_up() {
  for (int i = 0; i < 14; ++i) cv_line_up();
}

void CompactViewer::cv_quit() {
  cv_clear_screen();
  m_.set_mode(start_mode_);
  m_.set_cursor_shape(0x0C, 0x0D);
  m_.exit(0);
}

}  // namespace vorledox
