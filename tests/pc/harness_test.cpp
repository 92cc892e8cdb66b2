// A small test-only program driven end to end through the headless front end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/headless/harness.h"

namespace {

using pc::headless::Harness;

// Shows a prompt, echoes keys until Esc (polling, as a DOS program does),
// counts the frames it waited for on F5, prints on F2, saves on F3. It
// writes through the BIOS: a screen cleared in white on blue, then
// characters at the cursor.
int echo_program(pc::Machine& m) {
  auto put_text = [&m](std::string_view text) {
    for (unsigned char c : text) m.teletype(c);
  };
  m.scroll_up(0, 0x1F, 0, 0, 24, 79);
  m.set_cursor_pos(0, 0);
  put_text("Type:");
  std::string typed;
  for (;;) {
    if (!m.key_peek()) continue;  // busy polling, as the programs do
    uint16_t k = m.key_read();
    uint8_t ch = uint8_t(k), scan = uint8_t(k >> 8);
    if (ch == 0x1B) break;
    if (ch == 0 && scan == 0x3F) {  // F5: wait ten frames
      for (int i = 0; i < 10; ++i) {
        while (m.inb(0x3DA) & 8) {
        }
        while (!(m.inb(0x3DA) & 8)) {
        }
      }
      continue;
    }
    if (ch == 0 && scan == 0x3C) {
      m.dos_write(4, typed.data(), uint16_t(typed.size()));
      continue;
    }
    if (ch == 0 && scan == 0x3D) {
      auto h = m.dos_create("OUT.TXT");
      m.dos_write(uint16_t(h.value), typed.data(), uint16_t(typed.size()));
      m.dos_close(uint16_t(h.value));
      continue;
    }
    if (ch == 0) {
      auto [dx, dy] = m.mouse_motion();
      put_text("<" + std::to_string(dx) + "," + std::to_string(dy) + ">");
      continue;
    }
    typed += char(ch);
    m.teletype(ch);
  }
  m.exit(int(typed.size()));
}

TEST(Harness, RunsAProgramEndToEnd) {
  Harness h(echo_program);
  h.run_until_wait();
  EXPECT_EQ(h.state(), pc::headless::State::Waiting);
  EXPECT_EQ(h.text(1, 1, 5), "Type:");
  EXPECT_EQ(h.attr(1, 1), 0x1F);
  EXPECT_EQ(h.attr(25, 80), 0x1F);
  h.type("ab");
  h.run_until_wait();
  EXPECT_EQ(h.text(1, 1, 7), "Type:ab");
  EXPECT_EQ(h.queued(), 0u);
  EXPECT_EQ(h.cursor().col, 7);

  uint64_t r0 = h.retraces();
  h.key("F5");
  h.run_until_wait();
  EXPECT_GE(h.retraces() - r0, 10u);
  EXPECT_LE(h.retraces() - r0, 11u);

  h.keys("F2 F3");
  h.run_until_wait();
  EXPECT_EQ(h.printer(), "ab");
  EXPECT_EQ(h.read_file("OUT.TXT"), "ab");

  h.mouse(0, -5);
  h.key("F1");
  h.run_until_wait();
  EXPECT_EQ(h.text(1, 8, 6), "<0,-5>");

  h.key("Esc");
  EXPECT_EQ(h.run_until_exit(), 2);
  EXPECT_TRUE(h.ended());
}

TEST(Harness, RunsForRetracesAndVirtualTime) {
  Harness h([](pc::Machine& m) {
    for (int frame = 0;; ++frame) {
      while (m.inb(0x3DA) & 8) {
      }
      while (!(m.inb(0x3DA) & 8)) {
      }
      m.poke(0xB800, 0, uint8_t('0' + frame % 10));
      if (m.key_peek()) {
        m.key_read();
        return frame;
      }
    }
  });
  h.run_retraces(3);
  EXPECT_EQ(h.retraces(), 3u);
  EXPECT_EQ(h.ch(1, 1), '2');
  uint64_t t0 = h.now_ms();
  h.run_for_ms(1000);  // 70 more frames
  EXPECT_EQ(h.now_ms() - t0, 1000u);
  EXPECT_NEAR(double(h.retraces()), 73.0, 1.0);
  uint64_t frames = h.retraces();
  h.press("x");  // struck while the program is busy
  EXPECT_EQ(h.run_until_exit(), int(frames));
}

TEST(Harness, AProgramThatNeverWaitsFailsInsteadOfHanging) {
  Harness h([](pc::Machine& m) {
    for (;;) m.delay_ms(1);
    return 0;
  });
  h.set_guard(std::chrono::milliseconds(200));
  EXPECT_THROW(h.run_until_wait(), std::runtime_error);
}

TEST(Harness, WaitingInsteadOfEndingIsReported) {
  Harness h([](pc::Machine& m) { return int(m.key_read()); });
  EXPECT_THROW(h.run_until_exit(), std::runtime_error);
}

TEST(Harness, EachRunStartsFromAFreshMachineAndDirectory) {
  auto prog = [](pc::Machine& m) {
    auto r = m.dos_open("MARK", 0);
    if (!r) m.dos_create("MARK");
    return r ? 1 : 0;
  };
  for (int i = 0; i < 2; ++i) {
    Harness h(prog);
    EXPECT_EQ(h.run_until_exit(), 0);
    EXPECT_TRUE(h.file_exists("MARK"));
  }
}

}  // namespace
