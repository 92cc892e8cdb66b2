#include "kordox/toolkit/pointer.h"

namespace kordox {

namespace {
constexpr uint8_t kMouseInterrupt = 0x33;
constexpr uint8_t kIret = 0xCF;
}  // namespace

int16_t pointer_detect(pc::Machine& m) {
  pc::FarPtr vector = m.dos_get_vector(kMouseInterrupt);
  if (vector.seg == 0 && vector.off == 0) return 0;
  if (m.peek(vector.seg, vector.off) == kIret) return 0;
  return m.mouse_reset() == 0 ? 0 : 1;
}

void pointer_set_speed(pc::Machine& m, int16_t speed, int16_t threshold) {
  m.mouse_set_sensitivity(speed, speed, threshold);
}

void pointer_vertical_motion(pc::Machine& m, int16_t& direction) {
  int16_t vertical = m.mouse_motion().second;
  direction = vertical > 0 ? kPointerDown : vertical < 0 ? kPointerUp : kPointerStill;
}

}  // namespace kordox
