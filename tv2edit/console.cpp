// The roster editor's console, written on the machine: cells go straight
// into the text memory of page 0, the BIOS keeps the visible cursor, keys
// come from the BIOS keyboard buffer (or standard input when it is
// redirected), and the reports go through DOS to standard output.
#include "tv2edit/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace tv2edit {

namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint32_t kReportPauseMs = 500;  // before the report's key wait

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign position, the digits (no leading zero, no point for whole values,
// `digits` significant digits at most), one trailing blank.
std::string number_text(double value, int digits) {
  if (value == 0) value = 0;  // no negative zero
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, value);
  std::string s = buf;
  if (s.starts_with("0.")) s.erase(0, 1);
  else if (s.starts_with("-0.")) s.erase(1, 1);
  return (value < 0 ? "" : " ") + s + " ";
}

// Handle 0 or 1 is redirected when it is a file, or a device that is
// neither console input nor console output.
bool redirected(pc::Machine& m, uint16_t handle) {
  pc::DosResult info = m.dos_device_info(handle);
  if (!info) return true;
  return (info.value & 0x80) == 0 || (info.value & 0x03) == 0;
}

bool known_extended_key(uint8_t s) {
  using namespace scan;
  switch (s) {
    case kUp:
    case kDown:
    case kLeft:
    case kRight:
    case kHome:
    case kEnd:
    case kIns:
    case kDel:
    case kCtrlLeft:
    case kCtrlRight:
    case kCtrlEnd:
    case kCtrlHome:
    case kCtrlPgDn:
    case kF11:
    case kF12:
      return true;
    default:
      break;
  }
  if (s >= kF1 && s <= kF10) return true;
  // Alt with a letter: the three letter rows of the keyboard.
  return (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50);
}

bool is_function_key(uint8_t s) {
  return (s >= scan::kF1 && s <= scan::kF10) || s == scan::kF11 || s == scan::kF12;
}

// A field of a format at pos: its width and whether it takes a number.
struct FormatField {
  size_t width = 0;
  bool number = false;
};

std::optional<FormatField> field_at(std::string_view format, size_t pos) {
  if (format[pos] == '#') {
    size_t end = pos;
    while (end < format.size() && format[end] == '#') ++end;
    return FormatField{end - pos, true};
  }
  if (format[pos] == '\\') {
    size_t end = pos + 1;
    while (end < format.size() && format[end] == ' ') ++end;
    if (end < format.size() && format[end] == '\\') return FormatField{end - pos + 1, false};
  }
  return std::nullopt;
}

bool has_field(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i)
    if (field_at(format, i)) return true;
  return false;
}

size_t skip_leading_blanks(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  return i;
}

size_t skip_blanks(std::string_view line, size_t i) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

}  // namespace

// ---- start ---------------------------------------------------------------------

Console::Console(pc::Machine& machine) : m_(machine) {
  auto [major, minor] = m_.dos_version();
  if (major < 2) m_.exit(0);
  output_redirected_ = redirected(m_, 1);
  input_redirected_ = redirected(m_, 0);
  if (major == 2 && minor < 10) {
    write_stdout("\r\nRequires DOS 2.10 or later\r\n");
    m_.exit(0);
  }
  pc::CursorState c = m_.get_cursor();
  row_ = std::clamp(c.row + 1, 1, kRows);
  col_ = std::clamp(c.col + 1, 1, kColumns);
  break_check_at_start_ = m_.dos_break_check();
  m_.dos_set_break_check(false);
}

Console::~Console() { m_.dos_set_break_check(break_check_at_start_); }

// ---- screen --------------------------------------------------------------------

void Console::put_cell(int row, int column, uint8_t ch) {
  uint16_t off = uint16_t(((row - 1) * kColumns + (column - 1)) * 2);
  uint16_t seg = m_.text_segment();
  m_.poke(seg, off, ch);
  m_.poke(seg, uint16_t(off + 1), attr_);
}

void Console::sync_cursor() {
  m_.set_cursor_pos(uint8_t(row_ - 1), uint8_t(std::min(col_, kColumns) - 1));
}

void Console::scroll_up() {
  uint16_t seg = m_.text_segment();
  constexpr uint32_t kRowBytes = kColumns * 2;
  m_.copy({seg, 0}, {seg, uint16_t(kRowBytes)}, (kScrollBottom - 1) * kRowBytes);
  for (int c = 1; c <= kColumns; ++c) put_cell(kScrollBottom, c, kBlank);
  ++scrolls_;
}

void Console::line_end() {
  col_ = 1;
  if (row_ < kScrollBottom) {
    ++row_;
  } else {
    row_ = kScrollBottom;
    scroll_up();
  }
  sync_cursor();
}

void Console::write_char(uint8_t ch) {
  if (col_ > kColumns) line_end();
  put_cell(row_, col_, ch);
  ++col_;
}

void Console::place_cursor(std::optional<int> row, std::optional<int> column) {
  if (row && (*row < 1 || *row > kRows)) fatal(failure::kIllegalFunctionCall);
  if (column && (*column < 1 || *column > kColumns)) fatal(failure::kIllegalFunctionCall);
  if (row) row_ = *row;
  if (column) col_ = *column;
  sync_cursor();
}

void Console::set_colours(int foreground, std::optional<int> background,
                          std::optional<int> border) {
  if (foreground < 0 || foreground > 31) fatal(failure::kIllegalFunctionCall);
  if (background && (*background < 0 || *background > 15)) fatal(failure::kIllegalFunctionCall);
  if (border && (*border < 0 || *border > 15)) fatal(failure::kIllegalFunctionCall);
  fg_ = foreground;
  if (background) bg_ = *background;
  attr_ = uint8_t((bg_ & 7) * 16 + (fg_ & 15) + (fg_ >= 16 ? 128 : 0));
  if (border) {
    border_ = *border;
    // The background's bit 3 goes with the border as the intensity bit.
    m_.set_border(uint8_t(border_ | ((bg_ & 8) << 1)));
  }
}

void Console::clear_screen() {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) put_cell(r, c, kBlank);
  row_ = col_ = 1;
  sync_cursor();
}

// ---- output --------------------------------------------------------------------

void Console::write_item(std::string_view item, Ending ending) {
  int room = kColumns - (col_ - 1);
  if (int(item.size()) > room && col_ != 1) line_end();
  for (char ch : item) write_char(uint8_t(ch));
  if (ending == Ending::LineEnd) line_end();
  sync_cursor();
}

void Console::write_text(std::string_view text, Ending ending) { write_item(text, ending); }

void Console::write_number(double value, Ending ending) {
  write_item(number_text(value, 16), ending);
}

void Console::write_number(float value, Ending ending) {
  write_item(number_text(double(value), 7), ending);
}

void Console::write_formatted(std::string_view format, std::initializer_list<FormatItem> items) {
  if (!has_field(format)) {
    for (char ch : format) write_char(uint8_t(ch));
    sync_cursor();
    return;
  }
  size_t pos = 0;
  // Writes the characters before the next field (from the start of the
  // format again after its end) and gives that field.
  auto next_field = [&](bool wrap) -> std::optional<FormatField> {
    for (;;) {
      if (pos >= format.size()) {
        if (!wrap) return std::nullopt;
        pos = 0;
      }
      if (auto f = field_at(format, pos)) return f;
      write_char(uint8_t(format[pos++]));
    }
  };
  for (const FormatItem& item : items) {
    FormatField f = *next_field(true);
    pos += f.width;
    std::string out;
    if (f.number) {
      if (!item.is_number()) fatal(failure::kIllegalFunctionCall);
      double whole = to_integer(item.number());
      if (whole == 0) whole = 0;
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.0f", whole);
      out = buf;
      if (out.size() > f.width) out.insert(out.begin(), '%');
      else out.insert(out.begin(), f.width - out.size(), ' ');
    } else {
      if (item.is_number()) fatal(failure::kIllegalFunctionCall);
      out = std::string(item.text().substr(0, f.width));
      out.resize(f.width, ' ');
    }
    for (char ch : out) write_char(uint8_t(ch));
  }
  next_field(false);
  sync_cursor();
}

// ---- keyboard ------------------------------------------------------------------

uint8_t Console::read_stdin_byte() {
  uint8_t b = 0;
  pc::DosResult r = m_.dos_read(0, &b, 1);
  if (!r || r.value == 0) end();
  return b;
}

std::string Console::poll_key() {
  if (input_redirected_) {
    stdin_after_cr_ = false;
    return std::string(1, char(read_stdin_byte()));
  }
  if (!m_.key_peek()) return "";
  uint16_t key = m_.key_read();
  uint8_t ch = uint8_t(key), sc = uint8_t(key >> 8);
  if (ch != 0) return std::string(1, char(ch));
  if (sc != 0 && known_extended_key(sc)) return extended_key(sc);
  return "";  // an extended key the console does not know, or Ctrl+Break
}

// The line being typed and the screen cells it occupies. Each slot of the
// line keeps the cell it was first shown in (following the scrolling of
// rows 1 to 24), so the line can be redrawn in place however it wrapped.
class Console::LineEditor {
 public:
  explicit LineEditor(Console& c)
      : c_(c), base_row_(c.row_), base_col_(c.col_), scrolls_(c.scrolls_) {}

  std::string run() {
    for (;;) {
      place_cursor();
      uint16_t key = c_.m_.key_read();
      uint8_t ch = uint8_t(key), sc = uint8_t(key >> 8);
      if (ch == 0 && sc == 0) ctrl_break();
      if (ch == 0) {
        extended(sc);
        continue;
      }
      switch (ch) {
        case '\r':
          finish();
          return line_;
        case 27:
          erase(0);
          break;
        case '\b':
          if (cur_ > 0) {
            size_t old = line_.size();
            line_.erase(--cur_, 1);
            redraw(cur_, old);
          }
          break;
        case '\t':
          for (size_t n = 8 - cur_ % 8; n > 0; --n) type(' ');
          break;
        case 3:
          ctrl_break();
        default:
          if (ch < 32 || ch == 127) c_.m_.beep();
          else type(ch);
      }
    }
  }

 private:
  struct Cell {
    int row, col;
  };

  // Keeps the remembered cells in step with rows 1 to 24 scrolling up.
  void follow() {
    int d = int(c_.scrolls_ - scrolls_);
    if (d == 0) return;
    scrolls_ = c_.scrolls_;
    auto shift = [d](int& row) {
      if (row <= kScrollBottom) row = std::max(row - d, 0);  // 0: scrolled off the top
    };
    shift(base_row_);
    for (Cell& cell : cells_) shift(cell.row);
  }

  // The console position just after slot i - 1 (the pending 81 after column 80).
  Cell after(size_t i) const {
    if (i == 0) return {base_row_, base_col_};
    return {cells_[i - 1].row, cells_[i - 1].col + 1};
  }

  void show(size_t slot, uint8_t ch) {
    follow();
    if (slot < cells_.size()) {
      if (cells_[slot].row >= 1) c_.put_cell(cells_[slot].row, cells_[slot].col, ch);
      return;
    }
    Cell at = after(slot);
    c_.row_ = std::max(at.row, 1);
    c_.col_ = at.col;
    if (c_.col_ > kColumns) c_.line_end();
    follow();
    cells_.push_back({c_.row_, c_.col_});
    c_.put_cell(c_.row_, c_.col_, ch);
    ++c_.col_;
  }

  // Shows the line from slot `from` on and blanks the slots up to old_len.
  void redraw(size_t from, size_t old_len) {
    for (size_t i = from; i < line_.size(); ++i) show(i, uint8_t(line_[i]));
    for (size_t i = line_.size(); i < old_len; ++i) show(i, kBlank);
  }

  void place_cursor() {
    follow();
    Cell at = cur_ < cells_.size() ? cells_[cur_] : after(cur_);
    c_.row_ = std::max(at.row, 1);
    c_.col_ = at.col;
    c_.sync_cursor();
  }

  void type(uint8_t ch) {
    if (insert_ || cur_ == line_.size()) {
      if (line_.size() >= size_t(kLineMax)) {
        c_.m_.beep();
        return;
      }
      size_t old = line_.size();
      line_.insert(cur_, 1, char(ch));
      redraw(cur_, old);
    } else {
      line_[cur_] = char(ch);
      show(cur_, ch);
    }
    ++cur_;
  }

  // Erases from slot `from` to the end of the line.
  void erase(size_t from) {
    size_t old = line_.size();
    line_.resize(from);
    cur_ = std::min(cur_, from);
    redraw(from, old);
  }

  void move(size_t to) {
    cur_ = to;
    insert_ = false;
  }

  void extended(uint8_t sc) {
    size_t n = line_.size();
    switch (sc) {
      case scan::kLeft:
        move(cur_ > 0 ? cur_ - 1 : 0);
        break;
      case scan::kRight:
        move(std::min(cur_ + 1, n));
        break;
      case scan::kHome:
        move(0);
        break;
      case scan::kEnd:
        move(n);
        break;
      case scan::kCtrlLeft: {
        size_t i = cur_;
        while (i > 0 && line_[i - 1] == ' ') --i;
        while (i > 0 && line_[i - 1] != ' ') --i;
        move(i);
        break;
      }
      case scan::kCtrlRight: {
        size_t i = cur_;
        while (i < n && line_[i] != ' ') ++i;
        while (i < n && line_[i] == ' ') ++i;
        move(i);
        break;
      }
      case scan::kDel:
        if (cur_ < n) {
          line_.erase(cur_, 1);
          redraw(cur_, n);
        }
        break;
      case scan::kCtrlEnd:
        erase(cur_);
        break;
      case scan::kIns:
        insert_ = !insert_;
        break;
      default:
        if (!is_function_key(sc)) c_.m_.beep();
    }
  }

  // The console cursor after the last character, then the line end.
  void finish() {
    follow();
    Cell at = after(line_.size());
    c_.row_ = std::max(at.row, 1);
    c_.col_ = at.col;
    c_.line_end();
  }

  [[noreturn]] void ctrl_break() {
    place_cursor();
    c_.ctrl_break();
  }

  Console& c_;
  int base_row_, base_col_;
  uint64_t scrolls_;
  std::vector<Cell> cells_;
  std::string line_;
  size_t cur_ = 0;
  bool insert_ = false;
};

std::string Console::read_redirected_line() {
  std::string line;
  for (;;) {
    uint8_t b = read_stdin_byte();
    if (b == '\r') {
      stdin_after_cr_ = true;
      break;
    }
    if (b == '\n' && stdin_after_cr_) {
      stdin_after_cr_ = false;
      continue;
    }
    stdin_after_cr_ = false;
    if (b == '\n') break;
    if (line.size() < size_t(kLineMax)) {
      line += char(b);
      write_char(b);
    }
  }
  line_end();
  return line;
}

std::string Console::read_line() {
  if (input_redirected_) return read_redirected_line();
  return LineEditor(*this).run();
}

template <typename Real>
void Console::input_number(std::string_view prompt, Real& target) {
  for (;;) {
    write_item(prompt, Ending::None);
    write_item("? ", Ending::None);
    std::string line = read_line();
    // One number: sign, digits, decimal point, exponent; a line without
    // digits is 0. Trailing blanks are allowed, nothing else.
    size_t i = skip_leading_blanks(line), start = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    size_t digits = 0;
    for (; i < line.size() && is_digit(line[i]); ++i) ++digits;
    if (i < line.size() && line[i] == '.')
      for (++i; i < line.size() && is_digit(line[i]); ++i) ++digits;
    if (digits > 0 && i < line.size() && (line[i] == 'E' || line[i] == 'e')) {
      size_t j = i + 1;
      if (j < line.size() && (line[j] == '+' || line[j] == '-')) ++j;
      if (j < line.size() && is_digit(line[j])) {
        while (j < line.size() && is_digit(line[j])) ++j;
        i = j;
      }
    }
    double value = digits > 0 ? std::strtod(line.substr(start, i - start).c_str(), nullptr) : 0.0;
    if (value == 0) value = 0;
    bool overflow =
        !std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<Real>::max());
    if (overflow) {
      line_end();
      write_item("Overflow", Ending::None);
    } else if (skip_blanks(line, i) == line.size()) {
      target = Real(value);
      return;
    }
    line_end();
    write_item("Redo from start", Ending::LineEnd);
  }
}

void Console::line_input(std::string_view prompt, float& target) { input_number(prompt, target); }

void Console::line_input(std::string_view prompt, double& target) { input_number(prompt, target); }

void Console::line_input(std::string_view prompt, std::string& target) {
  for (;;) {
    write_item(prompt, Ending::None);
    write_item("? ", Ending::None);
    std::string line = read_line();
    size_t i = skip_leading_blanks(line);
    std::string_view rest = std::string_view(line).substr(i);
    std::string text;
    bool ok;
    if (!rest.empty() && rest[0] == '"') {
      size_t close = rest.find('"', 1);
      text = std::string(rest.substr(1, close == rest.npos ? rest.npos : close - 1));
      ok = close == rest.npos || skip_blanks(rest, close + 1) == rest.size();
    } else {
      ok = rest.find(',') == rest.npos;
      text = std::string(rest);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    if (ok) {
      target = text;
      return;
    }
    line_end();
    write_item("Redo from start", Ending::LineEnd);
  }
}

// ---- conversions ---------------------------------------------------------------

std::string Console::char_of_code(int code) {
  if (code < 0 || code > 255) fatal(failure::kIllegalFunctionCall);
  return std::string(1, char(code));
}

int Console::code_of_char(std::string_view text) {
  if (text.empty()) fatal(failure::kIllegalFunctionCall);
  return uint8_t(text[0]);
}

double Console::to_integer(double value) {
  if (!std::isfinite(value)) return value;
  double low = std::floor(value);
  double frac = value - low;
  if (frac > 0.5) return low + 1;
  if (frac < 0.5) return low;
  return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

double Console::whole_part(double value) { return std::floor(value); }

// ---- ending --------------------------------------------------------------------

void Console::write_stdout(std::string_view text) {
  m_.dos_write(1, text.data(), uint16_t(text.size()));
}

void Console::end() {
  m_.dos_set_break_check(break_check_at_start_);
  m_.exit(0);
}

void Console::stop() { report("STOP", true); }

void Console::fatal(std::string_view failure_text) { report(failure_text, false); }

void Console::report(std::string_view text, bool stop) {
  sync_cursor();
  char where[16];
  std::snprintf(where, sizeof where, "%04X:%04X", unsigned(running_->segment),
                unsigned(running_->offset));
  std::string s = stop ? "\r\n\r\n" : "\r\n";
  s.append(text).append(" in ").append("module ").append(running_->name);
  s.append(" at address ").append(where).append("\r\n");
  write_stdout(s);
  end_after_report();
}

void Console::end_after_report() {
  if (!input_redirected_ && !output_redirected_) {
    write_stdout("\r\nHit any key to return to system");
    m_.delay_ms(kReportPauseMs);
    while (m_.key_peek()) m_.key_read();
    m_.key_read();
    write_stdout("\r\n");
  }
  end();
}

void Console::ctrl_break() {
  while (m_.key_peek()) m_.key_read();
  for (char ch : std::string_view("*Break*")) write_char(uint8_t(ch));
  sync_cursor();
  end_after_report();
}

}  // namespace tv2edit
