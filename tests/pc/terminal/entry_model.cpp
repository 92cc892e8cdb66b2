#include "entry_model.h"

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>

namespace pc::terminal::test {

namespace {

// s as the program writes it: without padding.
std::string without_padding(const char* s) {
  std::string out;
  for (const char* p = s; p && *p; ++p) {
    const char* e = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (e) {
      p = e;
      continue;
    }
    out += *p;
  }
  return out;
}

const char* entry_string(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string expanded(const char* s, long a, long b) {
  return without_padding(tiparm(s, a, b, 0L, 0L, 0L, 0L, 0L, 0L, 0L));
}

StringsModel model_of_entry(int cols, int rows) {
  StringsModel m(cols, rows, tigetflag("am") > 0 && entry_string("rmam") == nullptr,
                 tigetflag("xenl") > 0);
  add_controls(m);
  if (const char* pad = entry_string("pad")) m.set_padding(pad[0]);
  // The window's cells first, so that they win where the address of one
  // outside is the same (ncurses, told the screen is 80x25, may move
  // there too).
  const char* cup = entry_string("cup");
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) m.add(expanded(cup, r, c), Action{Act::Move, r, c});
  for (int r = 0; r < std::max(rows, 25); ++r)
    for (int c = 0; c < std::max(cols, 80); ++c)
      m.add(expanded(cup, r, c), Action{Act::Move, r, c});
  const struct {
    const char* name;
    Act act;
  } known[] = {{"clear", Act::Clear},  {"home", Act::Home},        {"el", Act::EraseLine},
               {"ed", Act::EraseDown}, {"cr", Act::Return},        {"cuu1", Act::Up},
               {"cud1", Act::Down},    {"cuf1", Act::Right},       {"cub1", Act::Back},
               {"sgr0", Act::Plain},   {"bold", Act::Bold},        {"rev", Act::Reverse},
               {"smso", Act::Reverse}, {"smul", Act::Underline},   {"smacs", Act::AcsOn},
               {"rmacs", Act::AcsOff}, {"civis", Act::HideCursor}, {"cnorm", Act::ShowCursor}};
  for (const auto& k : known)
    if (const char* s = entry_string(k.name)) m.add(without_padding(s), k.act);
  // Every other string the entry has (but the keys' ones, which it sends),
  // over the values its parameters take here.
  const long most = std::max({cols, rows, 256});
  for (size_t i = 0; strnames[i] != nullptr; ++i) {
    const char* name = strnames[i];
    const char* s = entry_string(name);
    if (s == nullptr || name[0] == 'k' || std::strncmp(name, "pf", 2) == 0) continue;
    // (Labels and keys' programs take text, which the program never sends.)
    if (std::regex_search(s, std::regex("%[-+# :0-9.]*[sl]"))) continue;
    if (std::strstr(s, "%p3") != nullptr || std::strstr(s, "%p9") != nullptr) {
      m.add(expanded(s, 0, 0), Act::Nothing);
    } else if (std::strstr(s, "%p2") != nullptr) {
      for (long a = 0; a < rows; ++a)
        for (long b = 0; b < std::max(cols, rows); ++b) m.add(expanded(s, a, b), Act::Nothing);
    } else if (std::strstr(s, "%p1") != nullptr) {
      for (long a = 0; a < most; ++a) m.add(expanded(s, a, 0), Act::Nothing);
    } else {
      m.add(without_padding(s), Act::Nothing);
    }
  }
  return m;
}

// Runs f with the entry set up, if it is known and not ANSI's.
template <typename F>
void with_entry_not_ansi(const std::string& term, F f) {
  const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int err = 0;
  if (setupterm(term.c_str(), fd, &err) == OK) {
    if (const char* cup = entry_string("cup")) {
      const std::string a = expanded(cup, 1, 2);
      if (a != "\x1b[2;3H" && a != "\x9b"
                                   "2;3H")
        f();
    }
    del_curterm(cur_term);
  }
  if (fd >= 0) close(fd);
}

}  // namespace

std::optional<std::pair<int, int>> not_ansi_window(const std::string& term, int cols, int rows) {
  std::optional<std::pair<int, int>> size;
  with_entry_not_ansi(term, [&] {
    const int own_cols = tigetnum("cols"), own_rows = tigetnum("lines");
    size = {own_cols > 0 ? std::min(cols, own_cols) : cols,
            own_rows > 0 ? std::min(rows, own_rows) : rows};
  });
  return size;
}

std::optional<StringsModel> entry_model(const std::string& term, int cols, int rows) {
  std::optional<StringsModel> m;
  with_entry_not_ansi(term, [&] { m = model_of_entry(cols, rows); });
  return m;
}

}  // namespace pc::terminal::test
