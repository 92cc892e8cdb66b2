// A small model of a terminal that is not ANSI: it knows a table of the
// strings the terminal acts on (each with what it does) and reads
// everything else as text, so that a test can see what such a terminal
// would show: the text and its positions, the attributes, whether the
// screen scrolled. A byte that is neither text nor the start of a string of
// the table (an escape above all) is a fault: a real terminal would show
// garbage. The tables of a VT52 and an ADM-3A are here, from how those
// terminals work; entry_model.h fills one from a terminfo entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::terminal::test {

enum class Act : uint8_t {
  Move,   // to row, col
  Clear,  // the whole screen, cursor home
  Home,
  EraseLine,  // to the end of the line
  EraseDown,  // to the end of the screen
  Return,
  LineFeed,  // down, scrolling at the bottom
  Back,
  Up,
  Down,
  Right,
  Plain,  // all attributes off
  Bold,
  Reverse,
  Underline,
  AcsOn,  // the line-drawing set
  AcsOff,
  HideCursor,
  ShowCursor,
  Nothing,  // a mode of no concern here
};

struct Action {
  Act act = Act::Nothing;
  int row = 0, col = 0;
};

struct StringsCell {
  char byte = ' ';
  bool acs = false, bold = false, reverse = false, underline = false;
  bool operator==(const StringsCell&) const = default;
};

class StringsModel {
 public:
  // wraps: writing the last column goes on at the next row (am), at once or
  // with the next character (late_wrap, xenl); moves_in_attributes: moving
  // with an attribute on is allowed (else a fault).
  StringsModel(int cols, int rows, bool wraps, bool late_wrap = false,
               bool moves_in_attributes = true)
      : cols_(std::max(cols, 1)),
        rows_(std::max(rows, 1)),
        wraps_(wraps),
        late_wrap_(late_wrap),
        moves_in_attributes_(moves_in_attributes) {
    reset();
  }

  // Adds a string; the first one added wins where two are the same. One
  // of printable characters only is text, whatever else it does.
  void add(const std::string& s, Action a) {
    if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return;
    table_.emplace(s, a);
    starts_[uint8_t(s[0])] = true;
    longest_ = std::max(longest_, s.size());
  }
  void add(const std::string& s, Act a) { add(s, Action{a, 0, 0}); }

  // The byte the terminal takes as padding, besides NUL (terminfo's pad).
  void set_padding(char c) { pad_ = c; }

  // Shows everything the terminal has been sent so far, from the start.
  void replay(std::string_view bytes) {
    reset();
    // Padding, wherever it comes.
    std::string all(bytes);
    all.erase(
        std::remove_if(all.begin(), all.end(), [this](char c) { return c == '\0' || c == pad_; }),
        all.end());
    for (size_t i = 0; i < all.size();) {
      const uint8_t b = uint8_t(all[i]);
      if (starts_[b]) {
        size_t n = std::min(longest_, all.size() - i);
        for (; n > 0; --n) {
          auto it = table_.find(std::string(all.substr(i, n)));
          if (it == table_.end()) continue;
          act(it->second);
          break;
        }
        if (n > 0) {
          i += n;
          continue;
        }
      }
      if (b >= 0x20 && b < 0x7F) {
        put(char(b));
      } else if (b != 0x07) {  // (the bell)
        fault("byte " + std::to_string(b) + " at " + std::to_string(i) + " in " +
              shown(all.substr(i >= 16 ? i - 16 : 0, 32)));
      }
      ++i;
    }
  }

  const StringsCell& at(int row, int col) const {
    return cells_[size_t(row) * size_t(cols_) + size_t(col)];
  }
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) s += at(row, c).byte;
    return s;
  }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  int scrolls() const { return scrolls_; }
  // The faults met (the first few of them).
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  void reset() {
    cells_.assign(size_t(cols_) * size_t(rows_), StringsCell{});
    row_ = col_ = scrolls_ = 0;
    pending_wrap_ = false;
    visible_ = true;
    attrs_ = StringsCell{};
    faults_.clear();
  }
  // Bytes with the control ones as \xNN.
  static std::string shown(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        out += char(c);
      } else {
        const char* hex = "0123456789ABCDEF";
        out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
      }
    }
    return out;
  }
  void fault(const std::string& what) {
    if (faults_.size() < 8) faults_.push_back(what);
  }
  void line_feed() {
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    ++scrolls_;
    std::copy(cells_.begin() + cols_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - cols_, cells_.end(), StringsCell{});
  }
  void erase(int row, int from) {
    std::fill_n(cells_.begin() + ptrdiff_t(size_t(row) * size_t(cols_) + size_t(from)),
                cols_ - from, StringsCell{});
  }
  void put(char b) {
    if (pending_wrap_) {
      col_ = 0;
      line_feed();
      pending_wrap_ = false;
    }
    StringsCell c = attrs_;
    c.byte = b;
    cells_[size_t(row_) * size_t(cols_) + size_t(col_)] = c;
    if (col_ < cols_ - 1) {
      ++col_;
    } else if (wraps_ && late_wrap_) {
      pending_wrap_ = true;
    } else if (wraps_) {
      col_ = 0;
      line_feed();
    }
  }
  void act(const Action& a) {
    const bool moves = a.act == Act::Move || a.act == Act::Home || a.act == Act::Return ||
                       a.act == Act::LineFeed || a.act == Act::Back || a.act == Act::Up ||
                       a.act == Act::Down || a.act == Act::Right;
    if (moves && !moves_in_attributes_ && (attrs_.bold || attrs_.reverse || attrs_.underline))
      fault("a move with attributes on");
    if (moves || a.act == Act::Clear) pending_wrap_ = false;
    switch (a.act) {
      case Act::Move:
        row_ = std::clamp(a.row, 0, rows_ - 1);
        col_ = std::clamp(a.col, 0, cols_ - 1);
        break;
      case Act::Clear:
        cells_.assign(cells_.size(), StringsCell{});
        row_ = col_ = 0;
        break;
      case Act::Home:
        row_ = col_ = 0;
        break;
      case Act::EraseLine:
        erase(row_, col_);
        break;
      case Act::EraseDown:
        erase(row_, col_);
        for (int r = row_ + 1; r < rows_; ++r) erase(r, 0);
        break;
      case Act::Return:
        col_ = 0;
        break;
      case Act::LineFeed:
        line_feed();
        break;
      case Act::Back:
        col_ = std::max(col_ - 1, 0);
        break;
      case Act::Up:
        row_ = std::max(row_ - 1, 0);
        break;
      case Act::Down:
        row_ = std::min(row_ + 1, rows_ - 1);
        break;
      case Act::Right:
        col_ = std::min(col_ + 1, cols_ - 1);
        break;
      case Act::Plain:
        attrs_ = StringsCell{};
        break;
      case Act::Bold:
        attrs_.bold = true;
        break;
      case Act::Reverse:
        attrs_.reverse = true;
        break;
      case Act::Underline:
        attrs_.underline = true;
        break;
      case Act::AcsOn:
        attrs_.acs = true;
        break;
      case Act::AcsOff:
        attrs_.acs = false;
        break;
      case Act::HideCursor:
        visible_ = false;
        break;
      case Act::ShowCursor:
        visible_ = true;
        break;
      case Act::Nothing:
        break;
    }
  }

  int cols_, rows_;
  bool wraps_, late_wrap_, moves_in_attributes_;
  std::unordered_map<std::string, Action> table_;
  bool starts_[256] = {};
  size_t longest_ = 0;
  char pad_ = '\0';
  std::vector<StringsCell> cells_;
  int row_ = 0, col_ = 0, scrolls_ = 0;
  bool pending_wrap_ = false, visible_ = true;
  StringsCell attrs_;
  std::vector<std::string> faults_;
};

// The line feed, carriage return and backspace every terminal has.
inline void add_controls(StringsModel& m) {
  m.add("\n", Act::LineFeed);
  m.add("\r", Act::Return);
  m.add("\b", Act::Back);
}

// A DEC VT52: ESC Y row+32 col+32 addresses the cursor, ESC H homes it,
// ESC J and ESC K erase to the end of the screen and of the line, ESC A to
// D move it, ESC F and ESC G turn the graphics set on and off, ESC = and
// ESC > the keypad's modes; the cursor stays at the last column.
inline StringsModel vt52_model(int cols, int rows) {
  StringsModel m(cols, rows, false);
  for (int r = 0; r < std::min(rows, 95); ++r)
    for (int c = 0; c < std::min(cols, 95); ++c)
      m.add(std::string("\x1bY") + char(r + 32) + char(c + 32), Action{Act::Move, r, c});
  m.add("\x1bH", Act::Home);
  m.add("\x1bJ", Act::EraseDown);
  m.add("\x1bK", Act::EraseLine);
  m.add(
      "\x1b"
      "A",
      Act::Up);
  m.add(
      "\x1b"
      "B",
      Act::Down);
  m.add(
      "\x1b"
      "C",
      Act::Right);
  m.add(
      "\x1b"
      "D",
      Act::Back);
  m.add(
      "\x1b"
      "F",
      Act::AcsOn);
  m.add("\x1bG", Act::AcsOff);
  m.add("\x1b=", Act::Nothing);
  m.add("\x1b>", Act::Nothing);
  add_controls(m);
  return m;
}

// A Lear Siegler ADM-3A: ESC = row+32 col+32 addresses the cursor, ^Z
// clears the screen, ^^ homes the cursor, ^K and ^L move it up and right;
// writing the last column wraps at once (at the bottom right it scrolls).
inline StringsModel adm3a_model(int cols, int rows, bool moves_in_attributes = true) {
  StringsModel m(cols, rows, true, false, moves_in_attributes);
  for (int r = 0; r < std::min(rows, 95); ++r)
    for (int c = 0; c < std::min(cols, 95); ++c)
      m.add(std::string("\x1b=") + char(r + 32) + char(c + 32), Action{Act::Move, r, c});
  m.add("\x1a", Act::Clear);
  m.add("\x1e", Act::Home);
  m.add("\x0b", Act::Up);
  m.add("\x0c", Act::Right);
  add_controls(m);
  return m;
}

}  // namespace pc::terminal::test
