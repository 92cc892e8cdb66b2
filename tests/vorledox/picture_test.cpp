// F1 to F10: the display test, the slots, and PCX pictures in mode 13h.
#include <array>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "vorledox/compact_viewer.h"
#include "tests/vorledox/vorledox_fixture.h"
#include "tools/pcxart/art.h"

// The test build's program whose slot list is "one.pcx;;three.pcx".
int vorledox_gap_main(pc::Machine& m);

namespace {

using vorledox_test::view_of;
using vorledox_test::Viewer;

const std::vector<std::string> kLines = {"first", "second", "third", "fourth", "fifth"};
std::string doc() {
  std::string d;
  for (const auto& l : kLines) d += l + "\r\n";
  return d + "\x0C";
}

vorledox::NameField field(std::string_view name) {
  vorledox::NameField f{};
  std::copy(name.begin(), name.end(), f.begin());
  return f;
}

// Settings with `name` in the slot of F(key).
vorledox::Settings slot(int key, std::string_view name) {
  vorledox::Settings s;
  s.picture_slots[size_t(key - 1)] = field(name);
  return s;
}

using Palette = std::array<uint8_t, 768>;
Palette test_palette(int seed) {
  Palette p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 7 + size_t(seed) * 13) & 0xFF);
  return p;
}

// A PCX file as the viewer reads it: 128 header bytes, the pixel data, the
// palette marker (unless left out) and the palette.
std::string pcx(const std::string& data, const Palette& palette = test_palette(1),
                bool marker = true) {
  std::string f(128, '\0');
  f[0] = 0x0A;
  f += data;
  if (marker) f += '\x0C';
  f.append(reinterpret_cast<const char*>(palette.data()), palette.size());
  return f;
}

std::string prompt(Viewer& v) { return v->text(4, 4, 74); }
std::string padded(std::string s) {
  s.resize(74, ' ');
  return s;
}

// The text screen after a picture: the frame again, the same top line,
// the prompt field blank, the cursor hidden.
void expect_text_screen_back(Viewer& v, size_t top) {
  EXPECT_EQ(v->mode(), 3);
  EXPECT_EQ(v->bytes(1, 1, 80), std::string(80, '\xDF'));
  EXPECT_EQ(v->bytes(2, 14, 12), "kstquick.dox");
  EXPECT_EQ(v->text(24, 1, 80).find("VorleDox"), 4u);
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  EXPECT_EQ(v->attr(4, 4), 0x07);
  EXPECT_EQ(v.text_rows(), view_of(kLines, top));
  EXPECT_FALSE(v->cursor().visible());
  EXPECT_FALSE(v->ended());
}

TEST(Pictures, EmptySlotsInTheDefaultBuild) {
  Viewer v(doc());
  v.keys();
  for (const char* key : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"}) {
    SCOPED_TRACE(key);
    v.keys("Down Up");  // a redraw in between: the message stays in the prompt field
    v.keys(key);
    EXPECT_EQ(prompt(v), padded("Function key not assigned PCX file"));
    for (int c = 4; c < 4 + 34; ++c) ASSERT_EQ(v->attr(4, c), 0x0C);
    EXPECT_EQ(v->mode(), 3);
  }
}

TEST(Pictures, DisplayCombinationDecidesAndComesFirst) {
  struct Case {
    pc::Adapter adapter;
    uint8_t code;
    bool vga;
  };
  for (const Case& c :
       {Case{pc::Adapter::VGA_Colour, 0x08, true}, Case{pc::Adapter::VGA_Mono, 0x07, true},
        Case{pc::Adapter::MCGA_Colour, 0x0C, true}, Case{pc::Adapter::MCGA_Mono, 0x0B, true},
        Case{pc::Adapter::MCGA_Digital, 0x0A, false}, Case{pc::Adapter::EGA, 0x04, false},
        Case{pc::Adapter::CGA, 0x02, false}, Case{pc::Adapter::Mono, 0x01, false}}) {
    SCOPED_TRACE(int(c.code));
    pc::Config cfg;
    cfg.adapter = c.adapter;
    Viewer v(doc(), cfg, slot(1, "pic.pcx"));
    ASSERT_EQ(v->machine().display_combination(), c.code);
    v->write_file("pic.pcx", pcx("\x05\x06"));
    v.keys("F2");  // an empty slot
    EXPECT_EQ(prompt(v), padded(c.vga ? "Function key not assigned PCX file"
                                      : "VGA is required to view PCX files"));
    v.keys("F1");
    if (c.vga) {
      EXPECT_EQ(v->mode(), 0x13);
      v.keys("Esc");
      expect_text_screen_back(v, 0);
    } else {
      EXPECT_EQ(v->mode(), 3);
      EXPECT_EQ(prompt(v), padded("VGA is required to view PCX files"));
    }
  }
}

TEST(Pictures, MissingFileNamedInThePromptField) {
  Viewer v(doc(), {}, slot(10, "nothere.pcx"));
  v.keys("Down F10");
  EXPECT_EQ(prompt(v), padded("nothere.pcx not found"));
  for (int c = 4; c < 4 + 21; ++c) EXPECT_EQ(v->attr(4, c), 0x0C);
  EXPECT_EQ(v->mode(), 3);
  EXPECT_EQ(v.text_rows(), view_of(kLines, 1));
}

// A picture file is opened for reading only: a read-only one is shown.
TEST(Pictures, ReadOnlyFileIsShown) {
  Viewer v(doc(), {}, slot(1, "ro.pcx"));
  v->write_file("ro.pcx", pcx("\x05\x06"));
  vorledox_test::make_read_only(v->dir() / "ro.pcx");
  v.keys("F1");
  ASSERT_EQ(v->mode(), 0x13);
  EXPECT_EQ(v->pixel(0, 0), 5);
  EXPECT_EQ(v->pixel(1, 0), 6);
}

TEST(Pictures, StandardPictureShownWholeInItsColours) {
  const pcxart::Picture art = pcxart::tower();
  Viewer v(doc(), {}, slot(2, "tower.pcx"));
  v->write_file("tower.pcx", pcxart::encode_pcx(art));
  v.keys("Down Down F2");
  ASSERT_EQ(v->mode(), 0x13);
  int faults = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (v->pixel(x, y) != art.pixels[size_t(y * 320 + x)] && faults++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(v->dac(i)[size_t(k)], art.palette[size_t(i * 3 + k)] >> 2) << "colour " << i;
  // The palette marker is decoded as one more pixel, just past the screen.
  EXPECT_EQ(v->machine().peek(0xA000, 64000), 0x0C);
  EXPECT_EQ(v->machine().peek(0xA000, 64001), 0x00);
  v.keys("Down");  // ends the picture only
  expect_text_screen_back(v, 2);
}

// The palette goes to the colour registers in one burst at the start of a
// vertical retrace, after the end of one that is in progress: F1 pressed
// during the display, or during a retrace, shows the picture within the
// first retrace that begins after the key.
TEST(Pictures, PaletteWaitsForTheStartOfAVerticalRetrace) {
  using pc::Machine;
  const uint64_t retrace_from = Machine::kFramePeriodUs - Machine::kVRetraceUs;
  for (uint64_t into_frame : {uint64_t(5000), retrace_from + 500}) {
    SCOPED_TRACE(into_frame);
    Viewer v(doc(), {}, slot(1, "p.pcx"));
    v->write_file("p.pcx", pcx("\x01"));
    v.keys();
    const uint64_t frame = v->machine().now_us() / Machine::kFramePeriodUs + 2;
    const uint64_t pressed = frame * Machine::kFramePeriodUs + into_frame;
    v->machine().advance_time_to(pressed);
    v.keys("F1");
    ASSERT_EQ(v->mode(), 0x13);
    EXPECT_EQ(v->dac(1)[0], test_palette(1)[3] >> 2);
    const uint64_t start = Machine::next_vretrace_start(pressed);
    EXPECT_GE(v->machine().now_us(), start);
    EXPECT_LT(v->machine().now_us(), start + Machine::kVRetraceUs);
  }
}

// Decoding: bytes 00h-BFh are pixels, C0h-FFh runs of the next byte. The
// data is everything between the header and the palette, the marker 0Ch
// (a pixel like any other) included where a case has it.
struct DecodeCase {
  const char* name;
  std::string data;
  std::vector<std::pair<uint32_t, uint8_t>> pixels;  // offset, colour
  uint32_t upto;                                     // offsets below this not listed are 0
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
class Decode : public ::testing::TestWithParam<DecodeCase> {};

std::string repeat(std::string unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

TEST_P(Decode, Pixels) {
  const DecodeCase& c = GetParam();
  Viewer v(doc(), {}, slot(1, "case.pcx"));
  v->write_file("case.pcx", pcx(c.data, test_palette(1), false));
  v.keys("F1");
  ASSERT_EQ(v->mode(), 0x13);
  std::vector<int> want(c.upto, 0);
  for (auto [off, colour] : c.pixels) want[off] = colour;
  int faults = 0;
  for (uint32_t off = 0; off < c.upto; ++off)
    if (v->machine().peek(0xA000, uint16_t(off)) != want[off] && faults++ < 5)
      ADD_FAILURE() << "offset " << off << ": " << int(v->machine().peek(0xA000, uint16_t(off)))
                    << " for " << want[off];
  v.keys("x");
  EXPECT_EQ(v->mode(), 3);
}

std::vector<std::pair<uint32_t, uint8_t>> span(uint32_t from, uint32_t n, uint8_t c) {
  std::vector<std::pair<uint32_t, uint8_t>> v;
  for (uint32_t i = 0; i < n; ++i) v.push_back({from + i, c});
  return v;
}
std::vector<std::pair<uint32_t, uint8_t>> operator+(
    std::vector<std::pair<uint32_t, uint8_t>> a,
    const std::vector<std::pair<uint32_t, uint8_t>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::string kSingles = [] {
  std::string s;
  for (int b = 0x40; b <= 0xBF; ++b) s += char(b);
  return s;
}();

INSTANTIATE_TEST_SUITE_P(
    Runs, Decode,
    ::testing::Values(DecodeCase{"single_bytes_40_to_BF_are_colours", kSingles + "\x0C",
                                 [] {
                                   std::vector<std::pair<uint32_t, uint8_t>> v;
                                   for (int b = 0x40; b <= 0xBF; ++b)
                                     v.push_back({uint32_t(b - 0x40), uint8_t(b)});
                                   v.push_back({128, 0x0C});
                                   return v;
                                 }(),
                                 200},
                      DecodeCase{"run_of_63", "\xFF\x2A\x07\x0C",
                                 span(0, 63, 0x2A) + span(63, 1, 7) + span(64, 1, 12), 100},
                      DecodeCase{"run_byte_C0_writes_nothing_and_takes_its_colour",
                                 std::string("\x05\xC0\x07\x09\x0C", 5),
                                 {{0, 5}, {1, 9}, {2, 12}},
                                 10},
                      DecodeCase{"run_of_a_run_byte_colour", "\xC3\xD0\x01\x0C",
                                 span(0, 3, 0xD0) + span(3, 1, 1) + span(4, 1, 12), 10},
                      // 1041 runs of 63 and one of 37: 65620 pixels, then the marker; the
                      // pixels past 65535 go on over the top of the screen.
                      DecodeCase{"more_than_64K_pixels_wrap_over_the_top",
                                 repeat("\xFF\x11", 1040) + "\xFF\x22" + "\xE5\x22" + "\x0C",
                                 span(0, 84, 0x22) + span(84, 1, 12) + span(85, 65520 - 85, 0x11) +
                                     span(65520, 16, 0x22),
                                 65536},
                      // The last item before the palette is a run byte: its colour would
                      // be the palette's first byte, and the run is left out.
                      DecodeCase{"run_byte_last_before_the_palette_left_out",
                                 std::string("\x01\x02\xC5", 3),
                                 {{0, 1}, {1, 2}},
                                 20}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Pictures, FileOver65535BytesReadInItsFirst65535) {
  // Pixel data, then within the first 65535 bytes a palette P ending at
  // byte 65534, then more bytes with another palette at the real end.
  const Palette p = test_palette(3), q = test_palette(9);
  std::string f(128, '\0');
  f[0] = 0x0A;
  f += std::string(1000, '\x03');
  f.resize(65535 - 768, '\x04');
  f.append(reinterpret_cast<const char*>(p.data()), p.size());
  ASSERT_EQ(f.size(), 65535u);
  f += std::string(4000, '\x05');
  f.append(reinterpret_cast<const char*>(q.data()), q.size());
  Viewer v(doc(), {}, slot(1, "big.pcx"));
  v->write_file("big.pcx", f);
  v.keys("F1");
  ASSERT_EQ(v->mode(), 0x13);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(v->dac(i)[size_t(k)], p[size_t(i * 3 + k)] >> 2) << i;
  EXPECT_EQ(v->pixel(0, 0), 3);
  EXPECT_EQ(v->pixel(999 % 320, 999 / 320), 3);
  EXPECT_EQ(v->pixel(1000 % 320, 1000 / 320), 4);
  EXPECT_EQ(v->machine().peek(0xA000, 65535 - 768 - 128 - 1), 4) << "pixel data up to the palette";
  EXPECT_EQ(v->machine().peek(0xA000, 65535 - 768 - 128), 0);
}

// Files too short for a header and a palette, or empty: the picture screen
// shows what there is (the missing palette bytes as 0) and the viewer goes on.
TEST(Pictures, ShortFilesEndDecoding) {
  for (size_t size : {size_t(0), size_t(1), size_t(127), size_t(128), size_t(500), size_t(767),
                      size_t(768), size_t(800), size_t(896)}) {
    SCOPED_TRACE(size);
    std::string f(size, '\xC1');  // runs of one pixel throughout
    Viewer v(doc(), {}, slot(1, "short.pcx"));
    v->write_file("short.pcx", f);
    v.keys("F1");
    ASSERT_EQ(v->mode(), 0x13);
    const uint32_t pixel_bytes = size >= 896 ? uint32_t(size - 768 - 128) : 0;
    for (uint32_t off = 0; off < 1000; ++off)
      ASSERT_EQ(v->machine().peek(0xA000, uint16_t(off)), off < pixel_bytes / 2 ? 0xC1 : 0) << off;
    EXPECT_EQ(v->dac(0)[0], size > 0 ? 0xC1 >> 2 : 0);
    EXPECT_EQ(v->dac(255)[2], size >= 768 ? 0xC1 >> 2 : 0);
    v.keys("Esc");
    expect_text_screen_back(v, 0);
  }
}

TEST(Pictures, AnyKeyOnlyEndsThePicture) {
  for (const char* key : {"Esc", "F1", "F3", "Down", "S", "P", "Enter"}) {
    SCOPED_TRACE(key);
    Viewer v(doc(), {}, slot(1, "p.pcx"));
    v->write_file("p.pcx", pcx("\x01"));
    v.keys("Down F1");
    ASSERT_EQ(v->mode(), 0x13);
    v.keys(key);
    expect_text_screen_back(v, 1);
    EXPECT_EQ(v->machine().keys_waiting(), 0u);
  }
}

TEST(Pictures, EarlierMessageGoneAfterThePicture) {
  vorledox::Settings s = slot(1, "p.pcx");
  Viewer v(doc(), {}, s);
  v->write_file("p.pcx", pcx("\x01"));
  v.keys("F2");
  EXPECT_EQ(prompt(v), padded("Function key not assigned PCX file"));
  v.keys("F1 x");
  expect_text_screen_back(v, 0);
}

// An empty entry of the build's slot list keeps its key's place: the keys
// after it keep the pictures named for them.
TEST(Pictures, EmptyEntryOfTheSlotListLeavesItsKeyEmpty) {
  pc::headless::Harness h(vorledox_gap_main);
  h.write_file("kstquick.dox", doc());
  h.run_until_wait();
  for (auto [key, shown] :
       {std::pair{"F1", "one.pcx not found"}, std::pair{"F2", "Function key not assigned PCX file"},
        std::pair{"F3", "three.pcx not found"},
        std::pair{"F4", "Function key not assigned PCX file"}}) {
    SCOPED_TRACE(key);
    h.key(key);
    h.run_until_wait();
    EXPECT_EQ(h.text(4, 4, 74), padded(shown));
  }
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A picture of our own drawing written by another encoder than the art
// tool's: netpbm's ppmtopcx (Netpbm 11.1), run once by hand on the source
// image that netpbm_picture.py writes (its comment gives the command). These
// two functions are the script's: colour k of the source image, and the
// colour of each pixel.
std::array<uint8_t, 3> source_colour(int k) {
  return {uint8_t(k % 64 * 4), uint8_t(k / 64 * 64 + k * 5 % 16 * 4), uint8_t(252 - k % 64 * 4)};
}
int source_index(int x, int y) {
  if (y < 100) return (x / (1 + y % 7 * 13) * 37 + y * 11) % 256;
  return (x * 7 + y * 13 + x * y % 5) % 256;
}

// The encoder chose its own order of the colours: the screen and the colour
// registers are compared with the source image's colours, not with a
// decoding of the file. A quarter of the pixels have colour numbers C0h and
// above (stored as runs of one), and runs of up to 63 are many.
TEST(Pictures, PictureOfAnotherEncoderShownInTheSourceColours) {
  const std::string file = read_file(std::filesystem::path(TEST_DATA_DIR) / "netpbm_picture.pcx");
  ASSERT_GT(file.size(), 128u + 768u);
  const auto* palette = reinterpret_cast<const uint8_t*>(file.data() + file.size() - 768);
  Viewer v(doc(), {}, slot(3, "netpbm.pcx"));
  v->write_file("netpbm.pcx", file);
  v.keys("F3");
  ASSERT_EQ(v->mode(), 0x13);
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(v->dac(i)[size_t(k)], palette[i * 3 + k] >> 2) << "colour " << i;
  std::set<int> used;
  int high = 0, faults = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t p = v->pixel(x, y);
      used.insert(p);
      high += p >= 0xC0;
      const auto want = source_colour(source_index(x, y));
      for (int k = 0; k < 3; ++k)
        if (v->dac(p)[size_t(k)] * 4 != want[size_t(k)] && faults++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " shows colour " << int(p);
    }
  EXPECT_EQ(used.size(), 256u) << "every colour register is seen on the screen";
  EXPECT_GT(high, 16000);
  // Past the picture: the palette marker, then the cleared screen memory.
  EXPECT_EQ(v->machine().peek(0xA000, 64000), 0x0C);
  for (uint32_t off = 64001; off < 65536; ++off)
    ASSERT_EQ(v->machine().peek(0xA000, uint16_t(off)), 0) << off;
}

// The demo folder holds the pictures the art tool draws, as standard PCX
// files the viewer can read whole.
TEST(DemoPictures, CommittedFilesMatchAFreshDrawing) {
  for (const auto& art : pcxart::demo_pictures()) {
    SCOPED_TRACE(art.file);
    const std::string file = read_file(std::filesystem::path(DEMO_DIR) / art.file);
    EXPECT_EQ(file, pcxart::encode_pcx(art.picture))
        << "run: cmake --build build --target demo_pictures";
    EXPECT_LE(file.size(), 65535u);
    const pcxart::Picture back = pcxart::decode_pcx(file);
    EXPECT_EQ(back.pixels, art.picture.pixels);
    EXPECT_EQ(back.palette, art.picture.palette);
  }
}

TEST(DemoPictures, DemoBuildShowsThemOnF1ToF3) {
  pc::headless::Harness h(vorledox_demo_main);
  h.write_file("kstquick.dox", doc());
  const auto pictures = pcxart::demo_pictures();
  for (const auto& art : pictures)
    h.write_file(art.file, read_file(std::filesystem::path(DEMO_DIR) / art.file));
  h.run_until_wait();
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i].file);
    h.key("F" + std::to_string(i + 1));
    h.run_until_wait();
    ASSERT_EQ(h.mode(), 0x13);
    EXPECT_EQ(h.pixel(160, 100), pictures[i].picture.pixels[100 * 320 + 160]);
    EXPECT_EQ(h.pixel(5, 195), pictures[i].picture.pixels[195 * 320 + 5]);
    h.key("Esc");
    h.run_until_wait();
    EXPECT_EQ(h.mode(), 3);
  }
  h.key("F4");
  h.run_until_wait();
  EXPECT_EQ(h.text(4, 4, 34), "Function key not assigned PCX file");
}

}  // namespace
