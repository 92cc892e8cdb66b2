#include "kordox/toolkit/heap.h"

namespace kordox {

std::optional<pc::FarPtr> far_heap::allocate(uint32_t bytes) {
  uint32_t paragraphs = (bytes + 15) / 16;
  if (paragraphs == 0) paragraphs = 1;
  if (paragraphs > 0xFFFF) return std::nullopt;
  pc::DosAlloc a = m_.dos_alloc(uint16_t(paragraphs));
  if (!a.ok) return std::nullopt;
  return pc::FarPtr{a.seg, 0};
}

void far_heap::release(pc::FarPtr block) {
  if (block.seg == 0) return;
  m_.dos_free(block.seg);
}

}  // namespace kordox
