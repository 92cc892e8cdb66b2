// A small model of an xterm-like terminal, enough to replay what the
// renderer writes and read back what a real one would show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/terminal/colour.h"

namespace pc::terminal::test {

struct VtCell {
  char32_t glyph = U' ';
  // Colours as SGR selected them: kDefaultColour, 0xRRGGBB (38;2), an index
  // (38;5 or the 16 ANSI codes) with kIndexed set.
  uint32_t fg = kDefaultColour, bg = kDefaultColour;
  bool underline = false;
};
inline constexpr uint32_t kIndexed = 0x40000000u;

class VtModel {
 public:
  // bce: erasing and scrolling fill in the current background (else in the
  // terminal's own).
  VtModel(int cols, int rows, bool bce = false);
  // Interprets bytes; fails the current test on a sequence it does not know.
  void feed(std::string_view bytes);
  const VtCell& at(int row, int col) const { return cells_[size_t(row * cols_ + col)]; }
  // A row's glyphs as UTF-8.
  std::string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool cursor_visible() const { return visible_; }
  int cursor_shape() const { return shape_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  void csi(char priv, const std::vector<int>& p, char inter, char final);
  void sgr(const std::vector<int>& p);
  void scroll_up(int n);
  void scroll_down(int n);
  void put(char32_t u);
  VtCell erased() const;
  void erase(int row, int from, int to);

  int cols_, rows_;
  bool bce_;
  std::vector<VtCell> cells_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_;
  uint32_t fg_ = kDefaultColour, bg_ = kDefaultColour;
  bool underline_ = false;
  bool visible_ = true;
  int shape_ = 0;
  std::string pending_;
};

}  // namespace pc::terminal::test
