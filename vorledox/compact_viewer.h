// The compact viewer's state and routines for one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorledox/vorledox.h"
#include "pc/machine.h"

namespace vorledox {

// Video offsets (bytes from the start of colour text memory) and attributes.
inline constexpr uint16_t kNameField = 186;    // row 2, column 14
inline constexpr uint16_t kPromptField = 486;  // row 4, columns 4 to 77
inline constexpr int kPromptCells = 74;
inline constexpr uint16_t kTextArea = 960;  // row 7, column 1
inline constexpr int kTextRows = 15;
inline constexpr int kRowCells = 80;
inline constexpr uint8_t kAttrScreen = 0x07;
inline constexpr uint8_t kAttrPrompt = 0x0C;
inline constexpr uint8_t kAttrHit = 0x0E;
inline constexpr uint8_t kAttrInput = 0x0F;
inline constexpr uint8_t kAttrText = 0x1F;

inline constexpr uint8_t kCR = 0x0D, kLF = 0x0A, kFormFeed = 0x0C, kEsc = 0x1B;

// " not found": NUL-ended for the screen writer, then CR LF and "$" for DOS.
extern const char kNotFound[];
extern const size_t kNotFoundSize;

// Paragraphs of the picture buffer at the start of the one allocation.
inline constexpr uint16_t kPictureParagraphs = 4096;
// One read of the document: the largest multiple of 16 below 65536.
inline constexpr uint16_t kReadChunk = 65520;
inline constexpr int kSearchMax = 20;

class CompactViewer {
 public:
  CompactViewer(pc::Machine& m, const Settings& settings) : m_(m), s_(settings) {}

  [[noreturn]] void cv_main();

  // ---- text view -----------------------------------------------------------
  void cv_clear_screen();
  // Writes a NUL-ended text from the video offset `cell` on; returns the
  // offset after the last cell written.
  uint16_t cv_put_string(const char* text, uint16_t cell, uint8_t attr);
  void cv_clear_prompt();
  void cv_draw_frame();
  void cv_draw_text();
  void cv_line_up();
  void cv_line_down();
  void cv_page_up();
  void cv_page_down();
  [[noreturn]] void cv_quit();

  // ---- search and printing ------------------------------------------------------
  void cv_search();
  // The typed length, or nullopt when Ctrl+A cancelled the input.
  std::optional<uint16_t> cv_read_line(uint16_t max, char* buffer);
  static bool cv_is_printable(uint8_t c) { return c >= 0x20 && c <= 0x7E; }
  void cv_print_document();

  // ---- pictures ---------------------------------------------------------------
  void cv_show_picture(uint8_t scan);
  bool cv_vga_present();
  void cv_palette_to_dac();
  void cv_set_dac(uint8_t first, uint16_t count, pc::FarPtr source);
  void cv_load_pcx_palette();
  void cv_decode_pcx();
  // Shows the picture read into the picture buffer in mode 13h: palette,
  // then pixels. A file shorter than a palette has the rest taken as 0.
  void cv_present_picture();
  pc::FarPtr picture_ptr() const { return {pic_seg_, 0}; }

  // ---- the document in memory ----------------------------------------------------
  // The byte at a position; at and past the loaded end, a form feed, so that
  // nothing reads past the bytes that were loaded.
  uint8_t doc_byte(uint32_t pos) const {
    if (pos >= doc_size_) return kFormFeed;
    return m_.peek(uint16_t(doc_seg_ + (pos >> 4)), uint16_t(pos & 15));
  }
  pc::FarPtr doc_ptr(uint32_t pos) const {
    return {uint16_t(doc_seg_ + (pos >> 4)), uint16_t(pos & 15)};
  }
  // Places the buffers at `seg` (the picture buffer, the document after it)
  // holding `size` loaded document bytes; start-up does this after loading.
  void attach(uint16_t seg, uint32_t size) {
    pic_seg_ = seg;
    doc_seg_ = uint16_t(seg + kPictureParagraphs);
    doc_size_ = size;
  }
  uint32_t cv_top_line() const { return cv_top_line_; }
  void set_top_line(uint32_t pos) { cv_top_line_ = pos; }
  void set_picture_size(uint16_t n) { picture_size_ = n; }
  uint16_t palette_start() const;

 private:
  struct KeyBinding {
    uint8_t key;
    void (CompactViewer::*action)();
  };
  static const KeyBinding char_key_table[];
  static const KeyBinding scan_key_table[];

  [[noreturn]] void key_loop();
  void cv_read_document(uint32_t capacity);
  void print_dollar(const char* text, size_t len);
  uint8_t ask_yes_no();
  std::optional<uint32_t> scan_for_text(uint32_t from) const;

  pc::Machine& m_;
  const Settings& s_;
  uint16_t pic_seg_ = 0, doc_seg_ = 0;
  uint32_t doc_size_ = 0;
  uint32_t cv_top_line_ = 0;
  uint16_t handle_ = 0;
  uint8_t start_mode_ = 3;
  char cv_search_text_[kSearchMax + 1] = {};
  uint16_t search_length_ = 0;
  uint32_t cv_search_position_ = 0;
  uint16_t picture_size_ = 0;
  bool (*line_filter_)(uint8_t) = cv_is_printable;
};

}  // namespace vorledox
