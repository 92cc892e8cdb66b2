// The crunched-screen decoder, on the colour text memory of a machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "kordox/crunch/crunch.h"

namespace {

// Each case fills all 64 KB of colour text memory with one byte value, decodes a short stream at
// offset 0 and compares every byte with a picture built from the case's spans. A stray write
// therefore fails just as a missing one does. A cell is two bytes, character then attribute, and a
// row is 80 cells. No case expects A5h as a character or attribute, so a written byte can't pass
// for an untouched one. The last test repeats the decoding at another offset.
constexpr uint8_t kSentinel = 0xA5;  // what the memory holds before decoding

// count cells from `cell` on hold `ch` in `attr`.
struct Span {
  // Counted from the start of the screen as row x 80 + column, so 80 is the first cell of the
  // second row and 1999 the last of the 25th.
  uint32_t cell;
  uint32_t count;
  uint8_t ch;
  uint8_t attr;
};

struct DecodeCase {
  const char* name;
  std::vector<uint8_t> stream;
  int length;  // -1: the whole stream
  // Cells in no span must keep the sentinel in both bytes; an empty list means the stream writes
  // nothing.
  std::vector<Span> written;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, WritesExactlyTheCellsItsCodesReach) {
  const DecodeCase& c = GetParam();
  pc::Machine m;
  m.fill({pc::Machine::kColourText, 0}, kSentinel, 0x10000);
  const uint16_t len = c.length < 0 ? uint16_t(c.stream.size()) : uint16_t(c.length);
  crunch::uncrunch_screen(m, c.stream.data(), {pc::Machine::kColourText, 0}, len);

  // Held as int so that -1 can mark an untouched byte; each value from 0 to 255 is a possible
  // written one.
  std::vector<int> expect(0x10000, -1);
  for (const Span& s : c.written)
    for (uint32_t i = 0; i < s.count; ++i) {
      // Cell 80 lands on offsets 160 and 161.
      expect[(s.cell + i) * 2] = s.ch;
      expect[(s.cell + i) * 2 + 1] = s.attr;
    }
  int faults = 0;
  // The offset is 32 bits wide because a 16-bit one would wrap to 0 before reaching 10000h and
  // never end the loop. Stopping at 8 faults keeps a wholly wrong screen from flooding the log.
  for (uint32_t off = 0; off < 0x10000 && faults < 8; ++off) {
    const int want = expect[off] < 0 ? kSentinel : expect[off];
    const uint8_t got = m.peek(pc::Machine::kColourText, uint16_t(off));
    if (got != want) {
      ++faults;
      ADD_FAILURE() << "cell " << off / 2 << (off % 2 ? " attribute" : " character") << ": got "
                    << int(got) << ", want " << want;
    }
  }
}

std::vector<uint8_t> repeat(std::vector<uint8_t> unit, int times, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// The spans follow from these codes: below 10h sets the foreground, 10h to 17h the background, 1Bh
// flips the blink bit 80h. 19h n writes n + 1 blanks and 1Ah n c writes c n + 1 times. So 1B 14 0E
// gives 80h + 40h + 0Eh = CEh, and a later 17h makes it FEh. 18h moves to the row after the one it
// last started, however far writing got: after 81 cells it returns to cell 80 and overwrites it.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, Decode,
    ::testing::Values(
        DecodeCase{"length_zero_writes_nothing", {0x41, 0x42}, 0, {}},
        DecodeCase{"length_counts_bytes_not_stream", {0x41, 0x42}, 1, {{0, 1, 0x41, 0x00}}},
        DecodeCase{"attribute_00_before_first_colour",
                   {0x41, 0x0E, 0x42},
                   -1,
                   {{0, 1, 0x41, 0x00}, {1, 1, 0x42, 0x0E}}},
        DecodeCase{
            "blank_run_of_one", {0x19, 0x00, 0x41}, -1, {{0, 1, 0x20, 0x00}, {1, 1, 0x41, 0x00}}},
        DecodeCase{"blank_run_of_256_fills_three_rows_and_16_cells",
                   {0x07, 0x19, 0xFF},
                   -1,
                   {{0, 256, 0x20, 0x07}}},
        DecodeCase{"char_run_operand_below_20h_is_a_character",
                   {0x1A, 0x02, 0x18, 0x41},
                   -1,
                   {{0, 3, 0x18, 0x00}, {3, 1, 0x41, 0x00}}},
        DecodeCase{"char_run_of_nul_and_of_a_colour_code",
                   {0x1A, 0x00, 0x00, 0x1A, 0x01, 0x0E},
                   -1,
                   {{0, 1, 0x00, 0x00}, {1, 2, 0x0E, 0x00}}},
        DecodeCase{"new_row_after_80_cells_goes_where_writing_arrived",
                   {0x1A, 0x4F, 0x41, 0x18, 0x42},
                   -1,
                   {{0, 80, 0x41, 0x00}, {80, 1, 0x42, 0x00}}},
        DecodeCase{"new_row_after_81_cells_overwrites_the_81st",
                   {0x1A, 0x50, 0x41, 0x18, 0x42},
                   -1,
                   {{0, 80, 0x41, 0x00}, {80, 1, 0x42, 0x00}}},
        DecodeCase{"two_new_rows_leave_the_row_between_untouched",
                   {0x41, 0x18, 0x18, 0x42},
                   -1,
                   {{0, 1, 0x41, 0x00}, {160, 1, 0x42, 0x00}}},
        DecodeCase{"spec_example_yellow_on_red",
                   {0x0E, 0x14, 0x48, 0x69, 0x19, 0x02, 0x21, 0x18, 0x1A, 0x03, 0xC4},
                   -1,
                   {{0, 1, 0x48, 0x4E},
                    {1, 1, 0x69, 0x4E},
                    {2, 3, 0x20, 0x4E},
                    {5, 1, 0x21, 0x4E},
                    {80, 4, 0xC4, 0x4E}}},
        DecodeCase{"background_keeps_blink", {0x1B, 0x10, 0x41}, -1, {{0, 1, 0x41, 0x80}}},
        DecodeCase{"foreground_keeps_background_and_blink",
                   {0x1B, 0x14, 0x0E, 0x41, 0x17, 0x42},
                   -1,
                   {{0, 1, 0x41, 0xCE}, {1, 1, 0x42, 0xFE}}},
        DecodeCase{"blink_toggles_back",
                   {0x0E, 0x1B, 0x41, 0x1B, 0x42},
                   -1,
                   {{0, 1, 0x41, 0x8E}, {1, 1, 0x42, 0x0E}}},
        DecodeCase{"ignored_codes_change_nothing", {0x1C, 0x1D, 0x1E, 0x1F}, -1, {}},
        DecodeCase{"ignored_codes_between_characters",
                   {0x0C, 0x41, 0x1C, 0x1F, 0x42},
                   -1,
                   {{0, 1, 0x41, 0x0C}, {1, 1, 0x42, 0x0C}}},
        DecodeCase{"blank_run_cut_off_by_the_end", {0x41, 0x19}, -1, {{0, 1, 0x41, 0x00}}},
        DecodeCase{"char_run_cut_off_after_its_code", {0x41, 0x1A}, -1, {{0, 1, 0x41, 0x00}}},
        DecodeCase{
            "char_run_cut_off_after_its_count", {0x41, 0x1A, 0x05}, -1, {{0, 1, 0x41, 0x00}}},
        DecodeCase{"run_cut_off_by_the_given_length", {0x41, 0x19, 0x05}, 2, {{0, 1, 0x41, 0x00}}},
        // Past the 25th row nothing is written: the stream is clipped there.
        DecodeCase{"writing_stops_at_the_screen_end",
                   repeat({0x19, 0xFF}, 8),
                   -1,
                   {{0, 2000, 0x20, 0x00}}},
        DecodeCase{"a_26th_row_is_not_written", repeat({0x18}, 25, {0x41}), -1, {}},
        DecodeCase{"the_last_cell_of_row_25",
                   repeat({0x18}, 24, {0x19, 0x4E, 0x41, 0x42}),
                   -1,
                   {{1920, 79, 0x20, 0x00}, {1999, 1, 0x41, 0x00}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Decode, DestinationNeedNotBeTheScreenStart) {
  pc::Machine m;
  m.fill({pc::Machine::kColourText, 0}, kSentinel, 0x10000);
  const uint8_t s[] = {0x09, 0x41, 0x18, 0x42};
  crunch::uncrunch_screen(m, s, {pc::Machine::kColourText, 0x1000}, sizeof s);
  EXPECT_EQ(m.peek(0xB800, 0x1000), 0x41);
  EXPECT_EQ(m.peek(0xB800, 0x1001), 0x09);
  // Rows are measured from the destination, not from the screen's own rows: 1000h is 4096, which
  // is 25 x 160 + 96, yet the new row starts exactly 160 bytes later.
  EXPECT_EQ(m.peek(0xB800, 0x1000 + 160), 0x42);
  EXPECT_EQ(m.peek(0xB800, 0x0FFF), kSentinel);
}

}  // namespace
