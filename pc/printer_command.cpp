#include "pc/printer_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace pc {

namespace {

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

bool blank(std::string_view s) {
  return s.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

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
      if (whole && len == 4 && c == 0xF0 && uint8_t(s[i + 1]) < 0x90) whole = false;   // overlong
      if (whole && len == 4 && c == 0xF4 && uint8_t(s[i + 1]) >= 0x90)
        whole = false;  // past U+10FFFF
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

std::shared_ptr<PrinterCommand> PrinterCommand::start(const std::string& command, int& input) {
  std::vector<std::string> argv_words;
  if (plain_words(command)) argv_words = words(command);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return nullptr;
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
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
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
    return nullptr;
  }
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::shared_ptr<PrinterCommand> run(new PrinterCommand);
  run->command_ = command;
  run->pid_ = pid;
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
    return nullptr;
  }
  input = in[1];
  return run;
}

void PrinterCommand::end_line() {
  while (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
  if (!blank(partial_)) {
    lines_.push_back(std::move(partial_));
    if (lines_.size() > kLines) lines_.pop_front();
  }
  partial_.clear();
}

void PrinterCommand::take(const char* p, size_t n) {
  std::lock_guard lk(mu_);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      end_line();
    } else if (partial_.size() < kLineMax) {
      partial_ += p[i];
    } else if (partial_.size() == kLineMax) {
      partial_ += "...";  // the rest of a long line is dropped
    }
  }
}

// On the run's own thread, with every signal blocked: the command's output
// until it ends, then its exit status.
void PrinterCommand::watch(int out, int pidfd) {
  int st = 0;
  bool reaped = false;
  char buf[4096];
  while (!reaped) {
    if (out < 0 && pidfd < 0) break;                         // nothing to watch but its end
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
    if (pidfd >= 0 ? (fds[1].revents & (POLLIN | POLLHUP)) != 0
                   : ::waitpid(pid_, &st, WNOHANG) == pid_) {
      if (pidfd < 0) reaped = true;
      break;
    }
  }
  while (!reaped) {
    pid_t w = ::waitpid(pid_, &st, 0);
    reaped = w == pid_ || (w < 0 && errno != EINTR);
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
    std::lock_guard lk(mu_);
    if (!partial_.empty()) end_line();
    status_ = st;
    ended_ = true;
  }
  cv_.notify_all();
}

void PrinterCommand::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(mu_);
  cv_.wait_until(lk, deadline, [&] { return ended_.load(); });
}

bool PrinterCommand::failed_locked() const {
  return !(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
}

bool PrinterCommand::failed() {
  std::lock_guard lk(mu_);
  return failed_locked();
}

std::string PrinterCommand::report() {
  std::lock_guard lk(mu_);
  const bool failed = failed_locked();
  if (!failed && lines_.empty()) return {};
  std::string note = "printer command '" + shown(command_) + "' ";
  if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0)
    note += "exited with status " + std::to_string(WEXITSTATUS(status_));
  else if (WIFSIGNALED(status_))
    note += "was killed by signal " + std::to_string(WTERMSIG(status_)) + " (" +
            shown(strsignal(WTERMSIG(status_))) + ")";
  else if (failed) note += "ended with status " + std::to_string(status_);
  else note += "said";
  note += lines_.empty() ? "\n" : ":\n";
  for (const std::string& line : lines_) note += "  " + shown(line) + "\n";
  return note;
}

std::string PrinterCommand::report_running() {
  std::lock_guard lk(mu_);
  if (lines_.empty()) return {};
  std::string note = "printer command '" + shown(command_) + "' is still running; it said:\n";
  for (const std::string& line : lines_) note += "  " + shown(line) + "\n";
  return note;
}

}  // namespace pc
