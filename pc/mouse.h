// The mouse driver of interrupt 33h: installed or not, the motion counters
// in mickeys, the speeds. Machine's interrupt 33h services are these (see
// machine.h); front ends add the host mouse's motion.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "pc/config.h"

namespace pc {

class Mouse {
 public:
  // setup is the machine's setting, read as the driver needs it.
  explicit Mouse(const MouseSetup& setup) : setup_(setup) {}

  uint16_t reset();
  bool moved() const { return dx_ != 0 || dy_ != 0; }
  // The counters since the last call, each held to 16 bits, then cleared.
  std::pair<int16_t, int16_t> take_motion();
  void set_sensitivity(int16_t h, int16_t v, int16_t threshold) { speed_ = {h, v, threshold}; }
  std::array<int16_t, 3> sensitivity() const { return speed_; }
  void add_motion(int dx, int dy);
  bool installed() const { return installed_; }

 private:
  const MouseSetup& setup_;
  bool installed_ = false;
  int32_t dx_ = 0, dy_ = 0;
  std::array<int16_t, 3> speed_{50, 50, 50};
};

}  // namespace pc
