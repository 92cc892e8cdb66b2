// The programs bench/terminal-bench runs in a real terminal:
//   poll     polls the keyboard in a loop until a key (idle cost)
//   retrace  draws a changing line at every vertical retrace for N frames
//   scroll   a page of text that scrolls one line per key, as a reader does
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/machine.h"
#include "pc/terminal/terminal.h"

namespace {

using pc::Machine;

void put(Machine& m, int row, int col, const std::string& s, uint8_t attr) {
  for (size_t i = 0; i < s.size() && col + int(i) < 80; ++i) {
    uint16_t off = uint16_t((row * 80 + col + int(i)) * 2);
    m.poke(Machine::kColourText, off, uint8_t(s[i]));
    m.poke(Machine::kColourText, uint16_t(off + 1), attr);
  }
}

void wait_vretrace(Machine& m) {
  while (m.inb(0x3DA) & 8) {
  }
  while (!(m.inb(0x3DA) & 8)) {
  }
}

int poll_loop(Machine& m) {
  put(m, 0, 0, "ready: polling", 0x07);
  while (!m.key_peek()) {
  }
  m.key_read();
  return 0;
}

int retrace_loop(Machine& m, int frames) {
  put(m, 0, 0, "ready: retrace loop", 0x07);
  m.key_read();
  uint64_t start = m.now_us();
  for (int i = 0; i < frames; ++i) {
    wait_vretrace(m);
    char buf[32];
    std::snprintf(buf, sizeof buf, "frame %6d", i);
    put(m, 2, 0, buf, 0x1F);
    put(m, 3, 0, std::string(80, ' '), 0x07);
    put(m, 3, i % 80, "\xdb", 0x0E);
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "done: %d frames in %.3f s", frames,
                double(m.now_us() - start) / 1e6);
  put(m, 5, 0, buf, 0x07);
  m.key_read();
  return 0;
}

std::string doc_line(int n) {
  static const char* words[] = {"a",     "party", "of",    "four",  "crossed", "the",
                                "river", "at",    "dawn",  "while", "ravens",  "watched",
                                "from",  "bare",  "trees", "near",  "ruined",  "walls"};
  std::string s = std::to_string(n) + ": ";
  unsigned h = unsigned(n) * 2654435761u;
  while (s.size() < 76) {
    s += words[h % 18];
    s += ' ';
    h = h * 1103515245u + 12345u;
  }
  return s.substr(0, 76);
}

int scroll_loop(Machine& m) {
  put(m, 0, 0, " ready: scroll " + std::string(65, ' '), 0x70);
  int top = 1;
  for (int r = 1; r < 25; ++r) {
    put(m, r, 0, "\xb3", 0x1B);
    put(m, r, 1, doc_line(top + r - 1) + "  ", 0x1F);
    put(m, r, 79, "\xb3", 0x1B);
  }
  for (;;) {
    uint16_t k = m.key_read();
    if ((k & 0xFF) == 'q') return 0;
    // One line further: rows 2..24 move up one, the new line at the bottom.
    ++top;
    m.copy({Machine::kColourText, 160}, {Machine::kColourText, 320}, 23 * 160);
    put(m, 24, 0, "\xb3", 0x1B);
    put(m, 24, 1, doc_line(top + 23) + "  ", 0x1F);
    put(m, 24, 79, "\xb3", 0x1B);
    char buf[20];
    std::snprintf(buf, sizeof buf, "line %5d", top);
    put(m, 0, 60, buf, 0x70);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  int frames = argc > 2 ? std::atoi(argv[2]) : 700;
  if (mode == "poll") return pc::terminal::run(poll_loop, argc, argv);
  if (mode == "retrace")
    return pc::terminal::run([frames](Machine& m) { return retrace_loop(m, frames); }, argc, argv);
  if (mode == "scroll") return pc::terminal::run(scroll_loop, argc, argv);
  std::fprintf(stderr, "usage: %s poll | retrace [frames] | scroll\n", argv[0]);
  return 2;
}
