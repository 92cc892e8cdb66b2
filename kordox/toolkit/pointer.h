// KOR-DoX's mouse driver interface (interrupt 33h): detection, sensitivity
// and the vertical motion since the last reading. No pointer is shown and
// neither buttons nor positions are read.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace kordox {

// Direction codes written by pointer_vertical_motion.
inline constexpr int16_t kPointerStill = 0;
inline constexpr int16_t kPointerUp = 3;
inline constexpr int16_t kPointerDown = 4;

// 1 when a mouse driver is installed and answers its reset, else 0.
int16_t pointer_detect(pc::Machine& m);
// Horizontal and vertical speed := speed; double-speed threshold := threshold.
void pointer_set_speed(pc::Machine& m, int16_t speed, int16_t threshold);
// direction := kPointerDown, kPointerUp or kPointerStill for the vertical
// motion since the previous reading.
void pointer_vertical_motion(pc::Machine& m, int16_t& direction);

}  // namespace kordox
