// The screen cruncher's source reader over arbitrary text. A refusal names a
// line of the source. A screen it reads crunches into a stream that decodes,
// over a screen cleared as the source says, to exactly its cells; and the
// source written back from the screen reads as the same screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "tools/cruncher/screen_source.h"
#include "kordox/crunch/crunch.h"

namespace {

bool same(const cruncher::Screen& a, const cruncher::Screen& b) {
  return a.clear_attr == b.clear_attr && a.full_rows == b.full_rows && a.trailer == b.trailer &&
         a.cells == b.cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  cruncher::Screen screen;
  try {
    screen = cruncher::parse_source(text, "fuzz.scr");
  } catch (const cruncher::SourceError& e) {
    if (e.line() < 1 || size_t(e.line()) > lines + 1) fuzz::fail("a refusal that names no line");
    return 0;
  }

  const std::vector<uint8_t> stream = cruncher::crunch(screen);
  if (stream.size() > 0xFFFF) return 0;  // the tool refuses these itself
  auto decoded = screen.cells;
  decoded.fill(screen.cleared());
  crunch::decode(stream.data(), uint16_t(stream.size()),
                 [&](uint32_t cell, uint8_t ch, uint8_t attr) {
                   decoded[cell] = {ch, attr};
                 });
  if (decoded != screen.cells) fuzz::fail("the stream decodes to another screen");

  try {
    if (!same(cruncher::parse_source(cruncher::format_source(screen), "again.scr"), screen))
      fuzz::fail("the written source reads as another screen");
  } catch (const cruncher::SourceError&) {
    fuzz::fail("the written source is refused");
  }
  return 0;
}
