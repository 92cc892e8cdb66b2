// The host's printer: the file or command the machine's printer setting
// names, its jobs, its busy and failed states, and the commands' runs.
#include "pc/host_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/config.h"
#include "pc/machine.h"
#include "pc/machine_internal.h"

namespace pc {

// One run of the printer command. A thread of its own reads what the
// command writes on its standard output and error (keeping the last lines)
// and reaps it the moment it ends; the printer looks at what it left.
struct HostPrinter::Run {
  static constexpr size_t kLines = 5;     // lines kept
  static constexpr size_t kLineMax = 200;  // bytes kept of a line

  std::string command;
  pid_t pid = -1;
  std::atomic<bool> ended{false};
  std::mutex mu;
  std::condition_variable cv;
  int status = 0;  // as waitpid reports it, once ended
  std::deque<std::string> lines;
  std::string partial;

  void watch(int out, int pidfd);
  void take(const char* p, size_t n);
  void end_line();
  bool failed() const { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }
};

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

// A printer command made of plain words runs without a shell, so that one
// which can't be started is known at once.
bool plain_words(std::string_view cmd) {
  return cmd.find_first_of("|&;<>()$`\\\"'*?[]#~=%{}!\n") == std::string_view::npos;
}

std::vector<std::string> words(std::string_view cmd) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < cmd.size()) {
    while (i < cmd.size() && (cmd[i] == ' ' || cmd[i] == '\t')) ++i;
    size_t j = i;
    while (j < cmd.size() && cmd[j] != ' ' && cmd[j] != '\t') ++j;
    if (j > i) out.emplace_back(cmd.substr(i, j - i));
    i = j;
  }
  return out;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

// Text from a command, fit to be written on the user's terminal: control
// characters and bytes that are not UTF-8 become '?', so no escape
// sequence of the command reaches the terminal.
std::string shown(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = uint8_t(s[i]);
    if (c == '\t') {
      out += ' ';
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
      ++i;
    } else if (c < 0x80) {
      out += char(c);
      ++i;
    } else {
      // A whole UTF-8 sequence of a character from U+00A0 on, or '?'.
      size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
      if (c > 0xF4) len = 0;
      bool whole = len > 0 && i + len <= s.size();
      for (size_t k = 1; whole && k < len; ++k) whole = (uint8_t(s[i + k]) & 0xC0) == 0x80;
      if (whole && len == 2 && c == 0xC2 && uint8_t(s[i + 1]) < 0xA0) whole = false;  // C1 controls
      if (whole && len == 3 && c == 0xE0 && uint8_t(s[i + 1]) < 0xA0) whole = false;  // overlong
      if (whole && len == 3 && c == 0xED && uint8_t(s[i + 1]) >= 0xA0) whole = false;  // surrogates
      if (whole && len == 4 && c == 0xF0 && uint8_t(s[i + 1]) < 0x90) whole = false;  // overlong
      if (whole && len == 4 && c == 0xF4 && uint8_t(s[i + 1]) >= 0x90) whole = false;  // past U+10FFFF
      if (whole) {
        out.append(s.substr(i, len));
        i += len;
      } else {
        out += '?';
        ++i;
      }
    }
  }
  return out;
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

HostPrinter::~HostPrinter() = default;

// ---- a run of the command -----------------------------------------------------

void HostPrinter::Run::end_line() {
  while (!partial.empty() && partial.back() == '\r') partial.pop_back();
  if (!blank(partial)) {
    lines.push_back(std::move(partial));
    if (lines.size() > kLines) lines.pop_front();
  }
  partial.clear();
}

void HostPrinter::Run::take(const char* p, size_t n) {
  std::lock_guard lk(mu);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      end_line();
    } else if (partial.size() < kLineMax) {
      partial += p[i];
    } else if (partial.size() == kLineMax) {
      partial += "...";  // the rest of a long line is dropped
    }
  }
}

// On the run's own thread, with every signal blocked: the command's output
// until it ends, then its exit status.
void HostPrinter::Run::watch(int out, int pidfd) {
  int st = 0;
  bool reaped = false;
  char buf[4096];
  while (!reaped) {
    if (out < 0 && pidfd < 0) break;  // nothing to watch but its end
    pollfd fds[2] = {{out, POLLIN, 0}, {pidfd, POLLIN, 0}};  // a descriptor below 0 is left out
    int r = ::poll(fds, 2, pidfd < 0 ? 50 : -1);
    if (r < 0 && errno != EINTR) break;
    if (out >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n > 0) {
        take(buf, size_t(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(out);
        out = -1;
      }
    }
    if (pidfd >= 0 ? (fds[1].revents & (POLLIN | POLLHUP)) != 0 : ::waitpid(pid, &st, WNOHANG) == pid) {
      if (pidfd < 0) reaped = true;
      break;
    }
  }
  while (!reaped) {
    pid_t w = ::waitpid(pid, &st, 0);
    reaped = w == pid || (w < 0 && errno != EINTR);
  }
  // What it wrote before it ended; a process it left behind holding the
  // pipe is not waited for.
  if (out >= 0) {
    for (int i = 0; i < 16; ++i) {
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) break;
      take(buf, size_t(n));
    }
    ::close(out);
  }
  if (pidfd >= 0) ::close(pidfd);
  {
    std::lock_guard lk(mu);
    if (!partial.empty()) end_line();
    status = st;
    ended = true;
  }
  cv.notify_all();
}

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
  std::vector<std::string> argv_words;
  if (plain_words(command)) argv_words = words(command);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return false;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return false;
  }
  // Its input and its output are the two pipes, and it has no other
  // descriptor of ours.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A session of its own, so it has no controlling terminal (and none of
  // the terminal's signals). It starts as from a shell: the signals the
  // program ignores for itself (a reader gone, a file at its size limit) at
  // their defaults, and none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int rc;
  if (!argv_words.empty()) {
    std::vector<char*> argv;
    for (auto& w : argv_words) argv.push_back(w.data());
    argv.push_back(nullptr);
    rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  } else {
    char sh[] = "sh", dash_c[] = "-c";
    std::string text = command;
    char* argv[] = {sh, dash_c, text.data(), nullptr};
    rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return false;
  }
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  auto run = std::make_shared<Run>();
  run->command = command;
  run->pid = pid;
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  // The watcher takes none of the process's signals.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool watched = true;
  try {
    std::thread([run, fd = out[0], pidfd] { run->watch(fd, pidfd); }).detach();
  } catch (...) {
    watched = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!watched) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(in[1]);
    ::close(out[0]);
    if (pidfd >= 0) ::close(pidfd);
    return false;
  }
  fd_ = in[1];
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
void HostPrinter::account(Run& run) {
  std::lock_guard lk(run.mu);
  const bool failed = run.failed();
  if (failed) {
    fault_ = kPrnIoError;
    if (run_.get() == &run) {
      end_job();
      failed_ = true;
    }
  }
  if (!failed && run.lines.empty()) return;
  std::string note = "printer command '" + shown(run.command) + "' ";
  if (WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0)
    note += "exited with status " + std::to_string(WEXITSTATUS(run.status));
  else if (WIFSIGNALED(run.status))
    note += "was killed by signal " + std::to_string(WTERMSIG(run.status)) + " (" +
            shown(strsignal(WTERMSIG(run.status))) + ")";
  else if (failed)
    note += "ended with status " + std::to_string(run.status);
  else
    note += "said";
  note += run.lines.empty() ? "\n" : ":\n";
  for (const std::string& line : run.lines) note += "  " + shown(line) + "\n";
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
    if (runs_[i]->ended.load()) {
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
  for (const auto& run : runs_) n += run->ended.load() ? 0 : 1;
  return n;
}

std::string HostPrinter::finish() {
  end_job();
  failed_ = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishMs);
  for (const auto& run : runs_) {
    std::unique_lock lk(run->mu);
    run->cv.wait_until(lk, deadline, [&] { return run->ended.load(); });
  }
  for (const auto& run : runs_) {
    if (run->ended.load()) {
      account(*run);
      continue;
    }
    // Left to finish on its own; what it said so far is shown.
    std::lock_guard lk(run->mu);
    if (run->lines.empty()) continue;
    std::string note = "printer command '" + shown(run->command) + "' is still running; it said:\n";
    for (const std::string& line : run->lines) note += "  " + shown(line) + "\n";
    notes_.push_back(std::move(note));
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
    // Reported once; the job it spoilt is over.
    const uint8_t fault = fault_;
    fault_ = 0;
    end_job();
    failed_ = true;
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
