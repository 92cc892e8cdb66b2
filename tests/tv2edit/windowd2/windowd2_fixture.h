// Test programs that run a body on the console and the window library, and
// the screen as the tests compare it.
#pragma once

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "tv2edit/windowd2/windowd2.h"
#include "tests/tv2edit/console/console_fixture.h"

namespace tv2edit::testing {

inline pc::Program on_windows(std::function<void(Console&, WindowD2&)> body) {
  return on_console([body = std::move(body)](Console& con) {
    WindowD2 win(con);
    body(con, win);
  });
}

// Every cell of the screen different from its neighbours: characters and
// attributes from a pattern, written straight into text memory.
inline void fill_pattern(pc::Machine& m) {
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint16_t off = uint16_t((r * 80 + c) * 2);
      m.poke(m.text_segment(), off, uint8_t('A' + (r * 7 + c) % 26));
      m.poke(m.text_segment(), uint16_t(off + 1), uint8_t(0x10 + (r * 3 + c) % 0x60));
    }
}

// The 2000 cells (character, attribute) of the screen (read while the
// program runs, or from the harness's machine while it does not).
using Screen = std::array<std::pair<uint8_t, uint8_t>, 2000>;
inline Screen screen_of(pc::Machine& m) {
  Screen s{};
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = {m.peek(m.text_segment(), uint16_t(i * 2)),
            m.peek(m.text_segment(), uint16_t(i * 2 + 1))};
  return s;
}

// Cells that differ between two screens, as (row, column) from 1.
inline std::vector<std::pair<int, int>> differences(const Screen& a, const Screen& b) {
  std::vector<std::pair<int, int>> d;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) d.push_back({int(i / 80) + 1, int(i % 80) + 1});
  return d;
}

}  // namespace tv2edit::testing
