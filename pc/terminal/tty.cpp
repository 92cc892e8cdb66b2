#include "pc/terminal/tty.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>

#include <langinfo.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/terminal/screen_dump.h"

namespace pc::terminal {

namespace {

// The signals whose default action ends the process and that a handler can
// catch: each restores the terminal first and then ends the process as it
// would have. Real-time signals count too. (SIGPIPE and SIGXFSZ are ignored
// instead: a closed pipe or a file grown to its limit is an error of the
// write.)
constexpr int kFatalSignals[] = {
    SIGTERM,   SIGHUP, SIGINT,  SIGQUIT, SIGSEGV, SIGABRT,   SIGBUS,  SIGFPE,  SIGILL,
    SIGTRAP,   SIGSYS, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

const sigset_t& fatal_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : kFatalSignals) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

template <typename F>
void for_each_fatal_signal(F f) {
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&fatal_signals(), sig) == 1) f(sig);
}

// The stops the program sees coming: from the keyboard's stop key (sent from
// outside, as the terminal is raw) and for a background process's terminal
// input and output. Each restores the terminal before the stop.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The fatal signals and the stop, continue and resize ones: the signals
// whose handlers change the terminal or ask for a change.
sigset_t terminal_signals() {
  sigset_t s = fatal_signals();
  for (int sig : kStopSignals) sigaddset(&s, sig);
  sigaddset(&s, SIGCONT);
  sigaddset(&s, SIGWINCH);
  return s;
}

// Keeps those signals off while the terminal changes between set up and
// restored.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t s = terminal_signals();
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l";

// What a signal's way out needs, kept where a handler can reach it without
// allocating or locking.
struct Emergency {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t mouse_on = 0;
  volatile sig_atomic_t have_text = 0;
  volatile sig_atomic_t stop_pending = 0;  // a stop signal came, not yet acted on
  int fd = -1;
  int wake[2] = {-1, -1};  // SIGWINCH wakes the wait through this pipe
  struct termios saved {};
  char restore[512];
  size_t restore_len = 0;
  uint8_t text[4000];
  volatile sig_atomic_t mode = 3;
  ColourMode colour = ColourMode::Direct;
  Charset charset;
  TermStrings strings;
  char dump[kScreenDumpMax];
  alignas(64) char altstack[64 * 1024];  // (aligned as a stack must be)
};
Emergency g_em;

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      // A write refused to a background process is given up: the stop it
      // brought comes next, and the continue repaints everything.
      if (errno == EINTR && g_em.stop_pending) return;
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

// Reads and drops what the terminal still sends (mouse reports in flight)
// until it has been quiet a moment, then discards the rest.
void drain_input(int fd) {
  char buf[1024];
  for (int i = 0; i < 20; ++i) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (::poll(&p, 1, 40) <= 0) break;
    if (::read(fd, buf, sizeof buf) <= 0) break;
  }
  tcflush(fd, TCIFLUSH);
}

// The terminal's width (0: unknown). Async-signal-safe.
int terminal_cols(int fd) {
  struct winsize ws {};
  return ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

void print_dump(int fd, const uint8_t* text, uint8_t mode) {
  size_t n = format_screen_dump(text, mode, g_em.colour, g_em.dump, sizeof g_em.dump, g_em.charset,
                                g_em.strings, terminal_cols(fd));
  write_all(fd, g_em.dump, n);
}

// Puts the terminal back as it was found: mouse reporting off (and the
// reports in flight dropped), the screen's modes, the saved line mode.
// Async-signal-safe.
void put_terminal_back() {
  g_em.active = 0;
  int fd = g_em.fd;
  if (g_em.mouse_on) {
    write_all(fd, kMouseOff, sizeof kMouseOff - 1);
    drain_input(fd);
  }
  write_all(fd, g_em.restore, g_em.restore_len);
  tcsetattr(fd, TCSANOW, &g_em.saved);
}

// Async-signal-safe.
void emergency_restore() {
  if (!g_em.active) return;
  put_terminal_back();
  if (g_em.have_text) print_dump(g_em.fd, g_em.text, uint8_t(g_em.mode));
}

void on_fatal_signal(int sig) {
  emergency_restore();
  // The handler was reset to the default action on entry: end as the signal
  // says (a fault ends when the faulting instruction runs again).
  raise(sig);
}

// A resize, a stop or a continue wakes the wait through the pipe, which does
// the work outside the handler.
constexpr char kWakeResize = 'W', kWakeContinue = 'C';
constexpr char kWakeStop[] = {'T', 'I', 'O'};  // in the order of kStopSignals

void on_wake_signal(int sig) {
  int saved = errno;
  char c = sig == SIGCONT ? kWakeContinue : kWakeResize;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (sig != kStopSignals[i]) continue;
    c = kWakeStop[i];
    g_em.stop_pending = 1;
  }
  [[maybe_unused]] ssize_t n = ::write(g_em.wake[1], &c, 1);
  errno = saved;
}

// Copies s without its padding ($<...>) to out, at most cap bytes of it;
// returns the end.
char* put_without_padding(char* out, size_t cap, const char* s) {
  for (const char* p = s; *p && cap > 0; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* e = std::strchr(p, '>');
      if (e) {
        p = e;
        continue;
      }
    }
    *out++ = *p;
    --cap;
  }
  return out;
}

std::string without_padding(const char* s) {
  std::string out(std::strlen(s), '\0');
  out.resize(size_t(put_without_padding(out.data(), out.size(), s) - out.data()));
  return out;
}

// A terminfo string, or empty when the entry has none; padding dropped.
std::string cap_string(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return without_padding(s);
}

bool has_cap(const char* name) { return !cap_string(name).empty(); }

// Whether the terminfo database has an entry of this name, where ncurses
// looks for it (it refuses a generic type as if it had none).
bool in_database(const char* term) {
  if (*term == '\0' || std::strchr(term, '/') != nullptr) return false;
  std::string dirs;
  if (const char* d = std::getenv("TERMINFO")) dirs += std::string(d) + ":";
  if (const char* h = std::getenv("HOME")) dirs += std::string(h) + "/.terminfo:";
  if (const char* d = std::getenv("TERMINFO_DIRS")) dirs += std::string(d) + ":";
  dirs += "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, end - at);
    at = end + 1;
    if (dir.empty()) continue;
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)})
      if (::access((dir + "/" + sub + "/" + term).c_str(), R_OK) == 0) return true;
  }
  return false;
}

// Why the terminal type can't be used (empty when it can): the terminfo
// database must know it, and it must be able to move the cursor.
std::string term_problem(const char* term, int fd) {
  const std::string shown = "\"" + printable(term) + "\"";
  int err = 0;
  bool known = setupterm(term, fd, &err) == OK;
  bool moves = known && has_cap("cup");
  if (known) del_curterm(cur_term);
  if (moves) return {};
  // (ncurses refuses a hard-copy type, and a generic one.)
  if (known || err == 1 || (err == 0 && in_database(term)))
    return "the terminal type " + shown +
           " cannot move the cursor, which the screen needs: set TERM to a type that can "
           "(for example TERM=xterm-256color in a terminal window, TERM=vt100 on a serial line)";
  if (err < 0) return "no terminfo database to look up the terminal type " + shown + " in";
  return "unknown terminal type " + shown +
         ": set TERM to the terminal's type (\"infocmp TYPE\" says whether a type is known "
         "here, \"toe -a\" lists them all)";
}

// The settings of the environment, put back when this goes.
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    setenv(name, value, 1);
  }
  ~EnvSetting() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  EnvSetting(const EnvSetting&) = delete;
  EnvSetting& operator=(const EnvSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Whether the character set of LC_CTYPE (as the environment sets it) is
// UTF-8. The locale is taken for that alone and put back at once, so that
// nothing else the programs do (reading numbers, the bytes of files and of
// the printer) can change with it.
bool ctype_is_utf8() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = now ? now : "C";
  bool utf8;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* set = nl_langinfo(CODESET);
    utf8 = set && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
  } else {
    // A locale this system lacks: its name tells its character set.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"})
      if (const char* v = std::getenv(var); v && *v && !name) name = v;
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    utf8 = dot && (strncasecmp(dot, ".UTF-8", 6) == 0 || strncasecmp(dot, ".UTF8", 5) == 0);
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return utf8;
}

// The colours as the entry has them; COLORTERM says whether an entry with
// colours has them all.
ColourMode colour_mode() {
  const int colours = tigetnum("colors");
  if (colours < 8) return ColourMode::NoColour;
  const char* ct = std::getenv("COLORTERM");
  bool direct = (ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0)) ||
                tigetflag("RGB") > 0 || colours >= 0x1000000;
  return direct           ? ColourMode::Direct
         : colours >= 256 ? ColourMode::Ansi256
         : colours >= 16  ? ColourMode::Ansi16
                          : ColourMode::Ansi8;
}

// The entry's cursor address, which the renderer's moves expand (some are
// programs of hundreds of bytes).
std::string g_cup;

char* address_by_cup(char* p, int row, int col) {
  const char* s = tiparm(g_cup.c_str(), row, col);
  return s ? put_without_padding(p, TermStrings::kMaxAddress, s) : p;
}

// Whether the entry's cursor address is the one the renderer writes (CSI
// row;col H, in 7 or 8 bits): the entry is an ANSI terminal's.
bool addresses_as_ansi() {
  g_cup = cap_string("cup");
  char buf[TermStrings::kMaxAddress];
  const std::string a(buf, size_t(address_by_cup(buf, 1, 2) - buf));
  return a == "\x1b[2;3H" || a == "\x9b"
                                  "2;3H";
}

// The strings a terminal that is not ANSI is drawn with, and its colours
// (the eight or sixteen it sets with setaf and setab, with op to go back).
TermStrings own_strings(ColourMode& colour) {
  TermStrings ts;
  ts.active = true;
  ts.address = address_by_cup;
  auto set = [](auto& to, const char* cap) {
    const std::string s = cap_string(cap);
    set_term_string(to, s.data(), s.size());
  };
  auto set_expanded = [](auto& to, const char* cap, int n) {
    char buf[64];
    const char* s = tiparm(cap_string(cap).c_str(), n);
    const char* e = s ? put_without_padding(buf, sizeof buf, s) : buf;
    set_term_string(to, buf, size_t(e - buf));
    return to[0] != '\0';
  };
  set(ts.clear, "clear");
  set(ts.el, "el");
  set(ts.civis, "civis");
  set(ts.cnorm, "cnorm");
  // Attributes that take a cell of the screen (xmc) would move the text;
  // without sgr0 none could be turned off.
  const bool attributes = tigetnum("xmc") <= 0 && has_cap("sgr0");
  if (attributes) {
    set(ts.sgr0, "sgr0");
    set(ts.bold, "bold");
    set(ts.rev, has_cap("rev") ? "rev" : "smso");
    set(ts.smul, "smul");
  }
  colour = ColourMode::NoColour;
  const int colours = tigetnum("colors");
  if (attributes && colours >= 8 && has_cap("setaf") && has_cap("setab") && has_cap("op")) {
    const int n = colours >= 16 ? 16 : 8;
    bool all = true;
    for (int i = 0; i < n; ++i)
      all = set_expanded(ts.setaf[i], "setaf", i) && set_expanded(ts.setab[i], "setab", i) && all;
    set(ts.op, "op");
    if (all && ts.op[0]) {
      colour = n == 16 ? ColourMode::Ansi16 : ColourMode::Ansi8;
    } else {
      ts.op[0] = '\0';
    }
  }
  ts.moves_in_attributes = tigetflag("msgr") > 0;
  ts.wraps_after_end = tigetflag("am") > 0;
  ts.wraps = ts.wraps_after_end && !has_cap("rmam");
  ts.late_wrap = tigetflag("xenl") > 0;
  return ts;
}

uint64_t monotonic_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// A fatal or stop signal the program was started with ignored stays ignored
// (a background job's interrupt, a hangup under nohup).
bool ignored(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void set_handler(int sig, void (*fn)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// A stop for terminal input or output comes from a read, write or mode
// change refused to a background process: that call must end (EINTR), not
// be restarted into the same signal again.
void set_stop_handler(int sig) {
  if (!ignored(sig)) set_handler(sig, on_wake_signal, sig == SIGTSTP ? SA_RESTART : 0);
}

// Back to the default action, unless ignored.
void reset_handler(int sig) {
  if (!ignored(sig)) set_handler(sig, SIG_DFL, 0);
}

void set_fatal_handler(int sig) {
  if (ignored(sig)) return;
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  // No other signal comes between the restore and the end.
  sa.sa_mask = terminal_signals();
  sigdelset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigaction(sig, &sa, nullptr);
}

// The wake pipe's news: a resize, a stop asked for (its signal), a continue.
struct Wake {
  bool resize = false, resume = false;
  int stop = 0;
};
Wake read_wake() {
  Wake w;
  if (g_em.wake[0] < 0) return w;
  char buf[64];
  ssize_t n;
  while ((n = ::read(g_em.wake[0], buf, sizeof buf)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      w.resize |= buf[i] == kWakeResize;
      w.resume |= buf[i] == kWakeContinue;
      for (size_t s = 0; s < std::size(kStopSignals); ++s)
        if (buf[i] == kWakeStop[s]) w.stop = kStopSignals[s];
    }
  }
  return w;
}

// A copy of fd above the standard descriptors, closed on exec.
int above_standard(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

void end_as_hangup() {
  struct sigaction sa {};
  sigset_t blocked;
  if (sigaction(SIGHUP, nullptr, &sa) != 0 || sigprocmask(SIG_SETMASK, nullptr, &blocked) != 0)
    return;
  if (sa.sa_handler == SIG_DFL && sigismember(&blocked, SIGHUP) == 0) raise(SIGHUP);
}

Tty::Tty() {
  start_ns_ = monotonic_ns();
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0)
    throw std::runtime_error(std::string("no terminal: /dev/tty: ") + std::strerror(errno));
  if (fd_ <= 2) {
    // Not one of the standard descriptors, whatever the caller left open.
    int high = above_standard(fd_);
    ::close(fd_);
    fd_ = high;
    if (fd_ < 0)
      throw std::runtime_error(std::string("cannot open the terminal: ") + std::strerror(errno));
  }
  if (tcgetattr(fd_, &g_em.saved) != 0) {
    ::close(fd_);
    throw std::runtime_error("/dev/tty is not a terminal");
  }
  int nfd = above_standard(fd_);
  FILE* f = nfd >= 0 ? fdopen(nfd, "r+") : nullptr;
  if (f == nullptr) {
    if (nfd >= 0) ::close(nfd);
    ::close(fd_);
    throw std::runtime_error("cannot open the terminal");
  }
  // The terminal's own settings of the Esc delay win.
  bool env_delay = std::getenv("ESCDELAY") != nullptr;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    std::fclose(f);
    ::close(fd_);
    throw std::runtime_error(std::string(term ? "TERM is empty" : "TERM is not set") +
                             ": set it to the terminal's type (for example TERM=xterm-256color)");
  }
  // Keys typed before the program took the terminal went through the
  // terminal's own line mode, which made Return a line feed; those bytes
  // (the ones already waiting) are read as the keys they were. From here on
  // Return stays a carriage return.
  const tcflag_t cr_flags = g_em.saved.c_iflag & (ICRNL | INLCR | IGNCR);
  int waiting = 0;
  if (cr_flags == ICRNL && ioctl(fd_, FIONREAD, &waiting) == 0 && waiting > 0) {
    struct termios t = g_em.saved;
    t.c_iflag &= ~tcflag_t(ICRNL);
    if (tcsetattr(fd_, TCSANOW, &t) == 0) typed_ahead_ = size_t(waiting);
  }
  if (std::string why = term_problem(term, fd_); !why.empty()) {
    tcsetattr(fd_, TCSANOW, &g_em.saved);
    std::fclose(f);
    ::close(fd_);
    throw std::runtime_error(why);
  }
  // ncurses only sets the terminal up and names its keys; its own screen is
  // never drawn. It is told the PC's 80x25, whatever the entry or the window
  // says, so that neither an entry without lines# nor a window beyond its
  // 16-bit sizes can fail the set-up (the window's size is read here, and
  // only the renderer draws).
  {
    use_env(TRUE);
    use_tioctl(FALSE);
    EnvSetting rows_env("LINES", "25"), cols_env("COLUMNS", "80");
    screen_ = newterm(nullptr, f, f);
  }
  if (screen_ == nullptr) {
    tcsetattr(fd_, TCSANOW, &g_em.saved);
    std::fclose(f);
    ::close(fd_);
    throw std::runtime_error("cannot set up the terminal type \"" + printable(term) + "\"");
  }
  file_ = f;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  if (!env_delay) set_escdelay(25);
  esc_timeout_us_ = uint64_t(std::max(1, get_escdelay())) * 1000;
  keypad(stdscr, TRUE);  // the application keypad and the alternate screen
  // What ncurses has still to send of its set-up goes now (the alternate
  // screen too), not at the end.
  refresh();
  tcgetattr(fd_, &program_mode_);

  if (addresses_as_ansi()) {
    render_.colour = colour_mode();
    if (!ctype_is_utf8())
      render_.charset =
          narrow_charset(cap_string("acsc"), cap_string("smacs"), cap_string("rmacs"));
    render_.scroll = has_cap("csr");
    render_.scroll_by_count = has_cap("indn") && has_cap("rin");
    render_.line_erase = has_cap("el");
    render_.char_erase = has_cap("ech");
    render_.bce = tigetflag("bce") > 0;
  } else {
    // Not an ANSI terminal: drawn with the entry's own strings, without
    // scrolling, in its own character set (such a terminal shows no UTF-8,
    // whatever the locale), with no mouse.
    render_.strings = own_strings(render_.colour);
    render_.charset = narrow_charset(cap_string("acsc"), cap_string("smacs"), cap_string("rmacs"));
    render_.scroll = render_.scroll_by_count = render_.char_erase = render_.bce = false;
    render_.line_erase = render_.strings.el[0] != '\0';
  }

  // No line wrap: writing the last column must not scroll the screen. The
  // normal character set in use (some entries' sgr0 leaves another), and
  // the line-drawing set ready where the glyphs need it.
  const std::string line_drawing =
      cap_string("rmacs") + (render_.charset.utf8 ? "" : cap_string("enacs"));
  write_terminal(cap_string("rmam") + line_drawing);
  // What a continue after a stop sends again.
  resume_setup_ = cap_string("smcup") + cap_string("smkx") + cap_string("rmam") + line_drawing;

  // The renderer leaves a scroll region set between its frames. The normal
  // end sends the modes and lets ncurses leave the screen; a signal or a stop
  // sends all of it.
  if (render_.strings.active)
    reset_modes_ = std::string(render_.strings.sgr0) + render_.strings.op + cap_string("smam") +
                   render_.strings.cnorm;
  else
    reset_modes_ = "\x1b[0m\x1b[0 q" + std::string(render_.scroll ? "\x1b[r" : "") +
                   cap_string("smam") + "\x1b[?25h";
  // A frame cut short (by a signal, or by a stop in the middle of a write)
  // may have left the line-drawing set on.
  if (!render_.charset.utf8) reset_modes_ = render_.charset.leave + reset_modes_;
  leave_screen_ = screen_left();
  std::string restore =
      reset_modes_ + cap_string("cnorm") + cap_string("rmkx") + cap_string("rmcup") + leave_screen_;
  g_em.restore_len = std::min(restore.size(), sizeof g_em.restore);
  std::memcpy(g_em.restore, restore.data(), g_em.restore_len);
  g_em.fd = fd_;
  g_em.colour = render_.colour;
  g_em.charset = render_.charset;
  g_em.strings = render_.strings;
  g_em.have_text = 0;
  g_em.mouse_on = 0;
  if (g_em.wake[0] < 0 && ::pipe2(g_em.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    g_em.wake[0] = g_em.wake[1] = -1;

  stack_t ss{};
  ss.ss_sp = g_em.altstack;
  ss.ss_size = sizeof g_em.altstack;
  sigaltstack(&ss, nullptr);
  g_em.active = 1;
  for_each_fatal_signal(set_fatal_handler);
  set_handler(SIGWINCH, on_wake_signal, SA_RESTART);
  // Ctrl+Z stays a key of the programs (raw mode); a stop from outside
  // restores the terminal first, and a continue sets it up again.
  // Started with SIGTTOU ignored, the program may use the terminal from
  // the background: a continue there does not stop it again.
  ttou_ignored_ = ignored(SIGTTOU);
  for (int sig : kStopSignals) set_stop_handler(sig);
  set_handler(SIGCONT, on_wake_signal, SA_RESTART);
}

Tty::~Tty() { restore(nullptr, 3); }

std::string Tty::screen_left() const {
  // The entry's own strings may set a region of its lines# (ncurses' end
  // does); the shell gets the whole window back. Where the program had an
  // alternate screen, the normal one keeps its cursor; without one, the
  // last screen is printed from the top.
  const std::string region = render_.scroll ? "\x1b[r" : "";
  const std::string rmcup = cap_string("rmcup");
  bool alternate = false;  // (some entries' smcup only changes a mode)
  for (const char* off : {"\x1b[?1049l", "\x1b[?1047l", "\x1b[?47l"})
    alternate |= rmcup.find(off) != std::string::npos;
  if (alternate) {
    const std::string sc = cap_string("sc"), rc = cap_string("rc");
    return sc.empty() || rc.empty() || region.empty() ? "" : sc + region + rc;
  }
  return region + cap_string("clear");
}

void Tty::add_terminfo_keys(KeyMap& keys) const {
  for (const auto& c : terminfo_key_caps()) {
    std::string s = cap_string(c.cap);
    if (!s.empty()) keys.add_terminfo(c.cap, s);
  }
  std::string kbs = cap_string("kbs");
  if (!kbs.empty()) keys.add_terminfo("kbs", kbs);
}

void Tty::keep_for_signals(const Frame& f) {
  g_em.have_text = 0;
  std::memcpy(g_em.text, f.text.data(), sizeof g_em.text);
  g_em.mode = f.mode;
  g_em.have_text = 1;
}

void Tty::set_mouse_reporting(bool on) {
  mouse_on_ = on;
  // A terminal that is not ANSI has no mouse reports.
  if (render_.strings.active) return;
  mouse_used_ |= on;
  g_em.mouse_on = mouse_used_;
  write_terminal(on ? kMouseOn : kMouseOff);
}

void Tty::restore(const uint8_t* text, uint8_t mode) {
  if (restored_) return;
  restored_ = true;
  SignalsHeld held;
  g_em.active = 0;

  if (mouse_used_) {
    write_all(fd_, kMouseOff, sizeof kMouseOff - 1);
    drain_input(fd_);
  }
  write_terminal(reset_modes_);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(static_cast<FILE*>(file_));
  file_ = nullptr;
  write_terminal(leave_screen_);
  tcsetattr(fd_, TCSANOW, &g_em.saved);
  if (text) print_dump(fd_, text, mode);

  for_each_fatal_signal(reset_handler);
  set_handler(SIGWINCH, SIG_DFL, 0);
  for (int sig : kStopSignals) reset_handler(sig);
  set_handler(SIGCONT, SIG_DFL, 0);
  read_wake();
  ::close(fd_);
  fd_ = -1;
}

bool Tty::in_background() const {
  pid_t fg = tcgetpgrp(fd_);
  return fg > 0 && fg != getpgrp();
}

void Tty::suspend(int sig) {
  for (;;) {
    {
      SignalsHeld held;
      if (g_em.active) put_terminal_back();
      typed_ahead_ = 0;  // what comes after the stop is typed in the program's mode
      set_handler(sig, SIG_DFL, 0);
      g_em.stop_pending = 0;
    }
    // Stops here until continued (the system drops the stop for a process
    // that no shell could continue).
    raise(sig);
    set_stop_handler(sig);
    // Continued in the background: stopped again, as its first use of the
    // terminal would be, with the terminal left as the shell has it.
    if (!read_wake().resume || !in_background() || ttou_ignored_) return;
    sig = SIGTTOU;
  }
}

void Tty::resume() {
  SignalsHeld held;
  tcsetattr(fd_, TCSANOW, &program_mode_);
  write_terminal(resume_setup_);
  if (mouse_on_ && !render_.strings.active) write_terminal(kMouseOn);
  g_em.active = 1;
}

uint64_t Tty::now_us() { return (monotonic_ns() - start_ns_) / 1000; }

void Tty::hang_up() {
  hung_up_ = true;
  // Not while the program's own unwinding passes through a wait.
  if (std::uncaught_exceptions() == 0) throw Hangup{};
}

bool Tty::wait(uint64_t timeout_us, std::string& input) {
  if (hung_up_) {
    hang_up();
    return false;
  }
  struct pollfd fds[3] = {{fd_, POLLIN, 0}, {g_em.wake[0], POLLIN, 0}, {watch_fd_, POLLIN, 0}};
  struct timespec ts {
  }, *tp = nullptr;
  if (timeout_us != kForever) {
    ts.tv_sec = time_t(timeout_us / 1000000);
    ts.tv_nsec = long(timeout_us % 1000000) * 1000;
    tp = &ts;
  }
  // A descriptor below zero is left out of the poll.
  int n = ::ppoll(fds, 3, tp, nullptr);
  if (n <= 0) return false;
  Wake w = fds[1].revents & POLLIN ? read_wake() : Wake{};
  // A continue in the background (after a stop the program could not see
  // coming) does not take the terminal back either.
  if (w.stop || (w.resume && in_background() && !ttou_ignored_)) {
    suspend(w.stop ? w.stop : SIGTTOU);
    // Continued. The repaint covers what the continue (and any resize
    // meanwhile) said, and what the terminal sent before is stale (the stop
    // drained it).
    read_wake();
    w.resume = true;
  }
  if (w.resume) {
    resume();
    return true;  // a fresh size and a whole repaint
  }
  if (fds[0].revents & POLLIN) {
    char buf[4096];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r > 0) {
      for (ssize_t i = 0; i < r && typed_ahead_ > 0; ++i, --typed_ahead_)
        if (buf[i] == '\n') buf[i] = '\r';
      input.append(buf, size_t(r));
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
      hang_up();
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hang_up();
  }
  return w.resize;
}

std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

long FdSource::read_now(uint8_t* dst, size_t n) {
  struct pollfd p {
    fd_, POLLIN, 0
  };
  int r = ::poll(&p, 1, 0);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0 || n == 0) return 0;
  if (p.revents & POLLNVAL) return -1;
  ssize_t got = ::read(fd_, dst, std::min(n, kChunk));
  if (got > 0) return long(got);
  if (got == 0) return -1;
  return errno == EINTR || errno == EAGAIN ? 0 : -1;
}

void Tty::write_terminal(std::string_view bytes) {
  if (fd_ >= 0) write_all(fd_, bytes.data(), bytes.size());
}

void Tty::write_stdout(std::string_view bytes) {
  if (stdout_broken_) return;
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      stdout_broken_ = true;  // a closed pipe: the rest goes nowhere
      return;
    }
    p += w;
    n -= size_t(w);
  }
}

std::pair<int, int> Tty::size() {
  struct winsize ws {};
  if (fd_ >= 0 && ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return {ws.ws_col, ws.ws_row};
  return {80, 25};
}

}  // namespace pc::terminal
