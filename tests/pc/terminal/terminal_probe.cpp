// A program for the terminal tests: shows every character and colour, says
// which (character, scan code) each key gave and what the mouse moved, and
// acts on a few keys (cursor shapes, the blink, output, standard input,
// numbers, the ways out).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "pc/machine.h"
#include "pc/terminal/terminal.h"

namespace {

void put(pc::Machine& m, int row, int col, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size(); ++i) {
    uint16_t off = uint16_t((row * 80 + col + int(i)) * 2);
    m.poke(pc::Machine::kColourText, off, uint8_t(s[i]));
    m.poke(pc::Machine::kColourText, uint16_t(off + 1), attr);
  }
}

std::string padded(std::string s) {
  s.resize(40, ' ');
  return s;
}

int probe(pc::Machine& m) {
  m.set_mode(3);
  put(m, 0, 0, "probe ready", 0x0F);
  for (int i = 0; i < 256; ++i) put(m, 2 + i / 80, i % 80, std::string(1, char(i)), 0x1E);
  for (int i = 0; i < 16; ++i) put(m, 7, i * 2, "#", uint8_t(i | (((15 - i) & 7) << 4)));
  put(m, 8, 0, "BLINK", 0x8C);
  put(m, 8, 6, "steady", 0x0C);
  m.set_cursor_pos(20, 10);
  bool mouse = m.mouse_reset() != 0;
  put(m, 10, 0, mouse ? "mouse on" : "no mouse", 0x07);
  unsigned keys = 0, moves = 0;
  for (;;) {
    if (mouse) {
      auto [dx, dy] = m.mouse_motion();
      if (dx || dy) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "motion #%u: %d %d", ++moves, dx, dy);
        put(m, 13, 0, padded(buf), 0x07);
      }
    }
    if (!m.key_peek()) continue;
    uint16_t k = m.key_read();
    char buf[48];
    std::snprintf(buf, sizeof buf, "key #%u: %04X", ++keys, k);
    put(m, 12, 0, padded(buf), 0x07);
    switch (k & 0xFF) {
      case 'u':
        m.set_cursor_shape(6, 7);
        break;
      case 'b':
        m.set_cursor_shape(0, 7);
        break;
      case 'h':
        m.set_cursor_shape(0x20, 7);
        break;
      case 's':
        put(m, 8, 0, "BLINK", 0x0C);
        break;  // nothing blinks any more
      case 'o':
        m.dos_print("to standard output\r\n$");
        break;
      case 'p': {
        auto r = m.dos_write(4, "\rprinted.\n\r\x0c", 12);
        std::snprintf(buf, sizeof buf, "printer took %u bytes", unsigned(r.value));
        put(m, 14, 0, padded(r ? buf : "printer failed"), 0x07);
        break;
      }
      case 'i': {
        // One byte of standard input, waited for as a file's read waits.
        put(m, 15, 0, padded("reading input"), 0x07);
        uint8_t b = 0;
        auto r = m.dos_read(0, &b, 1);
        if (r && r.value == 1) std::snprintf(buf, sizeof buf, "input: %02X", b);
        put(m, 15, 0, padded(r && r.value == 1 ? buf : "input: end"), 0x07);
        break;
      }
      case 'n': {
        // Numbers written and read as the programs do.
        std::snprintf(buf, sizeof buf, "number: %.1f %.1f", 1.5, std::strtod("2.5", nullptr));
        put(m, 16, 0, padded(buf), 0x07);
        break;
      }
      case '!':
        throw std::runtime_error("the probe failed on purpose");
      case 'q':
        put(m, 24, 0, "Goodbye from the probe", 0x0E);
        m.exit(7);
      default:
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Started as a program that may use the terminal from the background.
  if (std::getenv("PROBE_IGNORES_SIGTTOU")) std::signal(SIGTTOU, SIG_IGN);
  return pc::terminal::run(probe, argc, argv);
}
