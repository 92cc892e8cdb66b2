// The compact viewer's PCX decoding over arbitrary files of up to 65535
// bytes: it always ends, writes pixels only inside the 64 KB window of the
// screen memory, and changes nothing of the picture buffer but the palette,
// which becomes the file's last 768 bytes (0 where the file is shorter)
// shifted right by 2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorledox/compact_viewer.h"
#include "fuzz/fuzz_support.h"
#include "pc/machine.h"

namespace {

constexpr uint8_t kUnread = 0xEE;
constexpr uint32_t kBuffer = 0x10000;

struct State {
  pc::Machine m;
  vorledox::Settings settings;
  fuzz::Watch around;  // the memory on both sides of the screen's window
  State() {
    around.add({0x9000, 0}, 0x10000);
    around.add({0xB000, 0}, 0x10000);
    around.arm(m, 0xA5);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* s = new State();
  if (size > 65535) return 0;
  vorledox::CompactViewer v(s->m, s->settings);
  v.attach(0x1000, 0);
  const pc::FarPtr buf = v.picture_ptr();
  s->m.write_block(buf, data, uint32_t(size));
  s->m.fill({buf.seg, uint16_t(size)}, kUnread, kBuffer - uint32_t(size));
  v.set_picture_size(uint16_t(size));
  v.cv_present_picture();
  if (!s->around.intact(s->m)) fuzz::fail("a pixel outside the screen's 64 KB window");

  // What the buffer must hold: the file, the palette converted in place.
  static std::vector<uint8_t> want, got;
  want.assign(kBuffer, kUnread);
  std::copy(data, data + size, want.begin());
  const uint32_t pal = v.palette_start();
  if (size < 768) std::fill(want.begin() + long(size), want.begin() + 768, 0);
  for (uint32_t i = pal; i < pal + 768; ++i) want[i] = uint8_t(want[i] >> 2);
  got.resize(kBuffer);
  s->m.read_block(buf, got.data(), kBuffer);
  if (std::memcmp(got.data(), want.data(), kBuffer) != 0)
    fuzz::fail("the picture buffer changed outside the palette");
  return 0;
}
