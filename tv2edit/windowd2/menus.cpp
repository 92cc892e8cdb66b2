// WINDOWD2: the vertical and horizontal menus inside a drawn window.
#include <algorithm>

#include "tv2edit/windowd2/windowd2.h"

namespace tv2edit {

// The views point into the caller's text, which must outlive the list. "A,,B" gives three items,
// the middle one empty; there is at least one item in every result, which run_menu relies on when
// it fills place[0] and wraps with % n.
std::vector<std::string_view> split_menu_list(std::string_view items) {
  std::vector<std::string_view> list;
  for (;;) {
    size_t comma = items.find(',');
    // Items past the limit are dropped, yet the scan runs on to the last comma.
    if (list.size() < size_t(kMenuItemsMax)) list.push_back(items.substr(0, comma));
    if (comma == items.npos) return list;
    items.remove_prefix(comma + 1);
  }
}

void WindowD2::MenuItem(int16_t row, int16_t col, int16_t fg, int16_t bg, std::string_view text) {
  Console::ModuleScope scope(con_, kWindowModule);
  con_.place_cursor(row, col);
  con_.set_colours(fg, bg);
  con_.write_text(text);
}

void WindowD2::MenuV(int16_t win, std::string_view items, int16_t fg, int16_t hifg, int16_t hibg,
                     int16_t& choice, int16_t& result) {
  run_menu(Layout::Vertical, win, items, fg, hifg, hibg, choice, result);
}

void WindowD2::MenuH(int16_t win, std::string_view items, int16_t fg, int16_t hifg, int16_t hibg,
                     int16_t& choice, int16_t& result) {
  run_menu(Layout::Horizontal, win, items, fg, hifg, hibg, choice, result);
}

// Both menus share this routine: it lays out the items, draws them, then loops on keys until
// Escape, Enter or a matching letter. The pick is returned in result; choice supplies the starting
// item and is changed just when it is out of range.
void WindowD2::run_menu(Layout layout, int16_t win, std::string_view items, int16_t fg,
                        int16_t hifg, int16_t hibg, int16_t& choice, int16_t& result) {
  Console::ModuleScope scope(con_, kWindowModule);
  const bool vertical = layout == Layout::Vertical;
  std::vector<std::string_view> list = split_menu_list(items);
  const int n = int(list.size());
  // A window that was never drawn reads as all 0, which leaves -1 rows and columns, so the space
  // tests below refuse the menu.
  const WindowRect& r = WindowTable(win);
  const int T = r.top, L = r.left, B = r.bottom, R = r.right;

  // Layout: the place of every item (its row, or its column) and the one
  // column (or row) they share.
  std::vector<int> place(static_cast<size_t>(n));
  int shared;
  if (vertical) {
    int rows = B - T - 1, cols = R - L - 1;
    int widest = 0;
    for (std::string_view item : list) widest = std::max(widest, int(item.size()));
    if (n > rows || widest > cols) refuse("Not Enough space in Menu in 'MenuV'. Program aborted.");
    shared = (L + R) / 2 - widest / 2;
    // Spare rows are shared out between the items, and the remainder is split above and below.
    // Borders 5 and 15 with 3 items: 9 rows, spare 6, gap 1, so the items stand on rows 8, 10 and
    // 12.
    int spare = rows - n, gap = spare / (n + 1);
    place[0] = T + (spare - gap * (n - 1)) / 2 + 1;
    for (int k = 1; k < n; ++k) place[size_t(k)] = place[size_t(k - 1)] + gap + 1;
  } else {
    int cols = R - L - 1;
    int letters = 0;
    for (std::string_view item : list) letters += int(item.size());
    // The test leaves at least 2n + 2 spare columns, so the gap computed below is 2 or more and
    // neighbouring items can't touch.
    if (2 * n + letters + 2 > cols) refuse("Menu to wide in 'MenuH'. Program aborted");
    shared = (T + B) / 2;
    int spare = cols - letters, gap = spare / (n + 1);
    // With borders 10 and 50, "Yes,No" has 5 letters in 39 columns: spare 34, gap 11, first item
    // at column 22 and the second at 22 + 3 + 11 = 36.
    place[0] = L + (spare - gap * (n - 1)) / 2 + 1;
    for (int k = 1; k < n; ++k)
      place[size_t(k)] = place[size_t(k - 1)] + int(list[size_t(k - 1)].size()) + gap;
  }
  // Item k (1..n) in colours fg on bg.
  auto show = [&](int k, int16_t colour, int16_t background) {
    int p = place[size_t(k - 1)];
    MenuItem(int16_t(vertical ? p : shared), int16_t(vertical ? shared : p), colour, background,
             list[size_t(k - 1)]);
  };

  con_.set_colours(fg, bg_);
  for (int k = 1; k <= n; ++k) {
    int p = place[size_t(k - 1)];
    con_.place_cursor(vertical ? p : shared, vertical ? shared : p);
    con_.write_text(list[size_t(k - 1)]);
  }
  if (choice > n || choice < 1) choice = 1;
  int current = choice;
  show(current, hifg, hibg);

  const uint8_t next_key = vertical ? scan::kDown : scan::kRight;
  const uint8_t previous_key = vertical ? scan::kUp : scan::kLeft;
  for (;;) {
    std::string key;
    while (key.empty()) key = con_.poll_key();
    if (key == "\x1b") {
      // 20 can't be mistaken for an item, as a list holds at most 10.
      result = EscapeResult;
      return;
    }
    if (key == "\r") {
      result = int16_t(current);
      return;
    }
    // Extended keys arrive as a zero byte followed by the scan code.
    if (key.size() == 2 && key[0] == '\0') {
      uint8_t sc = uint8_t(key[1]);
      // The bar wraps at both ends: with 4 items, next from 4 gives 4 % 4 + 1 = 1. Since items
      // count from 1, 0 can mean that the key does not move the bar.
      int to = sc == next_key       ? current % n + 1
               : sc == previous_key ? (current == 1 ? n : current - 1)
               : sc == scan::kHome  ? 1
               : sc == scan::kEnd   ? n
                                    : 0;
      if (to == 0) continue;
      // The old item is repainted before the new one; in a one-item menu both are the same, and
      // the reverse order would wipe out the highlight.
      show(current, fg, bg_);
      current = to;
      show(current, hifg, hibg);
      continue;
    }
    uint8_t ch = uint8_t(key[0]);
    if (key.size() != 1 || ch < 'A' || ch > 'z') continue;
    // Letters are folded to capitals, so an item answers to any capital in its text, not just its
    // first character: "p" picks "SpellPoints" by its second capital. The first item in list order
    // wins, and a letter without a match is ignored.
    if (ch >= 'a') ch = uint8_t(ch - 32);
    for (int k = 1; k <= n; ++k) {
      if (list[size_t(k - 1)].find(char(ch)) == std::string_view::npos) continue;
      result = int16_t(k);
      show(current, fg, bg_);
      show(k, hifg, hibg);
      return;
    }
  }
}

}  // namespace tv2edit
