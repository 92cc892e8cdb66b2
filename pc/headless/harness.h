// The scripted front end that tests drive. A program runs on a worker thread
// with its own machine and a fresh temporary working directory; time is
// virtual (delays and retrace waits pass instantly). The test queues keys and
// mouse motion, lets the program run until it waits for input, for a number
// of retraces, or until it ends, and reads what it left: cells, attributes,
// cursor, mode, pixels, DAC, files, printer bytes, standard output, exit
// code. A program that neither waits nor ends within a real-time guard fails
// the test instead of hanging it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "pc/front_end.h"
#include "pc/machine.h"
#include "pc/testing.h"

namespace pc::headless {

enum class State { NotStarted, Running, Waiting, Paused, Ended };

class Harness : private FrontEnd {
 public:
  // cfg.directory is replaced by a fresh temporary directory, removed by the
  // destructor. Printer output is captured (captured_printer); attach no
  // printer to the machine's port (printer_port().attach(nullptr)) to print
  // where the printer setting says.
  explicit Harness(Program program, Config cfg = {});
  ~Harness() override;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // The working directory; write input files here before the first run.
  const std::filesystem::path& dir() const { return dir_; }
  void write_file(std::string_view name, std::string_view bytes);
  std::string read_file(std::string_view name) const;
  bool file_exists(std::string_view name) const;

  // The machine, for settings before start and reads while not running.
  Machine& machine() { return *m_; }

  // ---- input (queued; delivered into the BIOS buffer as space allows) ---
  // A key by name ("Enter", "Esc", "F1", "Up", "Ctrl+X", "Alt+O", "a", "A",
  // " "); unknown names fail the test.
  void key(std::string_view name);
  // Several named keys separated by blanks: "Down Down Enter".
  void keys(std::string_view names);
  // Printable characters, one key each.
  void type(std::string_view text);
  void key_raw(uint8_t ch, uint8_t scan);
  void mouse(int dx, int dy);
  // The queue above delivers one event each time the program waits for
  // input (a blocking read or an idle poll), as a person types. press() puts
  // a key into the BIOS buffer at once, as a key struck while the program is
  // busy (call it while the program is not running).
  void press(std::string_view name);
  // Events still queued.
  size_t queued() const;

  // ---- running -----------------------------------------------------------
  // Runs until the program waits for input (a blocking read with nothing
  // queued, or two polls with no virtual time passing between them) or ends.
  // Queued keys are fed as the program takes them.
  void run_until_wait();
  // Runs until n more vertical retraces have begun (or the program waits or
  // ends first).
  void run_retraces(int n);
  // Runs for ms of virtual time (or until waiting/ended).
  void run_for_ms(uint32_t ms);
  // Runs until the program ends; returns its exit code.
  int run_until_exit();
  bool ended() const {
    std::lock_guard lk(mu_);
    return state_ == State::Ended;
  }
  State state() const {
    std::lock_guard lk(mu_);
    return state_;
  }
  std::optional<int> exit_code() const { return exit_code_; }
  // An exception other than ProgramExit that escaped the program.
  const std::string& error() const { return error_; }
  // Real-time guard for one run call (default 10 s).
  void set_guard(std::chrono::milliseconds g) { guard_ = g; }
  // Vertical retraces begun since start.
  uint64_t retraces() const;
  uint64_t now_ms() const { return m_->now_us() / 1000; }

  // ---- output --------------------------------------------------------------
  // Text screen of the current text mode's page 0; rows and columns from 1.
  uint8_t ch(int row, int col) const;
  uint8_t attr(int row, int col) const;
  // Row as UTF-8 (code page 437 forms), all 80 columns.
  std::string row(int row) const;
  // cols [from, from+len) of a row as UTF-8.
  std::string text(int row, int col, int len) const;
  // Raw bytes (code page 437) of a row span.
  std::string bytes(int row, int col, int len) const;
  CursorState cursor() const { return m_->get_cursor(); }
  uint8_t mode() const { return m_->mode(); }
  uint8_t pixel(int x, int y) const;
  std::array<uint8_t, 3> dac(int index) const { return m_->get_dac(uint8_t(index)); }
  const std::string& printer() const { return printer_->bytes(); }
  testing::CapturedPrinter& captured_printer() { return *printer_; }
  const std::string& stdout_bytes() const { return m_->stdout_bytes(); }
  uint32_t beeps() const { return m_->beeps(); }
  // The text screen as UTF-8 with a per-row attribute line, for messages.
  std::string dump() const;
  // Mode 13h screen as a PNG file.
  void dump_png(const std::filesystem::path& file) const;

 private:
  enum class Goal { Wait, Retraces, Time, Exit };
  struct Input {
    bool mouse;
    uint8_t ch, scan;
    int dx, dy;
  };
  void on_yield(Machine& m, Yield why, uint64_t until_us) override;
  void start_if_needed();
  void resume(Goal goal, uint64_t value);

  Program program_;
  std::unique_ptr<Machine> m_;
  std::shared_ptr<testing::CapturedPrinter> printer_;
  std::filesystem::path dir_;
  std::thread worker_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  State state_ = State::NotStarted;
  bool go_ = false;
  bool abandon_ = false;
  Goal goal_ = Goal::Wait;
  uint64_t goal_value_ = 0;
  std::deque<Input> input_;
  uint64_t retrace_count_ = 0;
  std::optional<int> exit_code_;
  std::string error_;
  std::chrono::milliseconds guard_{10000};
};

}  // namespace pc::headless
