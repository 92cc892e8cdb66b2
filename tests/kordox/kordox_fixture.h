// Helpers of the KOR-DoX tests: documents built from lines, programs run on
// the headless machine, screen reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kordox/console/console.h"
#include "pc/headless/harness.h"
#include "pc/machine.h"
#include "tools/dox_build/dox_builder.h"
#include "kordox/toolkit/text_window.h"

namespace kordox_test {

// A built document of the given UTF-8 lines (the build must succeed).
inline std::vector<uint8_t> document_of(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    // No line: the builder refuses such a text, but the viewer trusts the
    // header it is given, so its tests make this one by hand: the table
    // right behind the header, a count of 0, zero fill.
    std::vector<uint8_t> d(dox_build::kDocumentSize, 0);
    d[0] = 6;
    return d;
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  dox_build::BuildResult r = dox_build::build_document(text);
  if (!r.ok()) ADD_FAILURE() << dox_build::format_error("test", *r.error);
  return r.document;
}

// n lines "Line 00000" .. numbered from 0.
inline std::vector<uint8_t> numbered_document(int n) {
  std::vector<std::string> lines;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "Line %05d", i);
    lines.push_back(buf);
  }
  return document_of(lines);
}

// Runs body on a toolkit of its own inside a program on the headless
// machine; the program returns 0 after body (or ends on its own).
inline std::unique_ptr<pc::headless::Harness> run_toolkit(
    std::function<void(kordox::toolkit&)> body, pc::Config cfg = {}) {
  auto h = std::make_unique<pc::headless::Harness>(
      [body](pc::Machine& m) {
        kordox::ConsoleLib console(m);
        kordox::toolkit tk(m, console);
        body(tk);
        return 0;
      },
      cfg);
  h->run_until_exit();
  return h;
}

// The 4000 bytes of the visible text page.
inline std::vector<uint8_t> text_page(pc::Machine& m, uint16_t offset = 0) {
  std::vector<uint8_t> page(4000);
  m.read_block({pc::Machine::kColourText, offset}, page.data(), 4000);
  return page;
}

// A screen full of different cells: character and attribute vary by cell.
inline void fill_pattern(pc::Machine& m) {
  for (int i = 0; i < 2000; ++i) {
    m.poke(pc::Machine::kColourText, uint16_t(2 * i), uint8_t('A' + i % 26));
    m.poke(pc::Machine::kColourText, uint16_t(2 * i + 1), uint8_t(1 + i % 127));
  }
}

}  // namespace kordox_test
