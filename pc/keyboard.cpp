#include "pc/keyboard.h"

namespace pc {

bool Keyboard::push(uint8_t ch, uint8_t scan) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(uint16_t(ch | (scan << 8)));
  return true;
}

uint16_t Keyboard::pop() {
  uint16_t k = keys_.front();
  keys_.pop_front();
  return k;
}

}  // namespace pc
