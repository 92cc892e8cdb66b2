// The terminal front end's part at the machine's yield points: presenting
// the screen (at most once a retrace while the program runs, and at once
// when it waits for input), turning the terminal's input into BIOS keys and
// mouse motion, passing real time, and handing redirected standard output
// on. The terminal itself is behind Host, so tests drive this with a
// scripted one.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/front_end.h"
#include "pc/machine.h"
#include "pc/terminal/input.h"
#include "pc/terminal/renderer.h"

namespace pc::terminal {

inline constexpr uint64_t kForever = UINT64_MAX;

class Host {
 public:
  virtual ~Host() = default;
  // Real time since the program started.
  virtual uint64_t now_us() = 0;
  // Waits until the terminal has input, its size changes, or timeout_us
  // passes (kForever: no limit; 0: only looks). Appends what the terminal
  // sent to input; returns true when the size changed. A terminal that is
  // gone throws, which ends the program.
  virtual bool wait(uint64_t timeout_us, std::string& input) = 0;
  // While the program waits for its redirected standard input, wait() also
  // returns once this descriptor is readable (-1: none).
  virtual void watch_input(int fd) { (void)fd; }
  virtual void write_terminal(std::string_view bytes) = 0;
  // Any-motion mouse reports in SGR form, on or off.
  virtual void set_mouse_reporting(bool on) = 0;
  // The process's own standard output (redirected).
  virtual void write_stdout(std::string_view bytes) = 0;
  // Columns and rows.
  virtual std::pair<int, int> size() = 0;
};

// Mouse motion: the driver's mickeys for one cell, and for one wheel notch
// (one text row).
inline constexpr int kMickeysPerColumn = 8;
inline constexpr int kMickeysPerRow = 16;

class TerminalFrontEnd : public FrontEnd {
 public:
  struct Options {
    Renderer::Options render;
    uint64_t esc_timeout_us = 25000;
  };
  TerminalFrontEnd(Host& host, const KeyMap& keys, Options o);

  void on_yield(Machine& m, Yield why, uint64_t until_us) override;
  // At the end: standard output handed on, the last screen presented, mouse
  // reporting off.
  void finish(Machine& m);
  // The screen last presented.
  const Frame& frame() const { return frame_; }
  // Called after each present with the frame shown.
  std::function<void(const Frame&)> on_present;

  // Machine time may run ahead of real time by this much before a wait
  // sleeps, so the many short waits of a retrace loop cost no system calls.
  static constexpr uint64_t kMaxLeadUs = 3000;
  // ... and may stay behind by this much, so that a late wake-up does not
  // make it miss a retrace.
  static constexpr uint64_t kMaxLagUs = 50000;
  // Input is looked at no more often than this outside of waits.
  static constexpr uint64_t kInputCheckUs = 1000;

 private:
  void sync(Machine& m);
  bool due(uint64_t now, bool waiting_for_input = false) const;
  void present(Machine& m, uint64_t now);
  void look_at_input(Machine& m, uint64_t now);
  void read_input(uint64_t timeout_us);
  void deliver(Machine& m);
  // Waits, reading input and presenting, until done() or deadline.
  template <typename Done>
  void wait_until(Machine& m, uint64_t deadline, Done done);

  Host& host_;
  InputParser parser_;
  Renderer renderer_;
  Frame frame_;
  std::string out_, in_;
  bool dirty_ = true, force_ = true;
  uint64_t last_frame_index_ = UINT64_MAX;
  bool last_blink_phase_ = true;
  uint64_t next_input_check_ = 0;
  uint32_t beeps_seen_ = 0;
  size_t stdout_sent_ = 0;
  bool mouse_on_ = false;
  bool delivered_ = false;
  std::deque<std::pair<uint8_t, uint8_t>> keys_;
  std::deque<std::pair<int, int>> motion_;
  bool have_pointer_ = false;
  int pointer_x_ = 0, pointer_y_ = 0;
};

}  // namespace pc::terminal
