// KOR-DoX's far heap: window records and saved screens are taken from DOS's
// conventional memory (interrupt 21h function 48h) and given back with
// function 49h, so the heap's budget is the machine's free DOS memory.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace kordox {

class far_heap {
 public:
  explicit far_heap(pc::Machine& machine) : m_(machine) {}

  // A block of at least `bytes` bytes at offset 0 of its own segment, or
  // nullopt when DOS has no block that large left.
  std::optional<pc::FarPtr> allocate(uint32_t bytes);
  // Gives a block back; a null pointer is ignored.
  void release(pc::FarPtr block);

 private:
  pc::Machine& m_;
};

}  // namespace kordox
