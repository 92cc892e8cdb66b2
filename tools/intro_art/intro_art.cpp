// intro_art: builds the intro's content.
//
//   intro_art MESSAGE.txt OUT.cpp
//
// Renders the intro's 320x200 picture (a sunset over mountains and a lake,
// drawn here by code), reduces it to a 256-entry palette of 6-bit values and
// writes picture, palette and the scroll message field as C++ arrays.
//
// The message file: every line that does not start with '#' is message text;
// text lines are joined with one blank; empty lines are skipped. Characters
// must lie between 20h (blank) and 79h ('y'), the range the scroller's font
// covers; the message holds at most 4095 of them. The field is 4096 bytes: the
// message, then the end mark E7h repeated to the end.
//
// Colour 0 stays black (the cleared screen) and colour 150 is the scroller's
// letter colour: the picture never uses it, so letters always stand out.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 200;
constexpr int kFieldBytes = 4096;
constexpr uint8_t kEndMark = 0xE7;
constexpr int kLetterColour = 150;
constexpr std::array<uint8_t, 3> kLetterRgb = {63, 58, 30};  // warm gold

[[noreturn]] void fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "%s: error: %s\n", where.c_str(), why.c_str());
  std::exit(1);
}

// ---- the message ---------------------------------------------------------

std::vector<uint8_t> read_message(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, std::string("cannot open: ") + std::strerror(errno));
  std::vector<uint8_t> text;
  std::string line;
  int line_no = 0;
  bool first = true;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line_no);
    if (!first) text.push_back(' ');
    first = false;
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<uint8_t>(line[i]);
      if (c < 0x20 || c > 0x79) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "character %02Xh in column %zu is outside 20h to 79h",
                      unsigned(c), i + 1);
        fail(where, buf);
      }
      text.push_back(c);
    }
    if (text.size() > kFieldBytes - 1)
      fail(where, "message longer than " + std::to_string(kFieldBytes - 1) + " characters");
  }
  if (in.bad()) fail(path, "read error");
  return text;
}

// ---- noise -----------------------------------------------------------------

uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

double rnd(int32_t x, int32_t y, uint32_t seed) {
  return (hash(x, y, seed) & 0xFFFFFF) / 16777216.0;
}

double smooth(double t) { return t * t * (3 - 2 * t); }

double value_noise(double x, double y, uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = int32_t(fx), iy = int32_t(fy);
  const double tx = smooth(x - fx), ty = smooth(y - fy);
  const double a = rnd(ix, iy, seed), b = rnd(ix + 1, iy, seed);
  const double c = rnd(ix, iy + 1, seed), d = rnd(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise(x, y, seed + uint32_t(o) * 101);
    norm += amp;
    amp *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  return sum / norm;
}

// ---- colours ---------------------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double smoothstep(double e0, double e1, double v) { return smooth(clamp01((v - e0) / (e1 - e0))); }

// ---- the scene -------------------------------------------------------------

constexpr int kWaterline = 128;  // the last row of land and sky; the lake starts below
constexpr double kSunX = 206, kSunY = 107, kSunR = 15;

Rgb sky_gradient(double y) {
  struct Stop {
    double t;
    Rgb c;
  };
  static const Stop stops[] = {
      {0.00, {0.04, 0.03, 0.16}}, {0.28, {0.16, 0.08, 0.34}}, {0.52, {0.46, 0.16, 0.44}},
      {0.72, {0.86, 0.34, 0.34}}, {0.88, {1.00, 0.58, 0.26}}, {1.00, {1.00, 0.78, 0.40}},
  };
  const double t = clamp01(y / kWaterline);
  for (size_t i = 1; i < std::size(stops); ++i)
    if (t <= stops[i].t)
      return mix(stops[i - 1].c, stops[i].c, (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
  return stops[std::size(stops) - 1].c;
}

double sun_distance(double x, double y) { return std::hypot(x - kSunX, (y - kSunY) * 1.1); }

Rgb sky(double x, double y) {
  Rgb c = sky_gradient(y);
  const double d = sun_distance(x, y);
  // Glow around the sun, wide and soft, then a tight bright halo.
  c = c + Rgb{1.0, 0.62, 0.30} * (0.45 * std::exp(-d / 45.0));
  c = c + Rgb{1.0, 0.85, 0.55} * (0.55 * std::exp(-std::max(0.0, d - kSunR) / 6.0));
  if (d < kSunR) {
    const double limb = d / kSunR;
    c = mix(Rgb{1.0, 0.98, 0.86}, Rgb{1.0, 0.80, 0.45}, limb * limb);
  }
  // Stars, fading out toward the glow of the horizon.
  if (y < 70) {
    const auto ix = int32_t(x), iy = int32_t(y);
    const double s = rnd(ix, iy, 7);
    if (s > 0.9965) {
      const double fade = 1 - smoothstep(15, 70, y);
      c = mix(c, Rgb{0.95, 0.92, 1.0}, fade * (0.5 + 0.5 * rnd(ix, iy, 8)));
    }
  }
  // Long thin clouds, lit from below by the sun.
  const double band = smoothstep(18, 40, y) * (1 - smoothstep(92, 106, y));
  if (band > 0) {
    const double n = fbm(x / 70.0, y / 6.5, 11, 5);
    const double streak = 0.5 + 0.5 * std::sin(y * 0.55 + fbm(x / 40.0, y / 20.0, 12, 3) * 6);
    const double density = smoothstep(0.50, 0.72, n * (0.75 + 0.35 * streak)) * band;
    if (density > 0) {
      const double near_sun = std::exp(-std::abs(x - kSunX) / 90.0);
      const double low = smoothstep(30, 100, y);
      const Rgb body = mix(Rgb{0.20, 0.09, 0.28}, Rgb{0.55, 0.20, 0.32}, low);
      const Rgb lit = mix(Rgb{0.85, 0.35, 0.45}, Rgb{1.0, 0.70, 0.42}, near_sun);
      // The underside (larger y inside a cloud) catches the light.
      const double under = smoothstep(0.45, 0.9, fbm(x / 70.0, (y + 2) / 6.5, 11, 5) - n + 0.5);
      const Rgb cloud =
          mix(body, lit, clamp01(0.25 + 0.75 * near_sun * (1 - under * 0.5) * low + 0.2 * under));
      c = mix(c, cloud, density * 0.9);
    }
  }
  return c;
}

// Ridge heights (rows above the waterline) of the two mountain ranges.
double far_ridge(double x) {
  const double n = fbm(x / 55.0, 3.7, 21, 5);
  return 14 + 26 * n * n + 6 * std::sin(x / 37.0);
}

double near_ridge(double x) {
  // Ridged noise gives sharp peaks; the range rises at both sides and dips
  // under the sun so the sunset shows.
  const double r = 1 - std::abs(2 * fbm(x / 48.0, 9.1, 31, 5) - 1);
  const double sides = 0.35 + 0.65 * smoothstep(40, 150, std::abs(x - kSunX + 10));
  return 4 + 44 * r * r * sides;
}

// Pine trees on the point of land at the left: each a trunk with tiers of
// drooping branches, narrower toward the top.
bool in_trees(double x, double y) {
  const double base = kWaterline + 3;
  for (int i = 0; i < 13; ++i) {
    const double tx = 3 + i * 6.8 + 3 * rnd(i, 1, 41);
    const double height = (i < 8 ? 56 : 44 - (i - 8) * 6.5) * (0.7 + 0.3 * rnd(i, 2, 41));
    const double h = base - y;  // height above the ground
    if (h < 0 || h > height) continue;
    const double dx = std::abs(x - tx);
    if (dx < 0.8) return true;  // trunk and tip
    const double tier = 3.5 + 1.5 * rnd(i, 3, 41);
    const double phase = std::fmod(h + tier * rnd(i, 4, 41), tier) / tier;  // 0 at a tier's tips
    const double cone = (height - h) / height;
    const double half = (1.5 + 9.5 * cone) * (0.55 + 0.45 * (1 - phase));
    if (dx < half) return true;
  }
  // The point of land under the trees.
  return y >= kWaterline + 2 - 7 * (1 - smoothstep(20, 100, x));
}

struct Scene {
  std::vector<Rgb> px = std::vector<Rgb>(W * H);
  Rgb& at(int x, int y) { return px[size_t(y) * W + size_t(x)]; }
  Rgb sample(double x, double y) {
    x = std::clamp(x, 0.0, W - 1.0);
    y = std::clamp(y, 0.0, double(kWaterline));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, kWaterline);
    const double tx = x - x0, ty = y - y0;
    return mix(mix(at(x0, y0), at(x1, y0), tx), mix(at(x0, y1), at(x1, y1), tx), ty);
  }
};

void draw_land(Scene& s) {
  for (int x = 0; x < W; ++x) {
    const double far_top = kWaterline - far_ridge(x);
    const double near_top = kWaterline - near_ridge(x);
    const double slope = near_ridge(x + 1) - near_ridge(x - 1);  // > 0: the face rises to the right
    for (int y = 0; y <= kWaterline; ++y) {
      Rgb& c = s.at(x, y);
      const double glow = std::exp(-std::abs(x - kSunX) / 70.0);
      if (y >= far_top) {
        // Far range: hazy, taking the colour of the air near the horizon.
        const Rgb haze = sky_gradient(kWaterline - 6);
        Rgb rock = mix(Rgb{0.30, 0.13, 0.30}, haze, 0.35 + 0.25 * glow);
        const double tex = fbm(x / 9.0, y / 5.0, 51, 3);
        rock = rock * (0.85 + 0.25 * tex);
        const double rim = std::exp(-(y - far_top) / 1.5) * glow;
        c = mix(rock, Rgb{1.0, 0.62, 0.36}, rim * 0.8);
      }
      if (y >= near_top) {
        // Near range: dark, its faces toward the sun catching a little light.
        const double toward_sun = (x < kSunX ? -slope : slope) * 0.08;
        const double tex = fbm(x / 6.0, y / 4.0, 61, 4);
        const double depth = smoothstep(near_top, near_top + 30, y);
        Rgb rock = mix(Rgb{0.16, 0.07, 0.20}, Rgb{0.07, 0.04, 0.12}, depth);
        rock = rock * (0.8 + 0.4 * tex) +
               Rgb{0.45, 0.18, 0.12} * (clamp01(toward_sun) * (1 - depth) * glow);
        const double rim = std::exp(-(y - near_top) / 1.2) * (0.25 + 0.75 * glow);
        c = mix(rock, Rgb{1.0, 0.55, 0.32}, rim * 0.7);
      }
      if (y >= kWaterline - 1 - 2 * fbm(x / 15.0, 1, 71, 2))
        c = Rgb{0.06, 0.03, 0.08};  // far shore
      if (in_trees(x, y)) c = Rgb{0.025, 0.015, 0.04};
    }
  }
}

void draw_birds(Scene& s) {
  static const struct {
    int x, y, span;
  } birds[] = {{150, 62, 4}, {160, 57, 3}, {171, 64, 3}, {143, 70, 2}};
  for (const auto& b : birds)
    for (int dx = -b.span; dx <= b.span; ++dx) {
      const int y = b.y - (std::abs(dx) * 2 + 1) / 3 + (std::abs(dx) == b.span ? 1 : 0);
      s.at(b.x + dx, y) = mix(s.at(b.x + dx, y), Rgb{0.08, 0.03, 0.10}, 0.9);
    }
}

// A rowing boat on the lake, in the sun's path.
constexpr double kBoatX = 176, kBoatY = 151;
bool boat(double x, double y) {
  const double dx = x - kBoatX, dy = y - kBoatY;
  if (dy >= 0 && dy < 3 && std::abs(dx) < 11 - dy * 1.5) return true;  // hull
  if (dx >= -2 && dx < 1 && dy >= -6 && dy < 0) return true;           // rower
  if (dx >= -2.5 && dx < 1.5 && dy >= -9 && dy < -6) return dx * dx + (dy + 7.5) * (dy + 7.5) < 3.2;
  if (dy >= -4 && dy < -3 && dx >= 1 && dx < 9) return true;  // oar
  return false;
}

void draw_lake(Scene& s) {
  for (int y = kWaterline + 1; y < H; ++y) {
    const double d = y - kWaterline;           // 1 at the far shore, 71 at the bottom
    const double near = d / (H - kWaterline);  // 0 far .. 1 near
    for (int x = 0; x < W; ++x) {
      // Ripples stretch the reflection sideways and shake it up and down,
      // more the nearer the water is.
      const double wave = fbm(x / (30.0 + 60 * near), d * (0.35 - 0.2 * near), 81, 4);
      const double shift_x = (wave - 0.5) * (2 + 14 * near);
      const double shift_y = (fbm(x / 25.0, d * 0.5, 83, 3) - 0.5) * (1 + 6 * near);
      const double mirror = kWaterline - d * 1.15 + shift_y;
      Rgb c = s.sample(x + shift_x, mirror);
      // The water keeps a deep violet of its own and reflects less near by.
      const Rgb water = mix(Rgb{0.12, 0.06, 0.22}, Rgb{0.03, 0.02, 0.09}, near);
      c = mix(c * 0.85, water, 0.25 + 0.5 * near);
      // Streaks of calm water reflect a little more light.
      const double calm = smoothstep(0.55, 0.75, fbm(x / 120.0, d * 0.9, 85, 3));
      c = c + Rgb{0.10, 0.05, 0.06} * (calm * (1 - near));
      // The sun's glitter path: sparkles on wave crests under the sun,
      // widening toward the viewer and dying out at the bottom.
      const double path = std::exp(-std::pow(std::abs(x - kSunX) / (6 + 40 * near), 2.0));
      const double crest = smoothstep(0.62, 0.8, fbm(x / 5.0, d * 1.3, 87, 2));
      const double sparkle = path * crest * (1 - smoothstep(0.55, 0.95, near));
      c = mix(c, Rgb{1.0, 0.80, 0.45}, clamp01(sparkle * 1.1));
      // The boat and its broken reflection.
      if (boat(x, y)) c = Rgb{0.04, 0.02, 0.05};
      if (y > kBoatY + 2 && boat(x + shift_x * 0.5, 2 * (kBoatY + 2) - y) && rnd(x, y, 89) < 0.8)
        c = mix(c, Rgb{0.04, 0.02, 0.06}, 0.75);
      s.at(x, y) = c;
    }
  }
}

// Reeds and a grassy bank in the front corners.
void draw_reeds(Scene& s) {
  for (int i = 0; i < 70; ++i) {
    const bool left = i < 40;
    const double base_x = left ? rnd(i, 1, 91) * 95 : W - 1 - rnd(i, 1, 91) * 70;
    const double height =
        12 + 30 * rnd(i, 2, 91) * (left ? 1 - base_x / 130 : 1 - (W - base_x) / 100);
    const double lean = (rnd(i, 3, 91) - 0.5) * 0.5;
    for (int k = 0; k < int(height); ++k) {
      const int y = H - 1 - k;
      const double x = base_x + lean * k + lean * k * k / height * 0.6;
      const int ix = int(std::lround(x));
      if (ix >= 0 && ix < W) s.at(ix, y) = Rgb{0.02, 0.012, 0.03};
    }
    if (rnd(i, 4, 91) < 0.3) {  // a bulrush head
      const double x = base_x + lean * height * 1.6;
      for (int k = 0; k < 5; ++k) {
        const int y = H - int(height) + 2 + k, ix = int(std::lround(x));
        for (int dx = 0; dx < 2; ++dx)
          if (ix + dx >= 0 && ix + dx < W && y >= 0 && y < H)
            s.at(ix + dx, y) = Rgb{0.05, 0.02, 0.03};
      }
    }
  }
  for (int x = 0; x < W; ++x) {
    const double bank_left = 6 * (1 - smoothstep(40, 120, x));
    const double bank_right = 5 * smoothstep(240, 300, x);
    const double h = std::max(bank_left, bank_right) + 2 * fbm(x / 7.0, 1, 93, 2);
    for (int y = H - 1; y >= H - int(h); --y) s.at(x, y) = Rgb{0.02, 0.012, 0.03};
  }
}

Scene render() {
  Scene s;
  for (int y = 0; y <= kWaterline; ++y)
    for (int x = 0; x < W; ++x) s.at(x, y) = sky(x + 0.5, y + 0.5);
  draw_land(s);
  draw_birds(s);
  draw_lake(s);
  draw_reeds(s);
  return s;
}

// ---- palette reduction -----------------------------------------------------

struct Colour6 {
  std::array<double, 3> v;  // 0 to 63
};

double dist2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  // Weighted toward green, as the eye is.
  const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Median cut into n boxes, then a few rounds of k-means.
std::vector<std::array<double, 3>> reduce(const std::vector<Colour6>& px, size_t n) {
  struct Box {
    std::vector<uint32_t> idx;
  };
  std::vector<Box> boxes(1);
  boxes[0].idx.resize(px.size());
  for (uint32_t i = 0; i < px.size(); ++i) boxes[0].idx[i] = i;
  auto range = [&](const Box& b, int& axis) {
    double best = -1;
    for (int a = 0; a < 3; ++a) {
      double lo = 1e9, hi = -1e9;
      for (uint32_t i : b.idx) lo = std::min(lo, px[i].v[a]), hi = std::max(hi, px[i].v[a]);
      const double w = (hi - lo) * (a == 1 ? 1.2 : 1.0);
      if (w > best) best = w, axis = a;
    }
    return best;
  };
  while (boxes.size() < n) {
    size_t pick = 0;
    int pick_axis = 0;
    double best = -1;
    for (size_t k = 0; k < boxes.size(); ++k) {
      if (boxes[k].idx.size() < 2) continue;
      int axis = 0;
      const double score = range(boxes[k], axis) * std::sqrt(double(boxes[k].idx.size()));
      if (score > best) best = score, pick = k, pick_axis = axis;
    }
    if (best <= 0) break;
    auto& idx = boxes[pick].idx;
    std::stable_sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
      return px[a].v[pick_axis] < px[b].v[pick_axis];
    });
    Box upper;
    upper.idx.assign(idx.begin() + long(idx.size() / 2), idx.end());
    idx.resize(idx.size() / 2);
    boxes.push_back(std::move(upper));
  }
  std::vector<std::array<double, 3>> centres;
  for (const auto& b : boxes) {
    std::array<double, 3> sum{};
    for (uint32_t i : b.idx)
      for (int a = 0; a < 3; ++a) sum[a] += px[i].v[a];
    for (auto& v : sum) v /= double(b.idx.size());
    centres.push_back(sum);
  }
  for (int round = 0; round < 6; ++round) {
    std::vector<std::array<double, 4>> acc(centres.size());
    for (const auto& p : px) {
      size_t best = 0;
      double bd = 1e30;
      for (size_t k = 0; k < centres.size(); ++k) {
        const double d = dist2(p.v, centres[k]);
        if (d < bd) bd = d, best = k;
      }
      for (int a = 0; a < 3; ++a) acc[best][a] += p.v[a];
      acc[best][3] += 1;
    }
    for (size_t k = 0; k < centres.size(); ++k)
      if (acc[k][3] > 0)
        for (int a = 0; a < 3; ++a) centres[k][a] = acc[k][a] / acc[k][3];
  }
  return centres;
}

struct Art {
  std::array<uint8_t, W * H> picture{};
  std::array<uint8_t, 768> palette{};
};

Art quantise(const Scene& s) {
  std::vector<Colour6> px(W * H);
  for (size_t i = 0; i < px.size(); ++i)
    px[i].v = {clamp01(s.px[i].r) * 63, clamp01(s.px[i].g) * 63, clamp01(s.px[i].b) * 63};

  // Colour 0 is black and colour 150 the letters'; the picture gets the other 254.
  auto centres = reduce(px, 254);
  std::vector<std::array<uint8_t, 3>> pal;
  for (const auto& c : centres)
    pal.push_back(
        {uint8_t(std::lround(c[0])), uint8_t(std::lround(c[1])), uint8_t(std::lround(c[2]))});
  std::stable_sort(pal.begin(), pal.end(), [](const auto& a, const auto& b) {
    return 2 * a[0] + 4 * a[1] + a[2] < 2 * b[0] + 4 * b[1] + b[2];
  });
  Art art;
  std::vector<int> index_of;  // palette slot of pal[k]
  int slot = 1;
  for (const auto& c : pal) {
    if (slot == kLetterColour) ++slot;
    std::copy(c.begin(), c.end(), art.palette.begin() + slot * 3);
    index_of.push_back(slot++);
  }
  while (slot < 256) {  // fewer colours than slots: repeat black
    if (slot != kLetterColour) index_of.push_back(0);
    ++slot;
  }
  std::copy(kLetterRgb.begin(), kLetterRgb.end(), art.palette.begin() + kLetterColour * 3);

  // Candidates: black and the picture's colours (never the letter colour).
  std::vector<std::pair<std::array<double, 3>, uint8_t>> cand{{{0, 0, 0}, 0}};
  for (size_t k = 0; k < pal.size(); ++k)
    cand.push_back(
        {{double(pal[k][0]), double(pal[k][1]), double(pal[k][2])}, uint8_t(index_of[k])});

  // Floyd-Steinberg error diffusion, alternating direction each row.
  std::vector<std::array<double, 3>> work(px.size());
  for (size_t i = 0; i < px.size(); ++i) work[i] = px[i].v;
  for (int y = 0; y < H; ++y) {
    const bool rtl = y & 1;
    for (int n = 0; n < W; ++n) {
      const int x = rtl ? W - 1 - n : n;
      auto& p = work[size_t(y) * W + size_t(x)];
      for (auto& v : p) v = std::clamp(v, 0.0, 63.0);
      size_t best = 0;
      double bd = 1e30;
      for (size_t k = 0; k < cand.size(); ++k) {
        const double d = dist2(p, cand[k].first);
        if (d < bd) bd = d, best = k;
      }
      art.picture[size_t(y) * W + size_t(x)] = cand[best].second;
      const int dir = rtl ? -1 : 1;
      auto spread = [&](int dx, int dy, double w) {
        const int nx = x + dx * dir, ny = y + dy;
        if (nx < 0 || nx >= W || ny >= H) return;
        auto& q = work[size_t(ny) * W + size_t(nx)];
        for (int a = 0; a < 3; ++a) q[a] += (p[a] - cand[best].first[a]) * w;
      };
      spread(1, 0, 7.0 / 16);
      spread(-1, 1, 3.0 / 16);
      spread(0, 1, 5.0 / 16);
      spread(1, 1, 1.0 / 16);
    }
  }
  return art;
}

// ---- output ----------------------------------------------------------------

template <size_t N>
void write_array(std::ostream& out, const char* name, const std::array<uint8_t, N>& data) {
  out << "const std::array<uint8_t, " << N << "> " << name << " = {\n";
  char buf[8];
  for (size_t i = 0; i < N; ++i) {
    std::snprintf(buf, sizeof buf, "%u,", unsigned(data[i]));
    out << buf << ((i % 24 == 23 || i + 1 == N) ? "\n" : "");
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: intro_art MESSAGE.txt OUT.cpp\n");
    return 2;
  }
  const std::string message_path = argv[1], out_path = argv[2];
  const auto text = read_message(message_path);
  std::array<uint8_t, kFieldBytes> field;
  field.fill(kEndMark);
  std::copy(text.begin(), text.end(), field.begin());

  const Art art = quantise(render());

  std::ostringstream out;
  out << "// Generated by intro_art from "
      << std::filesystem::path(message_path).filename().string() << "; do not edit.\n"
      << "#include \"intro/intro_data.h\"\n\nnamespace intro {\n\n";
  write_array(out, "intro_picture", art.picture);
  write_array(out, "intro_palette", art.palette);
  write_array(out, "scroll_text", field);
  out << "}  // namespace intro\n";

  const std::string tmp = out_path + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary);
    if (!f) fail(out_path, std::string("cannot create: ") + std::strerror(errno));
    f << out.str();
    if (!f.flush()) fail(out_path, "write error");
  }
  if (std::rename(tmp.c_str(), out_path.c_str()) != 0)
    fail(out_path, std::string("cannot replace: ") + std::strerror(errno));
  return 0;
}
