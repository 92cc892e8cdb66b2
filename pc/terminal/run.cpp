#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "pc/terminal/front_end.h"
#include "pc/terminal/terminal.h"
#include "pc/terminal/tty.h"

namespace pc::terminal {

namespace {

// Redirected standard input, whole (up to a bound: an endless pipe must not
// fill the memory).
constexpr size_t kMaxStdin = size_t(16) << 20;

std::string read_all(int fd) {
  std::string s;
  char buf[65536];
  while (s.size() < kMaxStdin) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      s.append(buf, size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return s;
}

}  // namespace

int run(const Program& program, int argc, char** argv) {
  std::string name = argc > 0 && argv && argv[0] ? argv[0] : "program";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);

  Config cfg;
  if (const char* p = std::getenv("PC_PRINTER")) cfg.printer = p;
  cfg.directory = ".";
  cfg.stdin_redirected = !isatty(STDIN_FILENO);
  cfg.stdout_redirected = !isatty(STDOUT_FILENO);
  if (cfg.stdin_redirected) cfg.stdin_bytes = read_all(STDIN_FILENO);
  // A closed pipe on standard output or the printer is an error of the
  // write, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<Tty> tty;
  try {
    tty = std::make_unique<Tty>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  KeyMap keys;
  tty->add_terminfo_keys(keys);
  auto fe = std::make_unique<TerminalFrontEnd>(
      *tty, keys, TerminalFrontEnd::Options{tty->render_options(), tty->esc_timeout_us()});
  fe->on_present = [&](const Frame& f) { tty->keep_for_signals(f); };

  int code = 0;
  std::string error;
  {
    Machine m(cfg);
    m.set_front_end(fe.get());
    try {
      code = program(m);
    } catch (const ProgramExit& e) {
      code = e.code;
    } catch (const std::exception& e) {
      error = e.what();
      code = 1;
    } catch (...) {
      error = "unknown error";
      code = 1;
    }
    try {
      fe->finish(m);
    } catch (...) {
    }
    m.set_front_end(nullptr);
    tty->restore(fe->frame().text.data(), fe->frame().mode);
  }
  tty.reset();
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  return code;
}

}  // namespace pc::terminal
