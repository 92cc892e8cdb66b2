/*
 * Motion adds up in two counters until take_motion empties them; installed_ follows the setup only
 * when reset runs.
 */
#include "pc/mouse.h"

#include <algorithm>

namespace pc {

uint16_t Mouse::reset() {
  dx_ = dy_ = 0;
  speed_ = {50, 50, 50};
  installed_ = setup_ == MouseSetup::Present;
  return installed_ ? 0xFFFF : 0;
}

std::pair<int16_t, int16_t> Mouse::take_motion() {
  // Excess is dropped, not carried over: 40000 gives 32767.
  auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
  std::pair<int16_t, int16_t> r{clamp16(dx_), clamp16(dy_)};
  dx_ = dy_ = 0;
  return r;
}

void Mouse::add_motion(int dx, int dy) {
  if (setup_ != MouseSetup::Present) return;
  dx_ += dx;
  dy_ += dy;
}

}  // namespace pc
