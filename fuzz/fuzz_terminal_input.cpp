// The terminal input parser over arbitrary bytes: every event it gives is a
// key pair, a pointer cell or a wheel step, and feeding in any split gives
// the same events once the waits have expired.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "pc/terminal/input.h"

namespace {

std::vector<pc::terminal::InputEvent> parse(std::string_view bytes, size_t split) {
  static const pc::terminal::KeyMap keys;
  pc::terminal::InputParser p(keys, 25000);
  uint64_t now = 0;
  for (size_t i = 0; i < bytes.size(); i += split) {
    p.feed(bytes.substr(i, split), now);
    now += 10;  // well inside the Esc wait: a split never changes a token
  }
  p.expire(now + 1000000);
  std::vector<pc::terminal::InputEvent> out;
  while (auto e = p.next()) out.push_back(*e);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t split = 1 + data[0] % 7;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto whole = parse(bytes, bytes.size() + 1);
  auto pieces = parse(bytes, split);
  if (whole.size() != pieces.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    const auto &a = whole[i], &b = pieces[i];
    if (a.kind != b.kind || a.ch != b.ch || a.scan != b.scan || a.x != b.x || a.y != b.y ||
        a.wheel != b.wheel)
      std::abort();
  }
  return 0;
}
