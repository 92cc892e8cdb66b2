// The text area: drawing, line and page moves, the key tables.
#include <algorithm>
#include <cstdio>

#include "tests/vorledox/vorledox_fixture.h"

namespace {

using vorledox_test::lines_of;
using vorledox_test::view_of;
using vorledox_test::Viewer;

std::string numbered(int n, bool ff_after_crlf) {
  std::string d;
  for (int i = 1; i <= n; ++i) {
    d += "line " + std::to_string(i);
    if (i < n || ff_after_crlf) d += "\r\n";
  }
  return d + "\x0C";
}

struct MoveCase {
  const char* name;
  std::string doc;
  const char* keys;
  int top;  // the line (from 0) shown in row 7 afterwards; the lines' count: all blank
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, ShowTheExpectedTopLine) {
  const MoveCase& c = GetParam();
  Viewer v(c.doc);
  v.keys();
  v.keys(c.keys);
  EXPECT_EQ(v.text_rows(), view_of(lines_of(c.doc), size_t(c.top)));
}

const std::string kTwenty = numbered(20, true);
const std::string kTwentyTight = numbered(20, false);
const std::string kFirstEmpty = "\r\nb\r\nc\r\nd\r\n\x0C";
const std::string kFirstOneChar = "a\r\nb\r\nc\r\nd\r\n\x0C";
const std::string kWide = std::string(80, 'A') + "\r\n" + std::string(80, 'B') + "\r\nend\r\n\x0C";

INSTANTIATE_TEST_SUITE_P(
    LineAndPage, Moves,
    ::testing::Values(
        MoveCase{"up_on_first_line", kTwenty, "Up", 0},
        MoveCase{"pgup_on_first_line", kTwenty, "PgUp PgUp", 0},
        MoveCase{"down", kTwenty, "Down", 1},
        MoveCase{"up_from_second_line", kTwenty, "Down Up", 0},
        MoveCase{"up_from_third_line", kTwenty, "Down Down Up", 1},
        MoveCase{"up_from_second_after_empty_first", kFirstEmpty, "Down Up", 0},
        MoveCase{"up_from_third_after_empty_first", kFirstEmpty, "Down Down Up", 1},
        MoveCase{"up_from_second_after_one_char_first", kFirstOneChar, "Down Up", 0},
        MoveCase{"up_from_third_after_one_char_first", kFirstOneChar, "Down Down Up", 1},
        MoveCase{"down_to_last_line_form_feed_after_text", kTwentyTight,
                 "Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down "
                 "Down Down Down Down",
                 19},
        MoveCase{"down_past_last_line_form_feed_after_text", kTwentyTight,
                 "PgDn PgDn PgDn Down Down", 19},
        MoveCase{"down_onto_form_feed_after_crlf", kTwenty, "PgDn Down Down Down Down Down Down",
                 20},
        MoveCase{"down_stays_on_form_feed", kTwenty, "PgDn PgDn PgDn Down", 20},
        MoveCase{"up_from_form_feed", kTwenty, "PgDn PgDn Up", 19},
        MoveCase{"pgdn_moves_14_lines", kTwenty, "PgDn", 14},
        MoveCase{"pgdn_then_pgup", kTwenty, "PgDn PgUp", 0},
        MoveCase{"pgup_moves_14_lines", kTwenty, "PgDn Down Down Down PgUp", 3},
        MoveCase{"lone_form_feed", "\x0C", "Down PgDn Up PgUp Down", 0},
        MoveCase{"eighty_character_lines_down", kWide, "Down", 1},
        MoveCase{"eighty_character_lines_down_down", kWide, "Down Down", 2},
        MoveCase{"eighty_character_lines_up", kWide, "Down Down Up", 1}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// PgDn: the 15th row of the old view becomes the first row of the new one.
TEST(TextView, PageDownKeepsTheLastRowAsTheFirst) {
  Viewer v(numbered(60, true));
  v.keys();
  const std::string last = v.text_rows().back();
  v.keys("PgDn");
  EXPECT_EQ(v.text_rows().front(), last);
  v.keys("PgUp");
  EXPECT_EQ(v.text_rows().back(), last);
}

TEST(TextView, LongLineNeverWrittenPastColumn80) {
  const std::string doc = std::string(100, 'x') + "\r\nnext\r\n\x0C";
  Viewer v(doc);
  v.keys();
  EXPECT_EQ(v->bytes(7, 1, 80), std::string(80, 'x'));
  EXPECT_EQ(v->bytes(8, 1, 80), "next" + std::string(76, ' '));
  // The blue row below the text area and the frame stay as drawn.
  EXPECT_EQ(v->bytes(22, 1, 80), std::string(80, ' '));
  EXPECT_EQ(v->attr(22, 1), 0x18);
  EXPECT_EQ(v->bytes(23, 1, 80), std::string(80, '\xDF'));
  // Down steps 82 bytes into the line, Up back to its start.
  v.keys("Down");
  EXPECT_EQ(v->bytes(7, 1, 80), std::string(18, 'x') + std::string(62, ' '));
  EXPECT_EQ(v->bytes(8, 1, 4), "next");
  v.keys("Up");
  EXPECT_EQ(v->bytes(7, 1, 80), std::string(80, 'x'));
}

// A line longer than the format allows, of letters that tell each offset
// from its neighbours.
std::string letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

// Up inside an over-long line steps back 84 bytes while no CR is among the
// 84 it examines, and stops at the document start when that is among them.
TEST(TextView, UpInsideALongLineSteps84Bytes) {
  const std::string doc = "first\r\n" + letters(400) + "\r\nnext\r\n\x0C";
  Viewer v(doc);
  v.keys("Down Down Down");  // the long line starts at 7; Down steps 82 into it twice
  EXPECT_EQ(v->bytes(7, 1, 80), doc.substr(7 + 164, 80));
  v.keys("Up");  // no CR from 168 down to 85
  EXPECT_EQ(v->bytes(7, 1, 80), doc.substr(7 + 80, 80));
  v.keys("Up");  // the CR at 5 is among the bytes from 84 down
  EXPECT_EQ(v->bytes(7, 1, 80), doc.substr(7, 80));

  // A hit 86 bytes into a first line that long: the line start is looked
  // for from 83 down, and position 0 is the 84th byte examined.
  const std::string first = letters(86) + "MARK" + letters(200);
  Viewer w(first + "\r\nnext\r\n\x0C");
  w.keys("S");
  w->type("MARK");
  w.keys("Enter");
  EXPECT_EQ(w->bytes(7, 1, 80), first.substr(0, 80));
}

TEST(TextView, NoFormFeedEndsAtTheLoadedBytes) {
  // The last line has no CR LF and there is no form feed: the view ends
  // with the loaded bytes and moves stop as at a form feed.
  const std::string doc = "alpha\r\nbeta\r\ngamma";
  Viewer v(doc);
  v.keys();
  EXPECT_EQ(v.text_rows(), view_of({"alpha", "beta", "gamma"}, 0));
  v.keys("Down Down Down Down");
  EXPECT_EQ(v.text_rows(), view_of({"alpha", "beta", "gamma"}, 2));
  // A document ending in a lone CR: one more Down shows the end, blank.
  Viewer w("alpha\r\nbeta\r");
  w.keys("Down Down Down");
  EXPECT_EQ(w.text_rows(), view_of({}, 0));
  w.keys("Up");
  EXPECT_EQ(w.text_rows(), view_of({"beta"}, 0));
}

// A document over several 64 KB steps, with a CR LF across the first step:
// paging down and up shows every line in order without a seam.
TEST(TextView, LargeDocumentScrollsAcross64KSteps) {
  std::string doc;
  int n = 0;
  auto add = [&](std::string text) {
    doc += text + "\r\n";
    ++n;
  };
  while (doc.size() < 65536 - 200) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%05d %.*s", n, 20 + n % 55,
                  "the quick brown fox jumps over the lazy dog and on and on and on...........");
    add(buf);
  }
  // Lines of at most 80 characters up to a line whose CR is at position
  // 65535 and its LF at 65536.
  while (65535 - doc.size() > 80)
    add(std::string(std::min<size_t>(40, 65535 - doc.size() - 42), 'f'));
  add(std::string(65535 - doc.size(), 's'));
  ASSERT_EQ(doc.substr(65535, 2), "\r\n");
  while (doc.size() < 3 * 65536 + 1000) add("tail " + std::to_string(n) + std::string(n % 70, '-'));
  doc += "\x0C";
  const auto lines = lines_of(doc);
  Viewer v(doc);
  v.keys();
  size_t top = 0;
  for (; top + 14 <= lines.size(); top += 14) {
    ASSERT_EQ(v.text_rows(), view_of(lines, top)) << "top line " << top;
    v.keys("PgDn");
  }
  ASSERT_EQ(v.text_rows(), view_of(lines, std::min(top, lines.size())));
  v.keys("PgDn");
  ASSERT_EQ(v.text_rows(), view_of(lines, lines.size())) << "the end";
  for (size_t i = 0; i < 5; ++i) v.keys("Up");
  EXPECT_EQ(v.text_rows(), view_of(lines, lines.size() - 5));
  // Back over the step line by line.
  Viewer w(doc);
  w.keys();
  size_t step_line = 0;
  for (size_t pos = 0; pos < 65536; pos += lines[step_line++].size() + 2) {
  }
  --step_line;  // the line whose CR LF straddles the step
  for (size_t i = 0; i < step_line + 2; ++i) w->key("Down");
  w.keys();
  EXPECT_EQ(w.text_rows(), view_of(lines, step_line + 2));
  w.keys("Up Up Up");
  EXPECT_EQ(w.text_rows(), view_of(lines, step_line - 1));
}

// Read in pieces of 65520 bytes; an exact multiple ends with a read of 0.
TEST(TextView, DocumentOfAnExactMultipleOf65520IsReadWhole) {
  for (size_t size : {size_t(65520), size_t(2 * 65520)}) {
    SCOPED_TRACE(size);
    std::string doc;
    while (doc.size() + 80 < size)
      doc += std::string(78, char('a' + doc.size() / 80 % 26)) + "\r\n";
    doc += std::string(size - doc.size() - 1, 'Z') + "\x0C";
    ASSERT_EQ(doc.size(), size);
    const auto lines = lines_of(doc);
    Viewer v(doc);
    v.keys();
    for (size_t i = 0; i < lines.size() / 14 + 1; ++i) v->key("PgDn");
    v.keys();
    EXPECT_EQ(v.text_rows(), view_of(lines, lines.size() - 1));
    std::string last(size - 1 - (lines.size() - 1) * 80, 'Z');
    last.resize(80, ' ');
    EXPECT_EQ(v.text_rows()[0], last);
  }
}

TEST(TextView, KeysWithACharacterAreLookedUpByItOnly) {
  Viewer v(numbered(20, true));
  v.keys();
  v.mark_text_area();
  v.keys("H");  // character 48h, the scan code of Up
  EXPECT_TRUE(v.text_area_marked()) << "an unbound key draws nothing";
  v.keys("Down Down");
  EXPECT_EQ(v->text(7, 1, 6), "line 3");
  v->key_raw(0, 0x48);  // the keypad's 8 with NumLock off
  v.keys();
  EXPECT_EQ(v->text(7, 1, 6), "line 2");
  v.keys("Up");
  EXPECT_EQ(v->text(7, 1, 6), "line 1");
}

TEST(TextView, UnboundKeysDrawNothing) {
  Viewer v(numbered(20, true));
  v.keys();
  v.mark_text_area();
  v.keys("Home End Left Right Enter Tab x Ins Del F11 Ctrl+S Alt+S");
  EXPECT_TRUE(v.text_area_marked());
  EXPECT_FALSE(v->ended());
  v.keys("Up");  // a bound key redraws, even when nothing moves
  EXPECT_FALSE(v.text_area_marked());
  EXPECT_EQ(v->text(7, 1, 6), "line 1");
}

}  // namespace
