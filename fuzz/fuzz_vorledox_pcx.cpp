// The compact viewer's PCX decoding over arbitrary files: it always ends,
// writes pixels only inside the 64 KB window of the screen memory, and
// changes nothing of the file's bytes in the picture buffer but the palette.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "compact_viewer/viewer.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine* m = new pc::Machine();
  static const vorledox::Settings settings;
  if (size > 65535) return 0;
  vorledox::CompactViewer v(*m, settings);
  v.attach(0x1000, 0);
  const pc::FarPtr buf = v.picture_ptr();
  m->fill(buf, 0xEE, 0x10000);
  m->write_block(buf, data, uint32_t(size));
  v.set_picture_size(uint16_t(size));
  // The memory on both sides of the screen's window.
  m->fill({0x9000, 0}, 0xA5, 0x10000);
  m->fill({0xB000, 0}, 0xA5, 0x10000);
  v.cv_present_picture();
  for (uint32_t off = 0; off < 0x10000; ++off)
    if (m->peek(0x9000, uint16_t(off)) != 0xA5 || m->peek(0xB000, uint16_t(off)) != 0xA5)
      std::abort();
  const uint16_t pal = v.palette_start();
  for (uint32_t off = 0; off < 0x10000; ++off) {
    const uint8_t b = m->peek(buf.seg, uint16_t(off));
    const bool palette = off >= pal && off < uint32_t(pal) + 768;
    if (palette ? b > 63 : b != (off < size ? data[off] : 0xEE)) std::abort();
  }
  return 0;
}
