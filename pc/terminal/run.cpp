#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "pc/terminal/terminal_front_end.h"
#include "pc/terminal/terminal.h"
#include "pc/terminal/tty.h"

namespace pc::terminal {

int run(const Program& program, int argc, char** argv) {
  open_closed_standard_descriptors();
  std::string name = argc > 0 && argv && argv[0] ? argv[0] : "program";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);

  Config cfg;
  if (const char* p = std::getenv("PC_PRINTER")) cfg.printer = p;
  cfg.printer_timeout_ms = printer_timeout_ms_from(std::getenv("PC_PRINTER_TIMEOUT"));
  cfg.directory = ".";
  cfg.stdin_redirected = !isatty(STDIN_FILENO);
  cfg.stdout_redirected = !isatty(STDOUT_FILENO);
  // Read as the program asks for it, never all at once.
  if (cfg.stdin_redirected) cfg.stdin_source = std::make_shared<FdSource>(STDIN_FILENO);
  // A closed pipe on standard output or the printer, and a file grown to the
  // size limit (ulimit -f), are errors of the write, not the end of the
  // program.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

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
  bool hung_up = false;
  std::string error, printer_notes;
  {
    Machine m(cfg);
    m.set_front_end(fe.get());
    try {
      code = program(m);
    } catch (const ProgramExit& e) {
      code = e.code;
    } catch (const Hangup&) {
      hung_up = true;
      code = kHangupStatus;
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
    printer_notes = m.printer_finish();
  }
  tty.reset();
  if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
  if (!printer_notes.empty()) std::fprintf(stderr, "%s: %s", name.c_str(), printer_notes.c_str());
  if (hung_up) end_as_hangup();  // after the notes: standard error may be a file
  return code;
}

}  // namespace pc::terminal
