// The roster editor's console: line input with its editing keys, and the
// number reader, on arbitrary typed lines (or arbitrary redirected standard
// input). Every answer it accepts is one the editors can use: a number is
// finite and inside its type's range, a text is at most 255 characters and
// holds a comma only when it was quoted (so no quote then); the cursor
// never leaves the screen; and it never runs on without input.
// The first input byte picks what is asked (bits 0-1) and whether standard
// input is redirected (bit 2); the second is the number of keys, the keys
// follow, and what is left is the redirected input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pc/machine.h"
#include "pc/testing.h"
#include "tv2edit/console.h"

namespace {

void check_cursor(const tv2edit::Console& con) {
  if (con.cursor_row() < 1 || con.cursor_row() > 25 || con.cursor_column() < 1 ||
      con.cursor_column() > 81)
    fuzz::fail("the console cursor left the screen");
}

template <typename Real>
void check_number(Real v) {
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<Real>::max())
    fuzz::fail("a number out of its type's range accepted");
}

void check_text(const std::string& t) {
  if (t.size() > 255) fuzz::fail("a text longer than a line");
  if (t.find(',') != t.npos && t.find('"') != t.npos) fuzz::fail("a comma accepted outside quotes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  auto [keys, input] = fuzz::split_script(data + 1, size - 1);
  pc::Config cfg;
  cfg.stdin_redirected = (setup & 4) != 0;
  cfg.stdin_source = std::make_shared<pc::testing::BytesSource>(std::string(input));
  pc::Machine m(cfg);
  fuzz::ScriptedKeys fe(keys);
  m.set_front_end(&fe);
  try {
    tv2edit::Console con(m);
    for (int asked = 0; asked < 64; ++asked) {
      switch ((setup + asked) & 3) {
        case 0: {
          float v = 0;
          con.line_input("Value", v);
          check_number(v);
          break;
        }
        case 1: {
          double v = 0;
          con.line_input("", v);
          check_number(v);
          break;
        }
        default: {
          std::string t;
          con.line_input("Name", t);
          check_text(t);
          break;
        }
      }
      check_cursor(con);
    }
  } catch (const pc::ProgramExit&) {
  } catch (const fuzz::ScriptEnded&) {
  }
  return 0;
}
