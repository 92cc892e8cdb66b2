// The BIOS-level services that the programs rely on.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/testing.h"

namespace {

using pc::Machine;

uint16_t cell(const Machine& m, int row, int col) {
  return m.peekw(Machine::kColourText, uint16_t(((row - 1) * 80 + (col - 1)) * 2));
}

TEST(Memory, OffsetWrapsInsideItsSegment) {
  Machine m;
  m.pokew(0x2000, 0xFFFF, 0xBBAA);
  EXPECT_EQ(m.peek(0x2000, 0xFFFF), 0xAA);
  EXPECT_EQ(m.peek(0x2000, 0x0000), 0xBB);  // not 0x3000:0000
  EXPECT_NE(m.peek(0x3000, 0x0000), 0xBB);
  const uint8_t src[4] = {1, 2, 3, 4};
  m.write_block({0x2000, 0xFFFE}, src, 4);
  EXPECT_EQ(m.peek(0x2000, 0x0001), 4);
  // The top of the address space wraps too, never past the array.
  m.fill({0xFFFF, 0xFFF0}, 0x5A, 0x20);
  EXPECT_EQ(m.peek(0xFFFF, 0x000F), 0x5A);
}

TEST(Video, ModeSetClearsAndHomesTheCursor) {
  Machine m;
  m.poke(Machine::kColourText, 0, 'X');
  m.set_cursor_pos(5, 5);
  m.set_mode(3);
  EXPECT_EQ(cell(m, 1, 1), 0x0720);
  EXPECT_EQ(m.get_cursor().row, 0);
  EXPECT_EQ(m.get_cursor().start, 6);
  m.set_mode(0x13);
  EXPECT_EQ(m.get_mode(), 0x13);
  EXPECT_EQ(m.peek(Machine::kGraphics, 63999), 0);
  m.poke(Machine::kGraphics, 10, 7);
  m.set_mode(0x93);  // bit 7 keeps the memory
  EXPECT_EQ(m.peek(Machine::kGraphics, 10), 7);
}

TEST(Video, TeletypeWrapsAndScrolls) {
  Machine m;
  m.set_cursor_pos(0, 79);
  m.teletype('A');
  EXPECT_EQ(cell(m, 1, 80) & 0xFF, 'A');
  EXPECT_EQ(m.get_cursor().row, 1);
  EXPECT_EQ(m.get_cursor().col, 0);
  m.poke(Machine::kColourText, 0, 'T');  // row 1 scrolls away
  m.poke(Machine::kColourText, 160, 'S');
  m.set_cursor_pos(24, 79);
  m.teletype('Z');
  EXPECT_EQ(cell(m, 1, 1) & 0xFF, 'S');
  EXPECT_EQ(cell(m, 24, 80) & 0xFF, 'Z');
  EXPECT_EQ(cell(m, 25, 1), 0x0720);
  EXPECT_EQ(m.get_cursor().row, 24);
  m.teletype('\r');
  m.teletype('\n');
  EXPECT_EQ(cell(m, 23, 80) & 0xFF, 'Z');
  m.teletype('\b');  // at column 1: stays
  EXPECT_EQ(m.get_cursor().col, 0);
  uint32_t b = m.beeps();
  m.teletype(7);
  EXPECT_EQ(m.beeps(), b + 1);
}

TEST(Video, ScrollUpMovesAWindowAndCountZeroClears) {
  Machine m;
  for (int r = 0; r < 25; ++r)
    m.poke(Machine::kColourText, uint16_t(r * 160 + 20), uint8_t('a' + r));
  m.scroll_up(2, 0x1E, 2, 5, 6, 15);  // rows 3-7, columns 6-16
  EXPECT_EQ(cell(m, 3, 11) & 0xFF, 'e');
  EXPECT_EQ(cell(m, 5, 11) & 0xFF, 'g');
  EXPECT_EQ(cell(m, 6, 11), 0x1E20);
  EXPECT_EQ(cell(m, 7, 11), 0x1E20);
  EXPECT_EQ(cell(m, 8, 11) & 0xFF, 'h');  // below the window
  EXPECT_EQ(cell(m, 3, 17), 0x0720);      // right of the window
  m.scroll_up(0, 0x40, 0, 0, 24, 79);
  EXPECT_EQ(cell(m, 1, 1), 0x4020);
  EXPECT_EQ(cell(m, 25, 80), 0x4020);
}

TEST(Video, WriteCharacterServices) {
  Machine m;
  m.set_cursor_pos(2, 78);
  m.write_char_attr(0xB0, 0x4F, 3);  // runs on into the next row
  EXPECT_EQ(cell(m, 3, 79), 0x4FB0);
  EXPECT_EQ(cell(m, 4, 1), 0x4FB0);
  EXPECT_EQ(m.get_cursor().col, 78);  // the cursor stays
  m.write_char('q', 2);
  EXPECT_EQ(cell(m, 3, 79), 0x4F71);
}

TEST(Video, DacThroughPortsAutoIncrements) {
  Machine m;
  m.outb(0x3C8, 254);
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 7, 8, 0xFF}) m.outb(0x3C9, v);
  EXPECT_EQ(m.get_dac(254), (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ(m.get_dac(255), (std::array<uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ(m.get_dac(0), (std::array<uint8_t, 3>{7, 8, 63}));  // wraps; 6-bit values
  const uint8_t block[6] = {10, 20, 30, 40, 50, 60};
  m.set_dac_block(100, 2, block);
  EXPECT_EQ(m.get_dac(101), (std::array<uint8_t, 3>{40, 50, 60}));
}

TEST(Video, RetraceBitsFollowA70HzDisplay) {
  Machine m;
  // Waiting for the start of a vertical retrace, then its end.
  int frames = 0;
  uint64_t last_start = 0;
  for (int i = 0; i < 5; ++i) {
    while (m.inb(0x3DA) & 8) {
    }
    while (!(m.inb(0x3DA) & 8)) {
    }
    if (i > 0) {
      EXPECT_EQ(m.now_us() - last_start, Machine::kFramePeriodUs);
    }
    last_start = m.now_us();
    ++frames;
  }
  EXPECT_EQ(frames, 5);
  // Bit 0 toggles within a frame outside the vertical retrace, for a
  // program that copies a cell between its waits for it.
  while (m.inb(0x3DA) & 8) {
  }
  int changes = 0;
  uint8_t prev = m.inb(0x3DA) & 1;
  for (int i = 0; i < 20; ++i) {
    uint8_t b = m.inb(0x3DA) & 1;
    if (b != prev) ++changes;
    prev = b;
    m.poke(0xB800, uint16_t(i * 2), 'x');
  }
  EXPECT_GE(changes, 10);
  EXPECT_LT(m.now_us() - last_start, Machine::kFramePeriodUs * 2);
  // A program that only polls waits for the vertical retrace: it is not
  // walked through every line of the frame.
  while (m.inb(0x3DA) & 8) {
  }
  uint64_t before = m.now_us();
  int reads = 0;
  while (!(m.inb(0x3DA) & 8)) ++reads;
  EXPECT_LT(reads, 12);
  EXPECT_EQ((m.now_us() - before) <= Machine::kFramePeriodUs, true);
}

TEST(Video, AdapterShowsInTheBiosDataAreaAndDisplayCode) {
  struct Case {
    pc::Adapter a;
    uint8_t dcc;
    bool mono;
    bool ega_bios;
  };
  for (auto c :
       {Case{pc::Adapter::VGA_Colour, 0x08, false, true},
        Case{pc::Adapter::MCGA_Digital, 0x0A, false, true},
        Case{pc::Adapter::EGA, 0x04, false, true}, Case{pc::Adapter::CGA, 0x02, false, false},
        Case{pc::Adapter::Mono, 0x01, true, false}}) {
    pc::Config cfg;
    cfg.adapter = c.a;
    Machine m(cfg);
    EXPECT_EQ(m.display_combination(), c.dcc);
    EXPECT_EQ((m.peekw(0x40, 0x10) & 0x30) == 0x30, c.mono);
    EXPECT_EQ(m.peek(0x40, 0x87) != 0, c.ega_bios);
    EXPECT_EQ(m.mode(), c.mono ? 7 : 3);
  }
}

TEST(Video, FontServiceGivesTheEightByEightGlyphs) {
  Machine m;
  auto f = m.font_info(3);
  uint8_t any = 0;
  for (int i = 0; i < 8; ++i) any |= m.peek(f.seg, uint16_t(f.off + 'A' * 8 + i));
  EXPECT_NE(any, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.peek(f.seg, uint16_t(f.off + ' ' * 8 + i)), 0);
}

TEST(Keyboard, TestDoesNotRemoveReadDoes) {
  Machine m;
  m.push_key('a', 0x1E);
  ASSERT_TRUE(m.key_peek());
  EXPECT_EQ(*m.key_peek(), 0x1E61);
  EXPECT_EQ(m.keys_waiting(), 1u);
  EXPECT_EQ(m.key_read(), 0x1E61);
  EXPECT_FALSE(m.key_peek());
}

TEST(Keyboard, BufferHoldsFifteenKeysAndBeepsOnTheSixteenth) {
  Machine m;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key('x', 0x2D));
  uint32_t b = m.beeps();
  EXPECT_FALSE(m.push_key('y', 0x15));
  EXPECT_EQ(m.beeps(), b + 1);
  EXPECT_EQ(m.keys_waiting(), 15u);
}

TEST(Keyboard, ExtendedKeyThroughDosConsoleInputIsZeroThenScanCode) {
  for (bool check_break : {false, true}) {
    Machine m;
    m.push_key(0, 0x3B);  // F1
    m.push_key('q', 0x10);
    EXPECT_EQ(m.dos_read_char(check_break), 0);
    EXPECT_TRUE(m.dos_char_ready());
    EXPECT_EQ(m.dos_read_char(check_break), 0x3B);
    EXPECT_EQ(m.dos_read_char(check_break), 'q');
  }
}

TEST(Keyboard, CtrlCThroughFunction08EndsTheProgram) {
  Machine m;
  m.push_key(3, 0x2E);
  try {
    m.dos_read_char(true);
    FAIL() << "no exit";
  } catch (const pc::ProgramExit&) {
  }
  EXPECT_EQ(cell(m, 1, 1) & 0xFF, '^');
  Machine m2;
  m2.push_key(3, 0x2E);
  EXPECT_EQ(m2.dos_read_char(false), 3);
}

TEST(Mouse, CountersAreReadAndCleared) {
  Machine m;
  ASSERT_EQ(m.mouse_reset(), 0xFFFF);
  m.add_mouse_motion(3, -200);
  m.add_mouse_motion(0, 1);
  auto [dx, dy] = m.mouse_motion();
  EXPECT_EQ(dx, 3);
  EXPECT_EQ(dy, -199);
  auto again = m.mouse_motion();
  EXPECT_EQ(again.first, 0);
  EXPECT_EQ(again.second, 0);
  m.mouse_set_sensitivity(17, 17, 17);
  EXPECT_EQ(m.mouse_sensitivity(), (std::array<int16_t, 3>{17, 17, 17}));
}

TEST(Mouse, AbsentDriverForms) {
  for (auto setup : {pc::MouseSetup::NullVector, pc::MouseSetup::IretVector,
                     pc::MouseSetup::ResetFails, pc::MouseSetup::Present}) {
    pc::Config cfg;
    cfg.mouse = setup;
    Machine m(cfg);
    auto v = m.dos_get_vector(0x33);
    bool null = v.seg == 0 && v.off == 0;
    EXPECT_EQ(null, setup == pc::MouseSetup::NullVector);
    if (!null) {
      EXPECT_EQ(m.peek(v.seg, v.off) == 0xCF, setup == pc::MouseSetup::IretVector);
    }
    EXPECT_EQ(m.mouse_reset() != 0, setup == pc::MouseSetup::Present);
  }
}

TEST(Printer, NotReadyWithoutASettingCapturedWithOne) {
  Machine none;
  EXPECT_NE(none.printer_status() & pc::kPrnTimeout, 0);
  const char data[] = "x";
  EXPECT_FALSE(none.dos_write(4, data, 1));

  Machine cap;
  const auto captured = pc::testing::capture_printer(cap);
  EXPECT_EQ(cap.printer_init(), pc::kPrnReady);
  EXPECT_EQ(cap.printer_status(), pc::kPrnReady);
  auto r = cap.dos_write(4, "\r\nab\x0c", 5);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value, 5u);
  EXPECT_EQ(captured->bytes(), std::string("\r\nab\x0c"));

  Machine forced;
  const auto forced_printer = pc::testing::capture_printer(forced);
  forced_printer->status_before_init = 0x90;
  forced_printer->status_after_init = 0x98;
  EXPECT_EQ(forced.printer_status(), 0x90);
  EXPECT_EQ(forced.printer_init(), 0x98);
  EXPECT_EQ(forced.printer_status(), 0x98);
}

TEST(Clock, DelayPassesMachineTime) {
  Machine m;
  uint64_t t = m.now_us();
  m.delay_ms(1500);
  EXPECT_EQ(m.now_us() - t, 1500000u);
}
}  // namespace

namespace {

TEST(Memory, BlockCopiesBehaveAsByteCopies) {
  // A forward overlapping copy repeats the pattern, as REP MOVSB does; a
  // backward one moves the bytes; a copy across a segment end wraps.
  pc::Machine m;
  for (int i = 0; i < 4; ++i) m.poke(0x3000, uint16_t(i), uint8_t('a' + i));
  m.copy({0x3000, 1}, {0x3000, 0}, 6);
  std::string fwd(7, 0);
  m.read_block({0x3000, 0}, fwd.data(), 7);
  EXPECT_EQ(fwd, "aaaaaaa");
  for (int i = 0; i < 8; ++i) m.poke(0x3000, uint16_t(i), uint8_t('a' + i));
  m.copy({0x3000, 0}, {0x3000, 2}, 6);
  std::string back(8, 0);
  m.read_block({0x3000, 0}, back.data(), 8);
  EXPECT_EQ(back, "cdefghgh");
  m.copy({0x4000, 0xFFFE}, {0x3000, 0}, 4);
  EXPECT_EQ(m.peek(0x4000, 0xFFFE), 'c');
  EXPECT_EQ(m.peek(0x4000, 0x0001), 'f');
  EXPECT_NE(m.peek(0x5000, 0x0000), 'e');
}

}  // namespace
