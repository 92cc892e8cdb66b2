// 320x200 256-colour pictures and their PCX form (version 5, run-length
// coded scan lines, the 256-colour palette behind a 0Ch marker at the end).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pcxart {

inline constexpr int kWidth = 320, kHeight = 200;

struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);  // rows from the top
  std::array<uint8_t, 768> palette{};  // 8-bit red, green, blue per colour
  uint8_t& at(int x, int y) { return pixels[size_t(y * kWidth + x)]; }
  // Sets colour i from 6-bit components (0-63), stored as 8 bits.
  void set_colour(int i, int r, int g, int b);
};

std::string encode_pcx(const Picture& p);

// Reads a PCX file as the format defines it (header fields, per-line runs,
// the palette after its marker); throws std::runtime_error on what does not
// fit a 320x200 picture of 8 bits in one plane.
Picture decode_pcx(const std::string& file);

}  // namespace pcxart
