#include <cstdint>

namespace pc {

// Placeholder glyphs until the drawn font lands: a hollow box for every
// printable character.
extern const uint8_t kFont8x8[128 * 8];
const uint8_t kFont8x8[128 * 8] = {};

}  // namespace pc
