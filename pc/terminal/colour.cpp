#include "pc/terminal/colour.h"

#include <algorithm>

namespace pc::terminal {

namespace {

constexpr Rgb kPcText[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

constexpr unsigned kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

unsigned red(Rgb c) { return (c >> 16) & 0xFF; }
unsigned green(Rgb c) { return (c >> 8) & 0xFF; }
unsigned blue(Rgb c) { return c & 0xFF; }

// Squared distance, weighted for how strongly the eye sees each component.
unsigned distance(Rgb a, Rgb b) {
  int dr = int(red(a)) - int(red(b)), dg = int(green(a)) - int(green(b)),
      db = int(blue(a)) - int(blue(b));
  return unsigned(3 * dr * dr + 4 * dg * dg + 2 * db * db);
}

}  // namespace

Rgb pc_text_rgb(unsigned index) { return kPcText[index & 15]; }

Rgb dac_rgb(uint8_t r6, uint8_t g6, uint8_t b6) {
  auto up = [](uint8_t v) { return Rgb(((v & 63) << 2) | ((v & 63) >> 4)); };
  return (up(r6) << 16) | (up(g6) << 8) | up(b6);
}

unsigned pc_to_ansi(unsigned i) { return (i & 0x0A) | ((i & 1) << 2) | ((i & 4) >> 2); }

Rgb palette_256_rgb(unsigned index) {
  if (index < 16) return kPcText[pc_to_ansi(index & 15)];
  if (index < 232) {
    unsigned v = index - 16;
    return (Rgb(kCubeLevel[v / 36]) << 16) | (Rgb(kCubeLevel[(v / 6) % 6]) << 8) |
           kCubeLevel[v % 6];
  }
  unsigned g = 8 + 10 * (index - 232);
  return (g << 16) | (g << 8) | g;
}

unsigned nearest_256(Rgb c) {
  // The palette's first 16 entries vary between terminals; the colour cube
  // and the grey ramp do not. The distance adds up per component, so the
  // cube's nearest entry has each component's nearest level; the ramp's is
  // next to the weighted mean.
  auto level = [](unsigned v) {
    unsigned best = 0;
    for (unsigned i = 1; i < 6; ++i) {
      unsigned d = v > kCubeLevel[i] ? v - kCubeLevel[i] : kCubeLevel[i] - v;
      unsigned bd = v > kCubeLevel[best] ? v - kCubeLevel[best] : kCubeLevel[best] - v;
      if (d < bd) best = i;
    }
    return best;
  };
  unsigned best = 16 + 36 * level(red(c)) + 6 * level(green(c)) + level(blue(c));
  unsigned best_d = distance(c, palette_256_rgb(best));
  unsigned mean = (3 * red(c) + 4 * green(c) + 2 * blue(c)) / 9;
  unsigned step = mean < 8 ? 0 : std::min(23u, (mean - 8) / 10);
  for (unsigned i = step; i <= std::min(23u, step + 1); ++i) {
    unsigned d = distance(c, palette_256_rgb(232 + i));
    if (d < best_d) best_d = d, best = 232 + i;
  }
  return best;
}

unsigned nearest_pc16(Rgb c) {
  unsigned best = 0, best_d = ~0u;
  for (unsigned i = 0; i < 16; ++i) {
    unsigned d = distance(c, kPcText[i]);
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

TermColour term_colour(ColourMode mode, Rgb c) {
  switch (mode) {
    case ColourMode::Direct:
      return c & 0xFFFFFF;
    case ColourMode::Ansi256:
      return nearest_256(c);
    case ColourMode::Ansi16:
    case ColourMode::Ansi8:
    case ColourMode::NoColour:
      return pc_to_ansi(nearest_pc16(c));
  }
  return kDefaultColour;
}

ColourMatcher::ColourMatcher(ColourMode mode) : mode_(mode) {
  // No RGB value has bits above the 24th: an empty slot matches nothing.
  key_.fill(0xFFFFFFFFu);
}

TermColour term_pc_colour(ColourMode mode, unsigned pc_index) {
  if (mode == ColourMode::Direct || mode == ColourMode::Ansi256)
    return term_colour(mode, pc_text_rgb(pc_index));
  return pc_to_ansi(pc_index & 15);
}

unsigned ansi_lightness(unsigned ansi_index) {
  // (ANSI and PC indexes differ by swapping red and blue: the same swap.)
  Rgb c = pc_text_rgb(pc_to_ansi(ansi_index & 15));
  return 3 * red(c) + 4 * green(c) + 2 * blue(c);
}

char* put_decimal(char* p, unsigned v) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) *p++ = tmp[--n];
  return p;
}

char* put_colour_param(char* p, ColourMode mode, TermColour c, bool fg) {
  if (c == kDefaultColour) {
    *p++ = fg ? '3' : '4';
    *p++ = '9';
    return p;
  }
  switch (mode) {
    case ColourMode::Direct:
      *p++ = fg ? '3' : '4';
      *p++ = '8';
      *p++ = ';';
      *p++ = '2';
      *p++ = ';';
      p = put_decimal(p, red(c));
      *p++ = ';';
      p = put_decimal(p, green(c));
      *p++ = ';';
      return put_decimal(p, blue(c));
    case ColourMode::Ansi256:
      *p++ = fg ? '3' : '4';
      *p++ = '8';
      *p++ = ';';
      *p++ = '5';
      *p++ = ';';
      return put_decimal(p, c & 0xFF);
    case ColourMode::Ansi16:
      return put_decimal(p, (c & 8 ? (fg ? 90u : 100u) : (fg ? 30u : 40u)) + (c & 7));
    case ColourMode::Ansi8:
    case ColourMode::NoColour:
      return put_decimal(p, (fg ? 30u : 40u) + (c & 7));
  }
  return p;
}

char* put_utf8(char* p, char32_t u) {
  if (u < 0x80) {
    *p++ = char(u);
  } else if (u < 0x800) {
    *p++ = char(0xC0 | (u >> 6));
    *p++ = char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *p++ = char(0xE0 | (u >> 12));
    *p++ = char(0x80 | ((u >> 6) & 0x3F));
    *p++ = char(0x80 | (u & 0x3F));
  } else {
    *p++ = char(0xF0 | (u >> 18));
    *p++ = char(0x80 | ((u >> 12) & 0x3F));
    *p++ = char(0x80 | ((u >> 6) & 0x3F));
    *p++ = char(0x80 | (u & 0x3F));
  }
  return p;
}

}  // namespace pc::terminal
