// The front end in a real terminal: the test program runs in a tmux pane;
// keys and mouse reports go in through tmux, and the pane's contents, its
// modes and the bytes the program wrote come out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/cp437.h"
#include "pc/keys.h"
#include "tmux_fixture.h"
#include "vt_model.h"

namespace pc::terminal {
namespace {

namespace fs = std::filesystem;
using test::command_output;
using test::hex;
using test::kIndexed;
using test::quote;
using test::TmuxPane;
using test::VtModel;

constexpr auto kLimit = std::chrono::seconds(20);

// One tmux server with one pane running the test program from a shell that
// waits for Enter first (so the pane's output can be recorded from the
// start), and reports the exit status afterwards. With job control, a
// stopped program is reported ("stopped=148" after SIGTSTP, 149 and 150
// after SIGTTIN and SIGTTOU) and brought back with fg after the next Enter
// (or first continued in the background with bg, when continue_first is
// set, and reported again); the shell takes the terminal back from a
// program it saw stop without warning (SIGSTOP), as an interactive one does,
// and leaves a cleared screen.
class Pane : public TmuxPane {
 public:
  struct Setup {
    std::string term = "tmux-256color";
    std::string colorterm = "truecolor";
    std::string redirect;  // shell redirections for the program
    int cols = 100, rows = 30;
    std::string env;     // variable settings for the program (NAME=value ...)
    std::string before;  // shell text before the program: "ulimit -f 3;", "sleep 100 |"
    std::string program = PROBE_PATH;
    bool job_control = false;
    bool continue_first = false;
    std::string after;  // shell text after the status line: "read more; seq 80;"
  };
  explicit Pane(Setup s)
      : TmuxPane("pcterm-" + std::to_string(getpid()) + "-" + std::to_string(++serial_), kLimit) {
    dir_ = fs::temp_directory_path() /
           ("pc-terminal-" + std::to_string(getpid()) + "-" + std::to_string(serial_));
    fs::create_directories(dir_);
    std::ofstream(dir_ / "tmux.conf") << "set -g default-terminal " << s.term << "\n"
                                      << "set -g escape-time 0\n"
                                      << "set -g history-limit 0\n";
    std::string run =
        s.before + " " + s.env + " " + quote(s.program) + " " + s.redirect + "; st=$?; ";
    std::string bg =
        s.continue_first ? "bg >/dev/null; wait %1; echo \"stopped=$? again\"; read resume; " : "";
    std::string stops =
        "while [ $st -ge 147 ] && [ $st -le 150 ]; do "
        "if [ $st = 147 ]; then stty sane; printf '\\033[?1003l\\033[?1006l\\033[?1l\\033[?1049l'; "
        "fi; "
        "printf '\\033[2J\\033[H'; echo \"stopped=$st\"; read resume; " +
        bg + "fg >/dev/null; st=$?; done; ";
    std::string script = "cd " + quote(dir_.string()) + "; read go; " +
                         (s.job_control ? "set -m; " + run + stops : run) +
                         "echo \"status=$st\"; " + s.after + " read done";
    started_ = start((dir_ / "tmux.conf").string(), s.cols, s.rows, "sh -c " + quote(script),
                     "-e COLORTERM=" + quote(s.colorterm) + " -e LC_ALL=C.UTF-8");
    tmux("pipe-pane -o " + quote("cat >> " + quote(log_path().string())));
    tmux("send-keys Enter");
  }
  ~Pane() {
    end();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool started() const { return started_; }
  fs::path dir() const { return dir_; }
  fs::path log_path() const { return dir_ / "pane.log"; }

  // The pane as a model terminal: colours per cell.
  VtModel model(int cols, int rows) const {
    VtModel vt(cols, rows);
    vt.feed("\x1b)0");  // (the capture shifts to G1 for the line-drawing set)
    auto ls = lines(Capture::Colours);
    for (size_t r = 0; r < ls.size() && int(r) < rows; ++r)
      vt.feed("\x1b[" + std::to_string(r + 1) + "H\x1b[0m" + ls[r]);
    return vt;
  }
  std::string log() const {
    std::ifstream f(log_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  inline static int serial_ = 0;
  fs::path dir_;
  bool started_ = false;
};

#define ASSERT_SHOWS(pane, text) \
  ASSERT_TRUE((pane).wait_for_text(text)) << "waiting for \"" << (text) << "\"\n" << (pane).screen()

TEST(RealTerminal, CharactersColoursAndCursor) {
  struct Kind {
    const char* term;
    const char* colorterm;
    int mode;  // 0 direct, 1 256, 2 16, 3 8 (bright as bold)
  };
  for (Kind k : {Kind{"tmux-256color", "truecolor", 0}, Kind{"tmux-256color", "", 1},
                 Kind{"xterm-16color", "", 2}, Kind{"screen", "", 3}}) {
    SCOPED_TRACE(std::string(k.term) + " COLORTERM=" + k.colorterm);
    Pane::Setup setup;
    setup.term = k.term;
    setup.colorterm = k.colorterm;
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "mouse on");
    // Rows 3 to 6: the 256 characters as their Unicode forms.
    std::string all;
    for (int i = 0; i < 256; ++i) {
      char32_t u = cp437_to_unicode(uint8_t(i));
      all += u == 0xA0 ? std::string(" ") : cp437_to_utf8(uint8_t(i));
    }
    auto ls = p.lines();
    ASSERT_GE(ls.size(), 6u);
    std::string shown = ls[2] + ls[3] + ls[4] + ls[5];
    all.erase(all.find_last_not_of(' ') + 1);
    EXPECT_EQ(shown.substr(0, all.size()), all);
    // Row 8: the 16 colours on the 8 backgrounds.
    VtModel vt = p.model(100, 30);
    for (unsigned i = 0; i < 16; ++i) {
      const auto& c = vt.at(7, int(i * 2));
      static const uint32_t rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
      static const unsigned ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
      static const unsigned c256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                        240, 63, 83, 87, 203, 207, 227, 231};
      unsigned bgi = (15 - i) & 7;
      if (k.mode == 0) {
        EXPECT_EQ(c.fg, rgb[i]) << i;
        EXPECT_EQ(c.bg, rgb[bgi]) << i;
      } else if (k.mode == 1) {
        EXPECT_EQ(c.fg, kIndexed | c256[i]) << i;
        EXPECT_EQ(c.bg, kIndexed | c256[bgi]) << i;
      } else if (k.mode == 2) {
        EXPECT_EQ(c.fg, kIndexed | ansi[i]) << i;
        EXPECT_EQ(c.bg, kIndexed | ansi[bgi]) << i;
      } else {
        EXPECT_EQ(c.fg, kIndexed | (ansi[i] & 7)) << i;
        EXPECT_EQ(c.bold, i >= 8) << i;
        EXPECT_EQ(c.bg, kIndexed | ansi[bgi]) << i;
      }
    }
    // The cursor where the program put it, as an underline, then a block,
    // then hidden.
    EXPECT_TRUE(p.wait_for([&] {
      return p.display("#{cursor_x},#{cursor_y},#{cursor_flag}") == "10,20,1";
    })) << p.display("#{cursor_x},#{cursor_y},#{cursor_flag}");
    EXPECT_TRUE(p.wait_for([&] { return p.log().find("\x1b[3 q") != std::string::npos; }));
    p.keys("b");
    ASSERT_SHOWS(p, "key #1: 3062");
    ASSERT_TRUE(p.wait_for([&] { return p.log().find("\x1b[1 q") != std::string::npos; }));
    EXPECT_EQ(p.display("#{cursor_flag}"), "1");
    p.keys("h");
    ASSERT_SHOWS(p, "key #2: 2368");
    ASSERT_TRUE(p.wait_for([&] { return p.display("#{cursor_flag}") == "0"; }));
  }
}

std::string pair_of(std::string_view name) {
  auto k = key_by_name(name);
  char b[8];
  snprintf(b, sizeof b, "%04X", k ? unsigned(k->scan << 8 | k->ch) : 0xFFFFu);
  return b;
}

TEST(RealTerminal, EveryKeyArrivesAsItsPair) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  // tmux's names of the keys; raw bytes (CSI u forms) where a terminal has
  // no other way to tell the key apart.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Enter", "Enter"},
      {"Esc", "Escape"},
      {"Backspace", "BSpace"},
      {"Tab", "Tab"},
      {"Shift+Tab", "BTab"},
      {"Space", "Space"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
      {"Home", "Home"},
      {"End", "End"},
      {"PgUp", "PPage"},
      {"PgDn", "NPage"},
      {"Ins", "IC"},
      {"Del", "DC"},
      {"Ctrl+Left", "C-Left"},
      {"Ctrl+Right", "C-Right"},
      {"Ctrl+Home", "C-Home"},
      {"Ctrl+End", "C-End"},
      {"Ctrl+PgUp", "C-PPage"},
      {"Ctrl+PgDn", "C-NPage"},
      {"Ctrl+Enter", "raw:\x1b[13;5u"},
      {"Ctrl+I", "raw:\x1b[105;5u"},
      {"Ctrl+M", "raw:\x1b[27;5;109~"},
  };
  for (int i = 1; i <= 12; ++i) keys.push_back({"F" + std::to_string(i), "F" + std::to_string(i)});
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (c != 'I' && c != 'M')
      keys.push_back({std::string("Ctrl+") + c, std::string("C-") + char(c + 32)});
    keys.push_back({std::string("Alt+") + c, std::string("M-") + char(c + 32)});
  }
  for (std::string c : {"a", "Z", "7", "~", "%"}) keys.push_back({c, "raw:" + c});
  // The table is covered, but for the key a terminal cannot send.
  for (const auto& k : key_table()) {
    if (k.name == "Ctrl+Break") continue;
    bool found = false;
    for (const auto& [name, how] : keys) found |= name == k.name;
    EXPECT_TRUE(found) << k.name;
  }
  int n = 0;
  for (const auto& [name, how] : keys) {
    if (how.rfind("raw:", 0) == 0) p.bytes(how.substr(4));
    else p.keys(how);
    std::string want = "key #" + std::to_string(++n) + ": " + pair_of(name);
    ASSERT_TRUE(p.wait_for([&] { return p.line(12).rfind(want, 0) == 0; }))
        << name << " (" << how << "): wanted \"" << want << "\", row 13 shows \"" << p.line(12)
        << "\"";
  }
}

TEST(RealTerminal, TheWheelBecomesVerticalMotion) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  ASSERT_TRUE(p.wait_for([&] { return p.display("#{mouse_any_flag}#{mouse_sgr_flag}") == "11"; }));
  p.bytes("\x1b[<64;20;10M");  // wheel up
  ASSERT_SHOWS(p, "motion #1: 0 -16");
  p.bytes("\x1b[<65;20;10M");  // wheel down
  ASSERT_SHOWS(p, "motion #2: 0 16");
  p.bytes("\x1b[<35;20;10M\x1b[<35;21;12M");  // the pointer moves
  ASSERT_SHOWS(p, "motion #3: 8 32");
}

TEST(RealTerminal, BlinkingTextBlinks) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "BLINK steady");
  ASSERT_TRUE(p.wait_for([&] { return p.line(8).rfind("      steady", 0) == 0; })) << p.line(8);
  ASSERT_TRUE(p.wait_for([&] { return p.line(8).rfind("BLINK steady", 0) == 0; })) << p.line(8);
}

TEST(RealTerminal, ASmallTerminalShowsWhatFitsAndSaysSo) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.tmux("resize-window -x 60 -y 12");
  ASSERT_SHOWS(p, "60x12");
  EXPECT_EQ(p.line(0), "probe ready");
  p.tmux("resize-window -x 100 -y 30");
  ASSERT_TRUE(p.wait_for([&] { return p.screen().find("60x12") == std::string::npos; }));
  ASSERT_SHOWS(p, "mouse on");
  p.keys("x");
  ASSERT_SHOWS(p, "key #1: 2D78");  // still running and reading keys
}

// What the pane shows after the program, and its modes: the screen's, and
// the line mode of its terminal (stty's view).
void expect_restored(const Pane& p) {
  EXPECT_EQ(p.display("#{alternate_on}"), "0");
  EXPECT_EQ(p.display("#{mouse_any_flag}#{mouse_sgr_flag}"), "00");
  EXPECT_EQ(p.display("#{cursor_flag}"), "1");
  EXPECT_EQ(p.display("#{keypad_cursor_flag}"), "0");
  std::string modes = command_output("stty -a < " + p.display("#{pane_tty}"));
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
}

// The process id of the pane's program.
std::string program_pid(const Pane& p, const std::string& name = "terminal_probe") {
  std::string pid = command_output("pgrep -P " + p.display("#{pane_pid}") + " -x " + name);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return pid;
}

void signal_ends_probe(int sig) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("z");
  ASSERT_SHOWS(p, "key #1: 2C7A");
  std::string pid = program_pid(p);
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -" + std::to_string(sig) + " " + pid).c_str()), 0);
  ASSERT_SHOWS(p, "status=" + std::to_string(128 + sig));
  expect_restored(p);
  std::string s = p.screen();
  EXPECT_NE(s.find("probe ready"), std::string::npos) << s;
  EXPECT_NE(s.find("BLINK steady"), std::string::npos) << s;
  EXPECT_NE(s.find("key #1: 2C7A"), std::string::npos) << s;
  // The last screen ends at its last non-blank row: the shell's lines come
  // straight after it.
  auto ls = p.lines();
  size_t key_row = 0;
  for (size_t i = 0; i < ls.size(); ++i)
    if (ls[i].rfind("key #1", 0) == 0) key_row = i;
  ASSERT_LT(key_row + 1, ls.size());
  EXPECT_FALSE(ls[key_row + 1].empty()) << s;
}

TEST(RealTerminal, SignalsRestoreTheTerminalAndLeaveTheScreen) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT, SIGUSR1, SIGALRM, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(sig));
    signal_ends_probe(sig);
  }
}

// The state letter of a process (R, S, T ...).
char process_state(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

TEST(RealTerminal, AStopRestoresTheTerminalAndAContinueSetsItUpAgain) {
  struct Case {
    int sig;
    bool restores;    // a stop the program sees coming (SIGSTOP cannot be caught)
    bool background;  // continued in the background first
  };
  for (Case c :
       {Case{SIGTSTP, true, false}, Case{SIGTTIN, true, false}, Case{SIGTTOU, true, false},
        Case{SIGSTOP, false, false}, Case{SIGTSTP, true, true}, Case{SIGSTOP, false, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) +
                 (c.background ? ", continued in the background" : ""));
    Pane::Setup setup;
    setup.job_control = true;
    setup.continue_first = c.background;
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "mouse on");
    ASSERT_TRUE(p.wait_for([&] { return p.display("#{mouse_any_flag}#{alternate_on}") == "11"; }));
    std::string pid = program_pid(p);
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(std::system(("kill -" + std::to_string(c.sig) + " " + pid).c_str()), 0);
    ASSERT_SHOWS(p, "stopped=" + std::to_string(128 + c.sig));
    EXPECT_EQ(process_state(pid), 'T');
    if (c.restores) {
      // The shell's line on the normal screen, the terminal as it was.
      expect_restored(p);
    }
    EXPECT_EQ(p.screen().find("probe ready"), std::string::npos);
    if (c.background) {
      // It does not take the terminal from the shell: it stops again, as
      // for output, with the terminal as the shell has it.
      p.keys("Enter");  // bg
      ASSERT_SHOWS(p, "stopped=" + std::to_string(128 + SIGTTOU) + " again");
      EXPECT_EQ(process_state(pid), 'T');
      expect_restored(p);
      EXPECT_EQ(p.screen().find("probe ready"), std::string::npos);
    }
    p.keys("Enter");  // fg
    // The whole screen again, in its modes, and keys still arrive as keys.
    ASSERT_SHOWS(p, "BLINK");
    ASSERT_SHOWS(p, "probe ready");
    ASSERT_TRUE(p.wait_for([&] {
      return p.display("#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}#{keypad_cursor_flag}") ==
             "1111";
    })) << p.display("#{alternate_on}#{mouse_any_flag}#{mouse_sgr_flag}#{keypad_cursor_flag}");
    ASSERT_TRUE(p.wait_for([&] { return p.display("#{cursor_x},#{cursor_y}") == "10,20"; }));
    p.keys("Down");
    ASSERT_SHOWS(p, "key #1: 5000");
    p.keys("q");
    ASSERT_SHOWS(p, "status=7");
    expect_restored(p);
  }
}

// A program started with SIGTTOU ignored may use the terminal from the
// background: continued there, it takes the terminal up again and goes on,
// and its ignoring stays as it was.
TEST(RealTerminal, AContinueInTheBackgroundWithSigTtouIgnoredGoesOn) {
  Pane::Setup setup;
  setup.job_control = true;
  setup.continue_first = true;
  setup.env = "PROBE_IGNORES_SIGTTOU=1";
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  std::string pid = program_pid(p);
  ASSERT_FALSE(pid.empty());
  ASSERT_EQ(std::system(("kill -TSTP " + pid).c_str()), 0);
  ASSERT_SHOWS(p, "stopped=148");
  expect_restored(p);
  p.keys("Enter");  // bg
  ASSERT_SHOWS(p, "probe ready");
  ASSERT_TRUE(p.wait_for([&] { return process_state(pid) != 'T'; }));
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line) && line.rfind("SigIgn:", 0) != 0) {
  }
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u);
  const unsigned long long ignored_mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_NE(ignored_mask & (1ull << (SIGTTOU - 1)), 0u) << "SIGTTOU is ignored still";
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  ASSERT_SHOWS(p, "stopped=143 again");
  expect_restored(p);
}

TEST(RealTerminal, AFileSizeLimitIsTheRosterEditorsDiskFull) {
  Pane::Setup setup;
  setup.program = TV2EDIT_PATH;
  setup.before = "ulimit -f 3;";  // record X ends past the limit
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "Thornvale");
  p.keys("Enter");
  ASSERT_SHOWS(p, "Select a character to edit:");
  p.keys("x");
  ASSERT_SHOWS(p, "Editor:");
  p.keys("Escape");
  ASSERT_SHOWS(p, "Save file?");
  p.keys("y");
  ASSERT_SHOWS(p, "Disk full in module TV2EDIT");
  ASSERT_SHOWS(p, "Hit any key to return to system");
  // The report empties the keyboard buffer after a short pause: a key until
  // one counts.
  int turn = 0;
  ASSERT_TRUE(p.wait_for([&] {
    if (turn++ % 20 == 0) p.keys("x");
    return p.screen().find("status=0") != std::string::npos;
  })) << p.screen();
  expect_restored(p);
  EXPECT_LT(fs::file_size(p.dir() / "ROSTER.DAT"), 23u * 130 + 130);
}

TEST(RealTerminal, AStalledPipeOnStandardInputDoesNotHoldTheStart) {
  Pane::Setup setup;
  setup.program = KORDOX_PATH;
  setup.before = "sleep 100 |";
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "Read Documentation");
  // Keys count while the pipe has nothing to give.
  p.keys("Escape");
  ASSERT_SHOWS(p, "L A N T E R N");
  p.keys("x");
  ASSERT_SHOWS(p, "Thanks for choosing");
  ASSERT_TRUE(p.wait_for([&] { return program_pid(p, "kordox").empty(); }));
  expect_restored(p);
}

TEST(RealTerminal, EndlessStandardInputStillShowsTheScreenAndTakesKeys) {
  struct Case {
    const char* before;
    const char* redirect;
  };
  for (Case c : {Case{"", "< /dev/zero"}, Case{"yes |", ""}}) {
    SCOPED_TRACE(std::string(c.before) + c.redirect);
    Pane::Setup setup;
    setup.program = KORDOX_PATH;
    setup.before = c.before;
    setup.redirect = c.redirect;
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "Read Documentation");
    // Esc leaves the menu for the closing screen, whose key wait the input
    // answers.
    p.keys("Escape");
    ASSERT_SHOWS(p, "Thanks for choosing");
    ASSERT_SHOWS(p, "status=0");
    expect_restored(p);
  }
}

TEST(RealTerminal, StandardInputIsReadAsTheProgramAsksForIt) {
  Pane::Setup setup;
  setup.before = "mkfifo gate && cat gate |";
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  // Nothing on the screen blinks, so only the input can end the wait.
  p.keys("s");
  ASSERT_SHOWS(p, "key #1: 1F73");
  p.keys("i");
  ASSERT_SHOWS(p, "reading input");
  // The screen is still shown and kept while the read waits.
  p.tmux("resize-window -x 90 -y 28");
  ASSERT_TRUE(p.wait_for([&] { return p.line(0).rfind("probe ready", 0) == 0; }));
  // The writing end, once cat has the reading end open.
  int w = -1;
  ASSERT_TRUE(p.wait_for([&] {
    w = ::open((p.dir() / "gate").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return w >= 0;
  })) << std::strerror(errno);
  ASSERT_EQ(::write(w, "xy", 2), 2);
  ASSERT_SHOWS(p, "input: 78");
  p.keys("i");
  ASSERT_SHOWS(p, "input: 79");
  p.keys("i");
  ASSERT_SHOWS(p, "reading input");
  ::close(w);
  ASSERT_SHOWS(p, "input: end");
  p.keys("q");
  ASSERT_SHOWS(p, "status=7");
}

TEST(RealTerminal, AnUnsetOrEmptyTermIsNamed) {
  struct Case {
    const char* env;
    const char* says;
  };
  for (Case c :
       {Case{"env -u TERM", "terminal_probe: TERM is not set: set it to the terminal's type"},
        Case{"TERM=", "terminal_probe: TERM is empty: set it to the terminal's type"},
        // Known, but it can't move the cursor.
        Case{"TERM=dumb",
             "terminal_probe: the terminal type \"dumb\" cannot move the "
             "cursor, which the screen needs: set TERM to a type that can "
             "(for example TERM=xterm-256color"},
        // Unknown: the value as it is, its bytes that do not print shown.
        Case{"TERM=\"$(printf 'no\\033[7msuch\\tterm')\"",
             "terminal_probe: unknown terminal type \"no\\x1B[7msuch\\x09term\": set TERM "
             "to the terminal's type (\"infocmp TYPE\" says whether a type is known"}}) {
    SCOPED_TRACE(c.env);
    Pane::Setup setup;
    setup.env = c.env;
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "status=1");
    std::string screen;
    for (const std::string& l : p.lines()) screen += l;  // (a long message wraps)
    EXPECT_NE(screen.find(c.says), std::string::npos) << p.screen();
    // Nothing raw from the environment reached the terminal.
    EXPECT_EQ(p.log().find("\x1b[7m"), std::string::npos) << hex(p.log());
  }
}

TEST(RealTerminal, TheEndLeavesTheWholeWindowToTheShell) {
  // Entries of 24 lines without an alternate screen, in a taller window; the
  // normal end and a signal's.
  struct Case {
    const char* term;
    bool by_signal;
  };
  for (Case c : {Case{"vt220", false}, Case{"vt100", false}, Case{"vt100", true}}) {
    SCOPED_TRACE(std::string(c.term) + (c.by_signal ? " SIGTERM" : " q"));
    Pane::Setup setup;
    setup.term = c.term;
    setup.colorterm = "";
    setup.cols = 100;
    setup.rows = 50;
    setup.after = "read more; seq 1 80;";
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "mouse on");
    if (c.by_signal) {
      std::string pid = program_pid(p);
      ASSERT_FALSE(pid.empty());
      ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
    } else {
      p.keys("q");
    }
    const std::string status = c.by_signal ? "status=143" : "status=7";
    ASSERT_SHOWS(p, status);
    expect_restored(p);
    // The last screen from the top, the shell's line below it.
    EXPECT_EQ(p.line(0), "probe ready");
    EXPECT_EQ(p.line(10), "mouse on");
    if (c.by_signal) {
      EXPECT_EQ(p.line(12), status) << p.screen();  // after the shell's "Terminated"
    } else {
      EXPECT_EQ(p.line(24), "Goodbye from the probe");
      EXPECT_EQ(p.line(25), status) << p.screen();
    }
    // The shell scrolls the whole window.
    p.keys("Enter");
    ASSERT_SHOWS(p, "\n80\n");
    auto ls = p.lines();
    size_t last = 0;
    for (size_t r = 0; r < ls.size(); ++r)
      if (ls[r] == "80") last = r;
    EXPECT_GE(last, 48u) << p.screen();
    for (size_t r = 0; r <= last; ++r)
      EXPECT_EQ(ls[r], std::to_string(80 - int(last - r))) << "row " << r << "\n" << p.screen();
  }
}

// What KOR-DoX's start menu and reader show on a terminal.
struct ReaderLook {
  test::VtCell chosen, other;  // the start menu's chosen item and another
  test::VtCell bar;            // the reader's menu bar
  test::VtCell text;           // the reader's text
};
ReaderLook reader_look(const Pane& p) {
  ReaderLook look;
  auto cell_of = [&](const std::string& text) {
    VtModel vt = p.model(80, 25);
    for (int r = 0; r < 25; ++r)
      if (size_t c = p.line(r).find(text); c != std::string::npos) return vt.at(r, int(c));
    return test::VtCell{};
  };
  look.chosen = cell_of("Read Documentation");
  look.other = cell_of("Write ASCII.DOX File");
  p.keys("Enter");
  if (!p.wait_for_text("Quit ESC")) return look;
  look.bar = cell_of("Quit ESC");
  look.text = cell_of("K  E  S  T");
  return look;
}

TEST(RealTerminal, ColoursAsTheEntryHasThem) {
  struct Case {
    const char* term;
    bool colours;  // 8 colours: bright as bold; else none
  };
  for (Case c : {Case{"linux", true}, Case{"vt100", false}, Case{"xterm-mono", false}}) {
    SCOPED_TRACE(c.term);
    Pane::Setup setup;
    setup.term = c.term;
    setup.colorterm = "";
    setup.cols = 80;
    setup.rows = 25;
    setup.program = KORDOX_PATH;
    Pane p(setup);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "Read Documentation");
    ReaderLook look = reader_look(p);
    for (int v : test::sgr_parameters(p.log())) {
      EXPECT_FALSE(v >= 90 && v <= 107) << v;
      EXPECT_FALSE(v == 38 || v == 48) << v;
      if (!c.colours) {
        EXPECT_FALSE(v >= 30 && v <= 49) << v;
      }
    }
    // The chosen item, the menu bar and the text each look unlike the rest.
    auto same = [](const test::VtCell& a, const test::VtCell& b) {
      return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse;
    };
    EXPECT_FALSE(same(look.chosen, look.other));
    EXPECT_FALSE(same(look.bar, look.text));
    if (c.colours) {
      EXPECT_EQ(look.chosen.bg, kIndexed | 4u);  // white on blue: bold on blue
      EXPECT_TRUE(look.chosen.bold);
      EXPECT_EQ(look.bar.bg, kIndexed | 7u);
    } else {
      EXPECT_TRUE(look.chosen.reverse);
      EXPECT_FALSE(look.other.reverse);
      EXPECT_TRUE(look.bar.reverse);    // black on grey
      EXPECT_FALSE(look.text.reverse);  // the screen's own background
    }
  }
}

// An installed locale whose numbers have a decimal comma (empty: none).
std::string decimal_comma_locale() {
  std::istringstream in(command_output("locale -a 2>/dev/null"));
  for (std::string name; std::getline(in, name);) {
    if (name.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-@") !=
        std::string::npos)
      continue;
    if (command_output("LC_ALL=" + name + " locale decimal_point 2>/dev/null") == ",\n")
      return name;
  }
  return {};
}

TEST(RealTerminal, NumbersDoNotChangeWithTheLocale) {
  const std::string name = decimal_comma_locale();
  if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma is installed";
  Pane::Setup setup;
  setup.env = "LC_ALL=" + name;
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("n");
  ASSERT_SHOWS(p, "number: 1.5 2.5");
  // Its character set is UTF-8: drawn as such.
  EXPECT_NE(p.screen().find("\u263A\u263B\u2665"), std::string::npos) << p.screen();
}

TEST(RealTerminal, ACharsetOtherThanUtf8DrawsWithTheLineDrawingSet) {
  Pane::Setup setup;
  setup.env = "LC_ALL= LC_CTYPE= LANG=C";
  setup.program = KORDOX_PATH;
  setup.cols = 80;
  setup.rows = 25;
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "Read Documentation");
  p.keys("Enter");
  ASSERT_SHOWS(p, "Quit ESC");
  // The frame of the text in the terminal's line drawing (tmux's capture
  // gives the set's letters), the rest in ASCII.
  ASSERT_TRUE(p.wait_for([&] {
    return p.model(80, 25).row_text(3).rfind("  \u250c\u2500\u2500", 0) == 0;
  })) << p.model(80, 25).row_text(3);
  VtModel vt = p.model(80, 25);
  EXPECT_EQ(vt.row_text(5).rfind("  \u2502        K  E  S  T", 0), 0u) << vt.row_text(5);
  EXPECT_EQ(vt.row_text(11).rfind("  \u251c\u2500", 0), 0u) << vt.row_text(11);
  EXPECT_EQ(vt.row_text(1).rfind(" Quit ESC\u2502Search F1", 0), 0u) << vt.row_text(1);
  std::string log = p.log();
  log.erase(0, log.find("\x1b[2J"));  // (what the shell wrote before)
  for (unsigned char ch : log) ASSERT_LT(ch, 0x80) << "a byte that is not ASCII";
  EXPECT_NE(log.find("\x0e"), std::string::npos);  // the set turned on ...
  EXPECT_NE(log.find("\x0f"), std::string::npos);  // ... and off
  p.keys("Escape");
  ASSERT_SHOWS(p, "Read Documentation");
}

// Without a controlling terminal (a new session, standard input a pipe that
// stays open and silent) the program says so at once.
TEST(NoTerminal, IsReportedAtOnce) {
  int in[2], err[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(err[1], 2);
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(in[1]);
    close(err[0]);
    execl(PROBE_PATH, "terminal_probe", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  int status = 0;
  auto end = std::chrono::steady_clock::now() + kLimit;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(in[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(err[0]);
  ASSERT_EQ(done, pid) << "still waiting on its standard input";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(said.rfind("terminal_probe: no terminal: /dev/tty: ", 0), 0u) << said;
}

TEST(RealTerminal, TheExitCodeAndTheFarewellLine) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("q");
  ASSERT_SHOWS(p, "status=7");
  expect_restored(p);
  std::string s = p.screen();
  EXPECT_NE(s.find("Goodbye from the probe\nstatus=7"), std::string::npos) << s;
  // In its colours: yellow on black.
  VtModel vt = p.model(100, 30);
  auto ls = p.lines();
  for (size_t r = 0; r < ls.size(); ++r) {
    if (ls[r].rfind("Goodbye", 0) != 0) continue;
    EXPECT_EQ(vt.at(int(r), 0).fg, 0xFFFF55u);
    EXPECT_EQ(vt.at(int(r), 0).bg, 0x000000u);
  }
}

TEST(RealTerminal, AnUncaughtErrorRestoresAndSaysWhat) {
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("!");
  ASSERT_SHOWS(p, "status=1");
  expect_restored(p);
  EXPECT_NE(p.screen().find("terminal_probe: the probe failed on purpose"), std::string::npos)
      << p.screen();
}

TEST(RealTerminal, RedirectedOutputGoesToItsFileAndTheScreenToTheTerminal) {
  Pane::Setup setup;
  setup.redirect = "> out.txt < /dev/null";
  Pane p(setup);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("o");
  ASSERT_SHOWS(p, "key #1: 186F");
  p.keys("q");
  ASSERT_SHOWS(p, "status=7");
  std::ifstream f(p.dir() / "out.txt", std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(out, "to standard output\r\n");
  EXPECT_EQ(p.screen().find("to standard output"), std::string::npos);
}

TEST(RealTerminal, ThePrinterSettingSendsHandleFourToAFileOrACommand) {
  for (std::string setting : {"printed.txt", "|tr a-z A-Z > piped.txt"}) {
    SCOPED_TRACE(setting);
    Pane::Setup with_printer;
    with_printer.env = "PC_PRINTER=" + quote(setting);
    Pane p(with_printer);
    ASSERT_TRUE(p.started());
    ASSERT_SHOWS(p, "mouse on");
    p.keys("p");
    ASSERT_SHOWS(p, "printer took 12 bytes");
    p.keys("q");
    ASSERT_SHOWS(p, "status=7");
    bool piped = setting[0] == '|';
    std::ifstream f(p.dir() / (piped ? "piped.txt" : "printed.txt"), std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(out, piped ? "\rPRINTED.\n\r\x0c" : "\rprinted.\n\r\x0c");
  }
  // Without the setting the printer is not ready.
  Pane p({});
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("p");
  ASSERT_SHOWS(p, "printer failed");
}

TEST(RealTerminal, APrinterJobEndsWhileTheProgramWaitsAndTheCommandsWordsComeAfterIt) {
  Pane::Setup with_printer;
  with_printer.env = "PC_PRINTER_TIMEOUT=0.5 PC_PRINTER=" +
                     quote("|cat > job.txt; touch ended; echo no destination >&2; exit 1");
  Pane p(with_printer);
  ASSERT_TRUE(p.started());
  ASSERT_SHOWS(p, "mouse on");
  p.keys("p");
  ASSERT_SHOWS(p, "printer took 12 bytes");
  // Idle for its time-out while the program waits for a key, the job ends:
  // the command sees the end of its input.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(p.dir() / "ended") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(p.dir() / "ended"));
  std::ifstream f(p.dir() / "job.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "\rprinted.\n\r\x0c");
  // What it said is not written over the program's screen...
  p.keys("u");
  ASSERT_SHOWS(p, "key #2");
  EXPECT_EQ(p.screen().find("no destination"), std::string::npos) << p.screen();
  // ...but on the terminal once the program has ended, the command named.
  p.keys("q");
  ASSERT_SHOWS(p, "status=7");
  ASSERT_SHOWS(p, "terminal_probe: printer command 'cat > job.txt;");
  ASSERT_SHOWS(p, "with status 1:");
  ASSERT_SHOWS(p, "  no destination");
}

}  // namespace
}  // namespace pc::terminal
