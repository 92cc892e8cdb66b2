// The user's terminal (/dev/tty): set up with ncursesw (raw mode, the
// alternate screen, the keypad's strings, a short Esc delay), read and
// written by the front end, and restored on every way out, signals
// included, with the program's last text screen printed on the normal
// screen afterwards. A stop (SIGTSTP, SIGTTIN, SIGTTOU) restores it for the
// time the program is stopped; a continue in the foreground sets it up again
// and has the screen repainted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <termios.h>

#include "pc/terminal/terminal_front_end.h"
#include "pc/terminal/key_map.h"
#include "pc/terminal/renderer.h"

struct screen;

namespace pc::terminal {

// Opens the standard descriptors that are closed on /dev/null, so that
// neither the terminal nor any file the program opens takes their place.
void open_closed_standard_descriptors();

// Thrown by Tty::wait when the terminal has hung up (it reads as ended or
// polls as hung up): the program ends, and the process with end_as_hangup.
struct Hangup {};
inline constexpr int kHangupStatus = 128 + 1;  // as SIGHUP's

// Ends the process by SIGHUP, unless the signal is ignored or blocked; then
// it returns, and the caller exits with kHangupStatus.
void end_as_hangup();

class Tty final : public Host {
 public:
  // Sets the terminal up; throws std::runtime_error with the reason when
  // there is none to use.
  Tty();
  ~Tty() override;
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // What the terminal can do, from its terminfo entry and the environment.
  Renderer::Options render_options() const { return render_; }
  // The keys' strings of the terminfo entry.
  void add_terminfo_keys(KeyMap& keys) const;
  uint64_t esc_timeout_us() const { return esc_timeout_us_; }

  // The screen a signal's way out prints (the one last presented).
  void keep_for_signals(const Frame& f);
  // Restores the terminal (draining mouse reports still in flight if the
  // mouse was ever on) and prints the text screen: 4000 bytes of a page of
  // mode `mode` (nothing when text is null).
  void restore(const uint8_t* text, uint8_t mode);

  uint64_t now_us() override;
  bool wait(uint64_t timeout_us, std::string& input) override;
  void write_terminal(std::string_view bytes) override;
  void set_mouse_reporting(bool on) override;
  void write_stdout(std::string_view bytes) override;
  std::pair<int, int> size() override;
  void watch_input(int fd) override { watch_fd_ = fd; }

 private:
  // A stop (by signal sig): the terminal restored, then the process stopped
  // until continued in the foreground.
  void suspend(int sig);
  bool in_background() const;
  // A continue: the terminal set up as the program had it.
  void resume();
  // The terminal is gone: throws Hangup (and every later wait too).
  void hang_up();
  // What follows ncurses' end of the screen.
  std::string screen_left() const;

  int fd_ = -1;
  struct screen* screen_ = nullptr;
  void* file_ = nullptr;  // the FILE ncurses writes to
  Renderer::Options render_;
  uint64_t esc_timeout_us_ = 25000;
  uint64_t start_ns_ = 0;
  bool restored_ = false;
  bool hung_up_ = false;
  bool mouse_used_ = false;
  bool mouse_on_ = false;
  bool ttou_ignored_ = false;  // SIGTTOU, as the program was started
  int watch_fd_ = -1;
  // Bytes typed before the set-up, still to be read (Return as a line feed).
  size_t typed_ahead_ = 0;
  struct termios program_mode_ {};
  std::string resume_setup_;
  std::string reset_modes_;   // colours, cursor shape, region, wrap, cursor shown
  std::string leave_screen_;  // the whole window's region, the last screen's place
  bool stdout_broken_ = false;
};

// Text from outside (the environment) as a message shows it: bytes other
// than printable ASCII, and the backslash, as \xNN.
std::string printable(std::string_view s);

// A redirected standard input, read as the program asks for it, a bounded
// chunk at a time; a stalled pipe gives nothing yet instead of blocking.
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read_now(uint8_t* dst, size_t n) override;
  int ready_fd() const override { return fd_; }
  static constexpr size_t kChunk = 65536;

 private:
  int fd_;
};

}  // namespace pc::terminal
