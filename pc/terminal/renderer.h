// How the machine's screen is drawn on the terminal. compose() turns a
// Frame into the cells and cursor the terminal should show; emit() appends
// the bytes that take the terminal from what it shows now to that, writing
// only what changed (scrolling where a block of rows moved, erasing runs of
// blanks where the terminal can). Only the part of the terminal that can
// show something is kept, whatever the terminal's size: the 80x25 text
// screen, or the picture of mode 13h at most 320x100 cells; the rest of a
// bigger terminal is cleared once and left blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/terminal/charset.h"
#include "pc/terminal/colour.h"
#include "pc/terminal/term_strings.h"

namespace pc::terminal {

// Foreground of a blank cell: whatever the terminal has.
inline constexpr TermColour kAnyColour = 0xFFFFFFFEu;

// bold and reverse: what a terminal with few colours or none shows for
// the PC's colours (a blank's bold counts as its foreground: any will do).
struct Cell {
  char32_t glyph = U' ';
  TermColour fg = kAnyColour, bg = kDefaultColour;
  bool underline = false;
  bool bold = false, reverse = false;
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
// A TextLook as a cell of a terminal with colour mode `mode`. Without
// colours, a background lighter than the foreground is reverse video, and so
// is a coloured one other than the screen's own (screen_bg, a PC colour: the
// background most of the screen has), which marks what the screen
// highlights.
Cell text_cell(const TextLook& look, ColourMode mode, unsigned screen_bg = 0);
Cell text_cell(const TextLook& look, ColourMatcher& colours, unsigned screen_bg = 0);
// The background (a PC colour) most cells of a text page have.
unsigned screen_background(const uint8_t* text, bool mono);

// The colours and attributes the terminal is set to.
struct SgrState {
  TermColour fg = kDefaultColour, bg = kDefaultColour;
  bool underline = false;
  bool bold = false, reverse = false;
};
// Writes the SGR sequence that sets the terminal to show c, starting from a
// reset when `reset` (else from st, or from a reset when that is shorter;
// nothing when st already shows c), and updates st; returns the end. At
// most 48 bytes. Free of allocation. Bold and reverse go off only through
// a reset (not every terminal that has them has SGR 22 and 27).
char* put_sgr(char* p, ColourMode mode, SgrState& st, const Cell& c, bool reset);
// The same with a terminal's own strings: the attributes and colours of c
// that it has (a reset is its sgr0, and its op where it has colours). At
// most kMaxOwnSgr bytes.
char* put_own_sgr(char* p, const TermStrings& ts, SgrState& st, const Cell& c, bool reset);
// put_own_sgr, leaving the line-drawing set of cs first (acs_on: whether it
// is on) where it writes anything. At most kMaxOwnSgr + 24 bytes.
char* put_own_look(char* p, const TermStrings& ts, const Charset& cs, SgrState& st, bool& acs_on,
                   const Cell& c, bool reset);

// Glyphs that some terminals draw two columns wide; the renderer does not
// trust the cursor position after writing one (where it writes it as it is).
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
    bool scroll = true;           // the terminal has scroll regions (DECSTBM)
    bool scroll_by_count = true;  // ... and scrolls by a count (SU/SD)
    bool line_erase = true;       // erases to the end of the line (EL)
    bool char_erase = true;       // erases a count of characters (ECH)
    // Erasing and scrolling fill in the current background (terminfo bce);
    // without it only the terminal's own background is erased to.
    bool bce = false;
    // The terminal's character set.
    Charset charset{};
    // Where active, the terminal takes no ANSI sequences: everything is
    // drawn with its own strings (and scroll and char_erase are off).
    TermStrings strings{};
  };
  explicit Renderer(Options o);

  // The largest side of a terminal (its size is kept in 16 bits).
  static constexpr int kMaxSide = 65535;
  // The terminal's size (each side taken into 1..kMaxSide); the next emit
  // redraws everything.
  void resize(int cols, int rows);
  // The next emit redraws everything.
  void invalidate();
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
  // The composed cell at a position of the terminal.
  const Cell& wanted(int row, int col) const;
  const CursorLook& cursor() const { return want_cursor_; }
  // The part of the terminal that is drawn: origin and size in cells.
  struct Area {
    int left = 0, top = 0, cols = 0, rows = 0;
    bool operator==(const Area&) const = default;
  };
  const Area& area() const { return area_; }

 private:
  void compose_text(const Frame& f, bool blink_phase_on);
  void compose_graphics(const Frame& f);
  void compose_notice(int row);
  void use_area(const Area& a);
  TermColour common_blank_bg(int from_row, int to_row) const;
  void scroll_moved_rows(std::string& out);
  int row_diff(int want_row, int have_row, const Cell& blank) const;
  bool rows_equal(int want_row, int have_row) const;
  void set_region(std::string& out, int top, int bottom);
  void clear_own(std::string& out);
  void show_own_cursor(std::string& out);
  bool own() const { return opts_.strings.active; }
  bool line_feed_moves_down() const;
  bool scrolls_if_written(int row, int col) const;
  void plain_for_move(std::string& out);
  size_t plan_move(char* buf, int row, int col) const;
  void move_to(std::string& out, int row, int col);
  bool writes_plainly(int row, int from, int to) const;
  void go_to_cell(std::string& out, int row, int col);
  void set_sgr(std::string& out, const Cell& c);
  void put_cell(std::string& out, int row, int col);
  bool erase_blanks(std::string& out, int row, int& col);
  Cell& want_at(int row, int col) { return want_[size_t(row) * size_t(area_.cols) + size_t(col)]; }
  const Cell& want_at(int row, int col) const {
    return want_[size_t(row) * size_t(area_.cols) + size_t(col)];
  }
  const Cell& have_at(int row, int col) const {
    return have_[size_t(row) * size_t(area_.cols) + size_t(col)];
  }

  Options opts_;
  ColourMatcher colours_;
  int cols_ = 80, rows_ = 25;
  // want_ and have_ hold the cells of area_ only.
  Area area_;
  std::vector<Cell> want_, have_;
  CursorLook want_cursor_;
  bool blink_ = false;
  bool full_ = true;
  // What the terminal is set to; unknown until the first full redraw.
  bool sgr_known_ = false;
  SgrState sgr_;
  // Where the cursor is (the row can be known while the column is not).
  bool row_known_ = false, col_known_ = false;
  int cur_row_ = 0, cur_col_ = 0;
  int cursor_visible_ = -1;    // -1 unknown
  unsigned screen_bg_ = 0;     // the text page's own background
  bool line_drawing_ = false;  // the line-drawing set is on (off between frames)
  int cursor_shape_ = -1;
  // The scroll region the terminal has (terminal rows); -1: unknown.
  int region_top_ = -1, region_bottom_ = -1;
  // The last text page, so that only the rows that changed are composed
  // again; want_ keeps the cells.
  bool text_valid_ = false;
  uint8_t text_mode_ = 0;
  bool text_phase_ = false;
  std::array<uint8_t, 4000> last_text_{};
  std::array<bool, 25> row_blinks_{};
  // The last picture of mode 13h, so that only the cells whose pixels or
  // colours changed are composed again; want_ keeps the cells.
  bool picture_valid_ = false;
  std::array<uint8_t, 320 * 200> last_pixels_{};
  std::array<uint8_t, 768> last_dac_{};
};

}  // namespace pc::terminal
