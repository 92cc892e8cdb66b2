// The VGA intro: mode set-up, palette, the band reveal and the scroller.
#include "intro/intro.h"

#include <array>
#include <memory>

#include "intro/intro_data.h"

namespace intro {
namespace {

constexpr uint16_t kStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr int kWidth = 320;
constexpr int kBands = 25;

// The scroller's built-in settings.
constexpr int scroll_speed = 2;
constexpr uint8_t glyph_colour = 150;
constexpr int band_top = 190;
constexpr int kBandRows = 8;
constexpr int kBufferWidth = 328;  // 320 visible columns and 8 staging columns
constexpr uint8_t kEndMark = 0xE7;
constexpr uint8_t kBlank = 0x20;

class Intro {
 public:
  Intro(pc::Machine& m, const IntroContent& content) : m_(m), c_(content) {}

  [[noreturn]] void run() {
    m_.set_mode(0x13);
    m_.set_dac_block(0, 256, c_.palette.data());
    reveal();
    rom_font_ = m_.font_info(3);
    intro_frame_loop();
  }

 private:
  // Returns at the start of the next vertical retrace: waits out a retrace in
  // progress, then waits for the next to begin.
  void intro_wait_retrace() {
    while (m_.inb(kStatusPort) & kVerticalRetrace) {
    }
    while (!(m_.inb(kStatusPort) & kVerticalRetrace)) {
    }
  }

  void show_rows(const uint8_t* from, int first_row, int rows) {
    const auto offset = uint16_t(first_row * kWidth);
    m_.write_block({pc::Machine::kGraphics, offset}, from + offset, uint32_t(rows * kWidth));
  }

  // Three sweeps from the top down, one band a retrace: the upper four rows
  // of every band, then the next three, then the last.
  void reveal() {
    static constexpr struct { int first, rows; } passes[] = {{0, 4}, {4, 3}, {7, 1}};
    for (const auto& pass : passes)
      for (int k = 0; k < kBands; ++k) {
        intro_wait_retrace();
        show_rows(c_.picture.data(), 8 * k + pass.first, pass.rows);
      }
  }

  [[noreturn]] void intro_frame_loop() {
    for (;;) {
      intro_scroll_step();
      intro_scroll_draw();
      if (m_.key_peek()) break;
    }
    m_.key_read();
    m_.set_mode(3);
    m_.exit(0);
  }

  // The character at the next message position. The end mark stands for one
  // blank and starts the message over; so does the end of a field that holds
  // no end mark. Codes from 80h up have no glyph in the font and show blank.
  uint8_t next_character() {
    ++text_position_;
    uint8_t c = text_position_ < c_.message.size() ? c_.message[text_position_] : kEndMark;
    if (c == kEndMark) {
      text_position_ = 0xFFFF;
      return kBlank;
    }
    return c < 0x80 ? c : kBlank;
  }

  void intro_scroll_step() {
    if (pixel_count_ >= 7) {
      const uint8_t c = next_character();
      for (int y = 0; y < 8; ++y) {
        const uint8_t bits = m_.peek(rom_font_.seg, uint16_t(rom_font_.off + 8 * c + y));
        for (int x = 0; x < 8; ++x) glyph_cell_[y][x] = (bits & (0x80 >> x)) ? glyph_colour : 0;
      }
      pixel_count_ = 0;
      for (int y = 0; y < kBandRows; ++y)
        std::copy(glyph_cell_[y].begin(), glyph_cell_[y].end(), scroll_buffer_[y].begin() + 320);
    }
    // Bytes 2 to 327 move to 0 to 325, lowest first; 326 and 327 stay.
    for (auto& row : scroll_buffer_) std::copy(row.begin() + scroll_speed, row.end(), row.begin());
    pixel_count_ = uint16_t(pixel_count_ + scroll_speed);
  }

  void intro_scroll_draw() {
    uint8_t* band = back_buffer_.data() + band_top * kWidth;
    std::copy_n(c_.picture.data() + band_top * kWidth, kBandRows * kWidth, band);
    for (const auto& row : scroll_buffer_) {
      const uint8_t* text = row.data();
      for (int x = 0; x < kWidth; ++x)
        if (text[x] != 0) band[x] = text[x];  // 0 is transparent: the picture stays
      band += kWidth;
    }
    intro_wait_retrace();
    show_rows(back_buffer_.data(), band_top, kBandRows);
  }

  pc::Machine& m_;
  const IntroContent c_;
  std::array<uint8_t, 64000> back_buffer_{};
  std::array<std::array<uint8_t, kBufferWidth>, kBandRows> scroll_buffer_{};
  std::array<std::array<uint8_t, 8>, 8> glyph_cell_{};
  uint16_t text_position_ = 0xFFFF;
  uint16_t pixel_count_ = 8;
  pc::FarPtr rom_font_{};
};

}  // namespace

IntroContent builtin_content() {
  return {std::span<const uint8_t, 64000>(intro_picture),
          std::span<const uint8_t, 768>(intro_palette),
          std::span<const uint8_t, 4096>(scroll_text)};
}

void intro_run(pc::Machine& m, const IntroContent& content) {
  auto state = std::make_unique<Intro>(m, content);
  state->run();
}

}  // namespace intro

int intro_main(pc::Machine& m) { intro::intro_run(m, intro::builtin_content()); }
