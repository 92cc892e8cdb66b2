// The search, end to end from F1 in the reader: the dialog, the case
// toggle, the pages shown with their marks, the end message.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/kordox/kordox_fixture.h"
#include "tests/kordox/viewer_fixture.h"
#include "kordox/reader.h"
#include "kordox/search.h"

namespace {

using kordox_test::document_of;
using kordox_test::feed;
using kordox_test::in_reader;
using kordox_test::numbered_document;
using kordox_test::read_header;
using kordox_test::start_reader;
using kordox_test::viewer_program;
using pc::headless::Harness;
using pc::headless::State;

constexpr uint8_t kPageAttr = 0x1E;  // yellow on blue
constexpr uint8_t kMarkAttr = 0x4E;  // yellow on red
constexpr uint8_t kDialogAttr = 0x70;

// Types the text into the dialog's field (after F1) and takes it with Enter.
void type_text(Harness& h, std::string_view text) {
  h.type(text);
  feed(h, "Enter");
}

// The line index on a screen row of a numbered document, or -1.
int line_on_row(const Harness& h, int row) {
  std::string t = h.text(row, 1, 10);
  if (t.rfind("Line ", 0) != 0) return -1;
  return std::stoi(t.substr(5));
}

int top_line_shown(const Harness& h) { return line_on_row(h, 4); }

// The columns (from 1) of a page row that carry the mark.
std::vector<int> marked_columns(const Harness& h, int row) {
  std::vector<int> cols;
  for (int col = 1; col <= 80; ++col) {
    if (h.attr(row, col) == kMarkAttr) cols.push_back(col);
  }
  return cols;
}

bool page_unmarked(const Harness& h) {
  for (int row = 4; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (h.attr(row, col) != kPageAttr) return false;
    }
  }
  return true;
}

bool dialog_open(const Harness& h) {
  return h.text(11, 25, 32) == "Enter text string to search for:";
}
bool end_message_shown(const Harness& h) { return h.text(12, 31, 18) == "  End of Search!  "; }

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(SearchDialog, CellsAndColours) {
  auto h = start_reader(numbered_document(100));
  const std::string under_left = h->bytes(12, 21, 1), under_right = h->bytes(12, 60, 1);
  feed(*h, "F1");
  ASSERT_TRUE(dialog_open(*h)) << h->dump();
  for (int col = 22; col <= 59; ++col) {
    EXPECT_EQ(h->ch(10, col), 0xDF) << col;
    EXPECT_EQ(h->attr(10, col), 0x7F) << col;
    EXPECT_EQ(h->ch(16, col), 0xDC) << col;
    EXPECT_EQ(h->attr(16, col), 0x78) << col;
    for (int row = 11; row <= 15; ++row) {
      if (row == 12 && col >= 25 && col <= 56) continue;  // the field
      if (row == 15 && col >= 37 && col <= 44) continue;  // the toggle
      EXPECT_EQ(h->attr(row, col), kDialogAttr) << row << "," << col;
    }
  }
  // The frame columns are not drawn: the page still shows there.
  EXPECT_EQ(h->bytes(12, 21, 1), under_left);
  EXPECT_EQ(h->bytes(12, 60, 1), under_right);
  EXPECT_EQ(h->attr(12, 21), kPageAttr);
  EXPECT_EQ(h->attr(12, 60), kPageAttr);

  EXPECT_EQ(h->text(14, 30, 22), "Case-sensitive search?");
  EXPECT_EQ(h->bytes(12, 25, 32), std::string(32, '\xB0'));
  for (int col = 25; col <= 56; ++col) EXPECT_EQ(h->attr(12, col), 0x1E) << col;
  EXPECT_EQ(h->text(15, 37, 8), "yes  NO ");
  for (int col = 37; col <= 39; ++col) EXPECT_EQ(h->attr(15, col), kDialogAttr);
  EXPECT_EQ(h->attr(15, 42), 0x1E);
  EXPECT_EQ(h->attr(15, 43), 0x1E);
  EXPECT_EQ(h->attr(15, 44), 0x7E);
  // The cursor waits in the field's first cell.
  EXPECT_TRUE(h->cursor().visible());
  EXPECT_EQ(h->cursor().row + 1, 12);
  EXPECT_EQ(h->cursor().col + 1, 25);

  type_text(*h, "line");
  EXPECT_EQ(h->text(12, 25, 5), "line\xE2\x96\x91");  // the field, then the shade
  // Now the toggle: the cursor blinks at column 44.
  EXPECT_EQ(h->cursor().row + 1, 15);
  EXPECT_EQ(h->cursor().col + 1, 44);
  EXPECT_TRUE(h->cursor().visible());
  feed(*h, "Space");
  EXPECT_EQ(h->text(15, 37, 8), "YES  no ");
  EXPECT_EQ(h->attr(15, 37), 0x1E);
  EXPECT_EQ(h->attr(15, 42), kDialogAttr);
  EXPECT_EQ(h->attr(15, 44), 0x7E);
}

TEST(SearchDialog, StatusLineInSearchMode) {
  auto h = start_reader(numbered_document(30));
  feed(*h, "F1");
  type_text(*h, "Line");
  feed(*h, "Enter");
  ASSERT_FALSE(dialog_open(*h));
  EXPECT_EQ(
      h->text(2, 1, 80),
      " [ SEARCH MODE ]           \xE2\x94\x82 Find Again Space bar \xE2\x94\x82              "
      "End Search ESC ");
  const uint8_t red = 0x74, black = 0x70;
  for (int col = 1; col <= 80; ++col) {
    bool is_red = (col >= 2 && col <= 16) || (col >= 41 && col <= 49) || col >= 77;
    EXPECT_EQ(h->attr(2, col), is_red ? red : black) << col;
  }
  // The cursor is hidden while a page is shown.
  EXPECT_FALSE(h->cursor().visible());
}

TEST(SearchDialog, EscInTheFieldCancelsWithNothingChanged) {
  auto h = start_reader(numbered_document(100));
  feed(*h, "PgDn");
  const std::string before = h->dump();
  feed(*h, "F1");
  h->type("Line");
  feed(*h, "Esc");
  EXPECT_EQ(h->dump(), before);
  EXPECT_EQ(top_line_shown(*h), 22);
  EXPECT_FALSE(h->cursor().visible());
}

TEST(SearchDialog, EscOnTheToggleReturnsToTheField) {
  auto h = start_reader(numbered_document(30));
  feed(*h, "F1");
  type_text(*h, "x");
  ASSERT_EQ(h->cursor().row + 1, 15);
  feed(*h, "Space Esc");
  // Back in the field, the dialog still open, the flipped toggle kept.
  ASSERT_TRUE(dialog_open(*h));
  EXPECT_EQ(h->cursor().row + 1, 12);
  EXPECT_EQ(h->cursor().col + 1, 25);
  EXPECT_EQ(h->text(15, 37, 3), "YES");
  feed(*h, "Esc");
  EXPECT_FALSE(dialog_open(*h));
  // The next F1 of this reading offers the text and the flipped case.
  feed(*h, "F1");
  EXPECT_EQ(h->text(12, 25, 2), "x\xE2\x96\x91");
  EXPECT_EQ(h->text(15, 37, 3), "YES");
}

TEST(SearchDialog, InvalidTextsAreRefusedSilently) {
  auto h = start_reader(document_of({"first", "x a here", "a alone"}));
  feed(*h, "F1");
  feed(*h, "Enter");  // empty
  EXPECT_TRUE(dialog_open(*h));
  EXPECT_EQ(h->cursor().row + 1, 12) << "still in the field";
  type_text(*h, "   ");  // blanks only
  EXPECT_TRUE(dialog_open(*h));
  EXPECT_EQ(h->cursor().row + 1, 12) << "still in the field";
  EXPECT_EQ(h->beeps(), 0u);

  // A blank followed by a letter is taken, the blank with it.
  feed(*h, "End Backspace Backspace a Enter");
  EXPECT_EQ(h->cursor().row + 1, 15) << "on the toggle";
  feed(*h, "Enter");
  EXPECT_EQ(marked_columns(*h, 4), std::vector<int>{});
  EXPECT_EQ(marked_columns(*h, 5), (std::vector<int>{2, 3}));
  EXPECT_EQ(marked_columns(*h, 6), (std::vector<int>{2, 3}));  // " a" of "a alone"
}

TEST(SearchDialog, NoHeapForTheDialogEndsTheProgram) {
  // The heap used up after start-up: the dialog's record cannot be had, and
  // the program ends as it does when a window's screen cannot be saved.
  auto h = viewer_program(numbered_document(30), [](kordox::reader_state& rs) {
    for (uint32_t bytes = 1u << 20; bytes >= 16; bytes /= 2) {
      while (rs.tk.heap.allocate(bytes)) {
      }
    }
    kordox::search_mode(rs);
    ADD_FAILURE() << "the search went on without its dialog";
  });
  EXPECT_EQ(h->run_until_exit(), 255) << h->error();
  EXPECT_EQ(h->row(1), "ERROR: Not enuff memory!" + std::string(56, ' '));
  EXPECT_TRUE(h->cursor().visible());
}

struct case_search {
  const char* name;
  const char* typed;
  const char* toggle_keys;              // after the text: keys on the toggle, then Enter
  std::vector<std::vector<int>> marks;  // per line of the document below
};

void PrintTo(const case_search& c, std::ostream* os) { *os << c.name; }

class SearchCase : public ::testing::TestWithParam<case_search> {};

TEST_P(SearchCase, MarksTheOccurrences) {
  const case_search& c = GetParam();
  auto h = start_reader(document_of({"word WORD", "WoRd", "sword", "other", "w\xC3\xB6rd"}));
  feed(*h, "F1");
  type_text(*h, c.typed);
  feed(*h, std::string(c.toggle_keys) + " Enter");
  for (size_t i = 0; i < c.marks.size(); ++i)
    EXPECT_EQ(marked_columns(*h, int(4 + i)), c.marks[i]) << c.name << ", line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchCase,
    ::testing::Values(
        case_search{"SmallInsensitive",
                    "word",
                    "",
                    {{1, 2, 3, 4, 6, 7, 8, 9}, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {}}},
        case_search{"CapitalsInsensitive",
                    "WORD",
                    "",
                    {{1, 2, 3, 4, 6, 7, 8, 9}, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {}}},
        case_search{"SmallSensitive", "word", "Space", {{1, 2, 3, 4}, {}, {2, 3, 4, 5}, {}, {}}},
        case_search{"MixedSensitive", "WoRd", "y", {{}, {1, 2, 3, 4}, {}, {}, {}}},
        // An arrow flips the toggle twice: still case-insensitive.
        case_search{"ArrowLeavesTheToggle",
                    "WoRd",
                    "Down",
                    {{1, 2, 3, 4, 6, 7, 8, 9}, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {}}},
        // The o with umlaut is not the letter o.
        case_search{"AccentedIsAnotherLetter",
                    "ord",
                    "",
                    {{2, 3, 4, 7, 8, 9}, {2, 3, 4}, {3, 4, 5}, {}, {}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SearchMarks, EqualLettersNeverOverlap) {
  auto h = start_reader(document_of({"AAAA and", "AAA and", "aAaAa"}));
  feed(*h, "F1");
  type_text(*h, "aa");
  feed(*h, "Enter");
  EXPECT_EQ(marked_columns(*h, 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(marked_columns(*h, 5), (std::vector<int>{1, 2}));
  EXPECT_EQ(marked_columns(*h, 6), (std::vector<int>{1, 2, 3, 4}));
  // A marked cell keeps its character and foreground.
  EXPECT_EQ(h->text(4, 1, 8), "AAAA and");
}

// A reader state over a document, with the header read, for the search's
// operations by themselves.
struct reader_fixture {
  std::vector<uint8_t> doc;
  pc::Machine machine;
  kordox::ConsoleLib console{machine};
  kordox::toolkit tk{machine, console};
  kordox::reader_state rs;
  explicit reader_fixture(std::vector<uint8_t> d)
      : doc(std::move(d)), rs(machine, console, tk, doc) {
    read_header(rs, doc);
    rs.document_window = kordox::window_create(tk, nullptr, 0, 3, 80, 22, 14, 1, 0, 0);
  }
  void set_pattern(std::string_view p) {
    std::copy(p.begin(), p.end(), rs.search_pattern);
    rs.search_pattern[p.size()] = '\0';
  }
};

TEST(SearchMatch, AccentedLetterFindsOnlyItself) {
  // The field takes no byte from 80h up, but the comparison itself leaves
  // such bytes as they are: an upper-cased search does not fold them.
  reader_fixture f(
      document_of({"w\xC3\xB6rd", "w\xC3\x96rd", "word", "WORD"}));  // o-umlaut, O-umlaut
  f.set_pattern("W\x94RD");
  EXPECT_EQ(kordox::page_has_match(f.rs, 0), 1);
  EXPECT_EQ(kordox::page_has_match(f.rs, 1), 0) << "the capital umlaut is another letter";
  f.set_pattern("W\x99RD");
  EXPECT_EQ(kordox::page_has_match(f.rs, 1), 1);
  EXPECT_EQ(kordox::page_has_match(f.rs, 2), 0);
}

TEST(SearchMatch, ValidTexts) {
  reader_fixture f(numbered_document(3));
  const std::pair<std::string, int16_t> cases[] = {
      {"", 0},  {" ", 0},    {"    ", 0},  {" a", 1},      {"!", 1},
      {"~", 1}, {"\x7F", 0}, {"\xE4 ", 0}, {"  \xE4z", 1},
  };
  for (const auto& [text, valid] : cases) {
    std::copy(text.begin(), text.end(), f.rs.search_input);
    f.rs.search_input[text.size()] = '\0';
    EXPECT_EQ(kordox::search_text_valid(f.rs), valid) << "\"" << text << "\"";
  }
}

TEST(SearchMatch, OccurrencesAcrossALineEndAreNotFound) {
  reader_fixture f(document_of({"the end of a li", "ne and more"}));
  f.set_pattern("LINE");
  EXPECT_EQ(kordox::page_has_match(f.rs, 0), 0);
  f.set_pattern("LI");
  EXPECT_EQ(kordox::page_has_match(f.rs, 0), 1);
}

// The pages a search shows, from a start position, until the end message.
struct page_walk {
  const char* name;
  int lines;
  const char* to_start;  // reader keys before F1
  const char* pattern;
  std::vector<int> shown;  // top lines of the pages shown, in order
  int start;               // where the reader goes back to
};

void PrintTo(const page_walk& w, std::ostream* os) { *os << w.name; }

class SearchPages : public ::testing::TestWithParam<page_walk> {};

TEST_P(SearchPages, ShowsThePagesInOrderThenTheEndMessage) {
  const page_walk& w = GetParam();
  auto h = start_reader(numbered_document(w.lines));
  if (*w.to_start) feed(*h, w.to_start);
  ASSERT_EQ(top_line_shown(*h), w.start);
  feed(*h, "F1");
  type_text(*h, w.pattern);
  h->key("Enter");
  for (size_t i = 0; i < w.shown.size(); ++i) {
    h->run_until_wait();
    ASSERT_EQ(h->state(), State::Waiting) << w.name;
    EXPECT_EQ(top_line_shown(*h), w.shown[i]) << w.name << ", page " << i;
    EXPECT_FALSE(page_unmarked(*h)) << w.name << ", page " << i;
    h->key("Space");
  }
  h->run_for_ms(100);
  ASSERT_EQ(h->state(), State::Paused) << w.name << "\n" << h->dump();
  EXPECT_TRUE(end_message_shown(*h)) << w.name;
  h->run_until_wait();
  EXPECT_TRUE(in_reader(*h)) << w.name;
  EXPECT_EQ(top_line_shown(*h), w.start) << w.name;
  EXPECT_TRUE(page_unmarked(*h)) << w.name;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, SearchPages,
    ::testing::Values(
        // 100 lines: pages 0, 22, 44, 66 and the last full page 78.
        page_walk{"EveryPage", 100, "", "Line", {0, 22, 44, 66, 78}, 0},
        page_walk{"OnlyTheLastTwo", 100, "", "Line 0007", {66, 78}, 0},
        page_walk{"OnlyTheLastFullPage", 100, "", "Line 0009", {78}, 0},
        page_walk{"LastFullPageOverlapsThePageBefore", 100, "", "Line 0008", {66, 78}, 0},
        page_walk{"FromTheSecondPage", 100, "PgDn", "Line", {22, 44, 66, 78}, 22},
        // Occurrences above the page on screen are never found.
        page_walk{"NothingAboveTheStart", 100, "PgDn", "Line 0001", {}, 22},
        page_walk{"NoMatch", 100, "", "nowhere", {}, 0},
        // A search that starts on the last page examines it twice.
        page_walk{"StartOnTheLastPage", 100, "End", "Line 0009", {78, 78}, 78},
        // A document of one page is examined twice.
        page_walk{"OnePageTwice", 5, "", "Line 00003", {0, 0}, 0},
        page_walk{"TwentyThreeLines", 23, "", "Line", {0, 1}, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SearchPages, EscOnAShownPageLeavesTheReaderThere) {
  auto h = start_reader(numbered_document(100));
  feed(*h, "F1");
  type_text(*h, "Line 00x");
  feed(*h, "Esc");                      // back in the field, to mend the text
  feed(*h, "End Backspace 0 5 Enter");  // "Line 0005": lines 50 to 59, on page 44
  ASSERT_EQ(h->cursor().row + 1, 15);
  feed(*h, "Enter");
  EXPECT_EQ(top_line_shown(*h), 44);
  EXPECT_EQ(marked_columns(*h, 4 + 50 - 44), range(1, 9));
  EXPECT_EQ(marked_columns(*h, 4 + 49 - 44), std::vector<int>{});
  feed(*h, "Esc");
  ASSERT_TRUE(in_reader(*h)) << h->dump();
  EXPECT_EQ(top_line_shown(*h), 44);
  EXPECT_TRUE(page_unmarked(*h));
  EXPECT_EQ(h->text(2, 77, 3), " 66");  // (44 + 21) x 100 / 99
  EXPECT_EQ(h->beeps(), 0u);
  // The reader goes on from there.
  feed(*h, "Down");
  EXPECT_EQ(top_line_shown(*h), 45);
}

TEST(SearchPages, EscOnALaterPageWithOccurrences) {
  std::vector<std::string> lines(100, "text");
  lines[3] = "a hit";
  lines[50] = "hit again";
  auto h = start_reader(document_of(lines));
  feed(*h, "F1");
  type_text(*h, "hit");
  feed(*h, "Enter");
  EXPECT_EQ(marked_columns(*h, 4 + 3), range(3, 5));
  feed(*h, "Space");
  EXPECT_EQ(marked_columns(*h, 4 + 50 - 44), range(1, 3));
  EXPECT_EQ(h->text(4 + 50 - 44, 1, 9), "hit again");
  feed(*h, "Esc");
  EXPECT_EQ(h->text(2, 77, 3), " 66");
  EXPECT_EQ(h->text(4 + 50 - 44, 1, 9), "hit again");
}

TEST(SearchPages, EndMessageShowsForOneAndAHalfSeconds) {
  auto h = start_reader(numbered_document(100));
  feed(*h, "PgDn");
  feed(*h, "F1");
  type_text(*h, "absent");
  h->key("Enter");
  h->run_for_ms(10);
  const uint64_t shown_at = h->now_ms();
  ASSERT_EQ(h->state(), State::Paused);
  EXPECT_TRUE(end_message_shown(*h));
  EXPECT_EQ(h->beeps(), 1u);
  for (int col = 31; col <= 48; ++col) EXPECT_EQ(h->attr(12, col), kDialogAttr) << col;
  // The search-mode status line stands while the message shows; the page
  // where the search began stays under it.
  EXPECT_EQ(h->text(2, 2, 15), "[ SEARCH MODE ]");
  EXPECT_EQ(top_line_shown(*h), 22);
  // Keys struck meanwhile wait for the reader.
  h->press("Down");
  h->run_for_ms(1480);
  ASSERT_EQ(h->state(), State::Paused);
  EXPECT_TRUE(end_message_shown(*h));
  h->run_until_wait();
  EXPECT_LE(h->now_ms() - shown_at, 1500u);
  EXPECT_GE(h->now_ms() - shown_at, 1490u);
  EXPECT_TRUE(in_reader(*h));
  EXPECT_EQ(top_line_shown(*h), 23) << "the Down struck during the message moved the page";
}

TEST(SearchPages, OnlySpaceAndEscLeaveAShownPage) {
  auto h = start_reader(numbered_document(100));
  feed(*h, "F1");
  type_text(*h, "Line 0001");
  feed(*h, "Enter");
  ASSERT_EQ(top_line_shown(*h), 0);
  const std::string shown = h->dump();
  feed(*h, "Enter a F1 Down Up PgDn End Home Backspace");
  EXPECT_EQ(h->dump(), shown);
  EXPECT_EQ(h->state(), State::Waiting);
  EXPECT_EQ(h->beeps(), 0u);
  feed(*h, "Space");  // no further page holds the text: the message, then the reader
  EXPECT_TRUE(in_reader(*h));
  EXPECT_EQ(top_line_shown(*h), 0);
  EXPECT_EQ(h->beeps(), 1u);
}

TEST(SearchState, TextAndCaseLastForOneReading) {
  // The reader twice on one state: the second reading starts with an empty
  // text and a case-insensitive search.
  auto h = viewer_program(document_of({"alpha", "Beta"}), [](kordox::reader_state& rs) {
    kordox::run_reader(rs);
    kordox::run_reader(rs);
  });
  h->run_until_wait();
  feed(*h, "F1");
  type_text(*h, "beta");
  feed(*h, "Space Enter");  // case-sensitive: "beta" is not in "Beta"
  EXPECT_EQ(h->beeps(), 1u) << "the end message";
  EXPECT_TRUE(in_reader(*h));
  feed(*h, "F1");
  EXPECT_EQ(h->text(12, 25, 5), "beta\xE2\x96\x91") << "the text of the last search";
  EXPECT_EQ(h->text(15, 37, 3), "YES") << "and its case";
  feed(*h, "Esc Esc");  // out of the dialog, out of the reader
  feed(*h, "F1");
  EXPECT_EQ(h->text(12, 25, 3), "\xE2\x96\x91\xE2\x96\x91\xE2\x96\x91") << "an empty field";
  EXPECT_EQ(h->text(15, 37, 8), "yes  NO ");
  feed(*h, "Esc Esc");
  EXPECT_EQ(h->run_until_exit(), 0);
}

}  // namespace
