#include "tools/pcxart/art.h"

#include <algorithm>
#include <cstdint>

namespace pcxart {

namespace {

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

// Smooth-ish 1-D value noise: random heights every `step` columns, joined
// by straight lines, in 0..amp.
int noise(int x, int step, int amp, uint32_t seed) {
  const int i = x / step, f = x % step;
  const int a = int(hash(uint32_t(i), 0, seed) % uint32_t(amp + 1));
  const int b = int(hash(uint32_t(i + 1), 0, seed) % uint32_t(amp + 1));
  return a + (b - a) * f / step;
}

// A ridge line: three octaves of noise.
int ridge(int x, int amp, uint32_t seed) {
  return noise(x, 64, amp, seed) + noise(x, 23, amp / 2, seed + 1) + noise(x, 7, amp / 5, seed + 2);
}

// Sine of angle/256 of a turn, -127..127 (a parabola per half turn).
int isin(int angle) {
  const int a = angle & 255;
  const int h = a & 127;                     // within the half turn
  const int v = h * (128 - h) * 127 / 4096;  // peak 127 at h = 64
  return a < 128 ? v : -v;
}

int isqrt(int v) {
  int r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Colours from..to as a straight ramp from (r0,g0,b0) to (r1,g1,b1).
void ramp(Picture& p, int from, int to, int r0, int g0, int b0, int r1, int g1, int b1) {
  const int n = std::max(1, to - from);
  for (int i = from; i <= to; ++i) {
    const int k = i - from;
    p.set_colour(i, r0 + (r1 - r0) * k / n, g0 + (g1 - g0) * k / n, b0 + (b1 - b0) * k / n);
  }
}

void fill_rect(Picture& p, int x0, int y0, int x1, int y1, uint8_t c) {
  for (int y = std::max(0, y0); y <= std::min(kHeight - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(kWidth - 1, x1); ++x) p.at(x, y) = c;
}

}  // namespace

Picture sunset() {
  Picture p;
  constexpr int kHorizon = 120, kSunX = 228, kSunY = 74, kSunR = 24;
  ramp(p, 1, 24, 8, 4, 22, 40, 10, 32);     // sky: indigo to magenta
  ramp(p, 25, 48, 42, 12, 30, 63, 42, 12);  // and on to orange at the horizon
  ramp(p, 64, 71, 63, 63, 44, 63, 40, 8);   // the sun, centre to rim
  p.set_colour(80, 30, 12, 30);             // far, middle and near ridges
  p.set_colour(88, 18, 6, 22);
  p.set_colour(96, 8, 2, 12);
  p.set_colour(104, 5, 1, 9);     // the near ridge in the water
  for (int k = 0; k < 48; ++k) {  // the water: the sky, darker
    const int i = (1 + k) * 3;
    p.set_colour(112 + k, p.palette[size_t(i)] * 5 / 32, p.palette[size_t(i + 1)] * 5 / 32,
                 p.palette[size_t(i + 2)] * 6 / 32);
  }
  ramp(p, 160, 167, 63, 56, 30, 52, 30, 10);  // glitter
  int top[3][kWidth];
  for (int x = 0; x < kWidth; ++x) {
    top[0][x] = 62 + ridge(x, 24, 11);
    top[1][x] = 82 + ridge(x, 20, 23);
    top[2][x] = 98 + ridge(x, 14, 37);
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t c;
      if (y < kHorizon) {
        c = uint8_t(1 + y * 48 / kHorizon);
        const int dx = x - kSunX, dy = y - kSunY, d2 = dx * dx + dy * dy;
        if (d2 < kSunR * kSunR) c = uint8_t(64 + isqrt(d2) * 8 / kSunR);
        for (int r = 0; r < 3; ++r)
          if (y >= top[r][x]) c = uint8_t(80 + r * 8);
      } else {
        const int d = y - kHorizon;
        const int mirrored = kHorizon - 1 - d * 3 / 2;
        c = uint8_t(112 + std::max(0, mirrored) * 48 / kHorizon);
        if (d < (kHorizon - top[2][x]) * 2 / 3) c = 104;
        const int half = 3 + d / 3 + isin(d * 20) / 60;
        if (x > kSunX - half && x < kSunX + half && (y * 7 + x / 5) % 6 < 2 && d > 1)
          c = uint8_t(160 + d % 8);
      }
      p.at(x, y) = c;
    }
  }
  return p;
}

Picture tower() {
  Picture p;
  ramp(p, 1, 32, 2, 2, 10, 10, 12, 30);     // night sky
  ramp(p, 33, 36, 63, 63, 63, 40, 44, 60);  // stars
  ramp(p, 40, 47, 62, 62, 52, 44, 44, 36);  // the moon, lit edge to shade
  p.set_colour(50, 6, 10, 14);              // far hill
  p.set_colour(51, 3, 7, 6);                // near hill
  ramp(p, 60, 63, 14, 14, 18, 34, 32, 36);  // stone: shade, face, light, joints
  p.set_colour(70, 63, 54, 20);             // lit window
  p.set_colour(71, 44, 30, 8);              // its frame
  p.set_colour(72, 4, 3, 3);                // the door
  p.set_colour(80, 50, 8, 8);               // the flag
  constexpr int kLeft = 148, kRight = 190, kTop = 56, kBase = 176;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t c = uint8_t(1 + y * 32 / kHeight);
      if (y < 150 && hash(uint32_t(x), uint32_t(y), 5) % 700 == 0)
        c = uint8_t(33 + hash(uint32_t(x), uint32_t(y), 6) % 4);
      const int ax = x - 70, ay = y - 44, bx = x - 79, by = y - 38;
      if (ax * ax + ay * ay < 18 * 18 && bx * bx + by * by >= 16 * 16)
        c = uint8_t(40 + std::clamp((x - 52) / 4, 0, 7));
      if (y >= 146 + ridge(x, 14, 71)) c = 50;
      if (y >= 166 + ridge(x, 10, 83)) c = 51;
      p.at(x, y) = c;
    }
  }
  // The tower: shaded sides, courses of stone, battlements, a flag.
  for (int y = kTop; y <= kBase; ++y) {
    for (int x = kLeft; x <= kRight; ++x) {
      uint8_t c = x < kLeft + 6 ? 60 : x > kRight - 5 ? 62 : 61;
      const int course = (y - kTop) / 8;
      if ((y - kTop) % 8 == 7 || (x - kLeft + course % 2 * 7) % 14 == 0) c = 63;
      p.at(x, y) = c;
    }
  }
  for (int x = kLeft - 3; x <= kRight + 3; ++x) {
    const bool merlon = ((x - kLeft + 3) / 6) % 2 == 0;
    fill_rect(p, x, merlon ? kTop - 9 : kTop - 3, x, kTop - 1, x < kLeft + 3 ? 60 : 61);
  }
  fill_rect(p, 170, 30, 170, kTop - 10, 63);
  for (int x = 171; x <= 186; ++x) fill_rect(p, x, 31 + (x - 171) / 3, x, 40 - (x - 171) / 3, 80);
  const int windows[][2] = {{157, 74}, {177, 74}, {167, 98}, {157, 124}, {177, 124}};
  for (auto [wx, wy] : windows) {
    fill_rect(p, wx - 1, wy - 1, wx + 5, wy + 9, 71);
    fill_rect(p, wx, wy, wx + 4, wy + 8, 70);
  }
  for (int y = 154; y <= kBase; ++y) {
    const int half = y < 160 ? isqrt(36 - (160 - y) * (160 - y)) : 6;
    fill_rect(p, 169 - half, y, 169 + half, y, 72);
  }
  return p;
}

Picture reef() {
  Picture p;
  ramp(p, 1, 48, 20, 50, 58, 2, 8, 24);    // water, surface to depth
  ramp(p, 49, 96, 30, 58, 63, 8, 18, 34);  // the same in a ray of light
  p.set_colour(100, 50, 42, 24);           // sand, in bands
  p.set_colour(101, 44, 36, 20);
  p.set_colour(102, 38, 30, 16);
  p.set_colour(103, 58, 52, 36);            // shell grit
  ramp(p, 110, 113, 8, 40, 14, 20, 50, 8);  // weed
  p.set_colour(120, 63, 34, 4);             // fish: orange, white, eye
  p.set_colour(121, 63, 63, 60);
  p.set_colour(122, 2, 2, 4);
  p.set_colour(124, 60, 56, 8);  // fish: yellow and blue
  p.set_colour(125, 10, 20, 56);
  p.set_colour(130, 48, 60, 63);  // bubbles
  int floor_top[kWidth];
  for (int x = 0; x < kWidth; ++x) floor_top[x] = 170 + ridge(x, 10, 97);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t c = uint8_t(1 + y * 48 / kHeight);
      if (y < 150 && (x + y / 2) % 70 < 12 - y / 14) c = uint8_t(c + 48);
      if (y >= floor_top[x]) {
        c = uint8_t(100 + std::min(2, (y - floor_top[x]) / 6));
        if (hash(uint32_t(x), uint32_t(y), 9) % 37 == 0) c = 103;
      }
      p.at(x, y) = c;
    }
  }
  // Weed: strands that sway with the depth.
  const int strands[][3] = {{26, 96, 0},    {40, 120, 90},  {58, 108, 40},
                            {246, 100, 10}, {266, 126, 70}, {292, 112, 130}};
  int n = 0;
  for (auto [x0, from, phase] : strands) {
    for (int y = from; y < floor_top[x0] + 2; ++y) {
      const int off = isin(y * 5 + phase) * 5 / 127;
      const int width = 2 + (y - from) / 30;
      fill_rect(p, x0 + off, y, x0 + off + width, y, uint8_t(110 + (n + y / 40) % 4));
    }
    ++n;
  }
  // Fish: an oval body with a stripe, a tail and an eye.
  struct Fish {
    int cx, cy, rx, ry, dir;
    uint8_t body, stripe;
  };
  const Fish fish[] = {{150, 66, 20, 9, -1, 120, 121},
                       {212, 108, 16, 8, 1, 124, 125},
                       {104, 136, 13, 6, 1, 120, 121},
                       {238, 44, 10, 5, -1, 124, 125}};
  for (const Fish& f : fish) {
    for (int y = f.cy - f.ry; y <= f.cy + f.ry; ++y)
      for (int x = f.cx - f.rx - f.rx / 2; x <= f.cx + f.rx + f.rx / 2; ++x) {
        const int dx = x - f.cx, dy = y - f.cy;
        const bool body =
            dx * dx * f.ry * f.ry + dy * dy * f.rx * f.rx <= f.rx * f.rx * f.ry * f.ry;
        const int behind = -dx * f.dir - f.rx + 2;  // distance behind the body
        const bool tail = behind > 0 && behind < f.rx / 2 + 2 && (dy < 0 ? -dy : dy) <= behind;
        if (body) p.at(x, y) = (dx * f.dir > -4 && dx * f.dir < 0) ? f.stripe : f.body;
        else if (tail) p.at(x, y) = f.body;
      }
    const int ex = f.cx + f.dir * (f.rx * 2 / 3);
    fill_rect(p, ex, f.cy - 3, ex + 1, f.cy - 2, 122);
  }
  // Bubbles rising from the weed.
  for (int i = 0; i < 14; ++i) {
    const int bx = (i % 2 ? 48 : 262) + isin(i * 37) / 12, by = 100 - i * 7, r = 2 + i % 3;
    for (int y = by - r - 1; y <= by + r + 1; ++y)
      for (int x = bx - r - 1; x <= bx + r + 1; ++x) {
        const int d2 = (x - bx) * (x - bx) + (y - by) * (y - by);
        if (d2 <= r * r + r && d2 >= r * r - r && y >= 0) p.at(x, y) = 130;
      }
  }
  return p;
}

std::vector<Artwork> demo_pictures() {
  return {{"sunset.pcx", sunset()}, {"tower.pcx", tower()}, {"reef.pcx", reef()}};
}

}  // namespace pcxart
