// WINDOWD2: the roster editor's window and menu library. Five numbered text
// windows (1 to 5) with a frame, a centred title and a shadow, drawn over
// saved screen areas and closed again; vertical and horizontal menus inside
// them, built from one comma-separated item list. All screen output goes
// through the console; the saved areas are copied straight between text
// video memory and buffers on the program's heap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "tv2edit/console.h"

namespace tv2edit {

// The menu result for Escape; it lies outside every item number.
inline constexpr int16_t EscapeResult = 20;
// A menu list holds at most this many items.
inline constexpr int kMenuItemsMax = 10;

// A menu's items: the texts between the commas of the list, exactly as they
// stand (an empty list is one empty item); at most kMenuItemsMax are kept.
std::vector<std::string_view> split_menu_list(std::string_view items);

class WindowD2 {
 public:
  static constexpr int kWindows = 5;

  struct WindowRect {
    int16_t top = 0, bottom = 0, left = 0, right = 0;
  };

  explicit WindowD2(Console& console);
  ~WindowD2();
  WindowD2(const WindowD2&) = delete;
  WindowD2& operator=(const WindowD2&) = delete;

  // Style of the windows drawn after it: style 1 double frame, else single;
  // colours fg on bg; shadow 1 draws the shadow.
  void setwind(int16_t style, int16_t fg, int16_t bg, int16_t shadow);
  // Saves the area under window win (with its shadow row and column),
  // records its rectangle and draws it in the current style.
  void drawwind(int16_t top, int16_t left, int16_t bottom, int16_t right, std::string_view title,
                int16_t win);
  // Puts the area saved for window win back and releases its buffer.
  void closewind(int16_t win);

  // Vertical menu inside window win: items one below the other in one column.
  void MenuV(int16_t win, std::string_view items, int16_t fg, int16_t hifg, int16_t hibg,
             int16_t& choice, int16_t& result);
  // Horizontal menu on the middle row of window win.
  void MenuH(int16_t win, std::string_view items, int16_t fg, int16_t hifg, int16_t hibg,
             int16_t& choice, int16_t& result);

  // Cursor to row, col; colours fg on bg; text without a line end.
  void MenuItem(int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text);

  // Screen rows top..bottom, columns left..right, row after row, to or from
  // the buffer at `buffer` (2 bytes a cell, as in video memory).
  void saverect(int16_t top, int16_t left, int16_t bottom, int16_t right, pc::FarPtr buffer);
  void restrect(int16_t top, int16_t left, int16_t bottom, int16_t right, pc::FarPtr buffer);

  // The style and the window table, as the routines left them.
  int16_t WindowFg() const { return fg_; }
  int16_t WindowBg() const { return bg_; }
  int16_t ShadowFlag() const { return shadow_; }
  const std::string& FrameChars() const { return frame_; }
  // Entry for win 1..5 (a never-drawn window reads all 0).
  const WindowRect& WindowTable(int16_t win) const;
  // Whether win 1..5 holds a saved area (drawn and not yet closed).
  bool is_open(int16_t win) const;

 private:
  struct SaveBuffer {
    bool held = false;
    uint16_t segment = 0;  // DOS memory block holding the cells
  };
  enum class Direction { Save, Restore };
  enum class Layout { Vertical, Horizontal };

  void copy_rect(int16_t top, int16_t left, int16_t bottom, int16_t right, pc::FarPtr buffer,
                 Direction direction);
  void release_buffer(SaveBuffer& b);
  [[noreturn]] void refuse(std::string_view message);
  void run_menu(Layout layout, int16_t win, std::string_view items, int16_t fg, int16_t hifg,
                int16_t hibg, int16_t& choice, int16_t& result);

  Console& con_;
  pc::Machine& m_;
  int16_t fg_ = 0, bg_ = 0, shadow_ = 0;
  std::string frame_;  // six characters once setwind has run
  std::array<WindowRect, kWindows> table_{};
  std::array<SaveBuffer, kWindows> buffers_{};
};

}  // namespace tv2edit
