// The BIOS keyboard buffer: the keys struck and not yet read, as key words
// (scan code in the high byte, character in the low byte). Machine's
// interrupt 16h services read it; front ends fill it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace pc {

class Keyboard {
 public:
  // The buffer holds this many keys.
  static constexpr size_t kCapacity = 15;

  // False, and the key is dropped, when the buffer is full.
  bool push(uint8_t ch, uint8_t scan);
  bool empty() const { return keys_.empty(); }
  size_t size() const { return keys_.size(); }
  uint16_t front() const { return keys_.front(); }
  uint16_t pop();

 private:
  std::deque<uint16_t> keys_;
};

}  // namespace pc
