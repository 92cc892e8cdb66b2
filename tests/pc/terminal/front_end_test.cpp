// The front end at the machine's yield points, on a scripted terminal with a
// clock of its own: how it waits (never spinning), paces frames, and turns
// input into BIOS keys and mouse motion.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/terminal/terminal_front_end.h"

namespace pc::terminal {
namespace {

// The program would wait for input that never comes.
struct Blocked {};

class FakeHost : public Host {
 public:
  struct Event {
    uint64_t at;
    std::string bytes;
    int cols = 0, rows = 0;  // a resize when set
  };
  std::deque<Event> script;
  std::vector<uint64_t> waits;  // timeouts asked for
  std::vector<std::string> writes;
  std::vector<uint64_t> write_times;  // when each write was made
  std::string terminal, out;
  uint64_t now = 0;
  int cols = 80, rows = 25;
  bool mouse = false;
  uint64_t oversleep = 0;  // a busy host wakes this much late
  // The descriptor wait() also watches, and when it becomes readable.
  int watched = -1;
  uint64_t watched_ready_at = kForever;
  std::function<void()> on_watched_ready;

  uint64_t now_us() override { return now; }
  void watch_input(int fd) override { watched = fd; }
  bool wait(uint64_t timeout_us, std::string& input) override {
    waits.push_back(timeout_us);
    if (waits.size() > 200000) throw std::runtime_error("the front end spins");
    uint64_t limit = timeout_us == kForever ? kForever : now + timeout_us;
    if (watched >= 0 && watched_ready_at <= limit &&
        (script.empty() || script.front().at > watched_ready_at)) {
      now = std::max(now, watched_ready_at);
      watched_ready_at = kForever;
      on_watched_ready();
      return false;
    }
    if (!script.empty() && script.front().at <= limit) {
      Event e = script.front();
      script.pop_front();
      now = std::max(now, e.at);
      input += e.bytes;
      if (e.cols) {
        cols = e.cols;
        rows = e.rows;
        return true;
      }
      return false;
    }
    if (timeout_us == kForever) throw Blocked{};
    now = limit + (timeout_us ? oversleep : 0);
    return false;
  }
  void write_terminal(std::string_view b) override {
    writes.emplace_back(b);
    write_times.push_back(now);
    terminal += b;
  }
  void set_mouse_reporting(bool on) override { mouse = on; }
  void write_stdout(std::string_view b) override { out += b; }
  std::pair<int, int> size() override { return {cols, rows}; }

  size_t finite_waits() const {
    size_t n = 0;
    for (auto w : waits) n += w != kForever;
    return n;
  }
};

struct Rig {
  explicit Rig(Config cfg = {}) : m(cfg), fe(host, keys, {}) { m.set_front_end(&fe); }
  FakeHost host;
  KeyMap keys;
  Machine m;
  TerminalFrontEnd fe;
};

TEST(FrontEnd, AnIdlePollingProgramSleepsOnTheTerminal) {
  Rig r;
  r.host.script.push_back({500000, "a"});
  int polls = 0;
  while (!r.m.key_peek()) ++polls;
  EXPECT_EQ(r.m.key_read(), 0x1E61);
  EXPECT_LE(polls, 3);
  EXPECT_EQ(r.host.now, 500000u);
  // At most a wait for the next frame to present, then one without limit.
  EXPECT_LE(r.host.finite_waits(), 2u);
  EXPECT_EQ(r.host.waits.back(), kForever);
  EXPECT_NE(r.host.terminal.find("\x1b[2J"), std::string::npos) << "presented before sleeping";
  // Machine time follows real time.
  EXPECT_GE(r.m.now_us(), 500000u);
}

TEST(FrontEnd, WhatTheProgramDrewIsShownAsSoonAsItWaitsForInput) {
  // The first output is presented at once; what follows in the same frame
  // is shown when the program waits, without waiting for the next frame.
  struct Case {
    const char* name;
    std::function<void(Machine&)> wait;
  };
  for (const Case& c :
       {Case{"a key read", [](Machine& m) { m.key_read(); }}, Case{"polling", [](Machine& m) {
                                                                     while (!m.key_peek()) {
                                                                     }
                                                                   }}}) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.m.write_char_attr('A', 0x07, 1);
    r.m.poke(Machine::kColourText, 2, 'B');
    r.host.script.push_back({500000, "x"});
    c.wait(r.m);
    size_t i = 0;
    while (i < r.host.writes.size() && r.host.writes[i].find('B') == std::string::npos) ++i;
    ASSERT_LT(i, r.host.writes.size()) << "never shown";
    EXPECT_EQ(r.host.write_times[i], 0u);
  }
}

TEST(FrontEnd, AProgramWaitingForItsRedirectedInputSleepsUntilItComes) {
  // A pipe (descriptor 7) whose one byte comes at 0.4 s.
  struct Pipe : ByteSource {
    bool come = false, taken = false;
    long read_now(uint8_t* dst, size_t) override {
      if (!come) return 0;
      if (taken) return -1;
      *dst = 'p';
      taken = true;
      return 1;
    }
    int ready_fd() const override { return 7; }
  };
  auto in = std::make_shared<Pipe>();
  Config cfg;
  cfg.stdin_redirected = true;
  cfg.stdin_source = in;
  Rig r(cfg);
  r.host.watched_ready_at = 400000;
  r.host.on_watched_ready = [&] { in->come = true; };
  EXPECT_EQ(r.m.dos_read_char(false), 'p');
  EXPECT_EQ(r.host.now, 400000u);
  EXPECT_EQ(r.host.waits.back(), kForever);
  EXPECT_LE(r.host.finite_waits(), 2u);
  EXPECT_EQ(r.host.watched, -1) << "watched only while the program waits for it";
  EXPECT_GE(r.m.now_us(), 400000u);
}

TEST(FrontEnd, PollingMouseAndKeysIsIdleToo) {
  Rig r;
  r.m.mouse_reset();
  r.host.script.push_back({300000, "\x1b[<35;5;5M"});
  r.host.script.push_back({300000, "\x1b[<35;5;6M"});
  int turns = 0;
  std::pair<int16_t, int16_t> mv{0, 0};
  while (mv.second == 0 && turns < 100) {
    mv = r.m.mouse_motion();
    if (r.m.key_peek()) break;
    ++turns;
  }
  EXPECT_EQ(mv.second, kMickeysPerRow);
  EXPECT_LE(r.host.finite_waits(), 3u);
  EXPECT_LT(turns, 10);
}

TEST(FrontEnd, APollLoopThatWritesEachTurnKeepsToRealTime) {
  // Each turn's output service passes a little machine time, so the machine
  // never sees the program as idle; the poll must still wait for real time
  // rather than let the machine's clock race ahead of it.
  Rig r;
  r.host.script.push_back({50000, "a"});
  int turns = 0;
  while (!r.m.key_peek()) {
    r.m.write_char_attr('x', 0x1E, 1);
    ASSERT_LT(++turns, 1000000) << "the key never came; machine time " << r.m.now_us();
  }
  EXPECT_EQ(r.m.key_read(), 0x1E61);
  EXPECT_LT(r.host.now, 50000u + Machine::kFramePeriodUs);
  EXPECT_LE(r.m.now_us(), r.host.now + TerminalFrontEnd::kMaxLeadUs + 100);
}

TEST(FrontEnd, KeyWaitBlocksUntilAKey) {
  Rig r;
  r.host.script.push_back({12345, "\x1b[A"});
  EXPECT_EQ(r.m.key_read(), 0x4800);
  EXPECT_EQ(r.host.now, 12345u);
  EXPECT_GE(r.m.now_us(), 12345u);
  EXPECT_THROW(r.m.key_read(), Blocked);
}

TEST(FrontEnd, ALoneEscArrivesAfterTheShortDelay) {
  Rig r;
  r.host.script.push_back({1000, "\x1b"});
  EXPECT_EQ(r.m.key_read(), 0x011B);
  EXPECT_GE(r.host.now, 1000u + 25000u);
  EXPECT_LT(r.host.now, 1000u + 25000u + Machine::kFramePeriodUs);
}

TEST(FrontEnd, ARetraceLoopGetsSeventyFramesASecondCheaply) {
  Rig r;
  const int frames = 140;
  for (int i = 0; i < frames; ++i) {
    while (r.m.inb(0x3DA) & 8) {
    }
    while (!(r.m.inb(0x3DA) & 8)) {
    }
    r.m.poke(Machine::kColourText, 0, uint8_t('0' + i % 10));
    // Machine time never runs far ahead of real time.
    EXPECT_LE(r.m.now_us(), r.host.now + TerminalFrontEnd::kMaxLeadUs + Machine::kFramePeriodUs);
  }
  double seconds = double(r.host.now) / 1e6;
  EXPECT_NEAR(seconds, frames * Machine::kFramePeriodUs / 1e6, 0.02);
  size_t presents = 0;
  for (const auto& w : r.host.writes)
    presents += w.find_first_of("0123456789") != std::string::npos;
  EXPECT_GE(presents, size_t(frames - 2));
  EXPECT_LE(presents, size_t(frames + 2));
  // A few sleeps a frame, not one per retrace bit change.
  EXPECT_LE(r.host.waits.size(),
            size_t(frames) * (Machine::kFramePeriodUs / TerminalFrontEnd::kMaxLeadUs + 2));
}

TEST(FrontEnd, LateWakeUpsDoNotMakeARetraceLoopMissFrames) {
  Rig r;
  r.host.oversleep = 2000;  // longer than the vertical retrace lasts
  const int frames = 70;
  for (int i = 0; i < frames; ++i) {
    while (r.m.inb(0x3DA) & 8) {
    }
    while (!(r.m.inb(0x3DA) & 8)) {
    }
  }
  EXPECT_LT(r.m.now_us(), uint64_t(frames) * Machine::kFramePeriodUs);
  EXPECT_GT(r.m.now_us(), uint64_t(frames - 1) * Machine::kFramePeriodUs);
  EXPECT_LE(r.host.now, r.m.now_us() + TerminalFrontEnd::kMaxLagUs);
}

TEST(FrontEnd, ADelayPassesRealTimeAndKeepsTypedKeys) {
  Rig r;
  r.host.script.push_back({700000, "xy"});
  r.m.delay_ms(1500);
  EXPECT_GE(r.host.now, 1500000u);
  EXPECT_LT(r.host.now, 1500000u + Machine::kFramePeriodUs);
  EXPECT_EQ(r.m.keys_waiting(), 2u);
  // Sleeping, not spinning: about one wait per frame while unpresented, then few.
  EXPECT_LE(r.host.waits.size(), 10u);
}

TEST(FrontEnd, KeysTypedAheadWaitForRoomInTheBiosBuffer) {
  Rig r;
  std::string text = "abcdefghijklmnopqrstuvwxyz";
  r.host.script.push_back({10, text});
  std::string got;
  for (size_t i = 0; i < text.size(); ++i) got += char(r.m.key_read() & 0xFF);
  EXPECT_EQ(got, text);
  EXPECT_EQ(r.m.beeps(), 0u);
}

TEST(FrontEnd, MouseReportsBecomeMotionOneReadingEach) {
  Rig r;
  r.m.key_peek();
  EXPECT_FALSE(r.host.mouse) << "no driver, no reports";
  r.m.mouse_reset();
  r.host.script.push_back(
      {1000, "\x1b[<35;10;5M\x1b[<35;12;7M\x1b[<64;12;7M\x1b[<65;12;7M\x1b[<35;12;7M"});
  std::vector<std::pair<int, int>> readings;
  for (int i = 0; i < 50 && readings.size() < 3; ++i) {
    auto mv = r.m.mouse_motion();
    EXPECT_TRUE(r.host.mouse);
    if (mv.first || mv.second) readings.emplace_back(mv.first, mv.second);
  }
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0], std::make_pair(2 * kMickeysPerColumn, 2 * kMickeysPerRow));
  EXPECT_EQ(readings[1], std::make_pair(0, -kMickeysPerRow));  // wheel up: upward
  EXPECT_EQ(readings[2], std::make_pair(0, kMickeysPerRow));
  r.fe.finish(r.m);
  EXPECT_FALSE(r.host.mouse);
}

TEST(FrontEnd, RedirectedStandardOutputIsHandedOn) {
  Config cfg;
  cfg.stdout_redirected = true;
  Rig r(cfg);
  r.m.dos_print("hello, world\r\n$");
  EXPECT_EQ(r.host.out, "hello, world\r\n");
  r.m.dos_write_char('!');
  r.fe.finish(r.m);
  EXPECT_EQ(r.host.out, "hello, world\r\n!");
}

TEST(FrontEnd, ResizeRedrawsAndBeepsRing) {
  Rig r;
  r.host.script.push_back({200000, "", 100, 40});
  r.host.script.push_back({400000, "q"});
  r.m.key_read();
  size_t clears = 0;
  for (size_t at = 0; (at = r.host.terminal.find("\x1b[2J", at)) != std::string::npos; ++at)
    ++clears;
  EXPECT_EQ(clears, 2u);
  r.m.teletype(7);
  r.m.delay_ms(20);
  EXPECT_NE(r.host.writes.back().find('\a'), std::string::npos);
}

TEST(FrontEnd, BlinkingTextKeepsAnIdleProgramsScreenMoving) {
  Rig r;
  r.m.poke(Machine::kColourText, 0, 'B');
  r.m.poke(Machine::kColourText, 1, 0x8F);
  r.host.script.push_back({1000000, "q"});
  r.m.key_read();
  // Four blink phases a second at most; each one a write, then the key.
  size_t writes = r.host.writes.size();
  EXPECT_GE(writes, 4u);
  EXPECT_LE(writes, 12u);
  for (auto w : r.host.waits) EXPECT_NE(w, kForever);
}

}  // namespace
}  // namespace pc::terminal
