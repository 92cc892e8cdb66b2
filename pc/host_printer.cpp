// The host's printer: the file or command the machine's printer setting
// names, its jobs, and its busy and failed states.
#include "pc/host_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "pc/config.h"
#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc {

namespace {

// A write that reports a reader gone as EPIPE without raising SIGPIPE in
// the process.
ssize_t write_quietly(int fd, const void* data, size_t len) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  ssize_t n = ::write(fd, data, len);
  int err = errno;
  if (n < 0 && err == EPIPE && !sigismember(&old, SIGPIPE)) {
    timespec none{};
    sigtimedwait(&pipe_signal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
}

}  // namespace

uint32_t printer_timeout_ms_from(const char* seconds) {
  const uint32_t fallback = Config{}.printer_timeout_ms;
  if (!seconds || !*seconds) return fallback;
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(seconds, &end);
  if (errno != 0 || end == seconds || *end != '\0' || !std::isfinite(s) || s < 0.001 || s > 3600)
    return fallback;
  return uint32_t(std::lround(s * 1000));
}

HostPrinter::~HostPrinter() { end_job(); }

// ---- jobs -------------------------------------------------------------------------

bool HostPrinter::open() {
  if (fd_ >= 0) return true;
  const std::string& target = m_.config().printer;
  if (target.empty()) return false;
  if (target[0] == '|') return start(target.substr(1));
  fd_ = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               0666);
  return fd_ >= 0;
}

bool HostPrinter::start(const std::string& command) {
  int input = -1;
  std::shared_ptr<PrinterCommand> run = PrinterCommand::start(command, input);
  if (!run) return false;
  fd_ = input;
  run_ = run;
  runs_.push_back(std::move(run));
  return true;
}

// The job ends: the target is closed, so a command sees the end of its
// input and goes on to finish by itself.
void HostPrinter::end_job() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  run_.reset();
}

// What a command that has ended leaves: a failure is the next status's
// fault (and ends the job it was printing), and what it failed with or
// said is kept for the user.
void HostPrinter::account(PrinterCommand& run) {
  if (run.failed()) {
    fault_ = kPrnIoError;
    if (run_.get() == &run) {
      end_job();
      failed_ = true;
    }
  }
  std::string note = run.report();
  if (note.empty()) return;
  notes_.push_back(std::move(note));
  if (notes_.size() > 3) {
    notes_.erase(notes_.begin());
    ++notes_dropped_;
  }
}

// Takes in the commands that have ended, and ends a job the printer has
// been idle for its time-out.
void HostPrinter::tick() {
  if (runs_.empty() && fd_ < 0 && !failed_) return;
  for (size_t i = 0; i < runs_.size();) {
    if (runs_[i]->ended()) {
      auto run = runs_[i];
      runs_.erase(runs_.begin() + long(i));
      account(*run);
    } else {
      ++i;
    }
  }
  if ((fd_ >= 0 || failed_) && !writing_ &&
      m_.now_us() - last_us_ >= uint64_t(m_.config().printer_timeout_ms) * 1000) {
    end_job();
    failed_ = false;
  }
}

// The moment the job ends if the printer stays idle (an open one, or a
// failed one whose writes fail until then); 0 with no job.
uint64_t HostPrinter::wake_us() const {
  if (fd_ < 0 && !failed_) return 0;
  return last_us_ + uint64_t(m_.config().printer_timeout_ms) * 1000;
}

size_t HostPrinter::commands_running() const {
  size_t n = 0;
  for (const auto& run : runs_) n += run->ended() ? 0 : 1;
  return n;
}

std::string HostPrinter::finish() {
  end_job();
  failed_ = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishMs);
  for (const auto& run : runs_) run->wait_until(deadline);
  for (const auto& run : runs_) {
    if (run->ended()) {
      account(*run);
      continue;
    }
    // Left to finish on its own; what it said so far is shown.
    std::string note = run->report_running();
    if (!note.empty()) notes_.push_back(std::move(note));
  }
  runs_.clear();
  std::string report;
  if (notes_dropped_ > 0)
    report += "(" + std::to_string(notes_dropped_) +
              " earlier runs of the printer command failed or wrote messages)\n";
  for (const std::string& note : notes_) report += note;
  notes_.clear();
  notes_dropped_ = 0;
  return report;
}

// ---- the printer's services ----------------------------------------------------------

// What the open target can do now. A write of no bytes finds a device that
// refuses every byte (a full disk, /dev/full); poll a pipe that is full or
// whose reader is gone.
uint8_t HostPrinter::probe() {
  if (write_quietly(fd_, "", 0) < 0 && errno != EAGAIN) {
    end_job();
    return kPrnIoError;
  }
  pollfd p{fd_, POLLOUT, 0};
  int n = ::poll(&p, 1, 0);
  if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
    end_job();
    return kPrnIoError;
  }
  if (n <= 0 || !(p.revents & POLLOUT)) return kPrnSelected;  // busy
  return kPrnReady;
}

uint8_t HostPrinter::status(bool initialised) {
  (void)initialised;  // a file or a command is the same before and after
  if (m_.config().printer.empty()) return kPrnTimeout;
  tick();
  last_us_ = m_.now_us();
  if (fault_ != 0) {
    // Reported once. The job it spoilt is over already (ended where the
    // failure was found); a job opened since, for another run of the
    // command, goes on.
    const uint8_t fault = fault_;
    fault_ = 0;
    return fault;
  }
  uint8_t status = open() ? probe() : uint8_t(kPrnIoError);
  failed_ = status == kPrnIoError;
  return status;
}

DosResult HostPrinter::write(const void* data, size_t len) {
  tick();
  last_us_ = m_.now_us();
  if (failed_ || !open()) {
    failed_ = true;
    return fail(kErrWriteFault);
  }
  struct Writing {
    bool& flag;
    explicit Writing(bool& f) : flag(f) { flag = true; }
    ~Writing() { flag = false; }
  } writing(writing_);
  auto* in = static_cast<const uint8_t*>(data);
  size_t taken = 0;
  uint64_t last_taken_us = m_.now_us();
  while (taken < len) {
    // The job is over when its command ended with a failure meanwhile.
    ssize_t n = -1;
    int err = EPIPE;
    if (fd_ >= 0) {
      n = write_quietly(fd_, in + taken, len - taken);
      err = errno;
    }
    if (n > 0) {
      taken += size_t(n);
      last_taken_us = last_us_ = m_.now_us();
      continue;
    }
    if (n < 0 && err == EINTR) continue;
    if (n < 0 && err != EAGAIN) {
      // The reader is gone, the disk is full, the device failed: the job is
      // over, and the next status says so.
      end_job();
      failed_ = true;
      fault_ = kPrnIoError;
      if (taken == 0) return fail(kErrWriteFault);
      break;
    }
    // Busy: wait as the BIOS does, with time passing and keys coming in;
    // only the printer's time-out ends the write short.
    if (m_.now_us() - last_taken_us >= kWaitUs) {
      if (fault_ == 0) fault_ = kPrnTimeout | kPrnSelected;
      break;
    }
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, int(kPollUs / 1000));
    m_.yield(Yield::Delay, m_.now_us() + kPollUs);
  }
  last_us_ = m_.now_us();
  return okv(uint32_t(taken));
}

}  // namespace pc
