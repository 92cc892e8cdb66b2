// The crunched-screen decoder shared by both viewers.
//
// A crunched screen is an 80x25 colour text screen stored as byte codes:
//   20h-FFh  the byte as a character in the current attribute
//   00h-0Fh  foreground := byte            10h-17h  background := byte - 10h
//   18h      new row (80 cells after the current row's start)
//   19h n    n + 1 blanks                  1Ah n c  n + 1 copies of c
//   1Bh      toggle blink                  1Ch-1Fh  ignored
// The stream has no header and no terminator; the caller passes its length.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace crunch {

inline constexpr uint8_t kNewRow = 0x18;
inline constexpr uint8_t kBlankRun = 0x19;
inline constexpr uint8_t kCharRun = 0x1A;
inline constexpr uint8_t kBlinkToggle = 0x1B;
inline constexpr uint8_t kBackgroundBase = 0x10;
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
// The decoder writes only the cells of one 80x25 screen from the destination
// on: a stream that runs further is clipped there.
inline constexpr uint32_t kScreenCells = kColumns * kRows;

// Decodes into any destination: put(cell, character, attribute) for every
// written cell, cell counted from the destination's first cell. Returns
// nothing; cells the codes do not reach are never passed to put.
template <class Put>
void decode(const uint8_t* source, uint16_t length, Put&& put) {
  if (length == 0) return;
  uint8_t attr = 0x00;
  uint32_t row_start = 0, pos = 0;
  uint32_t remaining = length;
  auto write = [&](uint8_t ch, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++pos)
      if (pos < kScreenCells) put(pos, ch, attr);
  };
  const uint8_t* p = source;
  while (remaining > 0) {
    const uint8_t b = *p++;
    --remaining;
    if (b >= 0x20) {
      write(b, 1);
    } else if (b < 0x10) {
      attr = uint8_t((attr & 0xF0) | b);
    } else if (b < kNewRow) {
      attr = uint8_t((attr & 0x8F) | ((b - kBackgroundBase) << 4));
    } else if (b == kNewRow) {
      row_start += kColumns;
      pos = row_start;
    } else if (b == kBlankRun) {
      if (remaining < 1) return;  // the count lies past the end: no run
      const uint8_t n = *p++;
      --remaining;
      write(0x20, uint32_t(n) + 1);
    } else if (b == kCharRun) {
      if (remaining < 2) return;
      const uint8_t n = p[0], c = p[1];
      p += 2;
      remaining -= 2;
      write(c, uint32_t(n) + 1);
    } else if (b == kBlinkToggle) {
      attr ^= 0x80;
    }
    // 1Ch-1Fh: consumed, nothing changes.
  }
}

// Decodes `length` bytes of `source` into the text memory at `destination`
// (the cell where row 1 begins), character then attribute per cell.
void uncrunch_screen(pc::Machine& m, const uint8_t* source, pc::FarPtr destination,
                     uint16_t length);

}  // namespace crunch
