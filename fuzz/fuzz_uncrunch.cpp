// The crunched-screen decoder over arbitrary streams: it always ends, and
// writes nothing outside the 80x25 cells of its destination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pc/machine.h"
#include "viewer/crunch/crunch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine* m = new pc::Machine();
  constexpr uint16_t kSeg = pc::Machine::kColourText;
  constexpr uint16_t kDest = 0x2000;  // room on both sides inside the segment
  constexpr uint32_t kWatched = 0x6000;  // the screen and 8 KB on each side
  m->fill({kSeg, 0}, 0xA5, kWatched);
  const uint16_t len = uint16_t(size > 0xFFFF ? 0xFFFF : size);
  crunch::uncrunch_screen(*m, data, {kSeg, kDest}, len);
  for (uint32_t off = 0; off < kWatched; ++off) {
    const bool inside = off >= kDest && off < kDest + crunch::kScreenCells * 2;
    if (!inside && m->peek(kSeg, uint16_t(off)) != 0xA5) std::abort();
  }
  return 0;
}
