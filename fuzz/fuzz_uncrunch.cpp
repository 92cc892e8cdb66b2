// The crunched-screen decoder over arbitrary streams: it always ends, and
// writes nothing outside the 80x25 cells of its destination.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "kordox/crunch/crunch.h"

namespace {

constexpr uint16_t kSeg = pc::Machine::kColourText;
constexpr uint16_t kDest = 0x2000;  // room on both sides inside the segment
constexpr uint16_t kEnd = kDest + crunch::kScreenCells * 2;

struct State {
  pc::Machine m;
  fuzz::Watch around;  // 8 KB on each side of the screen
  State() {
    around.add({kSeg, 0}, kDest);
    around.add({kSeg, kEnd}, 0x2000);
    around.arm(m, 0xA5);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static State* s = new State();
  const uint16_t len = uint16_t(size > 0xFFFF ? 0xFFFF : size);
  crunch::uncrunch_screen(s->m, data, {kSeg, kDest}, len);
  if (!s->around.intact(s->m)) fuzz::fail("a cell written outside the destination screen");
  return 0;
}
