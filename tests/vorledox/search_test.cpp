// S: the search prompt and input field, the scan and its hits.
#include <algorithm>

#include "tests/vorledox/vorledox_fixture.h"

namespace {

using vorledox_test::lines_of;
using vorledox_test::view_of;
using vorledox_test::Viewer;

std::string doc_of(const std::vector<std::string>& lines) {
  std::string d;
  for (const auto& l : lines) d += l + "\r\n";
  return d + "\x0C";
}

const std::vector<std::string> kLines = {
    "The first line mentions apples.",              // 0
    "",                                             // 1
    "Middle: the WORD in capitals.",                // 2
    "pears are here",                               // 3
    "xx aaa yy",                                    // 4
    "Some more text H; with a semicolon",           // 5
    "  apples again, mid-line",                     // 6
    "twenty chars exactly: 0123456789abcdefghij!",  // 7
    "last line",                                    // 8
};
const std::string kDoc = doc_of(kLines);

std::string prompt(Viewer& v) { return v->text(4, 4, 74); }
std::string padded(std::string s, size_t n = 74) {
  s.resize(n, ' ');
  return s;
}

// Row 7 highlighted yellow on black, the other rows of the text area as drawn.
void expect_hit_row(Viewer& v, size_t top) {
  EXPECT_EQ(v.text_rows(), view_of(kLines, top));
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(v->attr(7, c), 0x0E) << "column " << c;
  EXPECT_EQ(v->attr(8, 1), 0x1F);
  EXPECT_EQ(prompt(v), padded("Search again? [Y/N]: "));
  for (int c = 4; c <= 24; ++c) ASSERT_EQ(v->attr(4, c), 0x0C);
}

TEST(Search, PromptAndInputField) {
  Viewer v(kDoc);
  v.keys("S");
  EXPECT_EQ(v->text(4, 4, 21), "Enter search string: ");
  for (int c = 4; c <= 24; ++c) EXPECT_EQ(v->attr(4, c), 0x0C) << c;
  EXPECT_EQ(v->text(4, 25, 20), std::string(20, ' '));
  for (int c = 25; c <= 44; ++c) EXPECT_EQ(v->attr(4, c), 0x0F) << c;
  EXPECT_EQ(v->attr(4, 45), 0x07) << "the rest of the prompt field as the frame left it";
  EXPECT_TRUE(v->cursor().visible());
  EXPECT_EQ(v->cursor().start, 0x0C);
  EXPECT_EQ(v->cursor().end, 0x0D);
  EXPECT_EQ(v->cursor().row, 3);
  EXPECT_EQ(v->cursor().col, 24);
  v->type("ab");
  v.keys();
  EXPECT_EQ(v->text(4, 25, 20), "ab" + std::string(18, ' '));
  EXPECT_EQ(v->attr(4, 25), 0x0F);
  EXPECT_EQ(v->cursor().col, 26);
}

TEST(Search, TwentyFirstCharacterIgnored) {
  Viewer v(kDoc);
  v.keys("s");
  v->type("0123456789abcdefghij!");  // 21 characters; line 7 has the 20 and then "!"
  v.keys();
  EXPECT_EQ(v->text(4, 25, 20), "0123456789abcdefghij");
  EXPECT_EQ(v->attr(4, 45), 0x07);
  EXPECT_EQ(v->cursor().col, 44);
  v.keys("Enter");
  expect_hit_row(v, 7);
}

TEST(Search, BackspaceEditsTheField) {
  Viewer v(kDoc);
  v.keys("S Backspace");
  EXPECT_EQ(v->cursor().col, 24) << "Backspace at an empty field does nothing";
  v->type("pex");
  v.keys("Backspace Backspace");
  EXPECT_EQ(v->text(4, 25, 20), "p" + std::string(19, ' '));
  EXPECT_EQ(v->cursor().col, 25);
  v->type("ears");
  v.keys("Enter");
  expect_hit_row(v, 3);
}

TEST(Search, CtrlACancelsWithTheViewUnchanged) {
  Viewer v(kDoc);
  v.keys("Down Down S");
  v->type("apples");
  v.keys("Ctrl+A");
  EXPECT_EQ(v.text_rows(), view_of(kLines, 2));
  EXPECT_EQ(prompt(v), std::string(74, ' '));
  for (int c = 4; c <= 77; ++c) EXPECT_EQ(v->attr(4, c), 0x0C) << c;
  EXPECT_FALSE(v->cursor().visible());
  EXPECT_FALSE(v->ended());
}

TEST(Search, CursorAndFunctionKeysTypeTheirScanCodes) {
  Viewer v(kDoc);
  v.keys("S Up F1");  // 0 is ignored; then 48h 'H' and 3Bh ';'
  EXPECT_EQ(v->text(4, 25, 3), "H; ");
  v.keys("Enter");
  expect_hit_row(v, 5);
}

// The field reads through DOS's console input with its Ctrl+C check:
// Ctrl+C there ends the program as DOS does.
TEST(Search, CtrlCInTheFieldEndsTheProgramThroughDos) {
  Viewer v(kDoc);
  v.keys("S");
  v->type("ab");
  v->key("Ctrl+C");
  v->run_until_exit();
  EXPECT_EQ(v->text(4, 27, 2), "^C");
}

TEST(Search, EmptyTextIsNotFound) {
  Viewer v(kDoc);
  v.keys("Down S Enter");
  EXPECT_EQ(prompt(v), padded("String not found!"));
  for (int c = 4; c <= 20; ++c) EXPECT_EQ(v->attr(4, c), 0x0C);
  EXPECT_EQ(v.text_rows(), view_of(kLines, 1));
  EXPECT_FALSE(v->cursor().visible());
}

TEST(Search, MatchingIsCaseSensitive) {
  Viewer v(kDoc);
  v.keys("S");
  v->type("word");
  v.keys("Enter");
  EXPECT_EQ(prompt(v), padded("String not found!"));
  v.keys("S");
  v->type("WORD");
  v.keys("Enter");
  expect_hit_row(v, 2);
}

// Where the hit lies decides the top line: the document start, a line start
// (no backward scan), or the start of the line that holds it.
TEST(Search, HitLineBecomesTheTopLine) {
  struct Case {
    const char* text;
    size_t top;
  };
  for (const Case& c : {Case{"The first", 0}, Case{"first line", 0}, Case{"pears", 3},
                        Case{"mid-line", 6}, Case{"last", 8}}) {
    SCOPED_TRACE(c.text);
    Viewer v(kDoc);
    v.keys("PgDn S");  // from a view that does not show the hit first
    v->type(c.text);
    v.keys("Enter");
    expect_hit_row(v, c.top);
    // N ends the search; the key loop draws the text again without the
    // highlight, on the same top line.
    v.keys("N");
    EXPECT_EQ(v.text_rows(), view_of(kLines, c.top));
    EXPECT_EQ(v->attr(7, 1), 0x1F);
    EXPECT_EQ(prompt(v), std::string(74, ' '));
  }
}

TEST(Search, AgainFindsOverlappingHitsThenNotFound) {
  Viewer v(kDoc);
  v.keys("S");
  v->type("aa");
  v.keys("Enter");
  expect_hit_row(v, 4);
  v.keys("Esc x");  // other keys are ignored at the question
  expect_hit_row(v, 4);
  v.keys("y");  // one byte later, the same line
  expect_hit_row(v, 4);
  v.keys("Y");
  EXPECT_EQ(prompt(v), padded("String not found!"));
  EXPECT_EQ(v.text_rows(), view_of(kLines, 4)) << "the view stays on the last hit's line";
  EXPECT_EQ(v->attr(7, 1), 0x1F);
  EXPECT_FALSE(v->ended());
}

TEST(Search, AgainMovesOnAndANewSearchStartsFromTheTop) {
  Viewer v(kDoc);
  v.keys("S");
  v->type("apples");
  v.keys("Enter");
  expect_hit_row(v, 0);
  v.keys("Y");
  expect_hit_row(v, 6);
  v.keys("n S");
  EXPECT_EQ(v->text(4, 25, 20), std::string(20, ' ')) << "the field starts empty";
  v->type("apples");
  v.keys("Enter");
  expect_hit_row(v, 0);
}

TEST(Search, OneCharacterBeforeTheFormFeedIsNotFound) {
  for (auto [text, found] : {std::pair{"c", false}, std::pair{"b", true}}) {
    SCOPED_TRACE(text);
    Viewer v("abc\x0C");
    v.keys("S");
    v->type(text);
    v.keys("Enter");
    EXPECT_EQ(prompt(v), padded(found ? "Search again? [Y/N]: " : "String not found!"));
  }
}

TEST(Search, NothingAfterTheFormFeedOrPastTheLoadedBytes) {
  Viewer v("one\r\ntwo\r\n\x0Chidden\r\n");
  v.keys("S");
  v->type("hidden");
  v.keys("Enter");
  EXPECT_EQ(prompt(v), padded("String not found!"));
  // Without a form feed the scan ends with the loaded bytes.
  Viewer w("one\r\ntwo words");
  w.keys("S");
  w->type("words");
  w.keys("Enter");
  EXPECT_EQ(w->text(4, 4, 21), "Search again? [Y/N]: ");
  w.keys("Y");
  EXPECT_EQ(prompt(w), padded("String not found!"));
}

TEST(Search, TextAcrossA64KStepIsFound) {
  std::vector<std::string> lines;
  std::string doc;
  auto add = [&](std::string line) {
    lines.push_back(line);
    doc += line + "\r\n";
  };
  while (doc.size() < 65536 - 200)
    add("filler line " + std::to_string(lines.size()) + std::string(50, '.'));
  while (65533 - doc.size() > 44)
    add(std::string(std::min<size_t>(30, 65533 - doc.size() - 44), 'f'));
  // "NEEDLE" from position 65533 to 65538.
  std::string hit = std::string(65533 - doc.size(), '-') + "NEEDLE in the haystack";
  ASSERT_LE(hit.size(), 80u);
  add(hit);
  for (int i = 0; i < 30; ++i) add("after " + std::to_string(i));
  doc += "\x0C";
  ASSERT_EQ(doc.substr(65533, 6), "NEEDLE");
  Viewer v(doc);
  v.keys("S");
  v->type("NEEDLE");
  v.keys("Enter");
  EXPECT_EQ(v.text_rows(), view_of(lines, lines.size() - 31));
  EXPECT_EQ(v->attr(7, 1), 0x0E);
}

}  // namespace
