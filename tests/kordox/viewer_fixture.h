// Helpers of the tests of the viewer's search, printing and export: the
// viewer started into its reader, and the viewer's state built on a document
// for running one of its operations by itself.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/kordox/kordox_fixture.h"
#include "kordox/reader.h"

namespace kordox_test {

inline bool in_reader(const pc::headless::Harness& h) { return h.text(2, 2, 8) == "Quit ESC"; }

// Starts the viewer on doc and runs it until the reader waits for a key
// (through the start screen's first choice where there is one).
inline std::unique_ptr<pc::headless::Harness> start_reader(std::vector<uint8_t> doc,
                                                           pc::Config cfg = {}) {
  auto d = std::make_shared<std::vector<uint8_t>>(std::move(doc));
  auto h = std::make_unique<pc::headless::Harness>(
      [d](pc::Machine& m) { return kordox::kordox_run(m, *d); }, cfg);
  h->run_until_wait();
  if (!in_reader(*h)) {
    h->key("Enter");
    h->run_until_wait();
  }
  EXPECT_TRUE(in_reader(*h)) << h->dump();
  return h;
}

// Feeds key names and runs until the program waits again.
inline void feed(pc::headless::Harness& h, std::string_view keys) {
  h.keys(keys);
  h.run_until_wait();
  ASSERT_EQ(h.error(), "");
}

// The document's header into the reader state, as the start-up reads it.
inline void read_header(kordox::reader_state& rs, const std::vector<uint8_t>& doc) {
  rs.line_table = uint32_t(doc[0] | doc[1] << 8 | doc[2] << 16 | doc[3] << 24);
  rs.line_count = int16_t(doc[4] | doc[5] << 8);
  rs.last_line = int16_t(rs.line_count - 1);
  rs.visible_lines = std::min<int16_t>(rs.line_count, 22);
}

// A program that builds the viewer's state on doc as the start-up does
// (toolkit, windows, header) and then runs body instead of the start screen.
inline std::unique_ptr<pc::headless::Harness> viewer_program(
    std::vector<uint8_t> doc, std::function<void(kordox::reader_state&)> body,
    pc::Config cfg = {}) {
  auto d = std::make_shared<std::vector<uint8_t>>(std::move(doc));
  return std::make_unique<pc::headless::Harness>(
      [d, body](pc::Machine& m) {
        kordox::ConsoleLib console(m);
        kordox::toolkit tk(m, console);
        kordox::reader_state rs(m, console, tk, *d);
        console.set_cursor_type(kordox::CursorType::None);
        rs.document_window = kordox::window_create(tk, nullptr, 0, 3, 80, 22, 14, 1, 0, 0);
        rs.status_window = kordox::window_create(tk, nullptr, 0, 1, 80, 1, 0, 7, 0, 0);
        read_header(rs, *d);
        body(rs);
        return 0;
      },
      cfg);
}

}  // namespace kordox_test
