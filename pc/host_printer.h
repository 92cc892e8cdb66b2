// The host's printer: the target the machine's printer setting names
// (Config::printer), a file appended to or a command's standard input, one
// job at a time. A job opens the target and ends when the printer has been
// idle for its time-out (Config::printer_timeout_ms); a target that takes
// no bytes now is a busy printer, whose writes wait (keys still coming in)
// until it takes them or kWaitUs pass with nothing taken. Each job of a
// command is one run of it (printer_command.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/printer_command.h"
#include "pc/printer_target.h"

namespace pc {

class Machine;

class HostPrinter final : public PrinterTarget {
 public:
  explicit HostPrinter(Machine& m) : m_(m) {}
  ~HostPrinter() override;
  HostPrinter(const HostPrinter&) = delete;
  HostPrinter& operator=(const HostPrinter&) = delete;

  uint8_t status(bool initialised) override;
  DosResult write(const void* data, size_t len) override;

  // Takes in the commands that have ended, and ends a job the printer has
  // been idle for its time-out.
  void tick();
  // The moment the job ends if the printer stays idle (an open one, or a
  // failed one whose writes fail until then); 0 with no job.
  uint64_t wake_us() const;
  bool job_open() const { return fd_ >= 0; }
  size_t commands_running() const;
  std::string finish();

  static constexpr uint64_t kWaitUs = 3000000;
  static constexpr uint64_t kPollUs = 10000;
  static constexpr int kFinishMs = 2000;

 private:
  bool open();
  bool start(const std::string& command);
  void end_job();
  uint8_t probe();
  void account(PrinterCommand& run);

  Machine& m_;
  int fd_ = -1;           // the open job's target, non-blocking
  uint64_t last_us_ = 0;  // the job's last printer service
  bool writing_ = false;  // a write waits on the target
  // Writes fail until the status is asked again or the job ends.
  bool failed_ = false;
  // What the next status reports, 0 when nothing went wrong since the last.
  uint8_t fault_ = 0;
  std::shared_ptr<PrinterCommand> run_;                // the open job's command
  std::vector<std::shared_ptr<PrinterCommand>> runs_;  // every command not yet seen to end
  std::vector<std::string> notes_;                     // for finish
  size_t notes_dropped_ = 0;
};

}  // namespace pc
