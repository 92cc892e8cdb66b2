// The picture viewer of F1 to F10: a PCX file read whole into the picture
// buffer, shown in the 320x200 256-colour mode until a key is pressed.
#include <string_view>

#include "vorledox/compact_viewer.h"

namespace vorledox {

namespace {

constexpr uint16_t kHeaderSize = 128;
constexpr uint16_t kPaletteSize = 768;
constexpr uint16_t kMaxPicture = 65535;
constexpr uint16_t kPortStatus = 0x3DA;
constexpr uint8_t kVRetrace = 0x08;

}  // namespace

bool CompactViewer::cv_vga_present() {
  switch (m_.display_combination()) {
    case 0x07:  // VGA, analog monochrome
    case 0x08:  // VGA, analog colour
    case 0x0B:  // MCGA, analog monochrome
    case 0x0C:  // MCGA, analog colour
      return true;
    default:
      return false;
  }
}

// The palette is the last 768 bytes read; a file too short to hold one has
// its missing bytes taken as 0 (see cv_show_picture).
uint16_t CompactViewer::palette_start() const {
  return picture_size_ >= kPaletteSize ? uint16_t(picture_size_ - kPaletteSize) : 0;
}

void CompactViewer::cv_palette_to_dac() {
  const uint16_t start = palette_start();
  for (uint16_t i = 0; i < kPaletteSize; ++i) {
    const auto off = uint16_t(start + i);
    m_.poke(pic_seg_, off, uint8_t(m_.peek(pic_seg_, off) >> 2));
  }
}

void CompactViewer::cv_set_dac(uint8_t first, uint16_t count, pc::FarPtr source) {
  while (m_.inb(kPortStatus) & kVRetrace) {
  }
  while (!(m_.inb(kPortStatus) & kVRetrace)) {
  }
  m_.outb(0x3C8, first);
  for (uint16_t i = 0; i < count; ++i)
    m_.outb(0x3C9, m_.peek(source.seg, uint16_t(source.off + i)));
}

void CompactViewer::cv_load_pcx_palette() {
  cv_set_dac(0, kPaletteSize, pc::FarPtr{pic_seg_, palette_start()});
}

void CompactViewer::cv_decode_pcx() {
  const uint32_t end = palette_start();
  uint32_t rp = kHeaderSize;
  uint16_t wp = 0;  // wraps inside the 64 KB window of the screen memory
  while (rp < end) {
    const uint8_t b = m_.peek(pic_seg_, uint16_t(rp));
    if ((b & 0xC0) == 0xC0) {
      // A run whose colour byte would be the palette's first byte is not
      // part of the pixel data: decoding ends there.
      if (rp + 1 >= end) break;
      const uint8_t count = b & 0x3F;
      m_.fill(pc::FarPtr{pc::Machine::kGraphics, wp}, m_.peek(pic_seg_, uint16_t(rp + 1)), count);
      wp = uint16_t(wp + count);
      rp += 2;
    } else {
      m_.poke(pc::Machine::kGraphics, wp, b);
      wp = uint16_t(wp + 1);
      rp += 1;
    }
  }
}

void CompactViewer::cv_present_picture() {
  if (picture_size_ < kPaletteSize)
    m_.fill(pc::FarPtr{pic_seg_, picture_size_}, 0, uint32_t(kPaletteSize - picture_size_));
  m_.set_mode(0x13);
  cv_palette_to_dac();
  cv_load_pcx_palette();
  cv_decode_pcx();
}

void CompactViewer::cv_show_picture(uint8_t scan) {
  if (!cv_vga_present()) {
    cv_clear_prompt();
    cv_put_string("VGA is required to view PCX files", kPromptField, kAttrPrompt);
    return;
  }
  const NameField& field = s_.picture_slots[size_t(scan - 0x3B)];
  if (field[0] == '\0') {
    cv_clear_prompt();
    cv_put_string("Function key not assigned PCX file", kPromptField, kAttrPrompt);
    return;
  }
  auto opened = m_.dos_open(std::string_view(field.data()), 0);
  if (!opened) {
    cv_clear_prompt();
    const uint16_t next = cv_put_string(field.data(), kPromptField, kAttrPrompt);
    cv_put_string(kNotFound, next, kAttrPrompt);
    return;
  }
  handle_ = uint16_t(opened.value);
  // A read error counts as a picture of no bytes.
  const auto got = m_.dos_read_mem(handle_, pc::FarPtr{pic_seg_, 0}, kMaxPicture);
  picture_size_ = got.ok ? uint16_t(got.value) : 0;
  m_.dos_close(handle_);
  cv_present_picture();
  m_.key_read();
  m_.set_mode(3);
  cv_draw_frame();
}

}  // namespace vorledox
