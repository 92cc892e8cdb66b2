// One run of the printer command ("|command" in the printer setting). It
// runs in a session of its own, its standard input a pipe the printer
// writes and its standard output and error a pipe that a thread of its own
// reads (keeping the last lines), and that thread reaps it the moment it
// ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace pc {

class PrinterCommand {
 public:
  // Starts command: plain words run as they are, anything else through
  // /bin/sh -c. On success, input is the write end of its standard input
  // (non-blocking); null when it can't be started.
  static std::shared_ptr<PrinterCommand> start(const std::string& command, int& input);

  // It has ended (and been reaped).
  bool ended() const { return ended_.load(); }
  // Waits until it has ended or the deadline has passed.
  void wait_until(std::chrono::steady_clock::time_point deadline);
  // Once ended: whether it failed (an exit status not 0, or a signal), and
  // what the user should learn of it (how it failed, its last lines, the
  // command named; empty when it succeeded without a word).
  bool failed();
  std::string report();
  // While it runs: what it has said so far, empty when nothing.
  std::string report_running();

 private:
  PrinterCommand() = default;  // made by start

  static constexpr size_t kLines = 5;      // lines kept
  static constexpr size_t kLineMax = 200;  // bytes kept of a line

  void watch(int out, int pidfd);
  void take(const char* p, size_t n);
  void end_line();
  bool failed_locked() const;

  std::string command_;
  pid_t pid_ = -1;
  std::atomic<bool> ended_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  int status_ = 0;  // as waitpid reports it, once ended
  std::deque<std::string> lines_;
  std::string partial_;
};

}  // namespace pc
