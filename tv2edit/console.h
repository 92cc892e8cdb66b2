// The roster editor's console: the 80x25 text screen with its cursor,
// colours and scrolling, text and number output, formatted lists, the key
// poll, the prompted line input with its editing keys, the conversions
// between typed numbers and stored bytes, and the reports that end the
// program. The editor and its window library write and read only through it.
//
// Rows and columns count from 1. The cursor column can be the pending 81:
// a character has just been written in column 80, the visible cursor stays
// there and the next character starts the next row.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pc/machine.h"

namespace tv2edit {

// A code module of the program: the 8-character name that the reports print
// and the position of its code in memory (segment, then offset).
struct CodeModule {
  std::string_view name;
  uint16_t segment;
  uint16_t offset;
};
inline constexpr CodeModule kEditorModule{"TV2EDIT ", 0x0F8C, 0x1B46};
inline constexpr CodeModule kWindowModule{"WINDOWD2", 0x14E1, 0x03A2};

// How an output operation ends: where it stopped, or with a line end.
enum class Ending { None, LineEnd };

// The failure texts of the reports.
namespace failure {
inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";
inline constexpr std::string_view kOutOfMemory = "Out of memory";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kPathFileAccess = "Path/File access error";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskNotReady = "Disk not ready";
inline constexpr std::string_view kDiskMedia = "Disk-media error";
inline constexpr std::string_view kDeviceFault = "Device fault";
inline constexpr std::string_view kDeviceUnavailable = "Device unavailable";
inline constexpr std::string_view kDeviceIo = "Device I/O error";
}  // namespace failure

// Scan codes of the extended keys the key poll passes on (after a NUL).
namespace scan {
inline constexpr uint8_t kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr uint8_t kHome = 71, kEnd = 79, kIns = 82, kDel = 83;
inline constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPgDn = 118, kCtrlHome = 119;
inline constexpr uint8_t kF1 = 59, kF10 = 68, kF11 = 133, kF12 = 134;
}  // namespace scan

// The text the key poll gives for an extended key: NUL, then the scan code.
inline std::string extended_key(uint8_t scan_code) { return std::string{'\0', char(scan_code)}; }

// One item of formatted output: a number or a text.
class FormatItem {
 public:
  FormatItem(double number) : value_(number) {}
  FormatItem(std::integral auto number) : value_(double(number)) {}
  FormatItem(std::string_view text) : value_(text) {}
  FormatItem(const char* text) : value_(std::string_view(text)) {}
  FormatItem(const std::string& text) : value_(std::string_view(text)) {}
  bool is_number() const { return std::holds_alternative<double>(value_); }
  double number() const { return std::get<double>(value_); }
  std::string_view text() const { return std::get<std::string_view>(value_); }

 private:
  std::variant<double, std::string_view> value_;
};

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kScrollBottom = 24;  // rows 1 to 24 scroll; row 25 never does
  static constexpr int kLineMax = 255;      // characters of one typed line

  // Starts the console on the machine: reads the screen, the redirection
  // flags and the DOS version, and turns DOS's Ctrl+Break checking off
  // until the end. Under DOS 2.00 prints "Requires DOS 2.10 or
  // later" and ends the program; under DOS 1 ends it without a message.
  explicit Console(pc::Machine& machine);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  pc::Machine& machine() { return m_; }

  // ---- cursor and colours -------------------------------------------------
  // Row 1..25 and column 1..80; a part left out keeps its value. Anything
  // else fails with "Illegal function call".
  void place_cursor(std::optional<int> row, std::optional<int> column);
  // Foreground 0..31 (16 and up blink), background 0..15, border 0..15; the
  // last one or two may be left out and keep their values. The border is
  // set at once. Out of range: "Illegal function call".
  void set_colours(int foreground, std::optional<int> background = std::nullopt,
                   std::optional<int> border = std::nullopt);
  // Blanks rows 1 to 25 in the current attribute; cursor to row 1, column 1.
  void clear_screen();
  int cursor_row() const { return row_; }
  int cursor_column() const { return col_; }  // 81: pending after column 80
  uint8_t attribute() const { return attr_; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }

  // ---- output ---------------------------------------------------------------
  // One item by the fit rule: a line end first when it is longer than the
  // room left on the row and the cursor is not in column 1.
  void write_text(std::string_view text, Ending ending = Ending::None);
  // The number's text (sign position, digits, one trailing blank) as one
  // item by the fit rule. Whole values print without a decimal point; a
  // real keeps 16 significant digits (double) or 7 (float).
  void write_number(double value, Ending ending = Ending::None);
  void write_number(float value, Ending ending = Ending::None);
  void write_number(std::integral auto value, Ending ending = Ending::None) {
    write_number(double(value), ending);
  }
  // The items through the fields of the format ("###" a number right-aligned,
  // backslash, n blanks, backslash a text of n + 2 characters); characters
  // outside fields are written as they stand; no fit rule, no line end.
  void write_formatted(std::string_view format, std::initializer_list<FormatItem> items);
  // Column 1 of the next row; on row 24 (or 25) rows 1 to 24 scroll up.
  void line_end();

  // ---- keyboard -------------------------------------------------------------
  // At once: "" when no key waits, one character, or NUL and the scan code
  // for an extended key the console knows (others are dropped). With input
  // redirected the characters come from standard input; at its end the
  // program ends.
  std::string poll_key();
  // Writes the prompt and "? ", edits one line, parses it into the target,
  // and asks again after "Redo from start" while it cannot.
  void line_input(std::string_view prompt, float& target);
  void line_input(std::string_view prompt, double& target);
  void line_input(std::string_view prompt, std::string& target);

  // ---- conversions ------------------------------------------------------------
  // The one-character text of code 0..255; else "Illegal function call".
  std::string char_of_code(int code);
  // The code of the text's first character; "" is "Illegal function call".
  int code_of_char(std::string_view text);
  // Nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4).
  static double to_integer(double value);
  // Greatest whole number not above the value (-0.5 -> -1).
  static double whole_part(double value);

  // ---- ending the program ------------------------------------------------------
  // Exit code 0, nothing printed.
  [[noreturn]] void end();
  // The stop report ("STOP in module ... at address ...").
  [[noreturn]] void stop();
  // The fatal report with the failure's text.
  [[noreturn]] void fatal(std::string_view failure_text);

  bool input_redirected() const { return input_redirected_; }
  bool output_redirected() const { return output_redirected_; }

  // The module whose code is running, for the reports; the window library
  // sets its own for the time of each of its routines.
  const CodeModule& running_module() const { return *running_; }
  class ModuleScope {
   public:
    ModuleScope(Console& console, const CodeModule& module)
        : console_(console), saved_(console.running_) {
      console.running_ = &module;
    }
    ~ModuleScope() { console_.running_ = saved_; }
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

   private:
    Console& console_;
    const CodeModule* saved_;
  };

 private:
  class LineEditor;

  void write_char(uint8_t ch);
  void put_cell(int row, int column, uint8_t ch);
  void scroll_up();
  void sync_cursor();
  void write_item(std::string_view item, Ending ending);
  std::string read_line();
  std::string read_redirected_line();
  template <typename Real>
  void input_number(std::string_view prompt, Real& target);
  void write_stdout(std::string_view text);
  [[noreturn]] void report(std::string_view text, bool stop);
  [[noreturn]] void end_after_report();
  [[noreturn]] void ctrl_break();
  uint8_t read_stdin_byte();

  pc::Machine& m_;
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0, border_ = 0;
  uint8_t attr_ = 0x07;
  bool input_redirected_ = false;
  bool output_redirected_ = false;
  bool stdin_after_cr_ = false;
  bool break_check_at_start_ = true;  // DOS's Ctrl+Break checking, off while the console runs
  uint64_t scrolls_ = 0;              // rows 1 to 24 moved up so far (the line editor follows them)
  const CodeModule* running_ = &kEditorModule;
};

}  // namespace tv2edit
