// Start-up: the banner, the missing document, the memory refusal, the frame
// screen, and quitting to the video mode found at start.
#include <algorithm>
#include <cstring>

#include "tests/vorledox/vorledox_fixture.h"

namespace {

using vorledox_test::Viewer;

const std::string kDoc = "First line\r\nSecond line\r\n\x0C";

TEST(Startup, MissingDocumentPrintsTheWholeNameFieldAndEnds255) {
  struct Case {
    const char* name;
    std::string shown;  // row 6 as bytes: the 13-byte field, " not found", NUL
  };
  for (const Case& c : {Case{"kstquick.dox", std::string("kstquick.dox\0 not found\0", 24)},
                        Case{"a.dox", std::string("a.dox\0\0\0\0\0\0\0\0 not found\0", 24)}}) {
    SCOPED_TRACE(c.name);
    vorledox::Settings s;
    s.document_name = {};
    std::copy_n(c.name, std::strlen(c.name), s.document_name.begin());
    auto v = Viewer::without_document({}, s);
    EXPECT_EQ(v->h().run_until_exit(), 255);
    EXPECT_EQ(v->h().text(2, 1, 80),
              "VorleDox Viewer v1.0 programmed by Dunmoral" + std::string(37, ' '));
    EXPECT_EQ(v->h().text(3, 1, 80), std::string(80, ' '));
    EXPECT_EQ(v->h().text(4, 1, 20), "Loading doc file... ");
    EXPECT_EQ(v->h().bytes(6, 1, 24), c.shown);
    EXPECT_EQ(v->h().bytes(6, 25, 56), std::string(56, ' '));
    EXPECT_EQ(v->h().cursor().row, 6);  // the CR LF after the message
    EXPECT_EQ(v->h().cursor().col, 0);
    EXPECT_EQ(v->h().mode(), 3);
  }
}

TEST(Startup, MissingDocumentKeepsTheModeFoundAtStart) {
  auto v = Viewer::without_document();
  v->h().machine().set_mode(7);
  EXPECT_EQ(v->h().run_until_exit(), 255);
  EXPECT_EQ(v->h().mode(), 7);
  EXPECT_EQ(v->h().bytes(6, 1, 24), std::string("kstquick.dox\0 not found\0", 24));
}

// The document is opened for reading and writing: a read-only file is
// refused like a missing one.
TEST(Startup, ReadOnlyDocumentIsNotFound) {
  Viewer v(kDoc);
  vorledox_test::make_read_only(v->dir() / "kstquick.dox");
  EXPECT_EQ(v->run_until_exit(), 255);
  EXPECT_EQ(v->bytes(6, 1, 24), std::string("kstquick.dox\0 not found\0", 24));
}

// The one allocation: 4096 paragraphs for pictures and the document's size
// / 16 + 1; a 1000-byte document needs 4159 paragraphs.
TEST(Startup, MemoryRefusedWhenTheNeedExceedsTheLargestBlock) {
  const std::string doc = std::string(998, 'x') + "\r\x0C";
  for (uint16_t paras : {uint16_t(4158), uint16_t(4159)}) {
    SCOPED_TRACE(paras);
    pc::Config cfg;
    cfg.dos_memory_paragraphs = paras;
    Viewer v(doc, cfg);
    if (paras < 4159) {
      EXPECT_EQ(v->run_until_exit(), 255);
      EXPECT_EQ(v->text(6, 1, 30), "Not enough memory available   ");
      EXPECT_EQ(v->text(2, 1, 43), "VorleDox Viewer v1.0 programmed by Dunmoral");
      EXPECT_EQ(v->mode(), 3);
    } else {
      v.keys();
      EXPECT_FALSE(v->ended());
      EXPECT_EQ(v->bytes(7, 1, 80), std::string(80, 'x'));
    }
  }
}

// A need of 65536 paragraphs or more is refused, not taken modulo 65536.
TEST(Startup, MemoryRefusedForANeedAbove65535Paragraphs) {
  const size_t size = (65536 - 4096 - 1) * 16;  // need exactly 65536
  std::string doc(size, 'y');
  doc[size - 1] = '\x0C';
  Viewer v(doc);
  EXPECT_EQ(v->run_until_exit(), 255);
  EXPECT_EQ(v->text(6, 1, 27), "Not enough memory available");
}

struct FrameSpan {
  int row, first, last;
  std::string text;  // the text, or one character to repeat
  uint8_t attr;
};

TEST(Startup, FrameScreenAsLaidOut) {
  Viewer v(kDoc);
  v.keys();
  const std::string up = "\xDF", low = "\xDC", left = "\xDD", right = "\xDE", blank = " ";
  const std::string credit = v->bytes(24, 2, 79);
  const std::vector<FrameSpan> spans = {
      {1, 1, 80, up, 0x7F},
      {2, 1, 7, blank, 0x7F},
      {2, 8, 12, "FILE:", 0x74},
      {2, 13, 13, left, 0x07},
      {2, 14, 25, "kstquick.dox", 0x0C},  // the name field holds the name
      {2, 26, 26, right, 0x07},
      {2, 27, 33, blank, 0x77},
      {2, 34, 72, "COMMANDS:  [F1] - [F10] Load PCX Images", 0x74},
      {2, 73, 80, blank, 0x74},
      {3, 1, 44, blank, 0x74},
      {3, 45, 73, "[S] Text Search [P] Print Dox", 0x74},
      {3, 74, 80, blank, 0x74},
      {4, 1, 2, blank, 0x74},
      {4, 3, 3, left, 0x07},
      {4, 4, 77, blank, 0x07},
      {4, 78, 78, right, 0x07},
      {4, 79, 80, blank, 0x77},
      {5, 1, 80, blank, 0x77},
      {6, 1, 80, up, 0x18},
      {22, 1, 80, blank, 0x18},
      {23, 1, 80, up, 0x7F},
      {24, 1, 1, blank, 0x7F},
      {24, 2, 80, credit, 0x74},
      {25, 1, 80, low, 0x78},
  };
  for (const FrameSpan& s : spans) {
    SCOPED_TRACE(testing::Message() << "row " << s.row << " columns " << s.first << "-" << s.last);
    const int n = s.last - s.first + 1;
    const std::string want = s.text.size() == 1 ? std::string(size_t(n), s.text[0]) : s.text;
    ASSERT_EQ(int(want.size()), n);
    EXPECT_EQ(v->bytes(s.row, s.first, n), want);
    for (int c = s.first; c <= s.last; ++c) EXPECT_EQ(v->attr(s.row, c), s.attr) << "column " << c;
  }
  // The credit line names the viewer, its release group and its programmer.
  EXPECT_NE(credit.find("VorleDox"), std::string::npos);
  EXPECT_NE(credit.find("Collective"), std::string::npos);
  EXPECT_NE(credit.find("Dunmoral"), std::string::npos);
  EXPECT_FALSE(v->cursor().visible());
  EXPECT_EQ(v->cursor().start, 0x0D);
  EXPECT_EQ(v->cursor().end, 0x00);
}

TEST(Startup, DocumentShownInTheTextArea) {
  Viewer v(kDoc);
  v.keys();
  EXPECT_EQ(v->text(7, 1, 80), "First line" + std::string(70, ' '));
  EXPECT_EQ(v->text(8, 1, 80), "Second line" + std::string(69, ' '));
  for (int r = 9; r <= 21; ++r) EXPECT_EQ(v->text(r, 1, 80), std::string(80, ' '));
  for (int r = 7; r <= 21; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(v->attr(r, c), 0x1F) << r << "," << c;
}

TEST(Startup, EscRestoresTheModeFoundAtStartAndEnds0) {
  for (uint8_t start_mode : {uint8_t(3), uint8_t(7)}) {
    SCOPED_TRACE(int(start_mode));
    Viewer v(kDoc);
    v->machine().set_mode(start_mode);
    v.keys();
    EXPECT_EQ(v->mode(), 3);
    v->key("Esc");
    EXPECT_EQ(v->run_until_exit(), 0);
    EXPECT_EQ(v->mode(), start_mode);
    EXPECT_EQ(v->cursor().start, 0x0C);
    EXPECT_EQ(v->cursor().end, 0x0D);
    EXPECT_TRUE(v->cursor().visible());
  }
}

}  // namespace
