// The printer: interrupt 17h's status and initialisation of port 0, and
// the device behind handle 4, written to the host target the machine's
// printer setting names (a file appended to, or a command's input).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace

bool Machine::printer_open() {
  if (printer_fd_ >= 0) return true;
  const std::string& target = cfg_.printer;
  if (target.empty()) return false;
  if (target[0] != '|') {
    printer_fd_ = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                         0666);
    return printer_fd_ >= 0;
  }
  const std::string command = target.substr(1);
  std::vector<std::string> argv_words;
  if (plain_words(command)) argv_words = words(command);
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, p[0], STDIN_FILENO);
  // The command starts as from a shell: the signals the program ignores for
  // itself (a reader gone, a file at its size limit) at their defaults, and
  // none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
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
  ::close(p[0]);
  if (rc != 0) {
    ::close(p[1]);
    return false;
  }
  ::fcntl(p[1], F_SETFL, O_NONBLOCK);
  printer_fd_ = p[1];
  printer_pid_ = pid;
  return true;
}

void Machine::printer_close() {
  if (printer_fd_ >= 0) ::close(printer_fd_);
  printer_fd_ = -1;
  if (printer_pid_ <= 0) return;
  // The command sees the end of its input; it gets a moment to finish with
  // what it was sent, and one that goes on longer is left to run.
  pid_t pid = printer_pid_;
  printer_pid_ = -1;
  if (::waitpid(pid, nullptr, WNOHANG) != 0) return;
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, 2000);
    ::close(pidfd);
  }
  ::waitpid(pid, nullptr, WNOHANG);
}

// What the open target can do now. A write of no bytes finds a device that
// refuses every byte (a full disk, /dev/full); poll a pipe that is full or
// whose reader is gone.
uint8_t Machine::printer_probe() {
  if (write_quietly(printer_fd_, "", 0) < 0 && errno != EAGAIN) {
    printer_close();
    return kPrnIoError;
  }
  pollfd p{printer_fd_, POLLOUT, 0};
  int n = ::poll(&p, 1, 0);
  if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
    printer_close();
    return kPrnIoError;
  }
  if (n <= 0 || !(p.revents & POLLOUT)) return kPrnSelected;  // busy
  return kPrnReady;
}

uint8_t Machine::printer_status(uint16_t port) {
  service_cost();
  if (port != 0) return kPrnTimeout;
  if (printer_initialised_ && cfg_.printer_status_after_init) return *cfg_.printer_status_after_init;
  if (cfg_.printer_status) return *cfg_.printer_status;
  if (cfg_.capture_printer) return kPrnReady;
  if (cfg_.printer.empty()) return kPrnTimeout;
  uint8_t status = printer_open() ? printer_probe() : uint8_t(kPrnIoError);
  printer_failed_ = status == kPrnIoError;
  return status;
}

uint8_t Machine::printer_init(uint16_t port) {
  if (port == 0) printer_initialised_ = true;
  return printer_status(port);
}

DosResult Machine::printer_write(const void* data, size_t len) {
  if (cfg_.capture_printer) {
    printer_captured_.append(static_cast<const char*>(data), len);
    printer_chunks_.push_back(len);
    return okv(uint32_t(len));
  }
  if (printer_failed_ || !printer_open()) {
    printer_failed_ = true;
    return fail(kErrWriteFault);
  }
  auto* in = static_cast<const uint8_t*>(data);
  size_t taken = 0;
  uint64_t last_taken_us = now_us_;
  const uint64_t keys_before = keys_pushed_;
  while (taken < len) {
    ssize_t n = write_quietly(printer_fd_, in + taken, len - taken);
    if (n > 0) {
      taken += size_t(n);
      last_taken_us = now_us_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // The reader is gone, the disk is full, the device failed.
      printer_close();
      printer_failed_ = true;
      if (taken == 0) return fail(kErrWriteFault);
      break;
    }
    // Busy: wait as the BIOS does, with time passing and keys coming in.
    if (keys_pushed_ != keys_before || now_us_ - last_taken_us >= kPrinterWaitUs) break;
    yield(Yield::Delay, now_us_ + kPrinterPollUs);
  }
  return okv(uint32_t(taken));
}

}  // namespace pc
