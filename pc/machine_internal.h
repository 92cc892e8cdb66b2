// The shape of a DOS call's result, as the machine's devices give it. Not
// for programs.
#pragma once

#include "pc/types.h"

namespace pc {

inline DosResult fail(uint16_t err) { return DosResult{false, err, 0}; }
inline DosResult okv(uint32_t v) { return DosResult{true, 0, v}; }

}  // namespace pc
