// The builder of the embedded document: the format's invariants, and every
// reason it refuses a text. Also the document this build carries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kordox/kordox_fixture.h"
#include "tools/dox_build/dox_builder.h"
#include "kordox/embedded_document.h"

namespace {

using dox_build::build_document;

uint32_t get32(const uint8_t* d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

// Checks every invariant of a built document; returns what is wrong, or "".
std::string invariant_fault(const uint8_t* d, size_t size) {
  if (size != 300000) return "size " + std::to_string(size);
  uint32_t table = get32(d, 0);
  int count = d[4] | d[5] << 8;
  if (count >= 16384) return "16384 lines or more";
  uint32_t expect = 6;
  for (int i = 0; i < count; ++i) {
    if (table + 4u * uint32_t(i) + 4 > size) return "table leaves the array";
    if (get32(d, table + 4u * uint32_t(i)) != expect) return "entry " + std::to_string(i);
    size_t len = 0;
    while (expect + len < table && d[expect + len] != 0) {
      if (d[expect + len] < 0x20) return "control byte in line " + std::to_string(i);
      ++len;
    }
    if (len > 80) return "line " + std::to_string(i) + " longer than 80";
    if (expect + len >= table) return "line " + std::to_string(i) + " runs into the table";
    expect += uint32_t(len) + 1;
  }
  if (table != expect) return "table offset " + std::to_string(table);
  for (size_t i = table + 4u * uint32_t(count); i < size; ++i)
    if (d[i] != 0) return "fill byte at " + std::to_string(i);
  return "";
}

TEST(DoxBuilder, LayoutOfASmallDocument) {
  // Code page 437: ═ CDh, ║ BAh, é 82h, ü 81h, ░ B0h.
  auto r = build_document("First line\n\n═║ é ü ░\nlast\n");
  ASSERT_TRUE(r.ok()) << r.error->reason;
  const uint8_t* d = r.document.data();
  EXPECT_EQ(invariant_fault(d, r.document.size()), "");
  EXPECT_EQ(d[4] | d[5] << 8, 4);
  const char want[] = "First line\0\0\xCD\xBA \x82 \x81 \xB0\0last";
  ASSERT_EQ(std::memcmp(d + 6, want, sizeof want), 0);
  uint32_t table = get32(d, 0);
  EXPECT_EQ(table, 6u + 10 + 0 + 8 + 4 + 4);
  EXPECT_EQ(get32(d, table), 6u);
  EXPECT_EQ(get32(d, table + 4), 17u);
  EXPECT_EQ(get32(d, table + 8), 18u);
  EXPECT_EQ(get32(d, table + 12), 27u);
}

TEST(DoxBuilder, LineEnds) {
  struct Case {
    const char* text;
    int lines;
  };
  const Case cases[] = {{"\n", 1},   {"a", 1},     {"a\n", 1},     {"a\r\nb\r\n", 2},
                        {"a\nb", 2}, {"a\n\n", 2}, {"\r\n\r\n", 2}};
  for (const Case& c : cases) {
    auto r = build_document(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(invariant_fault(r.document.data(), r.document.size()), "") << c.text;
    EXPECT_EQ(r.document[4] | r.document[5] << 8, c.lines) << c.text;
  }
  // CR LF and LF give the same document.
  EXPECT_EQ(build_document("x\r\ny\r\n").document, build_document("x\ny\n").document);
}

TEST(DoxBuilder, EightyCharactersAreCountedAsCharacters) {
  std::string line;
  for (int i = 0; i < 80; ++i) line += "─";  // three UTF-8 bytes, one character
  auto r = build_document(line + "\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(get32(r.document.data(), 0), 6u + 81);
}

TEST(DoxBuilder, RefusesBadInputWithLineAndReason) {
  struct Case {
    std::string text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"ok\n" + std::string(81, 'x') + "\n", 2, "line of 81 characters, more than 80"},
      {"a\tb\n", 1, "column 2: control character U+0009"},
      {"one\ntwo\rthree\n", 2, "column 4: control character U+000D"},
      {"\x7f\n", 1, "column 1: control character U+007F"},
      {"\xc2\x85\n", 1, "column 1: control character U+0085"},
      {"", 1, "the document is empty; it needs at least one line"},
      {"x\ny\nsmile \xe2\x98\xba\n", 3,
       "column 7: character U+263A is the control byte 01h in code page 437, and a line holds no "
       "byte below 20h"},
      {"\xe2\x82\xac\n", 1, "column 1: character U+20AC has no code page 437 form"},
      {"ab\xff\n", 1, "column 3: invalid UTF-8"},
      {"\xc3\n", 1, "column 1: invalid UTF-8"},
      {"\xc0\xa0\n", 1, "column 1: invalid UTF-8"},      // overlong
      {"\xed\xa0\x80\n", 1, "column 1: invalid UTF-8"},  // a surrogate
  };
  for (const Case& c : cases) {
    auto r = build_document(c.text);
    ASSERT_FALSE(r.ok()) << c.reason;
    EXPECT_EQ(r.error->line, c.line) << c.reason;
    EXPECT_EQ(r.error->reason, c.reason);
    EXPECT_TRUE(r.document.empty());
  }
}

TEST(DoxBuilder, LineCountLimit) {
  std::string text;
  for (int i = 0; i < 16383; ++i) text += "\n";
  auto most = build_document(text);
  ASSERT_TRUE(most.ok());
  EXPECT_EQ(invariant_fault(most.document.data(), most.document.size()), "");
  EXPECT_EQ(most.document[4] | most.document[5] << 8, 16383);
  auto r = build_document(text + "\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->line, 16384);
  EXPECT_EQ(r.error->reason, "16384 lines or more; a document holds at most 16383");
}

TEST(DoxBuilder, SizeLimit) {
  // A line of 80 characters takes 81 bytes and 4 in the table: 85 a line.
  // 3529 lines need 6 + 3529 x 85 = 299971 bytes, 3530 need 300056.
  std::string line = std::string(80, 'x') + "\n";
  std::string text;
  for (int i = 0; i < 3529; ++i) text += line;
  auto fits = build_document(text);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(invariant_fault(fits.document.data(), fits.document.size()), "");
  auto r = build_document(text + line);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error->line, 3530);
  EXPECT_EQ(r.error->reason,
            "the document does not fit 300000 bytes (300056 needed up to this line)");
}

TEST(EmbeddedDocument, MeetsEveryInvariant) {
  EXPECT_EQ(invariant_fault(kordox::embedded_document, kordox::kEmbeddedDocumentSize), "");
  int count = kordox::embedded_document[4] | kordox::embedded_document[5] << 8;
  EXPECT_GT(count, 0);
}

}  // namespace
