#include "tools/pcxart/pcx.h"

#include <stdexcept>

namespace pcxart {

namespace {

void put16(std::string& s, size_t at, int v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
int get16(const std::string& s, size_t at) { return uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8); }

}  // namespace

void Picture::set_colour(int i, int r, int g, int b) {
  auto expand = [](int v) { return uint8_t((v << 2) | (v >> 4)); };
  palette[size_t(i * 3)] = expand(r);
  palette[size_t(i * 3 + 1)] = expand(g);
  palette[size_t(i * 3 + 2)] = expand(b);
}

std::string encode_pcx(const Picture& p) {
  std::string out(128, '\0');
  out[0] = 0x0A;  // manufacturer
  out[1] = 5;     // version: with a 256-colour palette
  out[2] = 1;     // run-length coding
  out[3] = 8;     // bits per pixel
  put16(out, 8, kWidth - 1);
  put16(out, 10, kHeight - 1);
  put16(out, 12, kWidth);  // resolution
  put16(out, 14, kHeight);
  out[65] = 1;             // planes
  put16(out, 66, kWidth);  // bytes per line
  put16(out, 68, 1);       // colour palette
  put16(out, 70, kWidth);  // screen size
  put16(out, 72, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* row = &p.pixels[size_t(y * kWidth)];
    for (int x = 0; x < kWidth;) {
      int run = 1;
      while (x + run < kWidth && run < 63 && row[x + run] == row[x]) ++run;
      if (run > 1 || row[x] >= 0xC0) out += char(0xC0 | run);
      out += char(row[x]);
      x += run;
    }
  }
  out += '\x0C';
  out.append(reinterpret_cast<const char*>(p.palette.data()), p.palette.size());
  return out;
}

Picture decode_pcx(const std::string& f) {
  if (f.size() < 128 + 769) throw std::runtime_error("too short for a header and a palette");
  if (uint8_t(f[0]) != 0x0A || f[2] != 1 || f[3] != 8 || f[65] != 1)
    throw std::runtime_error("not a run-length coded 8-bit PCX of one plane");
  const int w = get16(f, 8) - get16(f, 4) + 1, h = get16(f, 10) - get16(f, 6) + 1;
  const int bpl = get16(f, 66);
  if (w != kWidth || h != kHeight || bpl != kWidth) throw std::runtime_error("not 320x200");
  const size_t pal = f.size() - 768;
  if (f[pal - 1] != '\x0C') throw std::runtime_error("no palette marker");
  Picture p;
  size_t i = 128;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < bpl;) {
      if (i >= pal - 1) throw std::runtime_error("pixel data ends early");
      uint8_t b = uint8_t(f[i++]);
      int count = 1;
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        b = uint8_t(f[i++]);
      }
      if (x + count > bpl) throw std::runtime_error("a run crosses a line end");
      for (int k = 0; k < count; ++k) p.at(x++, y) = b;
    }
  }
  if (i != pal - 1) throw std::runtime_error("bytes between the pixel data and the palette");
  for (size_t k = 0; k < 768; ++k) p.palette[k] = uint8_t(f[pal + k]);
  return p;
}

}  // namespace pcxart
