// WINDOWD2's windows: the frame, the title, the shadow, the saved areas,
// the refusals, and the rectangle copies on each kind of adapter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tv2edit/windowd2/windowd2_fixture.h"

namespace tv2edit {
namespace {

using pc::headless::Harness;
using testing::differences;
using testing::fill_pattern;
using testing::on_windows;
using testing::redirected_output;
using testing::Screen;
using testing::screen_of;
using testing::trimmed;

// 15 on 4, the colours the tests pass to setwind; the high digit is the background.
constexpr uint8_t kWindowAttr = 0x4F;  // white on red

// Follows window 1 through drawing and closing over a patterned screen. The pattern has no blanks
// and no attribute 0, so every shadow cell visibly differs from what was there, and a cell
// restored to the wrong place is likely to show. The saved area is the window with one more row
// and column for the shadow: 4 rows of 52 columns, 208 cells.
TEST(Windows, TheMainMenuWindowWithItsShadowAndTheAreaItSaves) {
  Screen before{}, open{}, after{};
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    before = screen_of(con.machine());
    win.setwind(1, 15, 4, 1);
    win.drawwind(1, 1, 3, 51, "", 1);
    open = screen_of(con.machine());
    win.closewind(1);
    after = screen_of(con.machine());
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  // Turns a row and column counted from 1 into an index into the 2000 cells.
  auto cell = [&](int r, int c) { return open[size_t((r - 1) * 80 + c - 1)]; };
  using Cell = std::pair<uint8_t, uint8_t>;
  EXPECT_EQ(cell(1, 1), Cell(0xC9, kWindowAttr));
  EXPECT_EQ(cell(1, 2), Cell(0xCD, kWindowAttr));
  EXPECT_EQ(cell(1, 51), Cell(0xBB, kWindowAttr));
  EXPECT_EQ(cell(2, 1), Cell(0xBA, kWindowAttr));
  EXPECT_EQ(cell(2, 2), Cell(' ', kWindowAttr));
  EXPECT_EQ(cell(2, 50), Cell(' ', kWindowAttr));
  EXPECT_EQ(cell(2, 51), Cell(0xBA, kWindowAttr));
  EXPECT_EQ(cell(3, 1), Cell(0xC8, kWindowAttr));
  EXPECT_EQ(cell(3, 51), Cell(0xBC, kWindowAttr));
  // The shadow: blanks in black on black at column 52 of rows 2 and 3 and
  // on row 4 from column 2 to 52; the two corners keep what they showed.
  std::vector<std::pair<int, int>> shadow = {{2, 52}, {3, 52}};
  for (int c = 2; c <= 52; ++c) shadow.push_back({4, c});
  for (auto [r, c] : shadow) EXPECT_EQ(cell(r, c), Cell(' ', 0x00)) << r << "," << c;
  // Index 51 is row 1, column 52, and index 240 is row 4, column 1: the two corners of the saved
  // area that the shadow leaves out.
  EXPECT_EQ(cell(1, 52), before[51]);
  EXPECT_EQ(cell(4, 1), before[240]);
  // Nothing outside the window and its shadow changes.
  for (auto [r, c] : differences(before, open)) EXPECT_TRUE(r <= 4 && c <= 52) << r << "," << c;
  EXPECT_TRUE(differences(before, after).empty()) << "all 208 cells come back";
  // Bits 4 and 5 of the BIOS equipment word give the initial video mode; 0x20 stands for 80
  // columns in colour. It must read so after the window has been drawn and closed.
  EXPECT_EQ(h.machine().peekw(pc::Machine::kBiosData, 0x10) & 0x30, 0x20);
}

// The last argument of setwind turns the shadow off. The extra row and column are still saved, so
// for rows 5 to 9 and columns 10 to 30 the area reaches row 10 and column 31, and closing also
// wipes out what others wrote there.
TEST(Windows, WithoutAShadowTheRowBelowAndTheColumnRightStayAndAreSavedAllTheSame) {
  Screen before{}, open{}, altered{}, after{};
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    before = screen_of(con.machine());
    win.setwind(1, 15, 4, 0);
    win.drawwind(5, 10, 9, 30, " Box ", 2);
    open = screen_of(con.machine());
    // Something else writes on the row below and the column right meanwhile.
    con.place_cursor(10, 12);
    con.write_text("zz");
    con.place_cursor(7, 31);
    con.write_text("z");
    altered = screen_of(con.machine());
    win.closewind(2);
    after = screen_of(con.machine());
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  // While the window is open, only its own rectangle may differ, since no shadow is drawn.
  for (auto [r, c] : differences(before, open))
    EXPECT_TRUE(r >= 5 && r <= 9 && c >= 10 && c <= 30) << r << "," << c;
  EXPECT_TRUE(differences(before, after).empty());
  EXPECT_FALSE(differences(before, altered).empty());
}

// A window saves whatever is on the screen when it is drawn, including parts of windows drawn
// earlier. Closing puts that area back without regard to windows on top, so only closing in
// reverse order brings the first screen back.
TEST(Windows, ClosingInReverseOrderRestoresTheScreenAndEachRestoresOnlyItsOwnArea) {
  Screen before{}, first_closed{}, after{}, second_drawn{};
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    before = screen_of(con.machine());
    win.setwind(1, 15, 4, 1);
    win.drawwind(2, 3, 8, 40, " One ", 1);
    win.drawwind(5, 20, 12, 60, " Two ", 2);
    second_drawn = screen_of(con.machine());
    // Window 1 covers rows 2 to 8 and columns 3 to 40, and its saved area reaches row 9 and column
    // 41. Restoring it cuts a piece out of window 2, which lies partly over it.
    win.closewind(1);  // not the last one drawn
    first_closed = screen_of(con.machine());
    win.closewind(2);
    after = screen_of(con.machine());
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  // Closing window 1 brings back the screen of before under window 1's
  // rectangle (also where window 2 overlapped it) and nothing else.
  for (int r = 2; r <= 9; ++r)
    for (int c = 3; c <= 41; ++c) {
      size_t i = size_t((r - 1) * 80 + c - 1);
      EXPECT_EQ(first_closed[i], before[i]) << r << "," << c;
    }
  // Compared with the screen just before closing, so what is left of window 2 outside that area
  // must be untouched.
  for (auto [r, c] : differences(second_drawn, first_closed))
    EXPECT_TRUE(r >= 2 && r <= 9 && c >= 3 && c <= 41) << r << "," << c;
  // Window 2 then puts back what it saved: window 1's drawing where they overlapped.
  EXPECT_EQ(after[size_t((5 - 1) * 80 + 25 - 1)].first, ' ');
  // Row 8 is the bottom border of window 1, which shows again although that window was closed
  // first.
  EXPECT_EQ(after[size_t((8 - 1) * 80 + 25 - 1)].first, 0xCD);

  // The same two windows with a third on top, closed last to first. The third is number 5, so the
  // numbers need not follow the order of drawing. Its right edge is 79 because the shadow needs
  // column 80.
  Screen reverse_after{};
  Harness reverse(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    win.setwind(1, 15, 4, 1);
    win.drawwind(2, 3, 8, 40, " One ", 1);
    win.drawwind(5, 20, 12, 60, " Two ", 2);
    win.drawwind(4, 1, 6, 79, "", 5);
    win.closewind(5);
    win.closewind(2);
    win.closewind(1);
    reverse_after = screen_of(con.machine());
  }));
  ASSERT_EQ(reverse.run_until_exit(), 0);
  // The screen of the first run serves as the reference, because fill_pattern writes the same
  // cells on every machine.
  EXPECT_TRUE(differences(before, reverse_after).empty());
}

// Drawing an open window again saves the screen as it is then, with the first drawing on it. One
// close therefore brings back that drawing and not the pattern below it.
TEST(Windows, AWindowDrawnTwiceAndClosedOnceShowsItsFirstDrawing) {
  Screen first{}, after{};
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    win.setwind(1, 15, 4, 1);
    win.drawwind(1, 1, 3, 51, " Thornvale ", 1);
    first = screen_of(con.machine());
    win.drawwind(1, 1, 3, 51, " Again ", 1);
    win.closewind(1);
    after = screen_of(con.machine());
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_TRUE(differences(first, after).empty());
}

// Style 1 gives double lines; 2 and 0 both give single lines.
TEST(Windows, FrameStyles) {
  struct Case {
    int16_t style;
    std::string corners;  // top-left, top-right, horizontal, vertical, bottom-left, bottom-right
  };
  const std::vector<Case> cases = {{1, "\xC9\xBB\xCD\xBA\xC8\xBC"},
                                   {2, "\xDA\xBF\xC4\xB3\xC0\xD9"},
                                   {0, "\xDA\xBF\xC4\xB3\xC0\xD9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    std::string frame_chars;
    Harness h(on_windows([&](Console&, WindowD2& win) {
      win.setwind(c.style, 14, 1, 0);
      // Read before drawwind, so it is setwind that has to choose the characters.
      frame_chars = win.FrameChars();
      win.drawwind(3, 5, 6, 15, "", 3);
    }));
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(frame_chars, c.corners);
    // Picks the cells in the order of the corners string, so the two can be compared directly.
    std::string seen = {char(h.ch(3, 5)), char(h.ch(3, 15)), char(h.ch(3, 10)),
                        char(h.ch(4, 5)), char(h.ch(6, 5)),  char(h.ch(6, 15))};
    EXPECT_EQ(seen, c.corners);
    // The right side uses the same vertical character as the left. The cast is needed because char
    // may be signed and these codes are above 127.
    EXPECT_EQ(h.ch(5, 15), uint8_t(c.corners[3]));
    // The interior has the colours given to setwind, 14 on 1.
    EXPECT_EQ(h.attr(4, 10), 0x1E);
  }
}

// The start is the first interior column plus half the interior width less half the title length,
// with each half rounded down separately. For 50 columns and 17 letters that is 2 + 25 - 8 = 19.
// Rounding the difference once would put that title one column further left, which is why the two
// cases of 17 and 16 letters are here.
TEST(Windows, TheTitleIsCentredOnTheTopBorder) {
  struct Case {
    int16_t left, right;
    std::string title;
    int start;  // its first column
  };
  const std::vector<Case> cases = {
      {3, 55, " General Options ", 21},   // 51 interior columns: 17 on either side
      {1, 52, std::string(17, 'T'), 19},  // 50 columns: 17 before, 16 after
      {1, 53, std::string(16, 'T'), 19},  // 51 columns: 17 before, 18 after
      {1, 51, " Thornvale II Editor:  Zed        ", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Harness h(on_windows([&](Console& con, WindowD2& win) {
      con.clear_screen();
      win.setwind(1, 15, 4, 1);
      win.drawwind(2, c.left, 4, c.right, c.title, 2);
    }));
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(h.bytes(2, c.start, int(c.title.size())), c.title);
    // The border must go on right up to both ends of the title, so the title replaces no more
    // cells than it has characters.
    EXPECT_EQ(h.ch(2, c.start - 1), 0xCD);
    EXPECT_EQ(h.ch(2, c.start + int(c.title.size())), 0xCD);
    EXPECT_EQ(h.attr(2, c.start), kWindowAttr);
  }
}

// The interior runs from column 4 to 54, and all 51 cells must hold the double line without a gap
// for a title.
TEST(Windows, AnEmptyTitleLeavesTheTopBorder) {
  Harness h(on_windows([](Console&, WindowD2& win) {
    win.setwind(1, 15, 4, 1);
    win.drawwind(2, 3, 4, 55, "", 2);
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(h.bytes(2, 4, 51), std::string(51, '\xCD'));
}

// Drawing changes the console's current colours and closing does not, so text written after
// closewind comes out in whatever was set last.
TEST(Windows, TheColoursAfterDrawingAndAfterClosing) {
  uint8_t after_draw = 0, after_close = 0;
  int16_t table_bottom = 0;
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    win.setwind(1, 15, 4, 1);
    win.drawwind(2, 3, 4, 55, "", 2);
    after_draw = con.attribute();
    // Sets colours other than the window's, so that the next reading shows whether closewind
    // changes them.
    con.set_colours(7, 1);
    win.closewind(2);
    after_close = con.attribute();
    table_bottom = win.WindowTable(2).bottom;
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(after_draw, kWindowAttr) << "set again after the shadow";
  EXPECT_EQ(after_close, 0x17);
  EXPECT_EQ(table_bottom, 4) << "the table keeps the last rectangle";
}

// A number within the range that has no open window is ignored, whether it was never drawn or is
// closed already. If one of these calls stopped the program, after would keep its initial zeros
// and the comparison would fail.
TEST(Windows, ClosingAWindowThatIsNotOpenChangesNothing) {
  Screen before{}, after{};
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    fill_pattern(con.machine());
    before = screen_of(con.machine());
    win.setwind(1, 15, 4, 1);
    win.closewind(4);  // never drawn
    win.drawwind(2, 3, 4, 55, "", 4);
    win.closewind(4);
    win.closewind(4);  // closed already
    after = screen_of(con.machine());
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_TRUE(differences(before, after).empty());
}

// Numbers 1 to 5 are legal; 0 and 6 are the nearest ones outside. The message names the routine
// that was called, and the call does not return.
TEST(Windows, IllegalWindowNumbersStopTheProgram) {
  struct Case {
    const char* routine;
    int16_t win;
  };
  for (Case c : {Case{"drawwind", 0}, {"drawwind", 6}, {"closewind", 0}, {"closewind", 6}}) {
    SCOPED_TRACE(std::string(c.routine) + " " + std::to_string(c.win));
    Screen before{};
    // Becomes true only if the call returns.
    bool went_on = false;
    Harness h(on_windows([&](Console& con, WindowD2& win) {
                fill_pattern(con.machine());
                win.setwind(1, 15, 4, 1);
                // These colours differ from the window's 15 on 4, so the message's attribute shows
                // which pair was used. The cursor position set next fixes where the message must
                // appear.
                con.set_colours(14, 1);
                con.place_cursor(12, 1);
                before = screen_of(con.machine());
                if (std::string(c.routine) == "drawwind") win.drawwind(2, 3, 4, 55, "", c.win);
                else win.closewind(c.win);
                went_on = true;
              }),
              redirected_output());
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_FALSE(went_on);
    std::string message =
        "Illegal window number used in function '" + std::string(c.routine) + "'. Program stopped.";
    EXPECT_EQ(h.bytes(12, 1, int(message.size())), message);
    EXPECT_EQ(h.attr(12, 1), 0x1E) << "in the current colours";
    EXPECT_EQ(h.stdout_bytes(), "\r\n\r\nSTOP in module WINDOWD2 at address 14E1:03A2\r\n");
    // The report itself went to the redirected output, so the screen may differ only where the
    // message was written. In particular, no part of a window may have been drawn before the
    // number was checked.
    for (auto [r, col] : differences(before, screen_of(h.machine())))
      EXPECT_EQ(r, 12) << "only the message row changes: " << r << "," << col;
  }
}

// Without redirection the report appears on the screen and the program waits for a key, so the
// rows are read before Enter lets it end.
TEST(Windows, TheStopReportOnTheScreenLeavesTwoEmptyRowsBelowTheMessage) {
  Harness h(on_windows([](Console& con, WindowD2& win) {
    con.set_colours(7, 1);
    con.clear_screen();
    con.place_cursor(10, 1);
    win.closewind(0);
  }));
  h.run_until_wait();
  ASSERT_FALSE(h.ended());
  EXPECT_EQ(trimmed(h.row(10)),
            "Illegal window number used in function 'closewind'. Program stopped.");
  EXPECT_EQ(trimmed(h.row(11)), "");
  EXPECT_EQ(trimmed(h.row(12)), "");
  EXPECT_EQ(trimmed(h.row(13)), "STOP in module WINDOWD2 at address 14E1:03A2");
  EXPECT_EQ(trimmed(h.row(14)), "");
  EXPECT_EQ(trimmed(h.row(15)), "Hit any key to return to system");
  h.key("Enter");
  EXPECT_EQ(h.run_until_exit(), 0);
}

// Errors raised below the library are reported under its module name. Each case makes a single
// drawwind fail in its own way.
TEST(Windows, FailuresOfTheConsoleAndOfMemoryNameTheLibrary) {
  struct Case {
    const char* what;
    pc::Config cfg;
    std::function<void(WindowD2&)> draw;
    std::string report;
  };
  pc::Config small = redirected_output();
  small.dos_memory_paragraphs = 20;  // 320 bytes: less than window 1's 416
  // Window 1 needs 4 * 52 cells of two bytes, 416 in all. In the second case the right edge is
  // column 80, so the shadow would fall on column 81, which does not exist.
  const std::vector<Case> cases = {
      {"no memory for the saved area", small, [](WindowD2& w) { w.drawwind(1, 1, 3, 51, "", 1); },
       "\r\nOut of memory in module WINDOWD2 at address 14E1:03A2\r\n"},
      {"a shadow off the screen", redirected_output(),
       [](WindowD2& w) { w.drawwind(1, 60, 3, 80, "", 1); },
       "\r\nIllegal function call in module WINDOWD2 at address 14E1:03A2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(on_windows([&](Console&, WindowD2& win) {
                win.setwind(1, 15, 4, 1);
                c.draw(win);
              }),
              c.cfg);
    ASSERT_EQ(h.run_until_exit(), 0);
    EXPECT_EQ(h.stdout_bytes(), c.report);
  }
}

// The largest free block must be the same before and after many rounds of drawing and closing,
// including drawing a window that is open already.
TEST(Windows, ClosingReleasesTheSavedAreasMemory) {
  uint16_t largest_before = 0, largest_after = 0;
  Harness h(on_windows([&](Console& con, WindowD2& win) {
    // 0xFFFF paragraphs is more than DOS can give, so the request serves only to learn the size of
    // the largest free block.
    largest_before = con.machine().dos_alloc(0xFFFF).largest;
    win.setwind(1, 15, 4, 1);
    // The repetition makes a small loss large: one area of 416 bytes left behind in each round
    // would come to 416,000 bytes.
    for (int i = 0; i < 1000; ++i) {
      win.drawwind(1, 1, 3, 51, "", 1);
      win.drawwind(1, 1, 3, 51, "", 1);  // drawn again: the earlier buffer goes
      win.drawwind(2, 3, 4, 55, "", 2);
      win.closewind(2);
      win.closewind(1);
    }
    largest_after = con.machine().dos_alloc(0xFFFF).largest;
  }));
  ASSERT_EQ(h.run_until_exit(), 0);
  EXPECT_EQ(largest_after, largest_before);
}

// Draws and closes window 1 and measures the machine time the copies took.
struct CopyRun {
  // False until the program gets to the end, so a run that stops early cannot pass for a restored
  // screen.
  bool restored = false;
  bool drawn_on_text_memory = false;
  uint64_t draw_us = 0, close_us = 0;
};

// Runs one draw and one close on the given adapter. The times come from the machine's own clock
// and not the host's, so the limits in the tests do not depend on how fast the computer running
// them is.
CopyRun run_copies(pc::Adapter adapter) {
  CopyRun out;
  pc::Config cfg;
  cfg.adapter = adapter;
  Harness h(on_windows([&](Console& con, WindowD2& win) {
              pc::Machine& m = con.machine();
              fill_pattern(m);
              Screen before = screen_of(m);
              win.setwind(1, 15, 4, 1);
              uint64_t t0 = m.now_us();
              win.drawwind(1, 1, 3, 51, "", 1);
              uint64_t t1 = m.now_us();
              // Has to be read while the window is open. Offset 0 of text memory is row 1, column
              // 1, where the frame's top-left corner must stand.
              out.drawn_on_text_memory = m.peek(m.text_segment(), 0) == 0xC9;
              win.closewind(1);
              // Taken before the screens are compared, so the reading of the screen does not count
              // towards the closing time.
              out.close_us = m.now_us() - t1;
              out.draw_us = t1 - t0;
              out.restored = differences(before, screen_of(m)).empty();
            }),
            cfg);
  EXPECT_EQ(h.run_until_exit(), 0);
  return out;
}

// The text segment differs on this adapter, so a copy to or from the colour segment would leave
// the screen unrestored. Only closing is held to the limit, because draw_us also includes drawing
// the frame and the shadow.
TEST(WindowCopies, MonochromeUsesSegmentB000AndNeverWaits) {
  CopyRun r = run_copies(pc::Adapter::Mono);
  EXPECT_TRUE(r.drawn_on_text_memory);
  EXPECT_TRUE(r.restored) << "saved from and put back into B000h";
  EXPECT_LT(r.close_us, 100u);
}

// The short limit rules out a wait for the retrace at each of the 208 cells.
TEST(WindowCopies, ColourAdaptersWithAnEgaOrVgaBiosNeverWait) {
  for (pc::Adapter a : {pc::Adapter::VGA_Colour, pc::Adapter::EGA, pc::Adapter::MCGA_Colour}) {
    CopyRun r = run_copies(a);
    EXPECT_TRUE(r.restored);
    EXPECT_LT(r.close_us, 100u);
  }
}

TEST(WindowCopies, AColourGraphicsAdapterCopiesCellByCellInStepWithTheRetrace) {
  CopyRun r = run_copies(pc::Adapter::CGA);
  EXPECT_TRUE(r.restored);
  // 208 cells, each after a new retrace has begun.
  EXPECT_GE(r.draw_us, 207 * pc::Machine::kLinePeriodUs);
  // Closing copies as many cells as drawing saves. Between the first and the last of 208 retraces
  // lie 207 full line periods, so that is the least time the copy can take.
  EXPECT_GE(r.close_us, 207 * pc::Machine::kLinePeriodUs);
}

}  // namespace
}  // namespace tv2edit
