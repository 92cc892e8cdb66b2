#include "kordox/crunch/crunch.h"

namespace crunch {

void uncrunch_screen(pc::Machine& m, const uint8_t* source, pc::FarPtr destination,
                     uint16_t length) {
  decode(source, length, [&](uint32_t cell, uint8_t ch, uint8_t attr) {
    const uint16_t off = uint16_t(destination.off + cell * 2);
    m.poke(destination.seg, off, ch);
    m.poke(destination.seg, uint16_t(off + 1), attr);
  });
}

}  // namespace crunch
