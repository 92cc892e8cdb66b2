// The embedded document's builder over arbitrary text. A refusal names a
// line of the input. A document is exactly its fixed size, with one line per
// input line, the line table right behind the last line pointing at the
// start of each, zero fill after it; and the document read back as text
// builds the same document again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pc/cp437.h"
#include "tools/dox_build/dox_builder.h"

namespace {

uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t input_lines = 0;
  for (size_t pos = 0; pos < text.size(); ++input_lines) {
    const size_t nl = text.find('\n', pos);
    pos = nl == text.npos ? text.size() : nl + 1;
  }

  const dox_build::BuildResult r = dox_build::build_document(text);
  if (!r.ok()) {
    // An empty text is refused at its line 1.
    if (r.error->line < 1 || size_t(r.error->line) > std::max<size_t>(input_lines, 1))
      fuzz::fail("a refusal that names no line of the input");
    if (r.error->reason.empty()) fuzz::fail("a refusal without a reason");
    return 0;
  }
  const auto& d = r.document;
  if (d.size() != dox_build::kDocumentSize) fuzz::fail("a document of another size");
  const uint32_t table = get32(d, 0);
  const size_t count = size_t(d[4]) | size_t(d[5]) << 8;
  if (count != input_lines) fuzz::fail("not one document line per input line");
  if (size_t(table) + 4 * count > d.size()) fuzz::fail("the line table runs past the end");

  std::string back;
  size_t at = 6;
  for (size_t k = 0; k < count; ++k) {
    if (get32(d, table + 4 * k) != at) fuzz::fail("a line table entry off its line");
    size_t end = at;
    while (end < table && d[end] != 0) ++end;
    if (end >= table) fuzz::fail("a line without its end inside the lines");
    if (end - at > dox_build::kMaxLineChars) fuzz::fail("a line longer than a row");
    for (size_t i = at; i < end; ++i) back += pc::cp437_to_utf8(d[i]);
    back += '\n';
    at = end + 1;
  }
  if (at != table) fuzz::fail("the line table not right behind the last line");
  static const std::vector<uint8_t> zeros(dox_build::kDocumentSize, 0);
  const size_t fill = table + 4 * count;
  if (std::memcmp(d.data() + fill, zeros.data(), d.size() - fill) != 0)
    fuzz::fail("no zero fill after the line table");

  const dox_build::BuildResult again = dox_build::build_document(back);
  if (!again.ok() || again.document != d) fuzz::fail("the document read back builds another");
  return 0;
}
