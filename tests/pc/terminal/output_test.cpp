// What the front end writes, in real terminals. On a pseudo-terminal whose
// size the test sets: a huge window, and a storm of size changes, neither
// crash the program nor make its memory grow with the window; what the
// renderer leaves set between frames is undone at the end. In tmux, with
// and without erasing in the current colour: a screen reached by scrolling
// step by step is the screen a full redraw draws.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "entry_model.h"
#include "pc/keys.h"
#include "strings_model.h"
#include "tmux_fixture.h"
#include "vt_model.h"

namespace {

using pc::terminal::test::command_output;
using pc::terminal::test::quote;
using pc::terminal::test::TmuxPane;

constexpr auto kLimit = std::chrono::seconds(30);

// A program on a pseudo-terminal of its own, as its controlling terminal;
// what it writes is read all the time, so it never waits on a full
// terminal.
class PtyRun {
 public:
  // typed_ahead: keys typed on the terminal before the program starts, in
  // the terminal's own line mode (the program starts once they are there);
  // term: the program's TERM; in_child: done in the program's process just
  // before it starts.
  PtyRun(const char* program, int cols, int rows, std::string_view typed_ahead = {},
         const std::string& term = "xterm-256color", const std::function<void()>& in_child = {}) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name == nullptr) return;
    slave_name_ = name;
    const std::string& slave_name = slave_name_;
    set_size(cols, rows);
    tcgetattr(master_, &modes_before_);  // (the pair's modes: the terminal's)
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int slave = open(slave_name.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      ioctl(slave, TIOCSCTTY, 0);
      for (int i = 0, waiting = 0; i < 1000; ++i) {
        if (ioctl(slave, FIONREAD, &waiting) == 0 && size_t(waiting) >= typed_ahead.size()) break;
        usleep(10000);
      }
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      setenv("TERM", term.c_str(), 1);
      unsetenv("COLORTERM");
      if (in_child) in_child();
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (pid_ > 0) send(typed_ahead);
  }
  ~PtyRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The terminal's device, as the program opens it.
  const std::string& slave_name() const { return slave_name_; }
  // The terminal goes away (the window is closed).
  void hang_up() {
    close(master_);
    master_ = -1;
  }
  // The kernel tells the terminal's foreground process of the change.
  void set_size(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void send(std::string_view keys) {
    [[maybe_unused]] ssize_t n = write(master_, keys.data(), keys.size());
  }
  // Reads for up to timeout_ms; false once the program has closed the
  // terminal.
  bool read_some(int timeout_ms) {
    struct pollfd p {
      master_, POLLIN, 0
    };
    if (poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, size_t(n));
    if (seen_.size() > 4 << 20) {
      ADD_FAILURE() << "more output than a test needs";
      seen_.clear();
    }
    return true;
  }
  // Waits until the program has written text (after what it wrote before
  // the last mark()).
  bool wait_for(std::string_view text, std::chrono::steady_clock::duration limit = kLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (seen_.find(text, std::min(mark_, seen_.size())) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !read_some(100)) return false;
    }
    return true;
  }
  // Presses key once and waits until the program writes text.
  bool press(std::string_view key, std::string_view text) {
    send(key);
    return wait_for(text);
  }
  void mark() { mark_ = seen_.size(); }
  void signal(int sig) const { kill(pid_, sig); }
  // Reads what is still on its way (after the end).
  void drain() {
    size_t before;
    do {
      before = seen_.size();
    } while (read_some(50) && seen_.size() != before);
  }
  // The terminal's modes now, and before the program started.
  struct termios modes() const {
    struct termios t {};
    int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      tcgetattr(fd, &t);
      close(fd);
    }
    return t;
  }
  const struct termios& modes_before() const { return modes_before_; }
  const std::string& seen() const { return seen_; }
  // Peak resident memory so far, in kB (0 when not found).
  long peak_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
  }
  // The exit status, once the program ends (-1 when it does not in time,
  // 128 + n when a signal ended it).
  int exit_status() {
    int st = wait_status();
    return st == -1 ? -1 : WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // waitpid's status, once the program ends (-1 when it does not in time).
  int wait_status() {
    auto end = std::chrono::steady_clock::now() + kLimit;
    int st = 0;
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      read_some(50);
    }
    ended_ = true;
    return st;
  }

 private:
  int master_ = -1;
  struct termios modes_before_ {};
  pid_t pid_ = -1;
  std::string slave_name_;
  bool ended_ = false;
  std::string seen_;
  size_t mark_ = 0;
};

TEST(OnAPty, AHugeWindowAndAStormOfSizesLeaveMemoryFlat) {
  PtyRun p(PROBE_PATH, 50000, 50000);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.wait_for("probe ready"));
  const struct {
    int cols, rows;
  } sizes[] = {{65535, 65535}, {1, 1}, {320, 100}, {10, 3}, {50000, 50000}, {100, 30}, {65535, 1}};
  for (int i = 0; i < 210; ++i) {
    p.set_size(sizes[i % 7].cols, sizes[i % 7].rows);
    p.read_some(2);
  }
  p.set_size(50000, 50000);
  p.send("a");
  ASSERT_TRUE(p.wait_for("key #1: 1E61"));
  // A bound for correctness, not speed: a few megabytes are what the
  // program needs; a screen kept at the window's size needs gigabytes.
  long peak = p.peak_kb();
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 100 * 1024) << "peak resident memory " << peak << " kB";
  p.send("q");
  EXPECT_TRUE(p.wait_for("Goodbye from the probe"));
  EXPECT_EQ(p.exit_status(), 7);
}

TEST(OnAPty, EveryProgramStartsOnAnEntryWithoutLinesInAWindowBeyond16Bits) {
  // The Linux console's and PuTTY's entries have no lines#; ncurses keeps
  // sizes in 16 bits.
  struct Program {
    const char* path;
    const char* first_screen;
  };
  const Program programs[] = {{KORDOX_PATH, "Read Documentation"},
                              {VORLEDOX_PATH, "VorleDox Viewer"},
                              {TV2EDIT_PATH, "Thornvale"},
                              {INTRO_PATH, "\u2580"}};  // a picture of half blocks
  for (const char* term : {"linux", "putty"}) {
    for (const Program& program : programs) {
      SCOPED_TRACE(std::string(term) + " " + program.path);
      PtyRun p(program.path, 40000, 60, {}, term);
      ASSERT_TRUE(p.started());
      ASSERT_TRUE(p.wait_for(program.first_screen)) << p.seen().substr(0, 300);
      p.signal(SIGTERM);
      const int status = p.exit_status();
      // (VorleDox ends by itself without its document.)
      EXPECT_TRUE(status == 128 + SIGTERM || (program.path == std::string(VORLEDOX_PATH) &&
                                              p.seen().find("not found") != std::string::npos))
          << status;
    }
  }
}

std::string key_report(int n, std::string_view name) {
  auto k = pc::key_by_name(name);
  char b[32];
  std::snprintf(b, sizeof b, "key #%d: %04X", n, k ? unsigned(k->scan << 8 | k->ch) : 0xFFFFu);
  return b;
}

TEST(OnAPty, ReturnTypedBeforeTheStartIsEnter) {
  // The terminal's line mode made Return a line feed before the program
  // took the terminal; afterwards a line feed is Ctrl+J again.
  PtyRun p(PROBE_PATH, 80, 25, "\r");
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.wait_for(key_report(1, "Enter")));
  p.mark();
  p.send("\n");
  // Only what changed on the row is written.
  ASSERT_TRUE(p.wait_for(key_report(2, "Ctrl+J").substr(8)));
  p.send("q");
  EXPECT_EQ(p.exit_status(), 7);
}

TEST(OnAPty, AHangupEndsTheProgramWithSigHupBlockedOrIgnoredToo) {
  struct Case {
    const char* name;
    void (*in_child)();
    bool by_signal;  // else exit status 129
  };
  const Case cases[] = {
      {"SIGHUP as it comes", [] {}, true},
      {"SIGHUP blocked",
       [] {
         sigset_t s;
         sigemptyset(&s);
         sigaddset(&s, SIGHUP);
         sigprocmask(SIG_BLOCK, &s, nullptr);
       },
       false},
      {"SIGHUP ignored", [] { signal(SIGHUP, SIG_IGN); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyRun p(PROBE_PATH, 80, 25, {}, "xterm-256color", c.in_child);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for("mouse on"));
    p.hang_up();
    int st = p.wait_status();
    ASSERT_NE(st, -1) << "still running after the hangup";
    if (c.by_signal) {
      EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGHUP) << st;
    } else {
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 129) << st;
    }
  }
}

// Where descriptor fd of process pid leads, and whether it is closed on exec.
std::pair<std::string, bool> descriptor(pid_t pid, int fd) {
  std::string base = "/proc/" + std::to_string(pid);
  char target[256] = {};
  ssize_t n = readlink((base + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  std::ifstream info(base + "/fdinfo/" + std::to_string(fd));
  bool cloexec = false;
  for (std::string line; std::getline(info, line);)
    if (line.rfind("flags:", 0) == 0)
      cloexec = std::strtol(line.c_str() + 6, nullptr, 8) & O_CLOEXEC;
  return {n > 0 ? std::string(target, size_t(n)) : std::string(), cloexec};
}

TEST(OnAPty, AClosedStandardDescriptorIsNeverTheTerminal) {
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE("descriptor " + std::to_string(closed) + " closed");
    PtyRun p(PROBE_PATH, 80, 25, {}, "xterm-256color", [closed] { close(closed); });
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_for("mouse on"));
    // The closed one reads and writes nothing; the terminal the program
    // opened is above the standard ones and not inherited by a command.
    EXPECT_EQ(descriptor(p.pid(), closed).first, "/dev/null");
    int terminals = 0;
    for (int fd = 3; fd < 64; ++fd) {
      auto [target, cloexec] = descriptor(p.pid(), fd);
      if (target != p.slave_name() && target != "/dev/tty") continue;
      ++terminals;
      EXPECT_TRUE(cloexec) << "descriptor " << fd;
    }
    EXPECT_GT(terminals, 0);
    // Input ends at once, output goes nowhere; the screen and the keys stay
    // the terminal's.
    if (closed == 0) {
      ASSERT_TRUE(p.press("i", "input: end"));
    }
    if (closed == 1) {
      ASSERT_TRUE(p.press("o", "key #1: 186F"));
      EXPECT_EQ(p.seen().find("to standard output"), std::string::npos);
    }
    p.send("q");
    EXPECT_EQ(p.exit_status(), 7);
  }
}

TEST(OnAPty, TheReadersScrollRegionIsWholeAgainAtTheEnd) {
  // The reader scrolls inside a region of the screen, kept from step to
  // step; the shell after the program must have the whole screen again.
  PtyRun p(KORDOX_PATH, 80, 25);
  ASSERT_TRUE(p.started());
  ASSERT_TRUE(p.wait_for("Read Documentation"));
  p.mark();
  ASSERT_TRUE(p.press("\r", "Search"));
  ASSERT_TRUE(p.press("\x1bOB", "\x1b[S"));  // Down
  p.mark();
  ASSERT_TRUE(p.press("\x1b", "Read Documentation"));
  p.mark();
  ASSERT_TRUE(p.press("\x1b", "Candlewax"));  // the exit screen
  p.send("x");
  EXPECT_EQ(p.exit_status(), 0);
  const std::string& out = p.seen();
  // The last region set, and what follows it.
  size_t region = std::string::npos;
  for (size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == 'r' && j > i + 2) region = i;
  }
  ASSERT_NE(region, std::string::npos) << "the reader scrolled without a region";
  EXPECT_NE(out.find("\x1b[r", region), std::string::npos) << "the region is left set";
}

// ---- terminals that are not ANSI -------------------------------------------------------

bool same_modes(const struct termios& a, const struct termios& b);

// The probe on a terminal that is not ANSI, m its model: its first screen
// shows, the cursor where the program has it (where the window has room
// for it), and it ends as asked (by its key, or by the signal sig); the
// screen never scrolls while it runs, and nothing is written that the
// terminal does not know. True when it ran.
bool probe_runs_in_own_strings(PtyRun& p, pc::terminal::test::StringsModel& m, int sig = 0) {
  auto first_screen = [&] {
    m.replay(p.seen());
    return m.row_text(0).rfind("probe ready ", 0) == 0 && m.row_text(8).find("steady") == 6 &&
           (m.rows() < 22 || (m.cursor_row() == 20 && m.cursor_col() == 10));
  };
  auto end = std::chrono::steady_clock::now() + kLimit;
  while (!first_screen() && std::chrono::steady_clock::now() < end && p.read_some(20)) {
  }
  EXPECT_TRUE(first_screen()) << m.row_text(0) << "\n"
                              << m.row_text(8) << "\ncursor at " << m.cursor_row() << ","
                              << m.cursor_col();
  EXPECT_EQ(m.scrolls(), 0) << "the screen scrolled";
  if (sig != 0) p.signal(sig);
  else p.send("q");
  const int status = p.exit_status();
  p.drain();
  EXPECT_EQ(status, sig != 0 ? 128 + sig : 7);
  m.replay(p.seen());
  for (const std::string& f : m.faults()) ADD_FAILURE() << f;
  EXPECT_TRUE(m.cursor_visible());
  EXPECT_TRUE(same_modes(p.modes(), p.modes_before())) << "the line mode is not as it was";
  return status == (sig != 0 ? 128 + sig : 7) && !::testing::Test::HasFailure();
}

TEST(OnAPty, ATerminalThatIsNotAnsiIsDrawnInItsOwnStrings) {
  struct Type {
    const char* term;
    pc::terminal::test::StringsModel (*model)(int cols, int rows);
  };
  const Type types[] = {
      {"vt52", [](int c, int r) { return pc::terminal::test::vt52_model(c, r); }},
      {"adm3a", [](int c, int r) { return pc::terminal::test::adm3a_model(c, r); }}};
  for (const Type& t : types) {
    // The normal end, and a signal's.
    for (int sig : {0, SIGTERM}) {
      SCOPED_TRACE(std::string(t.term) + (sig ? " ended by SIGTERM" : ""));
      // A row below the screen for the last line feed of the dump.
      PtyRun p(PROBE_PATH, 80, 26, {}, t.term);
      ASSERT_TRUE(p.started());
      pc::terminal::test::StringsModel m = t.model(80, 26);
      EXPECT_TRUE(probe_runs_in_own_strings(p, m, sig));
      EXPECT_EQ(p.seen().find("\x1b["), std::string::npos) << "an ANSI sequence";
      // The last screen is printed from the top of the cleared screen.
      EXPECT_EQ(m.row_text(0).rfind("probe ready ", 0), 0u) << m.row_text(0);
      EXPECT_EQ(m.row_text(8).find("steady"), 6u) << m.row_text(8);
      if (sig == 0) {
        EXPECT_EQ(m.row_text(24).rfind("Goodbye from the probe ", 0), 0u) << m.row_text(24);
      }
    }
  }
}

// ---- in tmux ---------------------------------------------------------------------------

// KOR-DoX in an 80x25 tmux pane of a server of its own, with TERM set.
class TmuxReader : public TmuxPane {
 public:
  explicit TmuxReader(const std::string& term)
      : TmuxPane("output-test-" + std::to_string(getpid()) + "-" + term, kLimit) {
    start("/dev/null", 80, 25,
          "exec env -u COLORTERM LC_ALL=C.UTF-8 TERM=" + term + " " + KORDOX_PATH);
  }
};

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> document_lines() {
  std::ifstream in(DOCUMENT_PATH);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(trimmed(line));
  return lines;
}

// The cells of a captured pane (its colours carry on from row to row).
pc::terminal::test::VtModel cells_of(const std::vector<std::string>& rows) {
  pc::terminal::test::VtModel vt(80, 25);
  for (size_t r = 0; r < rows.size() && r < 25; ++r) {
    if (r > 0) vt.feed("\r\n");
    vt.feed(rows[r]);
  }
  return vt;
}

// The cells a captured row holds. tmux leaves out the cells at the end of a
// row that an erase in a colour filled: they are not compared.
size_t cells_in(std::string_view row) {
  size_t n = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\x1b') {
      while (i < row.size() && !(row[i] >= 0x40 && row[i] <= 0x7E && row[i] != '[')) ++i;
      continue;
    }
    n += (uint8_t(row[i]) & 0xC0) != 0x80;
  }
  return n;
}

// Two panes show the same: the same characters in the same colours (a
// blank's foreground shows nothing).
bool same_screen(const std::vector<std::string>& a, const std::vector<std::string>& b,
                 std::string& why) {
  if (a.size() < 25 || b.size() < 25) return false;
  auto va = cells_of(a), vb = cells_of(b);
  for (int r = 0; r < 25; ++r) {
    size_t n = std::min({cells_in(a[size_t(r)]), cells_in(b[size_t(r)]), size_t(80)});
    for (int c = 0; c < int(n); ++c) {
      const auto &x = va.at(r, c), &y = vb.at(r, c);
      bool blank = x.glyph == U' ' && !x.underline;
      if (x.glyph != y.glyph || x.bg != y.bg || x.underline != y.underline ||
          (!blank && x.fg != y.fg)) {
        why = "row " + std::to_string(r) + " column " + std::to_string(c) + ":\n" + a[size_t(r)] +
              "\n" + b[size_t(r)];
        return false;
      }
    }
  }
  return true;
}

TEST(InTmux, AScreenReachedStepByStepIsTheScreenAFullRedrawDraws) {
  const std::vector<std::string> doc = document_lines();
  ASSERT_GT(doc.size(), 200u);
  // The reader shows 22 lines of the document from row 4.
  auto line = [&](size_t i) { return i < doc.size() ? doc[i] : std::string(); };
  // xterm's entry erases in the current colour and erases characters;
  // tmux's own does neither.
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(term);
    TmuxReader t(term);
    auto page_from = [&](size_t top) {
      return [&t, &line, top] {
        std::vector<std::string> rows = t.lines();
        if (rows.size() < 25) return false;
        for (size_t r = 0; r < 22; ++r)
          if (trimmed(rows[3 + r]) != line(top + r)) return false;
        return true;
      };
    };
    ASSERT_TRUE(t.wait_for([&] { return t.shows("Read Documentation"); }));
    t.keys("Enter");
    ASSERT_TRUE(t.wait_for(page_from(0)));
    size_t top = 0;
    // Down by lines, a page on, and up by lines.
    for (int i = 0; i < 30; ++i) {
      t.keys("Down");
      ASSERT_TRUE(t.wait_for(page_from(++top))) << "at line " << top;
    }
    t.keys("PgDn");
    top += 22;
    ASSERT_TRUE(t.wait_for(page_from(top)));
    for (int i = 0; i < 5; ++i) {
      t.keys("Up");
      ASSERT_TRUE(t.wait_for(page_from(--top))) << "at line " << top;
    }
    std::vector<std::string> stepped = t.lines(TmuxPane::Capture::ColoursToRowEnd);
    // Resized away and back, everything is drawn again.
    t.tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(t.wait_for([&] { return t.shows("The terminal is 60x20"); }));
    t.tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(t.wait_for([&] { return !t.shows("The terminal is") && page_from(top)(); }));
    std::string why;
    EXPECT_TRUE(t.wait_for([&] {
      return same_screen(stepped, t.lines(TmuxPane::Capture::ColoursToRowEnd), why);
    })) << why;
  }
}

// ---- every terminal type of the installed database ------------------------------------

// The entries of the installed terminfo database, each once, by its name.
std::vector<std::string> terminfo_entries() {
  std::set<std::string> names;
  const std::string list = command_output("toe -a 2>/dev/null");
  size_t at = 0;
  for (size_t nl; (nl = list.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = list.substr(at, nl - at);
    const std::string name = line.substr(0, line.find_first_of(" \t"));
    if (!name.empty()) names.insert(name);
  }
  return {names.begin(), names.end()};
}

bool moves_the_cursor(const std::string& entry) {
  return command_output("infocmp -1 " + quote(entry) + " 2>/dev/null").find("\tcup=") !=
         std::string::npos;
}

// The entries' own strings hold sequences the model does not know: only
// what it shows counts here.
void ignore_fault(const char*) {}

bool same_modes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

// The entries are shared out among the cases, which run side by side.
constexpr int kEntryShares = 12;

class EveryTerminalType : public ::testing::TestWithParam<int> {};

// An entry that can move the cursor runs the program in a window of a size
// of its own (the entry's lines# and cols# do not count): its first screen
// shows, and at the end the terminal is as it was. One that can't says so.
// One that is not ANSI gets nothing but its own strings, in a window of at
// most its own size.
TEST_P(EveryTerminalType, RunsTheProgramOrSaysItCannotMoveTheCursor) {
  const std::vector<std::string> entries = terminfo_entries();
  ASSERT_GT(entries.size(), 1000u) << "the terminal types of ncurses-term are not installed";
  constexpr int kCols = 100, kRows = 30;
  int tried = 0, ran = 0, own_strings = 0;
  for (size_t i = size_t(GetParam()); i < entries.size(); i += kEntryShares) {
    const std::string& term = entries[i];
    SCOPED_TRACE("TERM=" + term);
    ++tried;
    const bool moves = moves_the_cursor(term);
    const auto own_window =
        moves ? pc::terminal::test::not_ansi_window(term, kCols, kRows) : std::nullopt;
    PtyRun p(PROBE_PATH, own_window ? own_window->first : kCols,
             own_window ? own_window->second : kRows, {}, term);
    ASSERT_TRUE(p.started());
    if (!moves) {
      EXPECT_EQ(p.exit_status(), 1);
      p.drain();  // what it wrote before it ended may not have been read yet
      EXPECT_NE(p.seen().find("\"" + term + "\" cannot move the cursor"), std::string::npos)
          << p.seen();
      continue;
    }
    if (own_window) {
      // Not an ANSI terminal: drawn with the entry's own strings only.
      ++own_strings;
      auto own = pc::terminal::test::entry_model(term, own_window->first, own_window->second);
      ASSERT_TRUE(own);
      ran += probe_runs_in_own_strings(p, *own);
      if (HasFailure()) break;
      continue;
    }
    pc::terminal::test::VtModel vt(kCols, kRows, false, ignore_fault);
    size_t fed = 0;
    auto first_screen = [&] {
      vt.feed(std::string_view(p.seen()).substr(fed));
      fed = p.seen().size();
      return vt.row_text(0).rfind("probe ready ", 0) == 0 && vt.row_text(8).find("steady") == 6;
    };
    auto end = std::chrono::steady_clock::now() + kLimit;
    while (!first_screen() && std::chrono::steady_clock::now() < end && p.read_some(20)) {
    }
    EXPECT_TRUE(first_screen()) << vt.row_text(0) << "\n" << vt.row_text(8);
    p.send("q");
    const int status = p.exit_status();
    p.drain();
    first_screen();
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(same_modes(p.modes(), p.modes_before())) << "the line mode is not as it was";
    EXPECT_FALSE(vt.alternate_screen());
    EXPECT_EQ(vt.region_top(), 0);
    EXPECT_EQ(vt.region_bottom(), kRows - 1);
    EXPECT_TRUE(vt.cursor_visible());
    ran += status == 7 && !HasFailure();
    if (HasFailure()) break;  // one entry's report is enough
  }
  std::printf("%d terminal types tried, %d ran the program, %d of them not ANSI\n", tried, ran,
              own_strings);
}

INSTANTIATE_TEST_SUITE_P(Share, EveryTerminalType, ::testing::Range(0, kEntryShares));

}  // namespace
