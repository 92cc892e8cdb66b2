// The viewer end to end: start-up, the reader's screen, its keys, mouse
// scrolling, the read percentage and the restored screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/kordox/kordox_fixture.h"
#include "tests/kordox/viewer_fixture.h"
#include "kordox/embedded_document.h"
#include "kordox/reader.h"

int kordox_main(pc::Machine& machine);

namespace {

using kordox_test::document_of;
using kordox_test::feed;
using kordox_test::in_reader;
using kordox_test::numbered_document;
using pc::Program;
using pc::headless::Harness;

// Starts the program and runs it until the reader waits for a key: Enter on
// the start screen's first choice. *start_screen gets the screen as it was
// when Enter was pressed.
std::unique_ptr<Harness> start_program(Program program, pc::Config cfg = {},
                                       std::vector<uint8_t>* start_screen = nullptr) {
  auto h = std::make_unique<Harness>(std::move(program), cfg);
  h->run_until_wait();
  if (start_screen) *start_screen = kordox_test::text_page(h->machine());
  h->key("Enter");
  h->run_until_wait();
  EXPECT_TRUE(in_reader(*h)) << h->dump();
  return h;
}

// The viewer on doc; before runs on the machine first (to put something on
// the screen).
std::unique_ptr<Harness> start_reader(std::vector<uint8_t> doc, pc::Config cfg = {},
                                      std::function<void(pc::Machine&)> before = {},
                                      std::vector<uint8_t>* start_screen = nullptr) {
  auto d = std::make_shared<std::vector<uint8_t>>(std::move(doc));
  return start_program(
      [d, before](pc::Machine& m) {
        if (before) before(m);
        return kordox::kordox_run(m, *d);
      },
      cfg, start_screen);
}

// ESC in the reader, then out of the program (past the start and exit
// screens where there are any); returns the exit code.
int leave_program(Harness& h) {
  for (int i = 0; i < 3 && !h.ended(); ++i) {
    h.key("Esc");
    h.run_until_wait();
  }
  EXPECT_TRUE(h.ended()) << h.dump();
  return h.exit_code().value_or(-1);
}

// The number of the line on screen row `row` of a numbered document, or -1.
int line_on_row(const Harness& h, int row) {
  std::string t = h.text(row, 1, 10);
  if (t.rfind("Line ", 0) != 0) return -1;
  return std::stoi(t.substr(5));
}

// The page shows lines top .. top + n - 1, each filled with blanks to column
// 80, yellow on blue.
void expect_page(const Harness& h, int top, int n = 22) {
  for (int i = 0; i < n; ++i) {
    int row = 4 + i;
    ASSERT_EQ(line_on_row(h, row), top + i) << "row " << row << "\n" << h.dump();
    EXPECT_EQ(h.text(row, 11, 70), std::string(70, ' ')) << row;
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(h.attr(row, col), 0x1E) << row << "," << col;
  }
}

std::string percent_of(int top, int last_line) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", (200 * (top + 21) + last_line) / (2 * last_line));
  return buf;
}

// A marker cell on the page's first row, where a redraw of the page writes:
// it survives when nothing is drawn.
constexpr uint16_t kMarker = (3 * 80 + 79) * 2;  // row 4, column 80
void put_marker(Harness& h) {
  h.machine().poke(0xB800, kMarker, 'Q');
  h.machine().poke(0xB800, kMarker + 1, 0x4F);
  for (int col = 77; col <= 79; ++col) h.machine().poke(0xB800, uint16_t((80 + col - 1) * 2), 'x');
}
// Whether the marker is still there; takes it away (back to a blank of the
// page) so that the page can be checked whole.
bool marker_kept(Harness& h) {
  bool kept =
      h.machine().peek(0xB800, kMarker) == 'Q' && h.machine().peek(0xB800, kMarker + 1) == 0x4F;
  if (kept) {
    h.machine().poke(0xB800, kMarker, ' ');
    h.machine().poke(0xB800, kMarker + 1, 0x1E);
  }
  return kept;
}

TEST(ReaderScreen, FirstPage) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "Line %05d", i);
    lines.push_back(buf);
  }
  std::string box;
  for (int i = 0; i < 80; ++i) box += i % 2 ? "═" : "╬";
  lines[30] = box;
  auto h = start_reader(document_of(lines));

  for (int col = 1; col <= 80; ++col) {
    EXPECT_EQ(h->ch(1, col), 0xDF) << col;
    EXPECT_EQ(h->attr(1, col), 0x7F) << col;
    EXPECT_EQ(h->ch(3, col), 0xDC) << col;
    EXPECT_EQ(h->attr(3, col), 0x78) << col;
  }
  EXPECT_EQ(h->row(2),
            " Quit ESC│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn Home-End] │% Read  21 ");
  auto red = [](int col) {
    return (col >= 7 && col <= 9) || col == 18 || col == 19 || col == 27 || col == 28 ||
           (col >= 37 && col <= 67);
  };
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h->attr(2, col), red(col) ? 0x74 : 0x70) << col;
  EXPECT_EQ(h->text(2, 70, 6), "% Read");
  expect_page(*h, 0);
  EXPECT_FALSE(h->cursor().visible());
  EXPECT_EQ(h->cursor().row, 1);  // after the percentage: row 2, column 80
  EXPECT_EQ(h->cursor().col, 79);

  // An 80-character line of box-drawing characters fills its row.
  h->keys("PgDn");
  h->run_until_wait();
  EXPECT_EQ(h->row(4 + 30 - 22), box);
}

struct KeyCase {
  const char* name;
  const char* setup;  // keys that bring the page to its starting place
  const char* key;
  int start_top;
  int want_top;
};

class ReaderKeys : public ::testing::TestWithParam<KeyCase> {};

// A 100-line document: last_line 99, the last page starts at line 78.
TEST_P(ReaderKeys, MovesThePageAsTheKeyTableSays) {
  const KeyCase c = GetParam();
  auto h = start_reader(numbered_document(100));
  if (*c.setup) {
    h->keys(c.setup);
    h->run_until_wait();
  }
  ASSERT_EQ(line_on_row(*h, 4), c.start_top);
  const bool stays = c.want_top == c.start_top;
  if (stays) put_marker(*h);
  h->keys(c.key);
  h->run_until_wait();
  ASSERT_FALSE(h->ended());
  if (stays) {
    EXPECT_TRUE(marker_kept(*h)) << "a key that does nothing draws nothing";
  }
  expect_page(*h, c.want_top);
  EXPECT_EQ(h->text(2, 77, 3), percent_of(c.want_top, 99));  // written again after every key
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderKeys,
    ::testing::Values(
        KeyCase{"TopHome", "", "Home", 0, 0}, KeyCase{"TopUp", "", "Up", 0, 0},
        KeyCase{"TopPgUp", "", "PgUp", 0, 0}, KeyCase{"TopEnd", "", "End", 0, 78},
        KeyCase{"TopDown", "", "Down", 0, 1}, KeyCase{"TopPgDn", "", "PgDn", 0, 22},
        KeyCase{"TopF3", "", "F3", 0, 0}, KeyCase{"TopEnter", "", "Enter", 0, 0},
        KeyCase{"TopLetter", "", "a", 0, 0}, KeyCase{"MiddleHome", "PgDn PgDn", "Home", 44, 0},
        KeyCase{"MiddleUp", "PgDn PgDn", "Up", 44, 43},
        KeyCase{"MiddlePgUp", "PgDn PgDn", "PgUp", 44, 22},
        KeyCase{"MiddleEnd", "PgDn PgDn", "End", 44, 78},
        KeyCase{"MiddleDown", "PgDn PgDn", "Down", 44, 45},
        KeyCase{"MiddlePgDn", "PgDn PgDn", "PgDn", 44, 66},
        KeyCase{"MiddleF3", "PgDn PgDn", "F3", 44, 44},
        KeyCase{"NearEndPgDn", "PgDn PgDn PgDn", "PgDn", 66, 78},
        KeyCase{"NearTopPgUp", "Down Down Down Down Down", "PgUp", 5, 0},
        KeyCase{"PgUpFrom22", "PgDn", "PgUp", 22, 0},
        KeyCase{"PgUpFrom23", "PgDn Down", "PgUp", 23, 1}, KeyCase{"EndHome", "End", "Home", 78, 0},
        KeyCase{"EndUp", "End", "Up", 78, 77}, KeyCase{"EndPgUp", "End", "PgUp", 78, 56},
        KeyCase{"EndEnd", "End", "End", 78, 78}, KeyCase{"EndDown", "End", "Down", 78, 78},
        KeyCase{"EndPgDn", "End", "PgDn", 78, 78}, KeyCase{"EndEnter", "End", "Enter", 78, 78}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST(ReaderKeys, LineScrollingMovesTheRowsAndWritesOneLine) {
  auto h = start_reader(numbered_document(100));
  // Scrolling by one line moves the other rows: a marker moves with them.
  h->machine().poke(0xB800, (9 * 80 + 79) * 2, 'Q');  // row 10, column 80
  h->keys("Down");
  h->run_until_wait();
  EXPECT_EQ(h->ch(9, 80), 'Q');
  EXPECT_EQ(h->ch(10, 80), ' ');
  EXPECT_EQ(line_on_row(*h, 4), 1);
  EXPECT_EQ(line_on_row(*h, 25), 22);
  h->keys("Up");
  h->run_until_wait();
  EXPECT_EQ(h->ch(10, 80), 'Q');
  EXPECT_EQ(line_on_row(*h, 4), 0);
  EXPECT_EQ(line_on_row(*h, 25), 21);
}

struct SmallCase {
  int lines;
  const char* percent;
};

class ReaderSmallDocument : public ::testing::TestWithParam<SmallCase> {};

// A document of at most 22 lines has one page: no key moves it, rows below
// its last line keep what was on the screen, and it reads 100 per cent.
TEST_P(ReaderSmallDocument, OnePageThatNoKeyMoves) {
  const SmallCase c = GetParam();
  pc::Config cfg;
  cfg.stdout_redirected = true;
  auto h = start_reader(numbered_document(c.lines), cfg, kordox_test::fill_pattern);
  expect_page(*h, 0, c.lines);
  EXPECT_EQ(h->text(2, 77, 3), c.percent);
  std::vector<uint8_t> saved = kordox_test::text_page(h->machine(), 0x1000);
  std::vector<uint8_t> page = kordox_test::text_page(h->machine());
  EXPECT_TRUE(std::equal(page.begin() + (3 + c.lines) * 160, page.end(),
                         saved.begin() + (3 + c.lines) * 160));
  for (const char* key : {"Home", "Up", "PgUp", "End", "Down", "PgDn"}) {
    h->key(key);
    h->run_until_wait();
    EXPECT_EQ(kordox_test::text_page(h->machine()), page) << key;
  }
  h->mouse(0, 10);
  h->run_until_wait();
  h->mouse(0, -10);
  h->run_until_wait();
  EXPECT_EQ(kordox_test::text_page(h->machine()), page) << "mouse";
  h->key("Esc");
  h->run_until_wait();
  EXPECT_EQ(kordox_test::text_page(h->machine()), saved);
  EXPECT_EQ(leave_program(*h), 0);
}

// One line divides 0 by 0: the whole document is on the page, so it reads
// 100. A document of no lines shows no line.
INSTANTIATE_TEST_SUITE_P(Sizes, ReaderSmallDocument,
                         ::testing::Values(SmallCase{0, "100"}, SmallCase{1, "100"},
                                           SmallCase{2, "100"}, SmallCase{22, "100"}));

TEST(ReaderSmallDocument, TwentyThreeLines) {
  struct Step {
    const char* keys;
    int top;
    const char* percent;
  };
  const Step steps[] = {{"", 0, " 95"},    {"Down", 1, "100"}, {"Down", 1, "100"},
                        {"Up", 0, " 95"},  {"PgDn", 1, "100"}, {"PgUp", 0, " 95"},
                        {"End", 1, "100"}, {"Home", 0, " 95"}};
  auto h = start_reader(numbered_document(23));
  for (const Step& s : steps) {
    if (*s.keys) {
      h->keys(s.keys);
      h->run_until_wait();
    }
    expect_page(*h, s.top);
    EXPECT_EQ(h->text(2, 77, 3), s.percent) << s.keys;
  }
}

TEST(ReaderPercent, LongDocumentAndHalves) {
  // The first page of 1371 lines: 21 x 100 / 1370 = 1.53.
  auto h = start_reader(numbered_document(1371));
  EXPECT_EQ(h->text(2, 77, 3), "  2");
  h->keys("End");
  h->run_until_wait();
  EXPECT_EQ(h->text(2, 77, 3), "100");
  // 841 lines: 21 x 100 / 840 = 2.5 exactly, shown as 3.
  auto half = start_reader(numbered_document(841));
  EXPECT_EQ(half->text(2, 77, 3), "  3");
}

// ---- the mouse ----------------------------------------------------------------

TEST(ReaderMouse, VerticalMotionScrollsOneLinePerReading) {
  auto h = start_reader(numbered_document(100));
  EXPECT_EQ(h->machine().mouse_sensitivity(), (std::array<int16_t, 3>{17, 17, 17}));
  struct Step {
    int dx, dy;
    int top;
  };
  const Step steps[] = {{0, 1, 1}, {0, 200, 2}, {3, 5, 3}, {0, -4, 2}, {9, 0, 2}, {-9, 0, 2}};
  for (const Step& s : steps) {
    h->mouse(s.dx, s.dy);
    h->run_until_wait();
    expect_page(*h, s.top);
    EXPECT_EQ(h->text(2, 77, 3), percent_of(s.top, 99));
  }
}

TEST(ReaderMouse, NothingHappensAtTheEnds) {
  auto h = start_reader(numbered_document(100));
  put_marker(*h);
  h->mouse(0, -5);
  h->run_until_wait();
  EXPECT_TRUE(marker_kept(*h));
  expect_page(*h, 0);
  h->keys("End");
  h->run_until_wait();
  put_marker(*h);
  h->mouse(0, 5);
  h->run_until_wait();
  EXPECT_TRUE(marker_kept(*h));
  expect_page(*h, 78);
  EXPECT_EQ(h->text(2, 77, 3), "100");
}

TEST(ReaderMouse, MotionWinsOverAWaitingKey) {
  auto h = start_reader(numbered_document(100));
  // PgDn is read at once (the reader waits on the keyboard); then motion
  // down and the key Home both wait. The motion is taken first (22 to 23),
  // then Home (to 0); the other way round would end on line 1.
  h->press("PgDn");
  h->machine().add_mouse_motion(0, 3);
  h->press("Home");
  h->run_until_wait();
  expect_page(*h, 0);
}

class ReaderNoMouse : public ::testing::TestWithParam<pc::MouseSetup> {};

TEST_P(ReaderNoMouse, KeysStillWorkAndTheDriverIsLeftAlone) {
  pc::Config cfg;
  cfg.mouse = GetParam();
  auto h = start_reader(numbered_document(100), cfg);
  EXPECT_EQ(h->machine().mouse_sensitivity(), (std::array<int16_t, 3>{50, 50, 50}));
  h->keys("Down Down");
  h->run_until_wait();
  expect_page(*h, 2);
}

INSTANTIATE_TEST_SUITE_P(Setups, ReaderNoMouse,
                         ::testing::Values(pc::MouseSetup::NullVector, pc::MouseSetup::IretVector,
                                           pc::MouseSetup::ResetFails));

// ---- start-up and the way out ---------------------------------------------------

TEST(ReaderExit, EscPutsTheSavedPageBackCellForCell) {
  pc::Config cfg;
  cfg.stdout_redirected = true;
  std::vector<uint8_t> start_screen;
  auto h = start_reader(numbered_document(300), cfg, {}, &start_screen);
  EXPECT_EQ(h->stdout_bytes(), "Mouse Autodetection - Please wait...");
  // The reader keeps the screen it started on in the second text page.
  EXPECT_EQ(kordox_test::text_page(h->machine(), 0x1000), start_screen);
  h->keys("PgDn Down End Up");
  h->run_until_wait();
  h->key("Esc");
  h->run_until_wait();
  EXPECT_EQ(kordox_test::text_page(h->machine()), start_screen);
  EXPECT_EQ(leave_program(*h), 0);
}

// The start-up's mouse message goes to the standard output at the cursor,
// with no line end, and stays on the screen until the start screen clears
// it; the reader then saves and puts back the start screen, not the message.
TEST(ReaderExit, TheMouseMessageStaysUntilTheStartScreenClearsIt) {
  std::vector<uint8_t> pattern, shown;
  pc::CursorState cursor{};
  auto h = kordox_test::viewer_program(numbered_document(30), [&](kordox::reader_state& rs) {
    kordox_test::fill_pattern(rs.machine);
    pattern = kordox_test::text_page(rs.machine);
    rs.machine.set_cursor_pos(2, 4);  // row 3, column 5
    kordox::autodetect_mouse(rs);
    shown = kordox_test::text_page(rs.machine);
    cursor = rs.machine.get_cursor();
    kordox::open_embedded_document(rs);
  });
  h->run_until_wait();
  const std::string message = "Mouse Autodetection - Please wait...";
  std::vector<uint8_t> want = pattern;
  for (size_t i = 0; i < message.size(); ++i) want[(2 * 80 + 4 + i) * 2] = uint8_t(message[i]);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(cursor.row, 2);
  EXPECT_EQ(cursor.col, 4 + message.size());
  ASSERT_EQ(h->machine().mouse_sensitivity(), (std::array<int16_t, 3>{17, 17, 17}));

  // The start screen is up: its own rows 1 to 5 are blank.
  const std::vector<uint8_t> start_screen = kordox_test::text_page(h->machine());
  for (int row = 1; row <= 5; ++row) EXPECT_EQ(h->text(row, 1, 80), std::string(80, ' ')) << row;
  feed(*h, "Enter");
  ASSERT_TRUE(in_reader(*h)) << h->dump();
  feed(*h, "Esc");
  EXPECT_EQ(kordox_test::text_page(h->machine()), start_screen);
}

TEST(ReaderExit, ReaderAgainStartsAtTheTop) {
  // Two runs of the program in one process start from the same state.
  for (int run = 0; run < 2; ++run) {
    auto h = start_reader(numbered_document(100));
    expect_page(*h, 0);
    h->keys("End");
    h->run_until_wait();
    EXPECT_EQ(leave_program(*h), 0);
  }
}

TEST(ReaderExit, KordoxMainReadsTheBuiltInDocument) {
  auto h = start_program(kordox_main);
  const uint8_t* d = kordox::embedded_document;
  uint32_t table = uint32_t(d[0] | d[1] << 8 | d[2] << 16 | d[3] << 24);
  int count = d[4] | d[5] << 8;
  int rows = count < 22 ? count : 22;
  for (int i = 0; i < rows; ++i) {
    const uint8_t* e = d + table + 4 * i;
    std::string line(reinterpret_cast<const char*>(d + (e[0] | e[1] << 8 | e[2] << 16)));
    line.resize(80, ' ');
    EXPECT_EQ(h->bytes(4 + i, 1, 80), line) << i;
  }
  EXPECT_EQ(h->text(2, 77, 3), count > 22 ? percent_of(0, count - 1) : "100");
  EXPECT_EQ(leave_program(*h), 0);
}

class ReaderNoHeap : public ::testing::TestWithParam<uint16_t> {};

TEST_P(ReaderNoHeap, WindowsThatCannotBeCreatedEndTheProgram) {
  pc::Config cfg;
  cfg.dos_memory_paragraphs = GetParam();
  auto d = std::make_shared<std::vector<uint8_t>>(numbered_document(5));
  Harness h([d](pc::Machine& m) { return kordox::kordox_run(m, *d); }, cfg);
  EXPECT_EQ(h.run_until_exit(), 255);
  EXPECT_EQ(h.row(1), "ERROR: Not enuff memory!" + std::string(56, ' '));
  EXPECT_TRUE(h.cursor().visible());
}

// No room at all, or room for the document window only.
INSTANTIATE_TEST_SUITE_P(Budgets, ReaderNoHeap, ::testing::Values(0, 2, 3));

}  // namespace
