// Helpers of the start and exit screen tests: the viewer run on a small
// document, and the screens as the built-in streams decode them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/headless/harness.h"
#include "pc/machine.h"
#include "kordox/crunch/crunch.h"
#include "kordox/reader.h"
#include "tests/kordox/viewer_fixture.h"

namespace screens_test {

using kordox_test::feed;
using kordox_test::numbered_document;
using pc::headless::Harness;

// 80x25 cells, character then attribute.
using Page = std::array<uint8_t, 4000>;

inline Page page_of(const Harness& h) {
  Page p{};
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const size_t at = size_t(((row - 1) * 80 + col - 1) * 2);
      p[at] = h.ch(row, col);
      p[at + 1] = h.attr(row, col);
    }
  return p;
}

// A screen of the character `fill` in attribute `clear` (blanks unless
// given), with the stream decoded over it.
inline Page decoded(const uint8_t* stream, uint16_t length, uint8_t clear, uint8_t fill = ' ') {
  Page p{};
  for (size_t i = 0; i < p.size(); i += 2) {
    p[i] = fill;
    p[i + 1] = clear;
  }
  crunch::decode(stream, length, [&](uint32_t cell, uint8_t ch, uint8_t attr) {
    p[cell * 2] = ch;
    p[cell * 2 + 1] = attr;
  });
  return p;
}

inline uint8_t& attr_at(Page& p, int row, int col) {
  return p[size_t(((row - 1) * 80 + col - 1) * 2 + 1)];
}

// Where two pages first differ, for messages; empty when they are equal.
inline std::string first_difference(const Page& got, const Page& want) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      const size_t cell = i / 2;
      char buf[96];
      std::snprintf(buf, sizeof buf, "row %zu, column %zu: %s %02X, expected %02X", cell / 80 + 1,
                    cell % 80 + 1, i % 2 ? "attribute" : "character", got[i], want[i]);
      return buf;
    }
  return {};
}

// The viewer on a 60-line document, run until it first waits (on its start
// screen).
inline std::unique_ptr<Harness> start_viewer(pc::Config cfg = {}) {
  auto doc = std::make_shared<std::vector<uint8_t>>(numbered_document(60));
  auto h =
      std::make_unique<Harness>([doc](pc::Machine& m) { return kordox::kordox_run(m, *doc); }, cfg);
  h->run_until_wait();
  return h;
}

}  // namespace screens_test
