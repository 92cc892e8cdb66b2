// The renderer and the last screen's dump on terminals that are not ANSI,
// drawn with their own strings: replayed on models of those terminals, what
// they write shows what the renderer composed, never scrolls the screen,
// and holds no byte the terminal does not know.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "pc/terminal/renderer.h"
#include "pc/terminal/screen_dump.h"
#include "own_types.h"
#include "strings_model.h"
#include "text_frame.h"

namespace pc::terminal {
namespace {

using test::blank_frame;
using test::OwnType;
using test::put;
using test::StringsModel;

::testing::AssertionResult shows_composed(const StringsModel& m, const Renderer& r,
                                          const OwnType& t) {
  const std::string why = test::own_mismatch(m, r, t);
  if (why.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why;
}

TEST(OwnStrings, TheScreenAndEveryEditShowOnTerminalsOfTheirOwnStrings) {
  const OwnType types[] = {test::vt52_type(), test::adm3a_type(),
                           test::adm3a_with_attributes_type()};
  const struct { int cols, rows; } sizes[] = {{80, 25}, {100, 30}, {60, 20}};
  for (const OwnType& t : types) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << t.name << " " << size.cols << "x" << size.rows);
      Renderer r(test::options_of(t));
      r.resize(size.cols, size.rows);
      StringsModel m = t.model(size.cols, size.rows);
      std::string all;
      Frame f = blank_frame();
      for (int i = 0; i < 256; ++i) {
        f.text[size_t(i) * 2] = uint8_t(i);
        f.text[size_t(i) * 2 + 1] = uint8_t(i ^ 0x5A) & 0x7F;  // every fg and bg, no blink
      }
      put(f, 10, 0, "\xc9\xcd\xbb\xba\xc8\xbc\xdb\xb1", 0x1F);  // a frame, a block, a shade
      put(f, 24, 0, std::string(80, 'x'), 0x07);                // the bottom row to its last cell
      f.cursor.row = 12;
      f.cursor.col = 3;
      r.render(f, true, all);
      m.replay(all);
      ASSERT_TRUE(shows_composed(m, r, t));
      EXPECT_EQ(all.find("\x1b["), std::string::npos);
      if (size.cols == 80 && size.rows == 25) {  // (the last cell only where it cannot scroll)
        EXPECT_EQ(m.at(24, 79).byte, t.strings.wraps ? ' ' : 'x');
      }
      std::mt19937 rng(11);
      for (int step = 0; step < 150; ++step) {
        switch (rng() % 4) {
          case 0:
            for (int i = 0; i < 5; ++i) {
              size_t at = (rng() % 2000) * 2;
              f.text[at] = uint8_t(rng());
              f.text[at + 1] = uint8_t(rng() & 0x7F);
            }
            break;
          case 1:
            put(f, int(rng() % 25), int(rng() % 40), "the quick brown fox", uint8_t(rng() & 0x7F));
            break;
          case 2: {
            int row = int(rng() % 25), col = int(rng() % 80);
            put(f, row, col, std::string(size_t(80 - col), ' '), uint8_t(rng() & 0x70));
            break;
          }
          default:
            f.cursor.row = uint8_t(rng() % 25);
            f.cursor.col = uint8_t(rng() % 80);
            f.cursor.start = uint8_t(rng() % 3 == 0 ? 0x20 : 6);  // hidden now and then
            f.cursor.end = 7;
        }
        r.render(f, true, all);
        m.replay(all);
        ASSERT_TRUE(shows_composed(m, r, t)) << "step " << step;
      }
      EXPECT_EQ(all.find("\x1b["), std::string::npos);
    }
  }
}

TEST(OwnStrings, TheLastScreenInTheTerminalsOwnStrings) {
  for (const OwnType& t : {test::vt52_type(), test::adm3a_with_attributes_type()}) {
    SCOPED_TRACE(t.name);
    Frame f = blank_frame();
    put(f, 0, 0, "Thank you", 0x0F);
    put(f, 1, 0, " menu ", 0x70);
    put(f, 2, 0, "\xda\xc4\xbf", 0x07);
    put(f, 3, 0, "C:\\>", 0x07);
    char buf[kScreenDumpMax];
    const size_t n = format_screen_dump(f.text.data(), 3, ColourMode::NoColour, buf, sizeof buf,
                                        t.charset, t.strings);
    const std::string dump(buf, n);
    EXPECT_EQ(dump.find("\x1b["), std::string::npos);
    StringsModel m = t.model(80, 10);
    m.replay(dump + "x");
    EXPECT_TRUE(m.faults().empty()) << m.faults()[0];
    EXPECT_EQ(m.row_text(0).substr(0, 10), "Thank you ");
    EXPECT_EQ(m.at(0, 0).bold, t.strings.bold[0] != '\0');
    EXPECT_EQ(m.row_text(1).substr(0, 6), " menu ");
    EXPECT_EQ(m.at(1, 1).reverse, t.strings.rev[0] != '\0');
    EXPECT_EQ(m.at(2, 1).byte, narrow_glyph(t.charset, U'\u2500').byte);
    EXPECT_EQ(m.row_text(3).substr(0, 5), "C:\\> ");
    // After it, the terminal is plain again and in its own character set.
    EXPECT_EQ(m.cursor_row(), 4);
    EXPECT_EQ(m.at(4, 0), (test::StringsCell{'x'}));
  }
}

}  // namespace
}  // namespace pc::terminal
