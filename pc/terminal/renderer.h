// How the machine's screen is drawn on the terminal. compose() turns a
// Frame into the cells and cursor the terminal should show; emit() appends
// the bytes that take the terminal from what it shows now to that, writing
// only what changed (and scrolling where a block of rows moved).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/terminal/colour.h"

namespace pc::terminal {

// Foreground of a blank cell: whatever the terminal has.
inline constexpr TermColour kAnyColour = 0xFFFFFFFEu;

struct Cell {
  char32_t glyph = U' ';
  TermColour fg = kAnyColour, bg = kDefaultColour;
  bool underline = false;
  bool operator==(const Cell&) const = default;
};

// How one cell of a text mode looks. mono: mode 7's attributes. A blinking
// cell's character is hidden while the blink is in its off phase.
struct TextLook {
  char32_t glyph;
  Rgb fg, bg;
  bool underline;
  bool blinks;
};
TextLook text_look(uint8_t ch, uint8_t attr, bool mono, bool blink_phase_on);
// A TextLook as a cell of a terminal with colour mode `mode`.
Cell text_cell(const TextLook& look, ColourMode mode);

// The colours and underline the terminal is set to.
struct SgrState {
  TermColour fg = kDefaultColour, bg = kDefaultColour;
  bool underline = false;
};
// Writes the SGR sequence that sets the terminal to show c, starting from a
// reset when `reset` (else from st; nothing when st already shows c), and
// updates st; returns the end. At most 48 bytes. Free of allocation.
char* put_sgr(char* p, ColourMode mode, SgrState& st, const Cell& c, bool reset);

// Glyphs that some terminals draw two columns wide; the renderer does not
// trust the cursor position after writing one.
bool may_be_wide(char32_t u);

struct CursorLook {
  bool visible = false;
  int row = 0, col = 0;
  int shape = 0;  // DECSCUSR: 1 blinking block, 3 blinking underline
  bool operator==(const CursorLook&) const = default;
};

// Period of the text blink: half of it shown, half hidden.
inline constexpr uint64_t kBlinkPeriodUs = 32 * Machine::kFramePeriodUs;

class Renderer {
 public:
  struct Options {
    ColourMode colour = ColourMode::Direct;
    bool scroll = true;  // the terminal has scroll regions (DECSTBM)
    bool scroll_by_count = true;  // ... and scrolls by a count (SU/SD)
  };
  explicit Renderer(Options o);

  // The terminal's size; the next emit redraws everything.
  void resize(int cols, int rows);
  // The next emit redraws everything.
  void invalidate() { full_ = true; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  const Options& options() const { return opts_; }

  // The cells and cursor that show f; blink_phase_on: the blink's visible half.
  void compose(const Frame& f, bool blink_phase_on);
  // Appends the bytes that make the terminal show what compose() made.
  void emit(std::string& out);
  void render(const Frame& f, bool blink_phase_on, std::string& out) {
    compose(f, blink_phase_on);
    emit(out);
  }

  // The composed screen has blinking cells (it changes with the phase).
  bool shows_blink() const { return blink_; }
  const Cell& wanted(int row, int col) const { return want_[size_t(row * cols_ + col)]; }
  const CursorLook& cursor() const { return want_cursor_; }

 private:
  void compose_text(const Frame& f, bool blink_phase_on);
  void compose_graphics(const Frame& f);
  void compose_notice();
  void scroll_moved_rows(std::string& out);
  int row_diff(int want_row, int have_row) const;
  bool rows_equal(int want_row, int have_row) const;
  void move_to(std::string& out, int row, int col);
  void set_sgr(std::string& out, const Cell& c);
  void put_cell(std::string& out, int row, int col);

  Options opts_;
  int cols_ = 80, rows_ = 25;
  std::vector<Cell> want_, have_;
  CursorLook want_cursor_;
  bool blink_ = false;
  bool full_ = true;
  bool small_ = false;
  // What the terminal is set to; unknown until the first full redraw.
  bool sgr_known_ = false;
  SgrState sgr_;
  bool pos_known_ = false;
  int cur_row_ = 0, cur_col_ = 0;
  int cursor_visible_ = -1;  // -1 unknown
  int cursor_shape_ = -1;
  // The last picture of mode 13h, to skip composing an unchanged one.
  std::vector<uint8_t> last_pixels_;
  std::array<uint8_t, 768> last_dac_{};
  std::vector<Cell> graphics_cells_;
};

}  // namespace pc::terminal
